// Any bytes given to the packet reader end in a packet or in an Erro; a packet it accepted is
// written back into one it accepts again.
#include "Verificacoes.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    const QString falha = lumaro::fuzz::falhaAoReescrever(
        QByteArray::fromRawData(reinterpret_cast<const char *>(dados), qsizetype(tamanho)));
    if (!falha.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(falha));
        std::abort();
    }
    return 0;
}
