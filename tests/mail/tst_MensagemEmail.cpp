/*
 * Checks the helpers that build mail headers and text: encoding a header into ASCII-only encoded
 * words, formatting a date with its zone offset, making message identifiers in the sender's
 * domain, splitting address lists and turning HTML into plain text. Each test compares a fixed
 * input against exact expected bytes, so the output format of every helper is pinned down.
 */
#include "ImpressaoQt.h"
#include "MensagemEmail.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace lumaro;

TEST(MensagemEmail, CabecalhoEmAsciiFicaComoEstaEAcentosViramPalavrasCodificadasCurtas)
{
    // Pure ASCII text needs no encoding and comes back byte for byte.
    EXPECT_EQ(codificarCabecalho(QStringLiteral("Retorno da AIDF 1234")), QByteArray("Retorno da AIDF 1234"));

    // Accented letters, an em dash and a four-byte emoji force several encoded words, none of
    // which may cut a multi-byte UTF-8 sequence.
    const QString assunto = QStringLiteral("Aceitação/Finalização de Autorização de Impressão de Documentos Fiscais. "
                                           "Gráfica São João — nº 7 😀");
    const QByteArray c = codificarCabecalho(assunto);
    for (char b : c)
        ASSERT_TRUE(b >= 0x20 && b < 0x7f) << c.constData();
    QString decodificado;
    for (const QByteArray &palavra : c.split(' ')) {
        // 75 is the RFC 2047 cap on one encoded word, prefix and suffix included.
        EXPECT_LE(palavra.size(), 75);
        // The 10-byte prefix and 2-byte suffix checked here are what mid(10, size - 12) below
        // strips, leaving only the Base64 payload.
        ASSERT_TRUE(palavra.startsWith("=?UTF-8?B?") && palavra.endsWith("?=")) << palavra.constData();
        // Each word decodes on its own: no character is split between two words.
        const QByteArray bytes = QByteArray::fromBase64(palavra.mid(10, palavra.size() - 12));
        const QString parte = QString::fromUtf8(bytes);
        // Invalid or cut UTF-8 would not survive this round trip.
        EXPECT_EQ(parte.toUtf8(), bytes);
        decodificado += parte;
    }
    // Parts are joined without spaces, so the subject's own spaces must travel inside the encoded
    // payloads.
    EXPECT_EQ(decodificado, assunto);
}

TEST(MensagemEmail, DataNoFormatoDasMensagensComODesvioDoFuso)
{
    const QDateTime brasilia(QDate(2026, 12, 12), QTime(14, 29, 9), QTimeZone(-3 * 3600));
    EXPECT_EQ(dataEmail(brasilia), QByteArray("Sat, 12 Dec 2026 14:29:09 -0300"));
    // 5 * 3600 + 1800 = 19800 s checks a half-hour offset, +0530, and a zero-padded day, 01.
    const QDateTime india(QDate(2026, 3, 1), QTime(8, 5, 0), QTimeZone(5 * 3600 + 1800));
    EXPECT_EQ(dataEmail(india), QByteArray("Sun, 01 Mar 2026 08:05:00 +0530"));
}

TEST(MensagemEmail, IdentificadorUnicoNoDominioDoRemetente)
{
    const QByteArray a = novoIdMensagem(QStringLiteral("grafica@exemplo.com.br"));
    const QByteArray b = novoIdMensagem(QStringLiteral("grafica@exemplo.com.br"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith('<') && a.endsWith("@exemplo.com.br>")) << a.constData();
    // Without a sender address the domain falls back to the fixed one expected here.
    EXPECT_TRUE(novoIdMensagem(QString()).endsWith("@lumaro.invalid>"));
}

TEST(MensagemEmail, ListaDeEnderecosSeparadaPorVirgulaOuPontoEVirgula)
{
    // Commas and semicolons both separate; each piece is trimmed and the empty one between "; ;"
    // is dropped.
    EXPECT_EQ(separarEnderecos(QStringLiteral(" a@b.com ,c@d.com; ;e@f.com ")),
              (QStringList{QStringLiteral("a@b.com"), QStringLiteral("c@d.com"), QStringLiteral("e@f.com")}));
    EXPECT_TRUE(separarEnderecos(QStringLiteral("  ")).isEmpty());
}

TEST(MensagemEmail, TextoDoHtmlSemMarcasComAsLinhasEOEspacamento)
{
    const QString corpo = QStringLiteral(
        "<HTML><HEAD><STYLE>p { color: red }</STYLE></HEAD><BODY bgColor=#ffffff> <DIV><FONT face=Arial color=#000080 size=2>"
        "<STRONG>ACEITAÇÃO/FINALIZAÇÃO DA A.I.D.F.</STRONG></FONT></DIV><DIV><STRONG><FONT face=Arial color=#000080 size=2>"
        "</FONT></STRONG>&nbsp;</DIV><DIV><FONT face=Arial size=2>Número:&nbsp; <STRONG>000001234</STRONG></FONT></DIV>"
        "<DIV><FONT face=Arial size=2>Solicitante: <STRONG>Tintas &amp; Cia &lt;Filial&gt;</STRONG></FONT></DIV>"
        "<DIV><FONT face=Arial size=2> Gráfica: <STRONG> Gráfica Exemplo &#8212; Ltda</STRONG></FONT></DIV></BODY></HTML>");
    // Each DIV ends a line, the nbsp-only DIV gives a blank line, space runs collapse, leading
    // blanks drop, STYLE text vanishes and entities are decoded.
    EXPECT_EQ(textoDeHtml(corpo),
              QStringLiteral("ACEITAÇÃO/FINALIZAÇÃO DA A.I.D.F.\n\nNúmero: 000001234\n"
                             "Solicitante: Tintas & Cia <Filial>\nGráfica: Gráfica Exemplo — Ltda"));
    EXPECT_EQ(textoDeHtml(QStringLiteral("linha<br>outra<BR/>fim")), QStringLiteral("linha\noutra\nfim"));
    // Unknown entity names and code point zero stay as written.
    EXPECT_EQ(textoDeHtml(QStringLiteral("&naoexiste; e &#0;")), QStringLiteral("&naoexiste; e &#0;"));
}
