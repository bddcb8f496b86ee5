#include "Argumentos.h"

#include "SubComandos.h"

namespace lumaro::pacote {

Argumentos Argumentos::ler(const QStringList &args, const QStringList &marcasConhecidas)
{
    Argumentos r;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--base") {
            if (i + 1 >= args.size())
                throw ErroUso(QStringLiteral("--base precisa do caminho do banco de dados"));
            r.base = args[++i];
        } else if (marcasConhecidas.contains(a)) {
            r.marcas << a;
        } else if (a.startsWith(u"--")) {
            throw ErroUso(QStringLiteral("opção desconhecida: %1").arg(a));
        } else {
            r.operandos << a;
        }
    }
    return r;
}

} // namespace lumaro::pacote
