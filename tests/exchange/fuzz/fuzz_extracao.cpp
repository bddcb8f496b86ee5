// Any bytes given as an archive end in extracted files or in an Erro, nothing is ever written
// outside the target folder, and a failed extraction leaves nothing behind.
#include "Verificacoes.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    static QTemporaryDir raiz;
    {
        QFile f(raiz.path() + QStringLiteral("/entrada.PrefGraf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(dados), qint64(tamanho));
    }
    const QString falha = lumaro::fuzz::falhaAoExtrair(raiz.path());
    if (!falha.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(falha));
        std::abort();
    }
    return 0;
}
