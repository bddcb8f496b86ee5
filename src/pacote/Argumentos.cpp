/*
 * Splits a sub-command's arguments in one left-to-right pass. An option listed in comValor
 * consumes the next argument, a known flag is recorded, any other word starting with -- is an
 * ErroUso, and the rest are operands.
 */
#include "Argumentos.h"

#include "SubComandos.h"

namespace lumaro::pacote {

Argumentos Argumentos::ler(const QStringList &args, const QStringList &marcasConhecidas, const QStringList &comValor)
{
    Argumentos r;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (comValor.contains(a)) {
            if (i + 1 >= args.size())
                throw ErroUso(a == u"--base" ? QStringLiteral("--base precisa do caminho do banco de dados")
                                             : QStringLiteral("%1 precisa de um valor").arg(a));
            // A repeated option keeps its last value, and the next argument is taken as is, even
            // one starting with --.
            r.valores.insert(a, args[++i]);
        } else if (marcasConhecidas.contains(a)) {
            r.marcas << a;
        } else if (a.startsWith(u"--")) {
            throw ErroUso(QStringLiteral("opção desconhecida: %1").arg(a));
        } else {
            r.operandos << a;
        }
    }
    r.base = r.valores.value(QStringLiteral("--base"));
    return r;
}

} // namespace lumaro::pacote
