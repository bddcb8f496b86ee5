/*
 * Builds the parts of an outgoing SMTP message: header lines, address lists, encoded header
 * values, the date, the Message-ID and a plain-text version of an HTML body. cabecalhos puts the
 * header lines together by calling codificarCabecalho for the subject, dataEmail and
 * novoIdMensagem. The helpers in the anonymous namespace serve only these functions, and none of
 * them keeps state between calls.
 */
#include "MensagemEmail.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace lumaro {

namespace {

// Tab and every other control code count as non-printable, so such a value is encoded rather than
// sent raw.
bool ehAsciiImprimivel(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

QByteArray palavraCodificada(const QByteArray &utf8)
{
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

QByteArray linhaCabecalho(const char *nome, const QByteArray &valor)
{
    return QByteArray(nome) + ": " + valor;
}

QString entidadeHtml(const QString &nome)
{
    static const QHash<QString, QString> nomeadas = {
        {QStringLiteral("nbsp"), QStringLiteral(" ")},  {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},    {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")}, {QStringLiteral("apos"), QStringLiteral("'")},
    };
    // A numeric reference is decoded only when it parses and lies in 1..0x10FFFF. Otherwise it
    // falls through to the table, where it never matches, and comes back as written, e.g. "&#0;".
    if (nome.startsWith(u'#')) {
        bool ok = false;
        const uint codigo = nome.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? nome.mid(2).toUInt(&ok, 16)
                                                                                      : nome.mid(1).toUInt(&ok);
        if (ok && codigo > 0 && codigo <= 0x10ffff)
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(&codigo), 1);
    }
    // Named entities match in any case ("&AMP;" gives "&"); an unknown name is returned with its
    // "&" and ";" restored.
    return nomeadas.value(nome.toLower(), u'&' + nome + u';');
}

} // namespace

QList<QByteArray> MensagemEmail::cabecalhos(const QDateTime &agora) const
{
    const QByteArray de = remetente.toUtf8();
    return {
        linhaCabecalho("Subject", codificarCabecalho(assunto)),
        linhaCabecalho("From", de),
        // The display name quoted: unquoted, an address as name is a malformed header.
        linhaCabecalho("Sender", '"' + de + "\" <" + de + '>'),
        linhaCabecalho("To", destinatarios.join(QStringLiteral(", ")).toUtf8()),
        linhaCabecalho("Disposition-Notification-To", confirmacaoLeitura.join(QStringLiteral(", ")).toUtf8()),
        linhaCabecalho("Date", dataEmail(agora)),
        linhaCabecalho("Message-ID", novoIdMensagem(remetente)),
    };
}

QStringList separarEnderecos(const QString &texto)
{
    QStringList enderecos;
    for (const QString &parte : texto.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!parte.trimmed().isEmpty())
            enderecos << parte.trimmed();
    return enderecos;
}

QByteArray codificarCabecalho(const QString &valor)
{
    if (ehAsciiImprimivel(valor))
        return valor.toLatin1();
    // 45 bytes give 60 characters of base64: with "=?UTF-8?B?" and "?=" a word stays under 75.
    constexpr int kBytesPorPalavra = 45;
    QList<QByteArray> palavras;
    QByteArray atual;
    for (qsizetype i = 0; i < valor.size(); ++i) {
        QString caractere(valor[i]);
        // A surrogate pair is taken as one character so that a word boundary never falls between
        // its halves.
        if (valor[i].isHighSurrogate() && i + 1 < valor.size())
            caractere += valor[++i];
        const QByteArray bytes = caractere.toUtf8();
        // Flushing before the append keeps every word at 45 bytes or fewer. A single character is
        // at most 4 bytes, so no empty word is ever emitted. For 30 "ç" (2 bytes each), the first
        // word takes 22 of them (44 bytes) and the second takes 8.
        if (atual.size() + bytes.size() > kBytesPorPalavra) {
            palavras << palavraCodificada(atual);
            atual.clear();
        }
        atual += bytes;
    }
    if (!atual.isEmpty())
        palavras << palavraCodificada(atual);
    return palavras.join(' ');
}

QByteArray dataEmail(const QDateTime &momento)
{
    // The C locale gives the English day and month names that the format requires, whatever the
    // user's locale.
    const QLocale c = QLocale::c();
    // The offset is in seconds. For example, -10800 gives -180 minutes, so "-" then 03 and 00,
    // that is "-0300".
    const int desvio = momento.offsetFromUtc() / 60;
    const int absoluto = qAbs(desvio);
    return (c.toString(momento, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + (desvio < 0 ? u'-' : u'+')
            + QStringLiteral("%1%2")
                  .arg(absoluto / 60, 2, 10, QLatin1Char('0'))
                  .arg(absoluto % 60, 2, 10, QLatin1Char('0')))
        .toLatin1();
}

QByteArray novoIdMensagem(const QString &remetente)
{
    QString dominio = remetente.section(u'@', -1).trimmed();
    // Without an "@", section returns the whole text, so the contains check is needed. A domain
    // that is not printable ASCII is replaced as well.
    if (!remetente.contains(u'@') || dominio.isEmpty() || !ehAsciiImprimivel(dominio))
        dominio = QStringLiteral("lumaro.invalid");
    return '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + dominio.toLatin1() + '>';
}

QString textoDeHtml(const QString &html)
{
    static const QRegularExpression quebras(QStringLiteral("<\\s*(br|/div|/p|/h[1-6]|/tr|/li|/title)\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression semTexto(QStringLiteral("<\\s*(style|script|head)\\b[^>]*>.*?<\\s*/\\s*\\1\\s*>"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression marcas(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entidades(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QRegularExpression espacos(QStringLiteral("[ \\t]+"));

    QString t = html;
    // Source line breaks become blanks first, so that only the block tags below produce line
    // breaks.
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    // These elements go with their contents before the generic tag removal, which would otherwise
    // leave their text behind.
    t.remove(semTexto);
    t.replace(quebras, QStringLiteral("\n"));
    t.remove(marcas);
    QString saida;
    qsizetype ultimo = 0;
    // Entities are decoded after tags are gone and in one pass over the original text. So
    // "&lt;b&gt;" stays as the text "<b>", and "&amp;lt;" yields "&lt;" rather than "<".
    for (auto it = entidades.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        saida += t.mid(ultimo, m.capturedStart() - ultimo) + entidadeHtml(m.captured(1));
        ultimo = m.capturedEnd();
    }
    saida += t.mid(ultimo);
    // A block holding only blanks is the writer's spacing: one empty line, never several.
    QStringList linhas;
    for (QString linha : saida.split(u'\n')) {
        linha = linha.replace(espacos, QStringLiteral(" ")).trimmed();
        // An empty line is kept only right after a non-empty one. Leading empty lines are dropped
        // and runs collapse to one.
        if (!linha.isEmpty() || (!linhas.isEmpty() && !linhas.last().isEmpty()))
            linhas << linha;
    }
    while (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas.join(u'\n');
}

} // namespace lumaro
