/*
 * Builds a new database from the built-in schema script. dividirScript turns the script into
 * statements, criarComEsquema creates the database and runs those statements one by one, and
 * criarBase picks the target: a server path is built in place, while a local file is built under a
 * ".criando" name and renamed only after every statement ran.
 */
#include "CriadorBase.h"

#include "BancoFirebird.h"
#include "EsquemaSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumaro {

// Quoted text is copied whole, so a terminator inside a string never splits a statement; an
// unclosed quote or comment runs to the end of the script. Each comment is replaced by a newline
// or space so the words on either side stay apart. SET TERM statements are consumed rather than
// returned: with ";" active, "SET TERM ^ ;" closes as "SET TERM ^", and from then on "^" ends
// statements.
QStringList dividirScript(const QString &script)
{
    QStringList comandos;
    QString terminador = QStringLiteral(";");
    QString atual;
    const int n = script.size();
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto fecharComando = [&] {
        const QString c = atual.trimmed();
        atual.clear();
        if (c.isEmpty())
            return;
        const auto m = setTerm.match(c);
        if (m.hasMatch()) {
            terminador = m.captured(1);
            return;
        }
        comandos << c;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') {
            int fim = script.indexOf(c, i + 1);
            if (fim < 0)
                fim = n - 1;
            atual += script.mid(i, fim - i + 1);
            i = fim;
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            int fim = script.indexOf(u'\n', i);
            if (fim < 0)
                fim = n - 1;
            i = fim;
            atual += u'\n';
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            int fim = script.indexOf(QLatin1String("*/"), i + 2);
            i = fim < 0 ? n - 1 : fim + 1;
            atual += u' ';
        } else if (script.mid(i, terminador.size()) == terminador) {
            i += int(terminador.size()) - 1;
            fecharComando();
        } else {
            atual += c;
        }
    }
    fecharComando();
    return comandos;
}

QString scriptEsquema()
{
    return QString::fromUtf8(kEsquemaSql);
}

namespace {

void criarComEsquema(const QString &banco, const OpcoesCriacao &opcoes)
{
    Conexao::criarBanco(banco, QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
    Conexao con;
    con.abrir(banco, QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
    for (const QString &comando : dividirScript(scriptEsquema())) {
        // Skips the statements that mention ADD OUTLOOK, which leaves the schema without that
        // column.
        if (!opcoes.comOutlook && comando.contains(QLatin1String("ADD OUTLOOK")))
            continue;
        // DDL must be committed before the next statement can use what it created.
        con.executarImediato(comando);
    }
    con.fechar();
}

} // namespace

void criarBase(const QString &banco, const OpcoesCriacao &opcoes)
{
    // A database on a server ("host:path") is the server's to place.
    if (banco.contains(u':')) {
        criarComEsquema(banco, opcoes);
        return;
    }
    if (QFileInfo::exists(banco))
        throw Erro(QStringLiteral("Já existe um arquivo %1.").arg(QDir::toNativeSeparators(banco)));
    // Built under another name and given its own when complete: a run stopped halfway (the
    // program closed, the power gone) leaves no file that opens as a database without tables.
    const QString emConstrucao = banco + QStringLiteral(".criando");
    // Clears anything left by an earlier run that stopped, so creation starts from an empty name.
    QFile::remove(emConstrucao);
    try {
        criarComEsquema(emConstrucao, opcoes);
    } catch (...) {
        QFile::remove(emConstrucao);
        throw;
    }
    // A failed rename leaves the finished file under its temporary name, so that file is removed
    // before the error is raised.
    if (!QFile::rename(emConstrucao, banco)) {
        QFile::remove(emConstrucao);
        throw Erro(
            QStringLiteral("A base de dados não pôde ser gravada como %1.").arg(QDir::toNativeSeparators(banco)));
    }
}

} // namespace lumaro
