// The preview pane and the main window's operations on the current document: montarDocumento,
// ImprimirAIDF (to a PDF printer) and "Salvar em Disco".

#include "AmostraAidf.h"
#include "ComandosDocumento.h"
#include "DialogosRoteirizados.h"
#include "Erros.h"
#include "FerramentasPdf.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace lumaro;

namespace {

// Texts compared exactly with what the scripted dialogs recorded, so any change of wording or
// punctuation in the commands makes the comparisons fail.
const QString MsgImpressa = QStringLiteral("Escolha a A.I.D.F. à ser Impressa.");
const QString MsgSalva = QStringLiteral("Escolha a A.I.D.F. à ser Salva.");
const QString PerguntaAceitar =
    QStringLiteral("Você só pode imprimir A.I.D.F. que foi aceita por você. Você deseja Aceitá-la agora?");

// Builds a sample request row from amostra::aidf(), overriding only STATUS and NUMERO_AIDF_PREF.
// Each case can then vary just the fields the preview and the commands read. The default numero
// 123 is what the printed PDFs are checked for as 000000123.
QVariantMap aidfCom(const QVariant &status, const QVariant &numero = 123)
{
    QVariantMap m = amostra::aidf();
    m["STATUS"] = status;
    m["NUMERO_AIDF_PREF"] = numero;
    return m;
}

// Pixels of the stamp's silver.
int pixelsPrata(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // Counts a pixel when each of red, green and blue is within 3 of 192, so slightly
            // shaded pixels still count. For example (190,194,192) counts and (188,192,192) does
            // not.
            if (qAbs(qRed(c) - 192) <= 3 && qAbs(qGreen(c) - 192) <= 3 && qAbs(qBlue(c) - 192) <= 3)
                ++n;
        }
    return n;
}

// Counts pure white pixels, with alpha masked off. The empty pane paints no white at all, so zero
// here means no page is drawn.
int pixelsBrancos(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == 0xffffff)
                ++n;
    return n;
}

// Each test gets a fresh dialog recorder, a temporary folder and a 640×720 preview on screen.
// Members are built in declaration order, so the recorder exists before the preview and outlives
// it.
class PreviewAidf : public ::testing::Test
{
protected:
    teste::DialogosRoteirizados dlg;
    QTemporaryDir pasta;
    PreviewDocumento prev;

    void SetUp() override
    {
        prev.resize(640, 720);
        prev.show();
        // Waits until the window is exposed, so the grabs and viewport widths the tests use come
        // from a mapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&prev));
    }

    // Captures the whole widget, the grey surroundings included, for the pixel counts.
    QImage tela() { return prev.grab().toImage(); }
};

} // namespace

TEST_F(PreviewAidf, MostraSempreOUnicoDocumentoAtual)
{
    EXPECT_EQ(prev.documento(), nullptr);
    EXPECT_EQ(pixelsBrancos(tela()), 0);  // the grey background only

    // Row status "5" with number 123. The assertions below expect this document to carry the
    // silver stamp and the later status "2" document not to.
    TqrAutoImprDocuFisc &primeiro = montarDocumento(prev, aidfCom(QStringLiteral("5")), amostra::grafica());
    // A QPointer becomes null when its object is deleted, which is how the test proves the
    // replaced document is freed.
    QPointer<TqrAutoImprDocuFisc> vigia(&primeiro);
    EXPECT_EQ(prev.documento(), &primeiro);
    EXPECT_EQ(primeiro.parent(), &prev);
    EXPECT_TRUE(primeiro.preparado());
    // As wide as the pane allows.
    EXPECT_NEAR(prev.zoom(), (prev.viewport()->width() - 20) / 794.0, 1e-9);
    const QImage comCarimbo = tela();
    // More than 100000 white pixels means the page covers much of the pane; more than 5000 silver
    // ones means the stamp is drawn.
    EXPECT_GT(pixelsBrancos(comCarimbo), 100000);
    EXPECT_GT(pixelsPrata(comCarimbo), 5000);

    // The next row replaces the document, and the old one is freed.
    TqrAutoImprDocuFisc &segundo = montarDocumento(prev, aidfCom(QStringLiteral("2"), 456), amostra::grafica());
    EXPECT_TRUE(vigia.isNull());
    EXPECT_EQ(prev.documento(), &segundo);
    // The row number 456 is shown zero-padded to nine digits.
    EXPECT_EQ(segundo.numeroCabecalho(), QStringLiteral("000000456"));
    // Only one document child remains, so a replacement leaves no hidden documents under the
    // preview.
    EXPECT_EQ(prev.findChildren<TqrAutoImprDocuFisc *>().size(), 1);
    // Fewer than 1000 silver pixels: status "2" is drawn without the stamp.
    EXPECT_LT(pixelsPrata(tela()), 1000);

    // A refusal stamps the document shown and shows it again.
    segundo.definirCarimbo(QStringLiteral("GRÁFICA RECUSOU"));
    // atualizar follows definirCarimbo so that the next grab shows the new stamp.
    prev.atualizar();
    EXPECT_GT(pixelsPrata(tela()), 5000);

    // A wider pane shows a wider page.
    const qreal antes = prev.zoom();
    prev.resize(900, 720);
    // The resize reaches the preview through events, so they are processed before the zoom is
    // read.
    QCoreApplication::processEvents();
    EXPECT_GT(prev.zoom(), antes);
    // Fit-to-width is recomputed for the new viewport. For example, an 880-pixel viewport gives
    // (880 − 20) / 794 ≈ 1.083.
    EXPECT_NEAR(prev.zoom(), (prev.viewport()->width() - 20) / 794.0, 1e-9);

    // Clearing returns the pane to plain grey. The empty mostradas shows that nothing in the whole
    // test raised a message.
    prev.limpar();
    EXPECT_EQ(prev.documento(), nullptr);
    EXPECT_EQ(pixelsBrancos(tela()), 0);
    EXPECT_TRUE(dlg.mostradas.isEmpty());
}

// The page fits the pane's width or the whole page into the pane; Ctrl with the wheel zooms in
// and out around the mouse, the plain wheel scrolls.
TEST_F(PreviewAidf, AjustesDaPaginaEZoomComCtrlERoda)
{
    montarDocumento(prev, aidfCom(QStringLiteral("5")), amostra::grafica());
    QWidget *vista = prev.viewport();
    // Sends a wheel event at the viewport's horizontal middle, 200 pixels down. angleDelta is in
    // eighths of a degree, so 15 degrees is one standard notch of 120 and 30 is two.
    auto girar = [&](int graus, Qt::KeyboardModifiers mod) {
        const QPointF ponto(vista->width() / 2.0, 200);
        QWheelEvent e(ponto, vista->mapToGlobal(ponto), QPoint(), QPoint(0, graus * 8), Qt::NoButton, mod,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vista, &e);
        QCoreApplication::processEvents();
    };
    // Expected fit-to-width zoom. A 600-pixel viewport, for example, gives 580 / 794 ≈ 0.730.
    const qreal largura = (vista->width() - 20) / 794.0;
    EXPECT_NEAR(prev.zoom(), largura, 1e-9);
    EXPECT_TRUE(prev.actLarguraPagina->isChecked());

    prev.actPaginaInteira->trigger();
    QCoreApplication::processEvents();
    // The whole-page fit takes the smaller of the width and height fits, so the page fits both
    // ways and neither scrollbar has any range.
    EXPECT_NEAR(prev.zoom(), qMin(largura, (vista->height() - 20) / 1123.0), 1e-9);
    EXPECT_EQ(prev.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(prev.horizontalScrollBar()->maximum(), 0);

    // Two notches up, one down.
    const qreal inteira = prev.zoom();
    girar(30, Qt::ControlModifier);
    const qreal maior = prev.zoom();
    // Two notches must enlarge the page by more than 20%. A factor of 1.1 per notch, for example,
    // gives 1.21.
    EXPECT_GT(maior, inteira * 1.2);
    // Zooming with the wheel unchecks both fit modes.
    EXPECT_FALSE(prev.actPaginaInteira->isChecked());
    EXPECT_FALSE(prev.actLarguraPagina->isChecked());
    // The point under the mouse stays where it was.
    const qreal yPagina = (prev.verticalScrollBar()->value() + 200 - 10) / maior;
    girar(-15, Qt::ControlModifier);
    EXPECT_LT(prev.zoom(), maior);
    EXPECT_GT(prev.zoom(), inteira);
    // A tolerance of 2 page pixels allows for the scrollbar's integer value.
    EXPECT_NEAR((prev.verticalScrollBar()->value() + 200 - 10) / prev.zoom(), yPagina, 2);
    // A zoom of one's own survives a resize.
    const qreal escolhido = prev.zoom();
    prev.resize(700, 650);
    QCoreApplication::processEvents();
    // With neither fit mode checked, the resize leaves the zoom as it was.
    EXPECT_NEAR(prev.zoom(), escolhido, 1e-9);
    // The plain wheel scrolls the page.
    const int rolagem = prev.verticalScrollBar()->value();
    // One notch down without Ctrl scrolls the page, raising the scrollbar value, and leaves the
    // zoom alone.
    girar(-15, Qt::NoModifier);
    EXPECT_NEAR(prev.zoom(), escolhido, 1e-9);
    EXPECT_GT(prev.verticalScrollBar()->value(), rolagem);

    // Choosing fit-to-width again discards the zoom chosen with the wheel.
    prev.actLarguraPagina->trigger();
    QCoreApplication::processEvents();
    EXPECT_NEAR(prev.zoom(), (vista->width() - 20) / 794.0, 1e-9);
}

TEST_F(PreviewAidf, ImagemDanificadaAvisaSoAoConstruir)
{
    QVariantMap aidf = aidfCom(QStringLiteral("5"));
    // The test expects this BRASAO value to be reported as a damaged image.
    aidf["BRASAO"] = amostra::codificar(amostra::brasao(), "PNG");
    montarDocumento(prev, aidf, amostra::grafica());
    // Painting twice with a resize in between must not repeat the warning: it comes once per
    // montarDocumento, so a second build adds exactly one more.
    tela();
    prev.resize(700, 600);
    QCoreApplication::processEvents();
    tela();
    EXPECT_EQ(dlg.textos(),
              QStringList{QStringLiteral(
                  "A imagem que contém o brasão está danificado e por isso não será impresso na A.I.D.F.")});
    montarDocumento(prev, aidf, amostra::grafica());
    EXPECT_EQ(dlg.mostradas.size(), 2);
}

namespace {

// Replaces the printer dialog with a hook. The hook counts its calls and checks the parent window,
// A4 and portrait. It then either refuses or sends the printer's output to a PDF in the temporary
// folder.
class ComandosAidf : public PreviewAidf
{
protected:
    int dialogosImpressora = 0;
    bool aceitarImpressora = true;
    QString saida;
    // One entry per atualizarStatus call, as "text|background|letter" with the colours in #rrggbb
    // form.
    QStringList status;
    int finalizacoes = 0;

    void SetUp() override
    {
        PreviewAidf::SetUp();
        saida = pasta.filePath(QStringLiteral("impresso.pdf"));
        definirEscolhaImpressora([this](QPrinter &impressora, QWidget *pai) {
            ++dialogosImpressora;
            EXPECT_EQ(pai, prev.window());
            EXPECT_EQ(impressora.pageLayout().pageSize().id(), QPageSize::A4);
            EXPECT_EQ(impressora.pageLayout().orientation(), QPageLayout::Portrait);
            if (!aceitarImpressora)
                return false;
            impressora.setOutputFormat(QPrinter::PdfFormat);
            impressora.setOutputFileName(saida);
            return true;
        });
    }
    // Clears the hook with an empty function, so it does not keep the captured this past this
    // fixture.
    void TearDown() override { definirEscolhaImpressora({}); }

    // Builds the context the main window would pass: whether the request list is empty, the
    // current row's status, and callbacks that record status changes and count finalizations.
    ContextoImpressao contexto(bool listaVazia, const QVariant &statusLinha)
    {
        ContextoImpressao c;
        c.listaVazia = listaVazia;
        c.status = statusLinha;
        c.atualizarStatus = [this](const QString &texto, const QColor &fundo, const QColor &letra) {
            status << QStringLiteral("%1|%2|%3").arg(texto, fundo.name(), letra.name());
        };
        c.finalizarAidf = [this] { ++finalizacoes; };
        return c;
    }
};

// Expected status sequence whenever the list is not empty: first "sending" in white on green, then
// "waiting" in navy on light grey.
const QStringList StatusDaImpressao = {QStringLiteral(" Enviando impressão...|#008000|#ffffff"),
                                       QStringLiteral(" Aguardando...|#e6e6e6|#000080")};

} // namespace

TEST_F(ComandosAidf, ImprimirAIDF)
{
    // Per case: the inputs, then the expected outcomes. An empty list gives only the warning.
    // Statuses 2, 3 and 5 reach the printer. Statuses 1 and 4, and a null status, ask to accept;
    // answering Sim with 1 or null calls finalizarAidf once but prints nothing.
    const struct
    {
        const char *caso;
        bool listaVazia;
        bool comDocumento;
        QVariant status;
        Botao resposta;
        bool aceitarImpressora;
        // expected
        QStringList mensagens;
        int dialogosImpressora;
        bool impresso;
        int finalizacoes;
        QStringList status_;
    } casos[] = {
        // clang-format off
        {"lista vazia", true, true, QStringLiteral("5"), Nao, true, {MsgImpressa}, 0, false, 0, {}},
        {"sem documento", false, false, QStringLiteral("5"), Nao, true, {}, 0, false, 0, StatusDaImpressao},
        {"finalizada", false, true, QStringLiteral("5"), Nao, true, {}, 1, true, 0, StatusDaImpressao},
        {"aprovada", false, true, QStringLiteral("2"), Nao, true, {}, 1, true, 0, StatusDaImpressao},
        {"recusada", false, true, QStringLiteral("3"), Nao, true, {}, 1, true, 0, StatusDaImpressao},
        {"impressora cancelada", false, true, QStringLiteral("5"), Nao, false, {}, 1, false, 0, StatusDaImpressao},
        {"status 1, nao aceita", false, true, QStringLiteral("1"), Nao, true, {PerguntaAceitar}, 0, false, 0, StatusDaImpressao},
        {"status 1, aceita agora", false, true, QStringLiteral("1"), Sim, true, {PerguntaAceitar}, 0, false, 1, StatusDaImpressao},
        {"status 4", false, true, QStringLiteral("4"), Nao, true, {PerguntaAceitar}, 0, false, 0, StatusDaImpressao},
        {"status nulo", false, true, QVariant(), Sim, true, {PerguntaAceitar}, 0, false, 1, StatusDaImpressao},
        // clang-format on
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        // Resets every recorder and counter so cases do not add up. Removing the PDF makes
        // QFile::exists reflect only this case.
        dlg.limpar();
        dlg.respostas = {c.resposta};
        status.clear();
        dialogosImpressora = 0;
        finalizacoes = 0;
        aceitarImpressora = c.aceitarImpressora;
        QFile::remove(saida);
        // For the "sem documento" row the preview is cleared. That row returns false without any
        // message but still shows the status sequence.
        if (c.comDocumento)
            montarDocumento(prev, aidfCom(c.status), amostra::grafica());
        else
            prev.limpar();

        EXPECT_EQ(ImprimirAIDF(prev, contexto(c.listaVazia, c.status)), c.impresso);

        EXPECT_EQ(dlg.textos(), c.mensagens);
        // The acceptance question offers Sim and Nao with Nao as default. Every other message is
        // an Ok-only information notice, and all are shown on top.
        for (const Mensagem &m : dlg.mostradas) {
            EXPECT_TRUE(m.topo);
            if (m.texto == PerguntaAceitar) {
                EXPECT_EQ(m.titulo, QStringLiteral("Pergunrta"));
                EXPECT_EQ(m.icone, Icone::Pergunta);
                EXPECT_EQ(m.botoes, Sim | Nao);
                EXPECT_EQ(m.padrao, Nao);
            } else {
                EXPECT_EQ(m.titulo, QStringLiteral("Aviso"));
                EXPECT_EQ(m.icone, Icone::Informacao);
                EXPECT_EQ(m.botoes, int(Ok));
            }
        }
        EXPECT_EQ(dialogosImpressora, c.dialogosImpressora);
        EXPECT_EQ(finalizacoes, c.finalizacoes);
        EXPECT_EQ(status, c.status_);
        EXPECT_EQ(QFile::exists(saida), c.impresso);
        if (c.impresso) {
            EXPECT_TRUE(pdf::texto(saida).contains(QStringLiteral("000000123")));
            EXPECT_TRUE(pdf::info(saida).contains(QStringLiteral("(A4)")));
        }
    }
}

// With Qt's own printer dialog: on a machine without printers the operator is told so, and the
// job, named after the request, is what Qt proposes as the file to print to.
TEST_F(ComandosAidf, ImprimirNomeiaOTrabalhoPeloPedidoEAvisaSemImpressora)
{
    // Only meaningful where Qt lists no printers, because with printers installed its dialog
    // behaves differently.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "esta máquina tem impressoras instaladas";
    // With an empty hook the command opens Qt's own QPrintDialog.
    definirEscolhaImpressora({});
    montarDocumento(prev, aidfCom(QStringLiteral("5"), 4567), amostra::grafica());
    ContextoImpressao c = contexto(false, QStringLiteral("5"));
    // The job is named after numeroAidfPref padded to nine digits, so Qt proposes 000004567.pdf as
    // the file.
    c.numeroAidfPref = 4567;
    QString arquivoProposto;
    // The modal dialog blocks inside ImprimirAIDF, so a timer polls every 10 ms from the nested
    // event loop. It reads the "filename" field and rejects the dialog.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            if (auto *nome = d->findChild<QLineEdit *>(QStringLiteral("filename")))
                arquivoProposto = nome->text();
            d->reject();
        }
    });
    vigia.start(10);
    EXPECT_FALSE(ImprimirAIDF(prev, c));
    vigia.stop();
    EXPECT_TRUE(arquivoProposto.endsWith(QStringLiteral("/000004567.pdf"))) << arquivoProposto.toStdString();
    // The proposed file lies in a real folder, not at the file system root.
    EXPECT_NE(QFileInfo(arquivoProposto).absolutePath(), QDir::rootPath());
    EXPECT_EQ(dlg.textos(),
              QStringList{QStringLiteral(
                  "Não há impressora instalada neste computador. A A.I.D.F. pode ser gravada num arquivo PDF.")});
}

TEST_F(ComandosAidf, ErroDaImpressoraVoltaOStatusAoNormal)
{
    montarDocumento(prev, aidfCom(QStringLiteral("5")), amostra::grafica());
    // A folder that does not exist makes printing throw Erro. The status line must still end with
    // "Aguardando...".
    saida = pasta.filePath(QStringLiteral("nao/existe/impresso.pdf"));
    EXPECT_THROW(ImprimirAIDF(prev, contexto(false, QStringLiteral("5"))), Erro);
    EXPECT_EQ(status, StatusDaImpressao);
}

// Declared before the other saves: the last folder is kept for the program's run (ctest runs each
// test in a process of its own).
TEST_F(ComandosAidf, SalvarEmDiscoComecaNosDocumentosDepoisNaUltimaPasta)
{
    // A temporary XDG_CONFIG_HOME whose user-dirs.dirs points the documents folder into the test's
    // folder, so the first save dialog must open there. The environment is restored afterwards.
    QTemporaryDir configuracao;
    const QString documentos = pasta.filePath(QStringLiteral("Documentos"));
    ASSERT_TRUE(QDir().mkpath(documentos));
    QFile dirs(configuracao.filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documentos) + "\"\n");
    dirs.close();
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuracao.path()));

    montarDocumento(prev, aidfCom(QStringLiteral("5")), amostra::grafica());
    const QString outra = pasta.filePath(QStringLiteral("Recebidas"));
    ASSERT_TRUE(QDir().mkpath(outra));
    // The first save writes into Recebidas. The second, with no file scripted, is cancelled, but
    // its dialog must already open in Recebidas.
    dlg.arquivosSalvar = {outra + QStringLiteral("/a.pdf")};
    EXPECT_FALSE(SalvarAIDFEmDisco(prev, 123).isEmpty());
    dlg.arquivosSalvar = {};
    SalvarAIDFEmDisco(prev, 123);
    qputenv("XDG_CONFIG_HOME", antes);

    ASSERT_EQ(dlg.escolhas.size(), 2);
    EXPECT_EQ(dlg.escolhas[0].pasta, documentos);
    EXPECT_EQ(dlg.escolhas[1].pasta, outra);
}

TEST_F(ComandosAidf, SalvarEmDiscoSemDocumentoAvisa)
{
    // Without a document only the MsgSalva notice appears and no file dialog opens.
    EXPECT_TRUE(SalvarAIDFEmDisco(prev, 123).isEmpty());
    ASSERT_EQ(dlg.mostradas.size(), 1);
    const Mensagem &m = dlg.mostradas[0];
    EXPECT_EQ(m.texto, MsgSalva);
    EXPECT_EQ(m.titulo, QStringLiteral("Aviso"));
    EXPECT_EQ(m.icone, Icone::Informacao);
    EXPECT_TRUE(m.topo);
    EXPECT_TRUE(dlg.escolhas.isEmpty());
}

TEST_F(ComandosAidf, SalvarEmDiscoPropoeONumeroEGravaOPdf)
{
    montarDocumento(prev, aidfCom(QStringLiteral("5")), amostra::grafica());
    // Numbers are padded to nine digits, while ten digits stay as they are. A typed name without
    // an extension gets .pdf, and a name with it is kept as typed.
    const struct
    {
        const char *caso;
        QVariant numero;     // of the request list's current row
        QString nomeDigitado;
        QString proposto;
        QString gravado;     // empty: nothing written
    } casos[] = {
        {"cancelado", 123, {}, QStringLiteral("000000123"), {}},
        {"sem extensao", 123, QStringLiteral("aidf"), QStringLiteral("000000123"), QStringLiteral("aidf.pdf")},
        {"com extensao", 123, QStringLiteral("aidf.pdf"), QStringLiteral("000000123"), QStringLiteral("aidf.pdf")},
        {"dez digitos", QVariant::fromValue<qlonglong>(1234567890), QStringLiteral("x"), QStringLiteral("1234567890"),
         QStringLiteral("x.pdf")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        dlg.limpar();
        // Empties the folder so each case sees only its own file.
        for (const QString &f : QDir(pasta.path()).entryList(QDir::Files))
            QFile::remove(pasta.filePath(f));
        // With no file scripted, the file dialog answers as cancelled and nothing is written.
        if (!c.nomeDigitado.isEmpty())
            dlg.arquivosSalvar = {pasta.filePath(c.nomeDigitado)};

        const QString gravado = SalvarAIDFEmDisco(prev, c.numero);

        ASSERT_EQ(dlg.escolhas.size(), 1);
        const EscolhaArquivo &e = dlg.escolhas[0];
        EXPECT_EQ(e.titulo, QStringLiteral("Salvar Arquivo"));
        EXPECT_EQ(e.nomeProposto, c.proposto);
        EXPECT_EQ(e.extensaoPadrao, QStringLiteral("pdf"));
        EXPECT_TRUE(e.filtro.contains(QStringLiteral("*.pdf")));
        EXPECT_TRUE(dlg.mostradas.isEmpty());
        if (c.gravado.isEmpty()) {
            EXPECT_TRUE(gravado.isEmpty());
            EXPECT_TRUE(QDir(pasta.path()).entryList(QDir::Files).isEmpty());
        } else {
            EXPECT_EQ(gravado, pasta.filePath(c.gravado));
            const QString info = pdf::info(gravado);
            EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
            // The document of the preview, as prepared.
            EXPECT_TRUE(pdf::texto(gravado).contains(QStringLiteral("000000123")));
        }
    }

    // A query that found nothing leaves the last document in the preview, but no current request.
    for (const QString &f : QDir(pasta.path()).entryList(QDir::Files))
        QFile::remove(pasta.filePath(f));
    dlg.limpar();
    dlg.arquivosSalvar = {pasta.filePath(QStringLiteral("x"))};
    // A null number counts as no current request: the notice is shown and no dialog opens, even
    // with a file scripted.
    EXPECT_TRUE(SalvarAIDFEmDisco(prev, QVariant()).isEmpty());
    EXPECT_TRUE(dlg.escolhas.isEmpty());
    EXPECT_EQ(dlg.textos(), QStringList{MsgSalva});
    EXPECT_TRUE(QDir(pasta.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ComandosAidf, SalvarEmDiscoNumaPastaQueNaoExisteEhErro)
{
    montarDocumento(prev, aidfCom(QStringLiteral("5")), amostra::grafica());
    dlg.arquivosSalvar = {pasta.filePath(QStringLiteral("nao/existe/aidf.pdf"))};
    // Writing into a missing folder throws Erro rather than returning an empty path.
    EXPECT_THROW(SalvarAIDFEmDisco(prev, 123), Erro);
}
