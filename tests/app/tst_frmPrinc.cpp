/*
 * Tests the main window over a private copy of the fresh database: start-up reading or writing
 * Lumaro.INI, the connection-failure path, tree clicks and the expand-button guard, status-line
 * texts and colours, the date in words, the menu tree, help-page lookup and Qt's Portuguese
 * dialogs. The `Programa` fixture copies the database into its own folder. `criarJanela` swaps the
 * window's operations for lambdas that push command numbers into `executados` and count the
 * first-run notice in `avisos`, so a test sees which operation ran without opening it. Any
 * `escreverIni` must come before `iniciar`, since start-up reads the file. Tests outside the
 * fixture build their own window or call static helpers.
 */
#include "BaseTemporaria.h"
#include "Ajuda.h"
#include "Arquivos.h"
#include "Configuracao.h"
#include "DialogosRoteirizados.h"
#include "TraducoesQt.h"
#include "Ligacoes.h"
#include "frmPrinc.h"
#include "udmPrinc.h"
#include "ufrmCadaGraf.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// A program folder of its own: Lumaro.INI and Dados/Dados.fdb as a fresh install has them.
struct Programa : ::testing::Test
{
    // Declared before the window so it exists before any window code can show a dialog. `janela`
    // is declared last and is destroyed first, before the data module and folder it uses.
    DialogosRoteirizados dialogos;
    BaseTemporaria base;
    QTemporaryDir pasta;
    TdmPrinc dm;
    std::unique_ptr<TfrmPrincipal> janela;
    // Incremented once per call of the window's first-run notice operation.
    int avisos = 0;
    // Numbers pushed by the replacement operations: 1 registration, 2 receive file, 3
    // consultation, 4 accept/finalize, 5 refuse. These match the tree's command numbers.
    QList<int> executados;

    void SetUp() override
    {
        // The copy goes to Dados/Dados.fdb under the folder, the same path first start-up writes
        // as BD=.
        QDir(pasta.path()).mkpath(QStringLiteral("Dados"));
        ASSERT_TRUE(QFile::copy(base.caminho(), banco()));
    }
    QString banco() const { return pasta.filePath(QStringLiteral("Dados/Dados.fdb")); }
    QString ini() const { return pasta.filePath(QStringLiteral("Lumaro.INI")); }
    // Lumaro.INI as a person or an installer writes it.
    void escreverIni(const QByteArray &bytes) const { ASSERT_TRUE(gravarArquivo(ini(), bytes)); }
    QByteArray lerIni() const { return lerArquivo(ini()); }

    // The operations are replaced right after construction so that `executarInicializacao`'s
    // notice and any command already land in the counters.
    void criarJanela()
    {
        janela = std::make_unique<TfrmPrincipal>(dm, pasta.path());
        auto &op = janela->operacoes;
        op.mostrarAvisoInicial = [this] { ++avisos; };
        op.AbrirCadastroGrafica = [this] { executados << 1; };
        op.ReceberArquivo = [this] { executados << 2; };
        op.MostrarConsulta = [this] { executados << 3; };
        op.FinalizarAIDF = [this] { executados << 4; };
        op.RecusarAIDF = [this] { executados << 5; };
    }
    void iniciar()
    {
        criarJanela();
        janela->executarInicializacao();
    }
    // The GRAFICA row refers to CIDADE 1 and BAIRRO 1 inserted just before. Calling this twice on
    // one database repeats those ids.
    void grafica()
    {
        dm.executarGeral(QStringLiteral("insert into CIDADE values (1, 'São Paulo', 'SP')"));
        dm.executarGeral(QStringLiteral("insert into BAIRRO values (1, 'Centro')"));
        dm.executarGeral(
            QStringLiteral("insert into GRAFICA (ID_GRAFICA, RAZAO_SOCIAL, CNPJ, ENDERECO, ID_BAIRRO, ID_CIDADE, "
                           "TELEFONE, EMAIL) values (1, 'G', '12345678000195', 'R', 1, 1, 'T', 'e@x.com')"));
    }
    // Inserts request number 1 with the given STATUS; a null QVariant leaves STATUS null. It calls
    // `grafica()` itself, so it needs a database that does not already have that row.
    void pedidoComStatus(const QVariant &status)
    {
        grafica();
        dm.executarGeral(QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME) values (1, '1', 'P')"));
        dm.executarGeral(QStringLiteral(
            "insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (1, '11222333000181', 'E')"));
        dm.executarGeral(
            QStringLiteral("insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, "
                           "ID_GRAFICA, MODELO_NF, TIPO_NF, NUME_INICIAL, NUME_FINAL, STATUS, ID_SOLIC_AIDF_EMISSOR) "
                           "values (1, 1, 1, 1, 1, 'M', 'T', 1, 2, ?, 1)"),
            {status});
    }
};

} // namespace

TEST_F(Programa, PrimeiraExecucaoEscreveAsDuasSecoesEMostraOAviso)
{
    iniciar();
    // With no INI, start-up writes both sections with CRLF line ends and the absolute database
    // path, and shows the notice once with Apresenta=1.
    EXPECT_EQ(lerIni(),
              "[GERAL]\r\nBD=" + QFile::encodeName(pasta.path()) + "/Dados/Dados.fdb\r\n[AVISO]\r\nApresenta=1\r\n");
    EXPECT_EQ(avisos, 1);
    EXPECT_TRUE(dm.BDPrinc.aberta());
    EXPECT_TRUE(dm.cdsGraf.ativo());
    EXPECT_TRUE(dm.cdsSoliGera.ativo());
    EXPECT_FALSE(janela->textoData().isEmpty());
}

// Only "0" suppresses the notice. "1", "yes", an empty value and "2" all show it.
TEST_F(Programa, ValorDeApresentaDecideOAviso)
{
    const struct
    {
        const char *valor;
        int avisos;
    } casos[] = {{"0", 0}, {"1", 1}, {"yes", 1}, {"", 1}, {"2", 1}};
    for (const auto &c : casos) {
        // Written with bare LF line ends, which start-up accepts as well.
        escreverIni("[GERAL]\nBD=" + QFile::encodeName(banco()) + "\n[AVISO]\nApresenta=" + c.valor + "\n");
        avisos = 0;
        iniciar();
        EXPECT_EQ(avisos, c.avisos) << c.valor;
        // The window is dropped and the module disconnected each round, so the next `iniciar`
        // connects from scratch.
        janela.reset();
        dm.desconectar();
    }
}

TEST_F(Programa, GeralSemBdNaoEscreveNadaEUsaOCaminhoRelativo)
{
    // A GERAL section with other keys but no BD: the file must come back byte for byte, and the
    // database comes from the relative default.
    const QByteArray antes("[GERAL]\r\nARQUIVO_AIDF=/tmp/\r\n[AVISO]\r\nApresenta=0\r\n");
    escreverIni(antes);

    // The relative default resolves against the working directory, not the program's folder.
    QTemporaryDir trabalho;
    QDir(trabalho.path()).mkpath(QStringLiteral("Dados"));
    ASSERT_TRUE(QFile::copy(base.caminho(), trabalho.filePath(QStringLiteral("Dados/Dados.fdb"))));
    const QString cwd = QDir::currentPath();
    // The working directory changes only around start-up and is restored before any check, so a
    // failing expectation does not leave later tests in the wrong folder.
    QDir::setCurrent(trabalho.path());
    iniciar();
    QDir::setCurrent(cwd);

    // The default is kept relative as "./Dados/Dados.fdb" rather than expanded.
    EXPECT_EQ(dm.banco, QStringLiteral("./Dados/Dados.fdb"));
    EXPECT_TRUE(dm.BDPrinc.aberta());
    EXPECT_EQ(lerIni(), antes);
}

// A file written by hand on the print shop's machine: sections and keys in other letter cases,
// a comment in Windows-1252, a database path with a comma and a semicolon in it.
TEST_F(Programa, ConfiguracaoEscritaAMaoAbreABaseSemSerReescrita)
{
    // A folder name with a comma and a semicolon, characters an INI reader could take as
    // separators or comment starts.
    const QString outra = pasta.filePath(QStringLiteral("Dados, copia; 2"));
    ASSERT_TRUE(QDir().mkpath(outra));
    ASSERT_TRUE(QFile::rename(banco(), outra + QStringLiteral("/Dados.fdb")));
    // The literal is split after "\xe1" because a following 'f' is a hex digit and would otherwise
    // extend the escape. The file also has lower-case section names, spaces around '=' and a blank
    // line.
    const QByteArray antes = "; Base da gr\xe1"
                             "fica\r\n[Geral]\r\nbd = "
        + QFile::encodeName(outra) + "/Dados.fdb\r\n\r\n[aviso]\r\napresenta=0\r\n";
    escreverIni(antes);
    iniciar();
    // The path is read in full, with the spaces around '=' dropped.
    EXPECT_EQ(dm.banco, outra + QStringLiteral("/Dados.fdb"));
    EXPECT_TRUE(dm.BDPrinc.aberta());
    EXPECT_EQ(avisos, 0);
    EXPECT_EQ(lerIni(), antes);
}

TEST_F(Programa, FalhaDeConexaoMostraOErroEParaAInicializacao)
{
    // BD points at a file that does not exist, so connecting fails.
    escreverIni("[GERAL]\nBD=" + QFile::encodeName(pasta.filePath(QStringLiteral("NaoExiste.fdb")))
                + "\n[AVISO]\nApresenta=0\n");
    iniciar();
    // Exactly one error dialog naming the missing file. The graphic set stays closed and the date
    // text stays empty, which shows start-up stopped at the failure.
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Erro);
    EXPECT_TRUE(dialogos.mostradas[0].texto.contains(QLatin1String("NaoExiste.fdb")));
    EXPECT_FALSE(dm.cdsGraf.ativo());
    EXPECT_TRUE(janela->textoData().isEmpty());
    // Shown without data: the window asks for the registration.
    janela->FormShow();
    // The registration request comes from `FormShow` even without a connection, and `executados`
    // {1} shows the registration operation ran.
    EXPECT_EQ(dialogos.mostradas.last().texto, QStringLiteral("Favor preencher o cadastro da sua gráfica."));
    EXPECT_EQ(executados, QList<int>{1});
}

// The fresh database has no GRAFICA row, so showing the window asks for one, on top, and runs
// operation 1.
TEST_F(Programa, SemGraficaPedeOCadastroAoMostrar)
{
    iniciar();
    janela->FormShow();
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    const Mensagem &m = dialogos.mostradas[0];
    EXPECT_EQ(m.titulo, QStringLiteral("Aviso"));
    EXPECT_EQ(m.texto, QStringLiteral("Favor preencher o cadastro da sua gráfica."));
    EXPECT_TRUE(m.topo);
    EXPECT_FALSE(dm.cdsGraf.ativo());
    EXPECT_EQ(executados, QList<int>{1});
    EXPECT_FALSE(janela->guardaExpansao());
}

// Real clicks on the tree: the click of an expand button runs nothing, a node's click runs its
// command, a click on the tree's empty area and Enter repeat the selected node's command.
TEST_F(Programa, GuardaDeExpansaoEngoleUmClique)
{
    // The window must be shown and active for the synthesized mouse and key events to reach the
    // tree.
    iniciar();
    janela->resize(800, 600);
    janela->show();
    janela->activateWindow();
    QApplication::setActiveWindow(janela.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    QCoreApplication::processEvents();   // the window's first showing asks for the registration
    ligarCadastros(*janela, dm);         // Enter
    // Drops the 1 recorded by the registration request of the first showing, so only the clicks
    // below count.
    executados.clear();
    QTreeWidget *tv = janela->TV();
    auto clicar = [&](const QPoint &p) {
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, p);
        QCoreApplication::processEvents();
    };
    // A point 4 pixels above the viewport's bottom. The assertion proves the 800x600 window leaves
    // empty space there.
    const QPoint vazio(tv->viewport()->width() / 2, tv->viewport()->height() - 4);
    ASSERT_FALSE(tv->indexAt(vazio).isValid());

    clicar(tv->visualItemRect(janela->no(2)).center());
    EXPECT_EQ(executados, QList<int>{2});
    const QRect aidf = tv->visualItemRect(janela->no(0));
    // Half an indentation left of node 0's rectangle is its expand button. The click collapses the
    // node but runs no command. The later empty-area click still repeats 2, so this click did not
    // change the selected node either.
    clicar(QPoint(aidf.left() - tv->indentation() / 2, aidf.center().y()));   // the expand button
    EXPECT_FALSE(janela->no(0)->isExpanded());
    EXPECT_EQ(executados, QList<int>{2});
    clicar(vazio);
    EXPECT_EQ(executados, (QList<int>{2, 2}));
    tv->setFocus();
    QTest::keyClick(tv, Qt::Key_Return);
    EXPECT_EQ(executados, (QList<int>{2, 2, 2}));
    // With no node selected, nothing.
    tv->setCurrentItem(nullptr);
    tv->clearSelection();
    clicar(vazio);
    EXPECT_EQ(executados.size(), 3);
}

TEST_F(Programa, AceitarERecusarNaoFazemNadaEmPedidoRespondido)
{
    // '3' and '5' count as answered, so both commands are skipped. '2', '4' and a null STATUS let
    // both run.
    const struct
    {
        QVariant status;
        bool roda;
    } casos[] = {{QStringLiteral("2"), true},
                 {QStringLiteral("3"), false},
                 {QStringLiteral("5"), false},
                 {QStringLiteral("4"), true},
                 {QVariant(), true}};
    for (const auto &c : casos) {
        // Each case gets a fresh database: close, delete, copy again, give the owner read and
        // write, then reconnect. This way `pedidoComStatus` inserts into the new copy before
        // start-up.
        dm.BDPrinc.fechar();
        QFile::remove(banco());
        ASSERT_TRUE(QFile::copy(base.caminho(), banco()));
        QFile::setPermissions(banco(), QFile::ReadOwner | QFile::WriteOwner);
        dm.banco = banco();
        dm.conectar();
        pedidoComStatus(c.status);
        iniciar();
        executados.clear();
        dialogos.limpar();
        // Commands are run directly, not by clicks. The dialog check shows neither the run nor the
        // skip asks anything.
        janela->executarComando(4);
        janela->executarComando(5);
        EXPECT_EQ(executados, c.roda ? (QList<int>{4, 5}) : QList<int>{}) << c.status.toString().toStdString();
        EXPECT_TRUE(dialogos.mostradas.isEmpty());
        janela.reset();
    }
}

// With no request selected, resending shows an information message. The status ends as
// "Aguardando..." with no leading space, and resend mode is off.
TEST_F(Programa, ReenviarSemPedidosAvisaEVoltaAoStatusDeEspera)
{
    iniciar();
    janela->executarComando(11);
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_EQ(dialogos.mostradas[0].texto, QStringLiteral("Escolha a A.I.D.F. à ser Reenviada."));
    EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Informacao);
    EXPECT_EQ(janela->textoStatus(), QStringLiteral("Aguardando..."));
    EXPECT_FALSE(janela->modoReenvio());
}

// The status text follows the data set's state: browse, insert, then edit. Texts are compared
// exactly, spelling included.
TEST_F(Programa, LinhaDeStatusPeloEstadoDoConjunto)
{
    iniciar();
    dm.cdsParam.abrir();
    janela->AtualizarStatus(dm.cdsParam);
    EXPECT_EQ(janela->textoStatus(), QStringLiteral("  Navengando..."));
    EXPECT_EQ(janela->corPainelStatus(), QColor(230, 230, 230));
    EXPECT_EQ(janela->corTextoStatus(), QColor(0, 0, 128));
    dm.cdsParam.inserir();
    janela->AtualizarStatus(dm.cdsParam);
    EXPECT_EQ(janela->textoStatus(), QStringLiteral("  Inserindo..."));
    EXPECT_EQ(janela->corPainelStatus(), QColor(0, 128, 0));
    EXPECT_EQ(janela->corTextoStatus(), QColor(Qt::white));
    // The key is set before saving, so the record can then be edited for the third state.
    dm.cdsParam.definir(QStringLiteral("ID_PARAMETRO"), 1);
    dm.cdsParam.gravar();
    dm.cdsParam.editar();
    janela->AtualizarStatus(dm.cdsParam);
    EXPECT_EQ(janela->textoStatus(), QStringLiteral("  Alterando..."));
    EXPECT_EQ(janela->corPainelStatus(), QColor(255, 255, 0));
    EXPECT_EQ(janela->corTextoStatus(), QColor(Qt::black));
}

// The status line shows the registration's state while it is open and goes back to idle when it
// closes, however it closes.
TEST_F(Programa, LinhaDeStatusVoltaAEsperaQuandoOCadastroFecha)
{
    // Connects and inserts the graphic before start-up, so the registration form opens on an
    // existing record and shows the edit state.
    dm.banco = banco();
    dm.conectar();
    grafica();
    iniciar();
    ligarCadastros(*janela, dm);
    janela->show();
    const struct
    {
        const char *como;
        std::function<void(TfrmCadaGraf &)> fechar;
    } casos[] = {
        {"Salvar", [](TfrmCadaGraf &f) { QTest::mouseClick(f.sbtnSalv, Qt::LeftButton); }},
        {"Fechar", [](TfrmCadaGraf &f) { QTest::mouseClick(f.sbtnFech, Qt::LeftButton); }},   // No to the question
        {"Cancelar", [](TfrmCadaGraf &f) { QTest::mouseClick(f.sbtnCanc, Qt::LeftButton); }},
        {"Consulta", [](TfrmCadaGraf &) { FecharCadastroGrafica(); }},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.como);
        janela->executarComando(1);
        TfrmCadaGraf *f = cadastroGraficaAberto();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(janela->textoStatus(), QStringLiteral("  Alterando..."));
        c.fechar(*f);
        // Delivers pending deferred deletes so a form closed through the event loop is destroyed
        // before `cadastroGraficaAberto` is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(cadastroGraficaAberto(), nullptr);
        // After closing, the text is " Aguardando..." with one leading space, unlike the two
        // spaces a fresh window shows.
        EXPECT_EQ(janela->textoStatus(), QStringLiteral(" Aguardando..."));
        EXPECT_EQ(janela->corPainelStatus(), QColor(230, 230, 230));
        EXPECT_EQ(janela->corTextoStatus(), QColor(0, 0, 128));
        // A way of closing that leaves the graphic set editing is cancelled here, so the next
        // round starts from browse.
        if (dm.cdsGraf.editando())
            dm.cdsGraf.cancelar();
    }
}

TEST(DataPorExtenso, EmPortuguesQualquerQueSejaOIdioma)
{
    // Month names stay Portuguese and the day keeps two digits (9 becomes "09") under an English
    // default locale. The default is restored at the end so later tests are unaffected.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(TfrmPrincipal::dataPorExtenso(QDate(2024, 12, 9)), QStringLiteral("09 de dezembro de 2024"));
    EXPECT_EQ(TfrmPrincipal::dataPorExtenso(QDate(2025, 3, 1)), QStringLiteral("01 de março de 2025"));
    QLocale::setDefault(QLocale::system());
}

// The tree walk is depth-first in display order, so comparing whole lists checks the count and the
// order of all 13 nodes. Command numbers follow their own numbering, not the tree order (7 comes
// before 6), and A.I.D.F. itself has command 0.
TEST(MenuPrincipal, TrezeNosComSeusComandos)
{
    DialogosRoteirizados d;
    TdmPrinc dm;
    QTemporaryDir pasta;
    TfrmPrincipal janela(dm, pasta.path());
    // In the tree's order: text, command, parent.
    const struct
    {
        const char *texto;
        int comando;
        const char *pai;
    } nos[] = {
        {"Cadastro da Grafica", 1, ""},
        {"Receber Arquivo", 2, ""},
        {"A.I.D.F.", 0, ""},
        {"Consulta", 3, "A.I.D.F."},
        {"Aceitar/Finalizar", 4, "A.I.D.F."},
        {"Recusar", 5, "A.I.D.F."},
        {"Salvar em Disco", 7, "A.I.D.F."},
        {"Imprimir", 6, "A.I.D.F."},
        {"Reenviar Email", 11, "A.I.D.F."},
        {"Parametros", 10, ""},
        {"Sobre", 8, ""},
        {"Ajuda", 12, ""},
        {"Sair", 9, ""},
    };
    QStringList textos, esperados;
    for (QTreeWidgetItemIterator it(janela.TV()); *it; ++it)
        textos << (*it)->text(0);
    for (const auto &n : nos) {
        esperados << QString::fromUtf8(n.texto);
        const QTreeWidgetItem *item = janela.no(n.comando);
        ASSERT_NE(item, nullptr) << n.comando;
        EXPECT_EQ(item->text(0), QString::fromUtf8(n.texto)) << n.comando;
        EXPECT_EQ(item->parent() ? item->parent()->text(0) : QString(), QString::fromUtf8(n.pai)) << n.texto;
    }
    EXPECT_EQ(textos, esperados);
    EXPECT_EQ(janela.windowTitle(),
              QStringLiteral("Lumaro 1.19 - Sistema de Autorização de Impressão de Documentos Fiscais"));
    // Before any start-up, a fresh window shows "  Aguardando..." with two leading spaces.
    EXPECT_EQ(janela.textoStatus(), QStringLiteral("  Aguardando..."));
}

TEST(Ajuda, PaginaDoContextoOuConteudo)
{
    QTemporaryDir pasta;
    // Empty files are enough; only their existence decides the page.
    for (const char *f : {"index.html", "topico1.html", "topico3.html"}) {
        QFile arq(pasta.filePath(QString::fromLatin1(f)));
        ASSERT_TRUE(arq.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(Ajuda::pagina(pasta.path(), 1), pasta.filePath(QStringLiteral("topico1.html")));
    EXPECT_EQ(Ajuda::pagina(pasta.path(), 3), pasta.filePath(QStringLiteral("topico3.html")));
    EXPECT_EQ(Ajuda::pagina(pasta.path(), 0), pasta.filePath(QStringLiteral("index.html")));
    // Context 4 has no file in this folder, so lookup falls back to index.html, as context 0 does.
    EXPECT_EQ(Ajuda::pagina(pasta.path(), 4), pasta.filePath(QStringLiteral("index.html")));   // no such page here
    // The program's own help has a page for every context it uses.
    for (int contexto : {1, 3, 4, 6, 10})
        EXPECT_TRUE(QFile::exists(QStringLiteral(LUMARO_SOURCE_DIR "/help/topico%1.html").arg(contexto))) << contexto;
}

// Qt's own save dialog, its buttons and its overwrite question, in Portuguese.
TEST(TraducoesQt, DialogoDeArquivoDoQtEmPortugues)
{
    // Installs the translators on the application object. They are removed and deleted at the end
    // so later tests see untranslated Qt.
    ASSERT_TRUE(instalarTraducoesQt(*QCoreApplication::instance())) << "falta o pacote qt6-translations-l10n";
    QTemporaryDir pasta;
    const QString existente = pasta.filePath(QStringLiteral("000000123.pdf"));
    ASSERT_TRUE(gravarArquivo(existente, "%PDF"));
    QFileDialog d(nullptr, QStringLiteral("Salvar Arquivo"), pasta.path(), QStringLiteral("*.pdf"));
    // The non-native dialog is built from Qt widgets, so its button box can be found with
    // `findChild` and clicked.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    // Selecting a file that already exists makes Save ask the overwrite question.
    d.selectFile(existente);
    d.show();
    auto *botoes = d.findChild<QDialogButtonBox *>();
    ASSERT_NE(botoes, nullptr);
    EXPECT_EQ(botoes->button(QDialogButtonBox::Save)->text(), QStringLiteral("&Salvar"));
    EXPECT_EQ(botoes->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
    QString pergunta;
    // Clicking Save opens a modal box that runs its own event loop, so `mouseClick` does not
    // return while it is up. The 10 ms timer fires inside that loop, copies the text and rejects
    // the box, which lets the click return.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            pergunta = caixa->text();
            caixa->reject();
        }
    });
    vigia.start(10);
    QTest::mouseClick(botoes->button(QDialogButtonBox::Save), Qt::LeftButton);
    vigia.stop();
    EXPECT_TRUE(pergunta.contains(QStringLiteral("000000123.pdf já existe"))) << pergunta.toStdString();
    // Every translator that is a child of the application is removed and deleted.
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}
