/*
 * Builds tab-separated log lines for the folder watch and appends them to a file whose location
 * depends on where the database is.
 */
#include "RegistroVigia.h"

#include "FormatoData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumaro {

namespace {

const QString kNome = QStringLiteral("Vigia.log");

// A field never breaks its line nor the columns.
QString campo(QString texto)
{
    // Tabs, CR and LF become spaces, so "a\tb" is logged as "a b".
    for (const QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(u'\n')})
        texto.replace(c, QLatin1Char(' '));
    return texto;
}

} // namespace

QString RegistroVigia::arquivoPara(const QString &banco, const QString &pastaDados)
{
    // Example: "/dados/lumaro.fdb" has no colon and gives "/dados/Vigia.log".
    if (banco.contains(QLatin1Char(':')))
        return QDir::cleanPath(pastaDados) + QLatin1Char('/') + kNome;
    return QFileInfo(banco).absolutePath() + QLatin1Char('/') + kNome;
}

QString RegistroVigia::linha(const QString &pacote, const QString &resultado, const QString &numero)
{
    return QDateTime::currentDateTime().toString(formatoData::dataHora) + QLatin1Char('\t') + campo(pacote)
        + QLatin1Char('\t') + campo(resultado) + QLatin1Char('\t') + campo(numero);
}

void RegistroVigia::escrever(const QString &linha) const
{
    QFile f(m_arquivo);
    // If the file cannot be opened, the line is dropped without error.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        f.write((linha + QLatin1Char('\n')).toUtf8());
}

} // namespace lumaro
