// The panel and the document commands wired into the main window: commands 3, 6 and 7, the
// legend and the release of the document; and the tool writing a stored request's PDF.
#include "AmostraConsulta.h"
#include "ComandosDocumento.h"
#include "DialogosRoteirizados.h"
#include "FerramentasPdf.h"
#include "PreviewDocumento.h"
#include "Ligacoes.h"
#include "frmPrinc.h"
#include "ufrmCadaGraf.h"
#include "upnlAIDF.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumaro;

namespace {

// Fixture with one prefeitura, one company and two requests, 123 with status "1" and 456789 with
// status "5", behind a main window wired by ligarConsulta; the window's acceptance step is
// replaced by a counter.
class LigacaoConsulta : public ::testing::Test
{
protected:
    amostra::Base b;
    // Records every message and file dialog shown, and feeds them scripted answers and file names.
    teste::DialogosRoteirizados dialogos;
    // Temporary folder given to the window and also used for every file the tests write.
    QTemporaryDir pasta;
    std::unique_ptr<TfrmPrincipal> janela;
    // Counts the runs of FinalizarAIDF, which command 6 reaches on a status "1" request.
    int finalizacoes = 0;
    int pref = 0;
    int idPrefeitura() const { return pref; }

    void SetUp() override
    {
        // Kept because the tool test passes this id on the tool's command line.
        pref = b.prefeitura(QStringLiteral("Prefeitura de Campinas"));
        const int alfa = b.empresa(QStringLiteral("Alfa Ltda"), QStringLiteral("11222333000181"));
        b.solicitacao({.numero = 123,
                       .prefeitura = pref,
                       .responsavel = alfa,
                       .solicitante = alfa,
                       .status = QStringLiteral("1")});
        b.solicitacao({.numero = 456789,
                       .prefeitura = pref,
                       .responsavel = alfa,
                       .solicitante = alfa,
                       .status = QStringLiteral("5")});
        janela = std::make_unique<TfrmPrincipal>(b.dm(), pasta.path());
        ligarConsulta(*janela, b.dm());
        // Set after ligarConsulta, so the counter is the acceptance step that command 6 calls.
        janela->operacoes.FinalizarAIDF = [this] { ++finalizacoes; };
        // Opened as start-up does; cdsSoliGera starts on its first row, request 123.
        b.dm().cdsGraf.abrir();
        b.dm().cdsSoliGera.abrir();
    }
    // Removes the scripted printer chooser so a later test does not print through it.
    void TearDown() override { definirEscolhaImpressora({}); }

    // Looked up by object name on each call; null when the window has not made the panel.
    TpnlAIDF *painel() { return janela->areaTrabalho()->findChild<TpnlAIDF *>(QStringLiteral("pnlAIDF")); }
};

} // namespace

TEST_F(LigacaoConsulta, SalvarAntesDaConsultaPedeUmaAidf)
{
    ASSERT_NE(painel(), nullptr);
    EXPECT_TRUE(painel()->isHidden());
    // Command 7 before command 3 has no document yet, so a warning titled "Aviso" is shown and no
    // save dialog opens.
    janela->executarComando(7);
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_EQ(dialogos.mostradas[0].texto, QStringLiteral("Escolha a A.I.D.F. à ser Salva."));
    EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Aviso"));
    EXPECT_TRUE(dialogos.escolhas.isEmpty());
    // Printing without a document shows nothing and prints nothing.
    dialogos.limpar();
    janela->executarComando(6);
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    EXPECT_EQ(janela->textoStatus(), QStringLiteral(" Aguardando..."));
}

TEST_F(LigacaoConsulta, SalvarPropoeONumeroComZeros)
{
    // Command 3 shows the panel and builds the document for the current row.
    janela->executarComando(3);
    ASSERT_FALSE(painel()->isHidden());
    ASSERT_EQ(b.dm().cdsSoliGera.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 123);
    const QString destino = pasta.filePath(QStringLiteral("escolhido"));
    dialogos.arquivosSalvar << destino;
    janela->executarComando(7);
    ASSERT_EQ(dialogos.escolhas.size(), 1);
    // The request number is padded to nine digits, so 123 gives "000000123".
    EXPECT_EQ(dialogos.escolhas[0].nomeProposto, QStringLiteral("000000123"));
    EXPECT_EQ(dialogos.escolhas[0].titulo, QStringLiteral("Salvar Arquivo"));
    // The chosen name has no extension, so the PDF is expected at that name plus ".pdf".
    const QString texto = pdf::texto(destino + QStringLiteral(".pdf"));
    EXPECT_TRUE(texto.contains(QStringLiteral("000000123"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Prefeitura de Campinas")));

    // The next row: its own number, and the document follows it.
    b.dm().cdsSoliGera.proximo();
    // This name already ends in ".pdf" and is read back unchanged, so no second extension is
    // added.
    dialogos.arquivosSalvar << pasta.filePath(QStringLiteral("segundo.pdf"));
    janela->executarComando(7);
    // 456789 padded to nine digits gives "000456789".
    EXPECT_EQ(dialogos.escolhas[1].nomeProposto, QStringLiteral("000456789"));
    EXPECT_TRUE(pdf::texto(pasta.filePath(QStringLiteral("segundo.pdf"))).contains(QStringLiteral("000456789")));

    // A file that cannot be written reaches the error display.
    dialogos.limpar();
    // The folder does not exist, so the write fails and one message with the error icon is
    // expected.
    dialogos.arquivosSalvar << pasta.filePath(QStringLiteral("nao/existe/x.pdf"));
    janela->executarComando(7);
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Erro);

    // Closing the window frees the document.
    janela->operacoes.LiberarDocumento();
    // After LiberarDocumento the preview holds no document.
    EXPECT_EQ(painel()->Prev->documento(), nullptr);
}

TEST_F(LigacaoConsulta, ImprimirPorStatus)
{
    QString impresso;
    // The chooser sends the printer to a PDF file and accepts; impresso stays empty until the
    // chooser is called, so an empty string proves nothing was printed.
    definirEscolhaImpressora([&](QPrinter &p, QWidget *) {
        impresso = pasta.filePath(QStringLiteral("impresso.pdf"));
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(impresso);
        return true;
    });
    janela->executarComando(3);
    // Status "1": the acceptance is offered instead; No does nothing, Yes runs it.
    const struct
    {
        Botao resposta;
        int finalizacoes;
    } casos[] = {{Nao, 0}, {Sim, 1}};
    // finalizacoes is never reset, so the Yes case expects 1 in total: none from No and one from
    // Yes.
    for (const auto &c : casos) {
        dialogos.limpar();
        dialogos.respostas << c.resposta;
        janela->executarComando(6);
        ASSERT_EQ(dialogos.mostradas.size(), 1);
        EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Pergunrta"));
        EXPECT_EQ(finalizacoes, c.finalizacoes);
        EXPECT_TRUE(impresso.isEmpty());
        EXPECT_EQ(janela->textoStatus(), QStringLiteral(" Aguardando..."));
    }
    // Status "5" prints the current document.
    b.dm().cdsSoliGera.proximo();
    dialogos.limpar();
    // Row 456789 has status "5", so command 6 prints without asking anything.
    janela->executarComando(6);
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    ASSERT_FALSE(impresso.isEmpty());
    EXPECT_TRUE(pdf::texto(impresso).contains(QStringLiteral("000456789")));
}

TEST_F(LigacaoConsulta, ConsultaFechaOCadastroEMontaLegenda)
{
    QPointer<QWidget> cadastro = AbrirCadastroGrafica(b.dm(), janela->areaTrabalho());
    ASSERT_FALSE(cadastro.isNull());
    // Opening the form registers it as the open one, until the query replaces it.
    ASSERT_EQ(cadastroGraficaAberto(), cadastro.data());
    janela->executarComando(3);
    EXPECT_EQ(cadastroGraficaAberto(), nullptr);
    // The form may be either deleted or only hidden.
    EXPECT_TRUE(cadastro.isNull() || cadastro->isHidden());
    EXPECT_FALSE(painel()->isHidden());
    janela->operacoes.MontarLegenda();
    // One action for each legend entry.
    EXPECT_EQ(painel()->pmLege->actions().size(), 5);
}

// lumaro-pacote pdf writes the document of a stored request without the window.
TEST_F(LigacaoConsulta, FerramentaGravaPdf)
{
    // The test's connection is dropped before the tool process opens the same database file.
    b.dm().desconectar();
    const QString ferramenta = QStringLiteral(LUMARO_BIN_DIR "/lumaro-pacote");
    // Runs the tool, waits up to 60 seconds, keeps standard error when asked and returns the exit
    // code.
    auto rodar = [&](const QStringList &args, QString *erro = nullptr) {
        QProcess p;
        p.start(ferramenta, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (erro)
            *erro = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    const QString saida = pasta.filePath(QStringLiteral("doc.pdf"));
    QString erro;
    // Arguments in order: the command, --base with the database path, the request number, the
    // prefeitura id and the output file.
    ASSERT_EQ(rodar({QStringLiteral("pdf"), QStringLiteral("--base"), b.mt.base().caminho(), QStringLiteral("123"),
                     QString::number(idPrefeitura()), saida},
                    &erro),
              0)
        << erro.toStdString();
    const QString texto = pdf::texto(saida);
    EXPECT_TRUE(texto.contains(QStringLiteral("000000123"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Alfa Ltda"))) << texto.toStdString();
    EXPECT_EQ(pdf::carimbo(saida), QStringLiteral("NÃODEFINIDA"));   // status "1"

    // Exit codes by case: an unknown request 999 and a missing database file give 1, while too few
    // arguments and a non-numeric request give 2.
    const struct
    {
        QStringList args;
        int codigo;
    } falhas[] = {
        {{QStringLiteral("pdf"), QStringLiteral("--base"), b.mt.base().caminho(), QStringLiteral("999"),
          QString::number(idPrefeitura()), saida},
         1},
        {{QStringLiteral("pdf"), QStringLiteral("--base"), b.mt.base().caminho(), QStringLiteral("123")}, 2},
        {{QStringLiteral("pdf"), QStringLiteral("--base"), b.mt.base().caminho(), QStringLiteral("x"),
          QStringLiteral("1"), saida},
         2},
        {{QStringLiteral("pdf"), QStringLiteral("--base"), pasta.filePath(QStringLiteral("nada.fdb")),
          QStringLiteral("123"), QStringLiteral("1"), saida},
         1},
    };
    for (const auto &f : falhas)
        EXPECT_EQ(rodar(f.args), f.codigo) << f.args.join(u' ').toStdString();

    // Without --base the database is the one Lumaro.INI beside the program names.
    QTemporaryDir programa;
    // The copy sits in a fresh folder, so the only Lumaro.INI beside it is the one written below.
    const QString copia = programa.filePath(QStringLiteral("lumaro-pacote"));
    ASSERT_TRUE(QFile::copy(ferramenta, copia));
    // Owner read, write and execute, so the copy can be started.
    QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // The enclosing block ends this QSettings object, which writes the file before the process
        // starts.
        QSettings ini(programa.filePath(QStringLiteral("Lumaro.INI")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("GERAL/BD"), b.mt.base().caminho());
    }
    QProcess p;
    const QString saida2 = pasta.filePath(QStringLiteral("pelo-ini"));
    // No --base and an output name without extension; request 456789 must be found through the
    // GERAL/BD entry of the INI file.
    p.start(copia, {QStringLiteral("pdf"), QStringLiteral("456789"), QString::number(idPrefeitura()), saida2});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(pdf::texto(saida2 + QStringLiteral(".pdf")).contains(QStringLiteral("000456789")));
}
