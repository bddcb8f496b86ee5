// The AIDF document written as PDF (and printed to a PDF printer) and read back with poppler.

#include "AmostraAidf.h"
#include "DialogosRoteirizados.h"
#include "Erros.h"
#include "FerramentasPdf.h"
#include "uqrAutoImprDocuFisc.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLocale>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/resource.h>

using namespace lumaro;

namespace {

// The exact text the dialog must show when the coat-of-arms picture cannot be used; the
// damaged-image test compares it with dlg.textos() word for word, so the document's wording and
// this one must change together.
const QString MsgBrasao =
    QStringLiteral("A imagem que contém o brasão está danificado e por isso não será impresso na A.I.D.F.");

// The signature message puts the approver's name between quotes; with a null name the quotes stay
// and enclose nothing, which is what the last damaged-image case expects.
QString msgAssinatura(const QString &nome)
{
    return QStringLiteral("A imagem que contém a assinatura de \"") + nome
        + QStringLiteral("\" está danificado e por isso não será impresso na A.I.D.F.");
}

// A uniformly filled picture, so that caixaDaCor can find each picture on the rendered page by its
// colour alone.
QImage solida(int largura, int altura, const QColor &cor)
{
    QImage img(largura, altura, QImage::Format_RGB32);
    img.fill(cor);
    return img;
}

// Pixels close to a colour, as a bounding box in the picture.
QRect caixaDaCor(const QImage &img, const QColor &cor, int tolerancia = 40)
{
    // Starts as a null rectangle; uniting it with each matching 1×1 rectangle grows the bounding
    // box. If no pixel matches, the result stays null and compares unequal to any expected box.
    // The test is strict on every channel: with tolerance 40, a red channel of 200 matches 161 to
    // 239.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - cor.red()) < tolerancia && qAbs(c.green() - cor.green()) < tolerancia
                && qAbs(c.blue() - cor.blue()) < tolerancia)
                r |= QRect(x, y, 1, 1);
        }
    return r;
}

// Counts pixels whose grey level is below 110. Both edges are inclusive, because QRect's right()
// and bottom() are the last column and row. The area must lie inside the image.
int pixelsEscuros(const QImage &img, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 110)
                ++n;
    return n;
}

// Returns the match numbered ordem among the words with exactly this text, counting from 0 in
// poppler's order. ordem is decremented only on a match, so ordem 2 skips the first two matches
// and returns the third. An empty optional means there were too few matches.
std::optional<pdf::Palavra> palavra(const QList<pdf::Palavra> &ps, const QString &texto, int ordem = 0)
{
    for (const auto &p : ps)
        if (p.texto == texto && ordem-- == 0)
            return p;
    return std::nullopt;
}

class DocumentoAidf : public ::testing::Test
{
protected:
    // Records the messages shown while the document is prepared; the tests read them through
    // mostradas and textos(), and limpar() empties them between cases.
    teste::DialogosRoteirizados dlg;
    // Every PDF a test writes goes here, and the directory is removed with the fixture.
    QTemporaryDir pasta;

    // The print date is fixed so that the spelled-out date in the header is always the same. The
    // steps run in order: date, then data, then preparar, because the tests inspect the document
    // only after preparation.
    std::unique_ptr<TqrAutoImprDocuFisc> preparado(const QVariantMap &aidf,
                                                   const QVariantMap &graf = amostra::grafica())
    {
        auto doc = std::make_unique<TqrAutoImprDocuFisc>();
        doc->definirDataImpressao(QDate(2024, 3, 6));
        doc->definirDados(aidf, graf);
        doc->preparar();
        return doc;
    }

    // Writes into the temporary directory and returns the path; a second call with the same name
    // writes over the first file.
    QString pdfDe(const TqrAutoImprDocuFisc &doc, const QString &nome = QStringLiteral("doc.pdf"))
    {
        const QString arq = pasta.filePath(nome);
        doc.salvarPdf(arq);
        return arq;
    }
};

} // namespace

// Maps each STATUS to its stamp. "2" gives none, "3" gives the refusal and "5" the approval. "4",
// "1" and null all fall back to NÃO DEFINIDA, both in carimbo() and in the PDF.
TEST_F(DocumentoAidf, CarimboConformeOStatusEODocumentoCompleto)
{
    struct Caso
    {
        QVariant status;
        QString carimbo;
    };
    const Caso casos[] = {
        {QStringLiteral("2"), QString()},
        {QStringLiteral("3"), QStringLiteral("GRÁFICA RECUSOU")},
        {QStringLiteral("5"), QStringLiteral("APROVADA")},
        {QStringLiteral("4"), QStringLiteral("NÃO DEFINIDA")},
        {QStringLiteral("1"), QStringLiteral("NÃO DEFINIDA")},
        {QVariant(), QStringLiteral("NÃO DEFINIDA")},
    };
    for (const Caso &c : casos) {
        // A null QVariant's toString() is empty, so it gets the label "null" in failure messages.
        SCOPED_TRACE(c.status.isNull() ? std::string("null") : c.status.toString().toStdString());
        QVariantMap aidf = amostra::aidf();
        aidf["STATUS"] = c.status;
        const auto doc = preparado(aidf);
        EXPECT_EQ(doc->carimbo(), c.carimbo);
        const QString arq = pdfDe(*doc);

        // pdf::carimbo joins the single-letter lines, so the stamp's spaces disappear: "GRÁFICA
        // RECUSOU" comes back as "GRÁFICARECUSOU", and the empty stamp of status "2" comes back
        // empty.
        EXPECT_EQ(pdf::carimbo(arq), QString(c.carimbo).remove(u' '));
        const QString texto = pdf::texto(arq);
        // The stamp words must never show up whole in the layout text; only their loose letters
        // may reach the output.
        for (const char *marca : {"APROVADA", "RECUSOU", "DEFINIDA"})
            EXPECT_FALSE(texto.contains(QLatin1String(marca))) << marca;

        // Each value must appear intact on one line of the layout text, so a field that wraps or
        // is split by the layout fails here.
        for (const QString &esperado :
             {QStringLiteral("AUTORIZAÇÃO DE IMPRESSÃO DE DOCUMENTOS FISCAIS"),
              QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DO OESTE"),
              QStringLiteral("Secretaria Municipal da Fazenda"), QStringLiteral("000000123"),
              QStringLiteral("quarta-feira, 6 de março de 2024"),
                 // responsible and requesting companies, formatted by the data module
              QStringLiteral("Contabilidade Horizonte Ltda"), QStringLiteral("44.555.666/0001-72"),
              QStringLiteral("Rua das Acácias, 410"), QStringLiteral("89870-000"),
              QStringLiteral("contato@horizonte.example"), QStringLiteral("Mercado Pinheirinho Eireli"),
              QStringLiteral("77.888.999/0001-55"), QStringLiteral("Itapiranga"), QStringLiteral("89870-123"),
                 // the print shop, through its edit masks
              QStringLiteral("Gráfica Estrela do Sul Ltda"), QStringLiteral("12.345.678/0001-95"),
              QStringLiteral("254777888"), QStringLiteral("Mondaí"), QStringLiteral("89893-000"),
              QStringLiteral("orcamentos@estreladosul.example"),
                 // documents
              QStringLiteral("Nota Fiscal de Serviços Eletrônica"), QStringLiteral("Bloco com talonário"),
              QStringLiteral("1501"), QStringLiteral("2000"), QStringLiteral("500"), QStringLiteral("EST-2024/000871"),
              QStringLiteral("Autorizada a confecção conforme solicitado."), QStringLiteral("Marta Regina Kuhn"),
              QStringLiteral("04/03/2024 09:15:42"), QStringLiteral("05/03/2024 16:02:07"),
              QStringLiteral("N.O.R.V.E.L."), QStringLiteral("Pag.: 1")})
            EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString();
        // pdfimages lists two pictures in every case, whatever the stamp.
        EXPECT_EQ(pdf::imagens(arq), 2);  // coat of arms and signature
    }
    // No message may come up for any status, since the sample's pictures are valid.
    EXPECT_TRUE(dlg.mostradas.isEmpty());
}

TEST_F(DocumentoAidf, PaginaA4UnicaComTitulo)
{
    const QString arq = pdfDe(*preparado(amostra::aidf()));
    const QString info = pdf::info(arq);
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    // The regex wants whitespace, then 1, then the end of the line, so "Pages: 10" does not match.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Title:\\s+AUTORIZAÇÃO DE IMPRESSÃO DE DOCUMENTOS FISCAIS\\n"))));
}

TEST_F(DocumentoAidf, NumeroDoCabecalhoCompletadoComZerosAteNoveDigitos)
{
    const struct
    {
        QVariant numero;
        QString impresso;
    } casos[] = {
        {123, QStringLiteral("000000123")},
        {987654321, QStringLiteral("987654321")},
        {QVariant::fromValue<qlonglong>(1234567890), QStringLiteral("1234567890")},
    };
    for (const auto &c : casos) {
        QVariantMap aidf = amostra::aidf();
        aidf["NUMERO_AIDF_PREF"] = c.numero;
        // Status "2" prints no stamp, which keeps the stamp's letters out of the word list.
        aidf["STATUS"] = QStringLiteral("2");
        const auto doc = preparado(aidf);
        EXPECT_EQ(doc->numeroCabecalho(), c.impresso);
        const auto p = palavra(pdf::palavras(pdfDe(*doc)), c.impresso);
        ASSERT_TRUE(p) << c.impresso.toStdString();
        // Centred on the page, at lblNume's top.
        EXPECT_NEAR(p->caixa.center().x(), pdf::pontos(794 / 2.0), 1.0);
        // Centre x: 794 / 2 = 397 units, which is 297.75 pt. Top: 38 + 2 + 96 = 136 units, which
        // is 102 pt.
        EXPECT_NEAR(p->caixa.top(), pdf::pontos(38 + 2 + 96), 1.5);
    }
}

TEST_F(DocumentoAidf, ElementosNasPosicoesDoLayout)
{
    QVariantMap aidf = amostra::aidf();
    aidf["STATUS"] = QStringLiteral("2");
    // Status "2" again, so that no stamp letters mix into the words; each expected position below
    // is given in report units and converted with pdf::pontos.
    const auto ps = pdf::palavras(pdfDe(*preparado(aidf)));
    // Band tops: title 38 (panel 40), detail 176, footer 1069.
    const struct
    {
        QString texto;
        int ordem;
        double esquerda;  // NaN: not checked
        double direita;
        double topo;
    } casos[] = {
        {QStringLiteral("AUTORIZAÇÃO"), 0, qQNaN(), qQNaN(), 40 + 7},
        {QStringLiteral("Secretaria"), 0, qQNaN(), qQNaN(), 40 + 58},
        {QStringLiteral("2024"), 0, qQNaN(), 38 + 718, 40 + 120},  // the date, right-aligned
        {QStringLiteral("Estabelecimento"), 0, 38 + 3, qQNaN(), 176 + 14},
        {QStringLiteral("C.N.P.J."), 0, 38 + 1 + 530, qQNaN(), 176 + 30 + 9},
        {QStringLiteral("Social"), 0, qQNaN(), 38 + 1 + 81, 176 + 30 + 9},
        {QStringLiteral("Solicitante"), 0, qQNaN(), qQNaN(), 176 + 150},
        {QStringLiteral("89870-123"), 0, 38 + 641, qQNaN(), 176 + 166 + 73},
        {QStringLiteral("Gráfica"), 0, 38 + 2, qQNaN(), 176 + 282},
        {QStringLiteral("89893-000"), 0, 38 + 634, qQNaN(), 176 + 298 + 72},
        {QStringLiteral("(49)"), 2, 38 + 83, qQNaN(), 176 + 298 + 90},
        {QStringLiteral("Quantidade"), 0, 38 + 288, qQNaN(), 176 + 433 + 32},
        {QStringLiteral("2000"), 0, 38 + 181, qQNaN(), 176 + 433 + 32},
        {QStringLiteral("EST-2024/000871"), 0, 38 + 7, qQNaN(), 176 + 673},
        {QStringLiteral("Solicitada"), 0, 38 + 10, qQNaN(), 176 + 856},
        {QStringLiteral("05/03/2024"), 0, 38 + 387, qQNaN(), 176 + 870},
        {QStringLiteral("N.O.R.V.E.L."), 0, 38, qQNaN(), 1069 + 2},
        {QStringLiteral("1"), 1, qQNaN(), 38 + 718, 1069 + 2},  // "Pag.: 1"
    };
    // Example: "C.N.P.J." must start at 38 + 1 + 530 = 569 units, which is 426.75 pt, within 1.5
    // pt. ASSERT_TRUE returns from the whole test, so a missing word leaves the later cases
    // unchecked.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        const auto p = palavra(ps, c.texto, c.ordem);
        ASSERT_TRUE(p);
        if (!qIsNaN(c.esquerda)) {
            EXPECT_NEAR(p->caixa.left(), pdf::pontos(c.esquerda), 1.5);
        }
        if (!qIsNaN(c.direita)) {
            EXPECT_NEAR(p->caixa.right(), pdf::pontos(c.direita), 1.5);
        }
        EXPECT_NEAR(p->caixa.top(), pdf::pontos(c.topo), 1.5);
    }
    // Letter heights: 16 units is 12 pt, whatever the device's resolution.
    const auto numero = palavra(ps, QStringLiteral("000000123"));
    ASSERT_TRUE(numero);
    // 12 pt × 0.971 gives an expected box height of 11.652 pt, within 0.5 pt.
    EXPECT_NEAR(numero->caixa.height(), 12 * 0.971, 0.5);  // poppler's box for Tahoma: 0.971 em
}

TEST_F(DocumentoAidf, ImpressoraDesenhaOMesmoQueOPdf)
{
    const auto doc = preparado(amostra::aidf());
    const auto doPdf = pdf::palavras(pdfDe(*doc));

    // A printer at 1200 dpi, as the print dialog's printers are.
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(pasta.filePath(QStringLiteral("impresso.pdf")));
    impressora.setPageSize(QPageSize(QPageSize::A4));
    doc->imprimir(impressora);
    const auto impressas = pdf::palavras(impressora.outputFileName());

    // More than 100 words keeps the comparison meaningful. The equal-size assert must come first,
    // because the loop indexes both lists with the same i.
    ASSERT_GT(doPdf.size(), 100);
    ASSERT_EQ(impressas.size(), doPdf.size());
    // Words are paired by index, so both outputs must also come out in the same order; each box
    // edge and size may differ by at most 0.5 pt.
    for (qsizetype i = 0; i < doPdf.size(); ++i) {
        SCOPED_TRACE(doPdf[i].texto.toStdString());
        EXPECT_EQ(impressas[i].texto, doPdf[i].texto);
        EXPECT_NEAR(impressas[i].caixa.left(), doPdf[i].caixa.left(), 0.5);
        EXPECT_NEAR(impressas[i].caixa.top(), doPdf[i].caixa.top(), 0.5);
        EXPECT_NEAR(impressas[i].caixa.width(), doPdf[i].caixa.width(), 0.5);
        EXPECT_NEAR(impressas[i].caixa.height(), doPdf[i].caixa.height(), 0.5);
    }
    EXPECT_TRUE(pdf::info(impressora.outputFileName()).contains(QStringLiteral("(A4)")));
}

TEST_F(DocumentoAidf, AssinaturaELinhaDoAprovadorConformeOsDados)
{
    const QString nome = QStringLiteral("Marta Regina Kuhn");
    const struct
    {
        const char *caso;
        bool assinatura;
        bool nome;
        int imagens;
    } casos[] = {
        {"ambos", true, true, 2},
        {"so o nome", false, true, 1},
        {"nenhum", false, false, 1},
        {"so a assinatura", true, false, 2},
    };
    // The approver line runs along y = 810 of the detail band (page 986) from x 385 to 745.
    const QRect faixaDaLinha(38 + 347 + 5, 176 + 810 - 1, 350, 3);
    // The band is x 390 to 739 and rows 985 to 987 of the page rendered at 96 dpi, where one
    // report unit is one pixel. That is 3 × 350 = 1050 pixels to check.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        QVariantMap aidf = amostra::aidf();
        aidf["STATUS"] = QStringLiteral("2");
        // A null value stands for an absent signature. The picture count drops by one without it,
        // while the coat of arms always stays.
        if (!c.assinatura)
            aidf["ASSINATURA"] = QVariant();
        if (!c.nome)
            aidf["NOME_DE_QUEM_APROVOU"] = QVariant();
        const auto doc = preparado(aidf);
        EXPECT_EQ(doc->temAssinatura(), c.assinatura);
        EXPECT_EQ(doc->temLinhaAprovador(), c.nome);

        const QString arq = pdfDe(*doc);
        EXPECT_EQ(pdf::imagens(arq), c.imagens);
        EXPECT_EQ(pdf::texto(arq).contains(nome), c.nome);
        const int linha = pixelsEscuros(doc->renderizarImagem(96), faixaDaLinha);
        if (c.nome) {
            // At least 340 dark pixels means the line covers nearly the whole 350-pixel width of
            // one row.
            EXPECT_GE(linha, 340);
        } else {
            // Without an approver's name, the band must be empty, even when a signature is
            // printed.
            EXPECT_EQ(linha, 0);
        }
    }
    // Absent pictures or names raise no message.
    EXPECT_TRUE(dlg.mostradas.isEmpty());
}

TEST_F(DocumentoAidf, ImagensNosSeusLugares)
{
    // Plain colours, so that each picture can be found in the rendered page.
    const QColor vermelho(200, 30, 30), verde(30, 160, 60);
    QVariantMap aidf = amostra::aidf();
    aidf["STATUS"] = QStringLiteral("2");
    aidf["ASSINATURA"] = amostra::codificar(solida(80, 30, vermelho), "JPEG");
    aidf["BRASAO"] = amostra::codificar(solida(50, 40, verde), "JPEG");
    // Rendered at 96 dpi, so page pixels and report units coincide. The red signature must cover
    // exactly x 496, y 956, 80 × 30, so that its bottom row is 985, just above the line at 986.
    const QImage pagina = preparado(aidf)->renderizarImagem(96);

    // Signature at its natural size, left at 458, bottom on the approver line (810).
    EXPECT_EQ(caixaDaCor(pagina, vermelho), QRect(38 + 458, 176 + 810 - 30, 80, 30));
    // Coat of arms stretched into Img: 9, 32, 102 x 98 in the panel.
    const QRect brasao = caixaDaCor(pagina, verde);
    // The 50 × 40 source must fill the 102 × 98 frame at 47, 72, so its aspect ratio is not kept.
    // Each edge and size may be off by one pixel.
    EXPECT_NEAR(brasao.left(), 38 + 9, 1);
    EXPECT_NEAR(brasao.top(), 40 + 32, 1);
    EXPECT_NEAR(brasao.width(), 102, 1);
    EXPECT_NEAR(brasao.height(), 98, 1);
}

TEST_F(DocumentoAidf, ImagemDanificadaAvisaUmaVezESaiSemEla)
{
    // A valid PNG still counts as damaged for the coat of arms, as the first case expects.
    const QByteArray png = amostra::codificar(amostra::brasao(), "PNG");
    // Bytes that the document must reject as a picture.
    const QByteArray lixo = QByteArrayLiteral("\xff\xd8\xff\xe0 isto nao e um jpeg");
    const QString nome = QStringLiteral("Marta Regina Kuhn");
    const struct
    {
        const char *caso;
        QVariant brasao;
        QVariant assinatura;
        QVariant nome;
        QStringList mensagens;
        int imagens;
    } casos[] = {
        {"brasao em png", png, amostra::codificar(amostra::assinatura(), "JPEG"), nome, {MsgBrasao}, 1},
        {"assinatura danificada", amostra::codificar(amostra::brasao(), "JPEG"), lixo, nome, {msgAssinatura(nome)}, 1},
        {"as duas", lixo, png, nome, {MsgBrasao, msgAssinatura(nome)}, 0},
        {"assinatura danificada sem nome", QVariant(), lixo, QVariant(), {msgAssinatura(QString())}, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        // Empties the recorded messages, so each case checks only its own.
        dlg.limpar();
        QVariantMap aidf = amostra::aidf();
        // Status "5", so the stamp must still read APROVADA after the pictures are dropped.
        aidf["STATUS"] = QStringLiteral("5");
        aidf["BRASAO"] = c.brasao;
        aidf["ASSINATURA"] = c.assinatura;
        aidf["NOME_DE_QUEM_APROVOU"] = c.nome;
        const auto doc = preparado(aidf);
        const QString arq = pdfDe(*doc);
        // Rendering after saving must not repeat the messages: the expected list holds exactly one
        // entry per rejected picture, so neither saving nor rendering may add any. In the last
        // case the coat of arms is null, which gives no message, and the signature is rejected, so
        // no picture is left.
        doc->renderizarImagem(48);

        // One message per damaged picture, at preparation only.
        EXPECT_EQ(dlg.textos(), c.mensagens);
        // Every message uses the information title and icon and offers only an Ok button.
        for (const Mensagem &m : dlg.mostradas) {
            EXPECT_EQ(m.titulo, QStringLiteral("Informação"));
            EXPECT_EQ(m.icone, Icone::Informacao);
            EXPECT_EQ(m.botoes, int(Ok));
        }
        EXPECT_EQ(pdf::imagens(arq), c.imagens);
        // The rest of the document is there.
        const QString texto = pdf::texto(arq);
        EXPECT_TRUE(texto.contains(QStringLiteral("PREFEITURA MUNICIPAL DE SÃO JOÃO DO OESTE")));
        EXPECT_TRUE(texto.contains(QStringLiteral("000000123")));
        EXPECT_EQ(pdf::carimbo(arq), QStringLiteral("APROVADA"));
        // The approver's name is printed exactly when the name field is not null.
        EXPECT_EQ(texto.contains(nome), !c.nome.isNull());
    }
}

TEST_F(DocumentoAidf, CampoNuloNaoImprimeNada)
{
    QVariantMap aidf = amostra::aidf();
    aidf["STATUS"] = QStringLiteral("2");
    // NULLs as the data module gives them: typed or not.
    for (const char *campo : {"NUMERO_ESTADO", "CEP_RESP", "SERIE", "SUB_SERIE", "OBSERVACAO_PREF"})
        aidf[campo] = QVariant();
    // Typed nulls: each QVariant carries a type but no value and reports isNull(), just like the
    // untyped ones above.
    aidf["QUANTIDADE"] = QVariant(QMetaType::fromType<short>());
    aidf["DATA_HORA_CADASTRO"] = QVariant(QMetaType::fromType<QDateTime>());
    aidf["NUME_INICIAL"] = QVariant(QMetaType::fromType<int>());
    QVariantMap graf = amostra::grafica();
    graf["CEP"] = QVariant(QMetaType::fromType<QString>());
    const QString arq = pdfDe(*preparado(aidf, graf));
    const QStringList linhas = pdf::texto(arq).split(u'\n');
    // Returns the first line that contains t, trimmed, or an empty string when none does.
    auto linhaCom = [&](const QString &t) {
        for (const QString &l : linhas)
            if (l.contains(t))
                return l.trimmed();
        return QString();
    };
    // Headings and captions stay; their values are blank.
    EXPECT_EQ(linhaCom(QStringLiteral("Númeração da A.I.D.F.")),
              QStringLiteral("Númeração da A.I.D.F. em Conjunto com Estado"));
    EXPECT_EQ(linhaCom(QStringLiteral("Observação feita")), QStringLiteral("Observação feita pela Prefeitura"));
    // The two trailing spaces pick the address line rather than other mentions of the city. Ending
    // at "C.E.P." means no postcode follows the caption.
    EXPECT_TRUE(linhaCom(QStringLiteral("São João do Oeste  ")).endsWith(QStringLiteral("C.E.P.")));
    EXPECT_TRUE(linhaCom(QStringLiteral("Mondaí")).endsWith(QStringLiteral("C.E.P.")));
    EXPECT_TRUE(linhaCom(QStringLiteral("Série/Sub-Série")).endsWith(QStringLiteral("Série/Sub-Série")));
    // With the initial number and the quantity null, the line keeps only "à 2000" between its
    // captions.
    EXPECT_TRUE(linhaCom(QStringLiteral("Numeração"))
                    .contains(QRegularExpression(QStringLiteral("^Numeração\\s+à 2000\\s+Quantidade$"))))
        << linhaCom(QStringLiteral("Numeração")).toStdString();
    EXPECT_TRUE(linhaCom(QStringLiteral("Solicitada em")).contains(QStringLiteral("Aprovada em")));
    // The registration date is null, so the line holding the other date begins with it.
    const QString datas = linhaCom(QStringLiteral("05/03/2024"));
    EXPECT_TRUE(datas.startsWith(QStringLiteral("05/03/2024"))) << datas.toStdString();
}

TEST(FontesDoRelatorio, TahomaDoWineQuandoInstalada)
{
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        GTEST_SKIP() << "fonts-wine is not installed";
    for (bool negrito : {false, true}) {
        // Asking for 13 pixels must yield exactly 13, with the requested weight, once the Tahoma
        // file exists.
        const QFontInfo tahoma(fonteRelatorio(Fonte::Tahoma, 13, negrito));
        EXPECT_EQ(tahoma.family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(tahoma.bold(), negrito);
        EXPECT_EQ(tahoma.pixelSize(), 13);
    }
    // Verdana may resolve to any installed family, but it must resolve to one.
    EXPECT_FALSE(QFontInfo(fonteRelatorio(Fonte::Verdana, 11)).family().isEmpty());

    // Bold captions print heavier than values.
    auto tinta = [](const QFont &f) {
        QImage img(400, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        escreverRotulo(p, QRectF(4, 4, 0, 0), f, QStringLiteral("Razão Social Ins. Municipal"));
        p.end();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += 255 - qGray(img.pixel(x, y));
        return n;
    };
    // Bold must put down more than 1.3 times the ink of the regular weight at the same size.
    EXPECT_GT(tinta(fonteRelatorio(Fonte::Tahoma, 20, true)), 1.3 * tinta(fonteRelatorio(Fonte::Tahoma, 20, false)));
}

TEST(CamposDoDocumento, ValoresComoOsRotulosOsImprimem)
{
    const struct
    {
        QVariant valor;
        QString mascara;
        QString texto;
    } casos[] = {
        {QVariant(), {}, {}},
        {QVariant(QMetaType::fromType<int>()), {}, {}},
        {QVariant(QMetaType::fromType<QString>()), QStringLiteral("99999-999"), {}},
        {QStringLiteral(""), QStringLiteral("99999-999"), {}},
        {42, {}, QStringLiteral("42")},
        {QVariant::fromValue<short>(-7), {}, QStringLiteral("-7")},
        {QVariant::fromValue<qlonglong>(1234567890123), {}, QStringLiteral("1234567890123")},
        {QStringLiteral("  texto  "), {}, QStringLiteral("  texto  ")},
        {QDateTime(QDate(2024, 3, 5), QTime(16, 2, 7)), {}, QStringLiteral("05/03/2024 16:02:07")},
        {QDateTime(QDate(2024, 12, 25), QTime(0, 0)), {}, QStringLiteral("25/12/2024 00:00:00")},
        {QStringLiteral("89893000"), QStringLiteral("99999-999"), QStringLiteral("89893-000")},
        {QStringLiteral("12345678000195"), QStringLiteral("99.999.999/9999-99"), QStringLiteral("12.345.678/0001-95")},
        // Already punctuated values are not punctuated twice; short ones are not padded.
        {QStringLiteral("12.345.678/0001-95"), QStringLiteral("99.999.999/9999-99"),
         QStringLiteral("12.345.678/0001-95")},
        {QStringLiteral("8989"), QStringLiteral("99999-999"), QStringLiteral("8989")},
    };
    for (const auto &c : casos) {
        // A null QVariant's toString() is empty, so those cases have an empty label.
        SCOPED_TRACE(c.valor.toString().toStdString());
        // Rows with a mask go through aplicarMascara and the rest through textoCampo. Nulls of any
        // type and the empty string give an empty text. Numbers print in decimal, strings keep
        // their spaces, and date-times print as dd/MM/yyyy hh:mm:ss. A mask fills its digits in,
        // for example "89893000" with "99999-999" gives "89893-000".
        const QString r = c.mascara.isEmpty() ? TqrAutoImprDocuFisc::textoCampo(c.valor)
                                              : TqrAutoImprDocuFisc::aplicarMascara(c.mascara, c.valor);
        EXPECT_EQ(r, c.texto);
    }
}

TEST_F(DocumentoAidf, ObservacaoQuebraDentroDaSuaCaixa)
{
    QVariantMap aidf = amostra::aidf();
    aidf["STATUS"] = QStringLiteral("2");
    QStringList palavras;
    // 150 distinct words, far more than the box holds, so the text both wraps and overflows.
    for (int i = 0; i < 150; ++i)
        palavras << QStringLiteral("observação%1").arg(i);
    aidf["OBSERVACAO_PREF"] = palavras.join(u' ');
    const auto doc = preparado(aidf);

    const auto ps = pdf::palavras(pdfDe(*doc));
    const auto primeira = palavra(ps, QStringLiteral("observação0"));
    ASSERT_TRUE(primeira);
    // Below the frame by the room its accents take.
    EXPECT_NEAR(primeira->caixa.top(), pdf::pontos(176 + 555 + 6), 3);
    QSet<int> linhas;
    for (const auto &p : ps)
        if (p.texto.startsWith(QStringLiteral("observação")) && p.caixa.top() < pdf::pontos(176 + 555 + 89)) {
            // Each of those words must stay between 39 and 754 units, which is 29.25 to 565.5 pt.
            EXPECT_GE(p.caixa.left(), pdf::pontos(38 + 1));
            EXPECT_LE(p.caixa.right(), pdf::pontos(38 + 1 + 715));
            // Distinct rounded tops count the wrapped lines; there must be at least four.
            linhas.insert(qRound(p.caixa.top()));
        }
    EXPECT_GE(linhas.size(), 4);

    // What does not fit is cut at the box: nothing prints between it and the next heading.
    const QImage pagina = doc->renderizarImagem(96);
    // More than 500 dark pixels in rows 776 to 815 shows that the text inside the box is drawn.
    EXPECT_GT(pixelsEscuros(pagina, QRect(42, 176 + 600, 700, 40)), 500);
    // (The next heading's accents reach up to 826.)
    EXPECT_EQ(pixelsEscuros(pagina, QRect(42, 176 + 555 + 89 + 1, 700, 5)), 0);
}

// Accented capitals and descenders need more room than the font's line height: the first line's
// accents stay inside the frame, the wrapped lines do not run into each other, and no line is cut
// at the bottom.
TEST_F(DocumentoAidf, ObservacaoComAcentosCabeInteiraNaCaixa)
{
    QVariantMap aidf = amostra::aidf();
    aidf["STATUS"] = QStringLiteral("2");
    // The string is repeated 40 times, enough to fill every line of the box with accented capitals
    // and descenders.
    aidf["OBSERVACAO_PREF"] = QStringLiteral("ÁÉÍ ÓÚÂ ÊÔÃ ÕÇg jpqy ").repeated(40);
    const QImage pagina = preparado(aidf)->renderizarImagem(96);
    // The box's frame runs along rows 731 and 820 of the page.
    const int topo = 176 + 555, base = 176 + 555 + 89;
    QList<int> linhasComTinta;
    // Rows strictly between the two frame rows that hold any dark pixel in x 42 to 741.
    for (int y = topo + 1; y < base; ++y)
        if (pixelsEscuros(pagina, QRect(38 + 4, y, 700, 1)) > 0)
            linhasComTinta << y;
    ASSERT_FALSE(linhasComTinta.isEmpty());
    // The first ink must start at row 733 or below, which leaves row 732 clear: accents do not
    // touch the top frame.
    EXPECT_GT(linhasComTinta.first(), topo + 1);
    EXPECT_LT(linhasComTinta.last(), base - 1);
    // Separate bands of ink, one per line of text, the first as tall as the next: its accents
    // are all there.
    QList<int> alturas = {1};
    for (qsizetype i = 1; i < linhasComTinta.size(); ++i) {
        if (linhasComTinta[i] > linhasComTinta[i - 1] + 1)
            alturas << 0;
        ++alturas.last();
    }
    ASSERT_GE(alturas.size(), 4);
    // If the first line's accents were clipped, its band would be shorter than the second one.
    EXPECT_EQ(alturas[0], alturas[1]);
}

// A long municipality or department name shrinks to the room beside the coat of arms and
// prints whole.
TEST_F(DocumentoAidf, NomeLongoNaoInvadeOBrasao)
{
    const QString longo =
        QStringLiteral("SECRETARIA MUNICIPAL DE ADMINISTRAÇÃO, FINANÇAS, PLANEJAMENTO E DESENVOLVIMENTO ECONÔMICO");
    for (const char *campo : {"PREFEITURA", "NOMEDEPARTAMENTO"}) {
        SCOPED_TRACE(campo);
        QVariantMap aidf = amostra::aidf();
        aidf["STATUS"] = QStringLiteral("2");
        // With no coat of arms, any dark pixel in its frame can only come from the long name.
        aidf["BRASAO"] = QVariant();
        aidf[campo] = longo;
        const auto doc = preparado(aidf);
        const QImage pagina = doc->renderizarImagem(96);
        EXPECT_EQ(pixelsEscuros(pagina, QRect(38 + 9, 40 + 32, 102, 98)), 0);
        // The region facing the coat of arms on the right (x 645 to 755, rows 72 to 131) must stay
        // clear as well.
        EXPECT_EQ(pixelsEscuros(pagina, QRect(38 + 718 - 111, 40 + 32, 111, 60)), 0);
        // simplified() turns line breaks into single spaces, so a name wrapped over several lines
        // is still found whole.
        const QString texto = pdf::texto(pdfDe(*doc)).simplified();
        EXPECT_TRUE(texto.contains(longo)) << texto.toStdString();
    }
}

TEST_F(DocumentoAidf, DataPorExtensoEmPortuguesQualquerQueSejaOIdioma)
{
    // Keeps a copy of the current default locale so it can be restored for the tests that follow.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto doc = preparado(amostra::aidf());
    // A date set after preparar still reaches the PDF. 5 March 2024 is a Tuesday, so it must read
    // terça-feira even under the English locale.
    doc->definirDataImpressao(QDate(2024, 3, 5));
    const QString texto = pdf::texto(pdfDe(*doc));
    // The locale is restored right after the PDF is read, before any check runs.
    QLocale::setDefault(anterior);
    EXPECT_TRUE(texto.contains(QStringLiteral("terça-feira, 5 de março de 2024"))) << texto.toStdString();
    // The static helper spells out dates the same way: 1 January 2025 is a Wednesday.
    EXPECT_EQ(TqrAutoImprDocuFisc::dataPorExtenso(QDate(2025, 1, 1)),
              QStringLiteral("quarta-feira, 1 de janeiro de 2025"));
}

TEST_F(DocumentoAidf, CarimboTrocadoDepoisDePreparar)
{
    const auto doc = preparado(amostra::aidf());
    // The sample data's status gives APROVADA, which definirCarimbo then replaces.
    ASSERT_EQ(doc->carimbo(), QStringLiteral("APROVADA"));
    doc->definirCarimbo(QStringLiteral("GRÁFICA RECUSOU"));
    // The new stamp is printed, with its space removed by pdf::carimbo.
    EXPECT_EQ(pdf::carimbo(pdfDe(*doc)), QStringLiteral("GRÁFICARECUSOU"));
}

TEST_F(DocumentoAidf, ArquivoQueNaoPodeSerCriadoEhErro)
{
    const auto doc = preparado(amostra::aidf());
    // Neither subdirectory exists, so salvarPdf has to fail.
    const QString arq = pasta.filePath(QStringLiteral("nao/existe/doc.pdf"));
    try {
        doc->salvarPdf(arq);
        // Reached only if salvarPdf returned without throwing.
        FAIL() << "no error";
    } catch (const Erro &e) {
        // The error message must name the path it could not write.
        EXPECT_TRUE(e.texto().contains(arq)) << e.texto().toStdString();
    }
    // A failed save leaves no file behind.
    EXPECT_FALSE(QFile::exists(arq));
}

// A disk that fills up while the PDF is written (a file-size limit stands in for it): an error,
// and the PDF saved there before stays whole.
TEST_F(DocumentoAidf, DiscoCheioEhErroEMantemOArquivoAnterior)
{
    const auto doc = preparado(amostra::aidf());
    const QString arq = pdfDe(*doc);
    QFile anterior(arq);
    ASSERT_TRUE(anterior.open(QIODevice::ReadOnly));
    const QByteArray antes = anterior.readAll();
    anterior.close();
    // The first PDF must be larger than the 4096-byte limit set below, so that rewriting it
    // exceeds the limit.
    ASSERT_GT(antes.size(), 4096);

    rlimit limite{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limite), 0);
    // Only the soft limit shrinks; the hard limit stays, so the old soft limit can be set again
    // afterwards.
    const rlimit pequeno{4096, limite.rlim_max};
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process. The previous handler is kept for restoring.
    const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &pequeno), 0);
    QString erro;
    try {
        doc->salvarPdf(arq);
    } catch (const Erro &e) {
        erro = e.texto();
    }
    // The limit and the handler are restored before the ASSERT below, so a failing check cannot
    // leave the limit on for later tests.
    setrlimit(RLIMIT_FSIZE, &limite);
    std::signal(SIGXFSZ, sinal);

    // The error must start with the save-failure text and the path.
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Não foi possível gravar o arquivo \"") + arq)) << erro.toStdString();
    ASSERT_TRUE(anterior.open(QIODevice::ReadOnly));
    // The earlier file must be byte for byte unchanged.
    EXPECT_EQ(anterior.readAll(), antes);
    // No other file may be left in the directory.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.pdf")});
}

TEST(CompletarExtensaoPdf, SoQuandoNaoHaExtensao)
{
    const struct
    {
        const char *nome;
        const char *esperado;
    } casos[] = {
        {"000000123", "000000123.pdf"},
        {"/tmp/aidf.v2/000000123", "/tmp/aidf.v2/000000123.pdf"},
        {"000000123.pdf", "000000123.pdf"},
        {"000000123.PDF", "000000123.PDF"},
        {"000000123.txt", "000000123.txt"},
        {"000000123.", "000000123.pdf"},
        {"", ""},
    };
    // ".pdf" is added only when there is no suffix. A dot in a directory name does not count, and
    // a trailing dot with nothing after it counts as no suffix. Any existing suffix, in any case,
    // is kept, and an empty name stays empty.
    for (const auto &c : casos)
        EXPECT_EQ(TqrAutoImprDocuFisc::completarExtensaoPdf(QString::fromUtf8(c.nome)), QString::fromUtf8(c.esperado))
            << c.nome;
}

// A sample to look at: build/test-artifacts/documento-aidf.png (the PDF at 80 dpi).
TEST_F(DocumentoAidf, ArtefatoParaConferir)
{
    const auto doc = preparado(amostra::aidf());
    // LUMARO_BIN_DIR comes from the build; the artifacts go to a sibling directory of it.
    const QString destino = QStringLiteral(LUMARO_BIN_DIR "/../test-artifacts");
    ASSERT_TRUE(QDir().mkpath(destino));
    const QString arq = destino + QStringLiteral("/documento-aidf.pdf");
    doc->salvarPdf(arq);
    bool ok = false;
    // With -singlefile, pdftoppm writes the page to documento-aidf.png with no page-number suffix,
    // at 80 dpi.
    pdf::executar(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   arq, destino + QStringLiteral("/documento-aidf")},
                  &ok);
    EXPECT_TRUE(ok);
    const QImage png(destino + QStringLiteral("/documento-aidf.png"));
    // 794 × 80 / 96 is 661 in integer arithmetic, and 1123 × 80 / 96 is 935. Each may be one pixel
    // off.
    EXPECT_NEAR(png.width(), 794 * 80 / 96, 1);
    EXPECT_NEAR(png.height(), 1123 * 80 / 96, 1);
}
