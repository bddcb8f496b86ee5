/*
 * Tests the GRAFICA registration form as a user meets it inside the main window: typed keys, Enter
 * moving from field to field, the Ctrl+S, F7 and Ctrl+F4 shortcuts, and the questions asked on
 * closing or leaving. The fixture builds a TfrmPrincipal over the test module's dm. iniciar opens
 * cdsGraf and shows the window, which opens the form by itself when no row is stored. Messages go
 * to DialogosRoteirizados: respostas answers questions in order and mostradas records each
 * message. One test swaps in real Qt message boxes. Results are read back with consultarFora and
 * from cdsGraf's state.
 */
#include "Apoio.h"
#include "ConjuntoDados.h"
#include "DialogosQt.h"
#include "TextoVisivel.h"
#include "Ligacoes.h"
#include "frmPrinc.h"
#include "udmPrinc.h"
#include "ufrmCadaGraf.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// The table text the required-field message names for cdsGraf: the joined query, not just GRAFICA.
const QString kTabelaGraf = QStringLiteral("GRAFICA G INNER JOIN BAIRRO B ON G.ID_BAIRRO = B.ID_BAIRRO");

struct CadastroGrafica : ::testing::Test
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();
    QTemporaryDir pasta;
    // Declared last, so it is destroyed before the module and dialogs it uses. TearDown also
    // resets it and runs pending deferred deletes.
    std::unique_ptr<TfrmPrincipal> janela;

    void SetUp() override { novaJanela(); }
    void TearDown() override
    {
        janela.reset();
        assentar();
    }
    // Called again after a reset to act as a new program start over the same database.
    void novaJanela()
    {
        janela = std::make_unique<TfrmPrincipal>(dm, pasta.path());
        // Binds the registration commands, such as command 1, to this window.
        ligarCadastros(*janela, dm);
        janela->resize(900, 600);
    }
    // The start-up's last step, then the window shown (FormShow asks for the registration).
    void iniciar()
    {
        dm.cdsGraf.abrir();
        ASSERT_NO_FATAL_FAILURE(ativar(janela.get()));
    }
    // Null when no registration form is open; tests use this to tell whether the form closed.
    TfrmCadaGraf *form() { return cadastroGraficaAberto(); }
    void digitar(QWidget *w, const QString &texto)
    {
        // Tab as the reason, as if the user had tabbed into the field.
        w->setFocus(Qt::TabFocusReason);
        escrever(w, texto);
    }
    int contar(const QString &tabela)
    {
        // tabela is pasted into the SQL, so callers may add a where clause, as the CAMPINAS count
        // does.
        return m.consultarFora(QStringLiteral("select count(*) from ") + tabela).at(0).at(0).toInt();
    }
    // Everything but the telephone of a valid registration, typed into the fields.
    void preencherQuaseTudo()
    {
        TfrmCadaGraf *f = form();
        digitar(f->edtPrinc, QStringLiteral("gráfica modelo ltda"));
        digitar(f->edtCNPJ, QStringLiteral("11222333000181"));
        digitar(f->edtEnde, QStringLiteral("rua direita, 12"));
        digitar(f->edtBai, QStringLiteral("centro"));
        digitar(f->edtCida, QStringLiteral("campinas"));
        digitar(f->edtMail, QStringLiteral("Vendas@Modelo.com.br"));
    }
};

} // namespace

// The expected row shows how values are stored: text upper-cased, e-mail lower-cased, CNPJ and CEP
// as digits, and neighbourhood and city as rows of their own tables.
TEST_F(CadastroGrafica, PrimeiraPartidaPedeOCadastroQueSePreencheSoComOTecladoEVoltaNaProxima)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    ASSERT_EQ(dialogos.textos(), QStringList{QStringLiteral("Favor preencher o cadastro da sua gráfica.")});
    TfrmCadaGraf *f = form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->parentWidget(), janela->areaTrabalho());
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Inserindo);
    EXPECT_EQ(f->cmbUF->currentText(), QStringLiteral("SP"));
    // The pick list holds 26 states, with SP by default.
    EXPECT_EQ(f->cmbUF->count(), 26);
    EXPECT_TRUE(dm.emTransacao());
    EXPECT_EQ(janela->textoStatus(), QStringLiteral("  Inserindo..."));
    EXPECT_EQ(QApplication::focusWidget(), f->edtPrinc);
    dialogos.limpar();

    // Field after field, Enter after each; the pick list answers to the first letter.
    const QList<QPair<QString, QString>> entradas = {
        {QStringLiteral("edtPrinc"), QStringLiteral("gráfica união ltda")},
        {QStringLiteral("edtCNPJ"), QStringLiteral("11222333000181")},
        {QStringLiteral("edtInsMun"), QStringLiteral("12345")},
        {QStringLiteral("edtInsEst"), QStringLiteral("isento")},
        {QStringLiteral("edtEnde"), QStringLiteral("av. são joão, 100")},
        {QStringLiteral("edtBai"), QStringLiteral("vila nova")},
        {QStringLiteral("edtCida"), QStringLiteral("niterói")},
        {QStringLiteral("cmbUF"), QStringLiteral("R")},
        {QStringLiteral("edtCEP"), QStringLiteral("24020000")},
        {QStringLiteral("edtFone"), QStringLiteral("(21) 2222-3333")},
        {QStringLiteral("edtMail"), QStringLiteral("Contato@Uniao.COM.br")},
    };
    // One Sim answers the single save question that Enter on the last field asks.
    dialogos.respostas = {Sim};
    for (const auto &[controle, texto] : entradas) {
        // Asserting the focused name before typing also checks the order Enter moves through. "R"
        // on cmbUF selects RJ, as the stored row shows.
        ASSERT_EQ(nomeFocado(), controle);
        escrever(QApplication::focusWidget(), texto);
        ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_Return));
    }
    EXPECT_EQ(dialogos.textos(), QStringList{QStringLiteral("Deseja salvar este registro?")});
    EXPECT_EQ(dialogos.mostradas.value(0).titulo, QStringLiteral("Pergunta"));
    EXPECT_TRUE(dialogos.mostradas.value(0).topo);
    EXPECT_EQ(form(), nullptr);
    EXPECT_FALSE(dm.emTransacao());

    const auto linhas = m.consultarFora(QStringLiteral(
        "select g.ID_GRAFICA, g.RAZAO_SOCIAL, g.CNPJ, g.INS_MUNICIPAL, g.INS_ESTADUAL, g.ENDERECO, b.NOME, c.NOME, c.UF, "
        "g.CEP, g.TELEFONE, g.EMAIL from GRAFICA g join BAIRRO b on b.ID_BAIRRO = g.ID_BAIRRO "
        "join CIDADE c on c.ID_CIDADE = g.ID_CIDADE"));
    ASSERT_EQ(linhas.size(), 1);
    const QStringList esperado = {"1",      "GRÁFICA UNIÃO LTDA", "11222333000181", "12345",
                                  "ISENTO", "AV. SÃO JOÃO, 100",  "VILA NOVA",      "NITERÓI",
                                  "RJ",     "24020000",           "(21) 2222-3333", "contato@uniao.com.br"};
    QStringList obtido;
    for (const QVariant &v : linhas.first())
        obtido << v.toString();
    EXPECT_EQ(obtido, esperado);

    // The next start finds it and asks nothing; the registration shows what was stored.
    dialogos.limpar();
    // A simulated restart: the old window is destroyed and its deferred deletes run, dm is
    // reconnected and a new window is built.
    janela.reset();
    assentar();
    dm.conectar();
    novaJanela();
    ASSERT_NO_FATAL_FAILURE(iniciar());
    EXPECT_TRUE(dialogos.textos().isEmpty());
    EXPECT_EQ(form(), nullptr);
    // Command 1 opens the registration. With a row stored, cdsGraf enters edit state instead of
    // insert.
    janela->executarComando(1);
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Editando);
    EXPECT_EQ(janela->textoStatus(), QStringLiteral("  Alterando..."));
    EXPECT_EQ(form()->edtPrinc->text(), QStringLiteral("GRÁFICA UNIÃO LTDA"));
    // CNPJ and CEP are stored as digits and shown through their masks.
    EXPECT_EQ(form()->edtCNPJ->displayText(), QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(form()->edtCEP->displayText(), QStringLiteral("24020-000"));
    EXPECT_EQ(form()->edtCida->text(), QStringLiteral("NITERÓI"));
    EXPECT_EQ(form()->cmbUF->currentText(), QStringLiteral("RJ"));
}

// Only required fields complain. edtInsMun is optional, so Enter there moves on to edtInsEst with
// no message.
TEST_F(CadastroGrafica, EnterNumCampoObrigatorioVazioAvisaEVolta)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    dialogos.limpar();
    struct Caso
    {
        const char *controle;
        const char *aviso;
        const char *depois;
    };
    const Caso casos[] = {
        {"edtInsMun", nullptr, "edtInsEst"},
        {"edtFone", "O campo Telefone não pode ficar vazio! Favor verificar.", "edtFone"},
        {"edtBai", "O campo Bairro não pode ficar vazio! Favor verificar.", "edtBai"},
        {"edtPrinc", "O campo Razão Social não pode ficar vazio! Favor verificar.", "edtPrinc"},
    };
    for (const Caso &c : casos) {
        dialogos.limpar();
        auto *w = form()->findChild<QWidget *>(QString::fromLatin1(c.controle));
        ASSERT_NE(w, nullptr);
        w->setFocus();
        // The message comes after the focus has moved on.
        QString focadoNoAviso;
        // Runs while the message is shown and captures the focus at that moment. Focus must
        // already be off the field, then come back to it after the message.
        dialogos.aoMostrar = [&](const Mensagem &) { focadoNoAviso = nomeFocado(); };
        ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_Return));
        if (c.aviso) {
            ASSERT_EQ(dialogos.mostradas.size(), 1) << c.controle;
            EXPECT_EQ(dialogos.mostradas[0].texto, QString::fromUtf8(c.aviso));
            EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Aviso"));
            EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Aviso);
            EXPECT_TRUE(dialogos.mostradas[0].topo);
            EXPECT_NE(focadoNoAviso, QString::fromLatin1(c.controle));
        } else {
            EXPECT_TRUE(dialogos.mostradas.isEmpty()) << c.controle;
        }
        EXPECT_EQ(nomeFocado(), QString::fromLatin1(c.depois));
    }
    // None of the refusals leaves insert state.
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Inserindo);
}

TEST_F(CadastroGrafica, EnterNoEmailComNaoNaoGravaNada)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    preencherQuaseTudo();
    digitar(form()->edtFone, QStringLiteral("1133334444"));
    form()->edtMail->setFocus();
    dialogos.limpar();
    // Nao keeps the form open in insert state with nothing written, though cdsGraf already holds
    // the e-mail lower-cased.
    dialogos.respostas = {Nao};
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_Return));
    EXPECT_EQ(dialogos.textos(), QStringList{QStringLiteral("Deseja salvar este registro?")});
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Inserindo);
    EXPECT_NE(QApplication::focusWidget(), form()->edtMail);
    EXPECT_EQ(contar(QStringLiteral("GRAFICA")), 0);
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("EMAIL")).toString(), QStringLiteral("vendas@modelo.com.br"));
}

TEST_F(CadastroGrafica, CtrlF4DuranteAEdicao)
{
    struct Caso
    {
        const char *nome;
        Botao resposta;
        bool comTelefone;
        int graficas;
        EstadoDs estadoDepois;
        int mensagens;
        bool fecha;
    };
    const Caso casos[] = {
        {"sim grava e fecha", Sim, true, 1, EstadoDs::Navegando, 1, true},
        {"nao descarta e fecha", Nao, true, 0, EstadoDs::Navegando, 1, true},
        // The save refuses the empty telephone: the form stays open with what was typed.
        {"sim sem telefone fica aberto", Sim, false, 0, EstadoDs::Inserindo, 2, false},
    };
    ASSERT_NO_FATAL_FAILURE(iniciar());
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts clean: form closed, data set closed, any transaction rolled back and
        // GRAFICA emptied, then command 1 opens a new insert.
        FecharCadastroGrafica();
        assentar();
        dm.cdsGraf.fechar();
        if (dm.emTransacao())
            dm.desfazerTransacao();
        dm.executarGeral(QStringLiteral("delete from GRAFICA"));
        janela->executarComando(1);
        ASSERT_NE(form(), nullptr);
        preencherQuaseTudo();
        if (c.comTelefone)
            digitar(form()->edtFone, QStringLiteral("1133334444"));
        form()->edtEnde->setFocus();
        dialogos.limpar();
        dialogos.respostas = {c.resposta};
        // QPointer shows whether the form was actually destroyed once deferred deletes run, not
        // only detached so that form() is null.
        QPointer<TfrmCadaGraf> f = form();
        ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_F4, Qt::ControlModifier));
        ASSERT_EQ(dialogos.mostradas.size(), c.mensagens);
        EXPECT_EQ(dialogos.mostradas[0].texto,
                  QStringLiteral("Este registro está em modo de edição! Deseja salvá-lo?"));
        EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Pergunta"));
        // The second message is the save's own required-field refusal, naming kTabelaGraf.
        if (c.mensagens > 1) {
            EXPECT_EQ(dialogos.mostradas[1].texto,
                      QStringLiteral("O campo Telefone no cadastro de ") + kTabelaGraf
                          + QStringLiteral(" não pode ficar vazio."));
        }
        EXPECT_EQ(form() == nullptr, c.fecha);
        assentar();
        EXPECT_EQ(f.isNull(), c.fecha);
        EXPECT_EQ(contar(QStringLiteral("GRAFICA")), c.graficas);
        EXPECT_EQ(dm.cdsGraf.estado(), c.estadoDepois);
        if (!c.fecha) {
            EXPECT_EQ(f->edtPrinc->text(), QStringLiteral("GRÁFICA MODELO LTDA"));
        }
    }
}

TEST_F(CadastroGrafica, AtalhosSoAgemComOFocoNumCampoDoCadastro)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    preencherQuaseTudo();
    digitar(form()->edtFone, QStringLiteral("1133334444"));
    // With the focus in the menu the keys reach nothing.
    for (auto [tecla, mod] :
         {std::pair{int(Qt::Key_S), Qt::ControlModifier}, std::pair{int(Qt::Key_F7), Qt::NoModifier},
          std::pair{int(Qt::Key_F4), Qt::ControlModifier}}) {
        // The menu tree takes the focus, so the form's shortcuts must not fire.
        janela->TV()->setFocus();
        dialogos.limpar();
        ASSERT_NO_FATAL_FAILURE(teclar(tecla, mod));
        ASSERT_NE(form(), nullptr);
        EXPECT_TRUE(dialogos.mostradas.isEmpty());
        EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Inserindo);
    }
    EXPECT_EQ(contar(QStringLiteral("GRAFICA")), 0);
    // In a field, Ctrl+S saves, commits and closes.
    form()->edtCNPJ->setFocus();
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    EXPECT_EQ(form(), nullptr);
    EXPECT_EQ(contar(QStringLiteral("GRAFICA")), 1);
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Navegando);
    // The registration closed: the status line is idle again.
    EXPECT_EQ(janela->textoStatus(), QStringLiteral(" Aguardando..."));

    // F7 in a field cancels the edit and closes.
    janela->executarComando(1);
    // selectAll makes the typed text replace the name. F7 then cancels, so the stored name stays
    // unchanged.
    form()->edtPrinc->selectAll();
    escrever(form()->edtPrinc, QStringLiteral("outro nome"));
    form()->edtCNPJ->setFocus();
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_F7));
    EXPECT_EQ(form(), nullptr);
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Navegando);
    EXPECT_EQ(m.consultarFora(QStringLiteral("select RAZAO_SOCIAL from GRAFICA")).at(0).at(0).toString(),
              QStringLiteral("GRÁFICA MODELO LTDA"));
}

// A city is matched by name and state, so CAMPINAS in MG becomes a second row, while the
// neighbourhood row is shared.
TEST_F(CadastroGrafica, CidadeDeMesmoNomeEmOutroEstadoViraNovaCidade)
{
    const int campinasSP = m.cidade(QStringLiteral("CAMPINAS"), QStringLiteral("SP"));
    const int centro = m.bairro(QStringLiteral("CENTRO"));
    struct Caso
    {
        const char *uf;
        bool nova;
    };
    ASSERT_NO_FATAL_FAILURE(iniciar());
    for (const Caso &c : {Caso{"SP", false}, Caso{"MG", true}}) {
        SCOPED_TRACE(c.uf);
        FecharCadastroGrafica();
        assentar();
        dm.cdsGraf.fechar();
        if (dm.emTransacao())
            dm.desfazerTransacao();
        dm.executarGeral(QStringLiteral("delete from GRAFICA"));
        janela->executarComando(1);
        preencherQuaseTudo();
        digitar(form()->edtFone, QStringLiteral("1133334444"));
        // Set directly rather than typed, to pick exactly the state under test.
        form()->cmbUF->setCurrentText(QString::fromLatin1(c.uf));
        form()->edtPrinc->setFocus();
        ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
        ASSERT_EQ(form(), nullptr);
        const auto g = m.consultarFora(QStringLiteral(
            "select g.ID_CIDADE, c.UF, g.ID_BAIRRO from GRAFICA g join CIDADE c on c.ID_CIDADE = g.ID_CIDADE"));
        ASSERT_EQ(g.size(), 1);
        EXPECT_EQ(g[0][1].toString(), QString::fromLatin1(c.uf));
        EXPECT_EQ(g[0][0].toInt() == campinasSP, !c.nova);
        // The neighbourhood is one for every city.
        EXPECT_EQ(g[0][2].toInt(), centro);
    }
    // Two CAMPINAS rows (the original SP and the new MG) and a single BAIRRO row after both saves.
    EXPECT_EQ(contar(QStringLiteral("CIDADE where NOME = 'CAMPINAS'")), 2);
    EXPECT_EQ(contar(QStringLiteral("BAIRRO")), 1);
}

TEST_F(CadastroGrafica, CoresDoFocoEBotoesSoDuranteAEdicao)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    TfrmCadaGraf *f = form();
    // Base colour of the focused field versus the others; it follows the focus between fields.
    const QColor amarelo(255, 255, 213), branco(255, 255, 255);
    f->edtPrinc->setFocus();
    EXPECT_EQ(f->edtPrinc->palette().color(QPalette::Base), amarelo);
    EXPECT_EQ(f->edtCNPJ->palette().color(QPalette::Base), branco);
    f->cmbUF->setFocus();
    EXPECT_EQ(f->edtPrinc->palette().color(QPalette::Base), branco);
    EXPECT_EQ(f->cmbUF->palette().color(QPalette::Base), amarelo);

    EXPECT_TRUE(f->actSalvar->isEnabled());
    EXPECT_TRUE(f->sbtnCanc->isEnabled());
    // Cancelling leaves browse state, which disables save and cancel. editar enables them again.
    dm.cdsGraf.cancelar();
    EXPECT_FALSE(f->actSalvar->isEnabled());
    EXPECT_FALSE(f->sbtnSalv->isEnabled());
    EXPECT_FALSE(f->actCanc->isEnabled());
    dm.cdsGraf.editar();
    EXPECT_TRUE(f->sbtnSalv->isEnabled());
}

TEST_F(CadastroGrafica, CamposFicamAEsquerdaEnquantoAbertoEVoltamDepois)
{
    m.grafica();
    // Right alignment is set on the field definition, so the test sees whether the form restores
    // it.
    dm.cdsGraf.definicao(QStringLiteral("TELEFONE")).alinhamento = Qt::AlignRight;
    ASSERT_NO_FATAL_FAILURE(iniciar());
    janela->executarComando(1);
    ASSERT_NE(form(), nullptr);
    // While the form is open every field is forced left, and one saved alignment is kept per
    // field.
    EXPECT_EQ(dm.cdsGraf.campo(QStringLiteral("TELEFONE")).alinhamento, Qt::Alignment(Qt::AlignLeft));
    EXPECT_TRUE(form()->edtFone->alignment() & Qt::AlignLeft);
    EXPECT_EQ(form()->alinhamentosSalvos().size(), dm.cdsGraf.campos().size());
    form()->edtPrinc->setFocus();
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_F7));
    // Closing with F7 puts the saved alignment back.
    EXPECT_EQ(dm.cdsGraf.campo(QStringLiteral("TELEFONE")).alinhamento, Qt::Alignment(Qt::AlignRight));
}

// The masked fields show their longest values whole, at the program's font whatever its size:
// the layout's widths were made for other fonts.
TEST_F(CadastroGrafica, CamposComMascaraMostramOValorInteiro)
{
    // Both values fill every position of their masks.
    m.grafica(QStringLiteral("88888888888888"));
    dm.executarGeral(QStringLiteral("update GRAFICA set CEP = '88888888'"));
    ASSERT_NO_FATAL_FAILURE(iniciar());
    const QFont fonte = QApplication::font();
    // First the program's current point size, then 14; the original font is restored after the
    // loop.
    for (int pontos : {fonte.pointSize(), 14}) {
        SCOPED_TRACE(pontos);
        QFont f = fonte;
        f.setPointSize(pontos);
        QApplication::setFont(f);
        janela->executarComando(1);
        ASSERT_NE(form(), nullptr);
        form()->edtPrinc->setFocus();
        EXPECT_EQ(form()->edtCNPJ->displayText(), QStringLiteral("88.888.888/8888-88"));
        EXPECT_EQ(form()->edtCEP->displayText(), QStringLiteral("88888-888"));
        for (QLineEdit *e : {form()->edtCNPJ, form()->edtCEP})
            EXPECT_TRUE(mostraTextoInteiro(e)) << e->objectName().toStdString();
        // Closed and cancelled each round, so the next command 1 builds a new form at the new
        // font.
        FecharCadastroGrafica();
        dm.cdsGraf.cancelar();
        assentar();
    }
    QApplication::setFont(fonte);
}

// FecharCadastroGrafica closes without a question and keeps insert state, the typed values and the
// open transaction.
TEST_F(CadastroGrafica, ConsultaFechaOCadastroSemPerguntar)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    preencherQuaseTudo();
    dialogos.limpar();
    QPointer<TfrmCadaGraf> f = form();
    FecharCadastroGrafica();
    EXPECT_EQ(form(), nullptr);
    assentar();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Inserindo);
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("RAZAO_SOCIAL")).toString(), QStringLiteral("GRÁFICA MODELO LTDA"));
    EXPECT_TRUE(dm.emTransacao());
}

TEST_F(CadastroGrafica, EnterNoMenuExecutaOComandoSelecionado)
{
    m.grafica();
    ASSERT_NO_FATAL_FAILURE(iniciar());
    ASSERT_EQ(form(), nullptr);
    QTreeWidget *tv = janela->TV();
    tv->setFocus();
    // Node 1 stands for command 1; Enter in the tree runs it, opening the stored row with the
    // focus in the first field.
    tv->setCurrentItem(janela->no(1));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_Return));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), form()->edtPrinc);
    EXPECT_EQ(form()->edtPrinc->text(), QStringLiteral("Gráfica Exemplo Ltda"));
    EXPECT_EQ(form()->edtBai->text(), QStringLiteral("Centro"));
}

// A value the rule refuses shows one message, keeps the focus and leaves the field null; the
// corrected value is accepted and Enter moves on.
TEST_F(CadastroGrafica, EnterComValorRecusadoPelaRegraFicaNoCampo)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    struct Caso
    {
        const char *controle;
        const char *texto;
        const char *aviso;
        const char *corrigido;
    };
    const Caso casos[] = {
        {"edtCNPJ", "11222333000180", "C.N.P.J. inválido.", "11222333000181"},
        {"edtMail", "vendas.modelo.com.br", "e-Mail inválido", "vendas@modelo.com.br"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.controle);
        auto *w = form()->findChild<QWidget *>(QString::fromLatin1(c.controle));
        digitar(w, QString::fromLatin1(c.texto));
        dialogos.limpar();
        ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_Return));
        // The rule speaks once and keeps the focus; no required-value message, no question.
        EXPECT_EQ(dialogos.textos(), QStringList{QString::fromUtf8(c.aviso)});
        EXPECT_EQ(QApplication::focusWidget(), w);
        // The DataField property names the cdsGraf field the control is bound to.
        EXPECT_TRUE(dm.cdsGraf.campo(w->property("DataField").toString()).nulo());
        // Corrected, the value goes in and Enter moves on.
        static_cast<QLineEdit *>(w)->selectAll();
        escrever(w, QString::fromLatin1(c.corrigido));
        dialogos.limpar();
        ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_Return));
        EXPECT_NE(QApplication::focusWidget(), w);
        EXPECT_EQ(dm.cdsGraf.campo(w->property("DataField").toString()).texto(), QString::fromLatin1(c.corrigido));
    }
}

// Ending the program (the menu's "Sair" or the window's own close) with the registration being
// edited asks the registration's question first; a refused save keeps both open.
TEST_F(CadastroGrafica, SairComOCadastroEmEdicaoPerguntaAntes)
{
    // The exit comes either from menu command 9 or from the window manager's close; the window
    // stays visible exactly when nothing closed.
    struct Caso
    {
        const char *nome;
        bool pelaJanela;
        Botao resposta;
        bool comTelefone;
        int graficas;
        bool fechou;
        int mensagens;
    };
    const Caso casos[] = {
        {"sair, sim grava", false, Sim, true, 1, true, 1},
        {"sair, nao descarta", false, Nao, true, 0, true, 1},
        {"sair, sim sem telefone fica aberto", false, Sim, false, 0, false, 2},
        {"fechar a janela, sim grava", true, Sim, true, 1, true, 1},
        {"fechar a janela, sim sem telefone fica aberto", true, Sim, false, 0, false, 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A window that goes closes the connection with it.
        janela.reset();
        if (!dm.BDPrinc.aberta())
            dm.conectar();
        dm.executarGeral(QStringLiteral("delete from GRAFICA"));
        novaJanela();
        ASSERT_NO_FATAL_FAILURE(iniciar());
        ASSERT_NE(form(), nullptr);
        preencherQuaseTudo();
        if (c.comTelefone)
            digitar(form()->edtFone, QStringLiteral("1133334444"));
        dialogos.limpar();
        dialogos.respostas = {c.resposta};
        if (c.pelaJanela)
            fecharPorFora(janela.get());
        else
            janela->executarComando(9);
        assentar();
        ASSERT_EQ(dialogos.mostradas.size(), c.mensagens) << dialogos.textos().join(u'|').toStdString();
        EXPECT_EQ(dialogos.mostradas[0].texto,
                  QStringLiteral("Este registro está em modo de edição! Deseja salvá-lo?"));
        EXPECT_EQ(janela->isVisible(), !c.fechou);
        EXPECT_EQ(form() != nullptr, !c.fechou);
        EXPECT_EQ(contar(QStringLiteral("GRAFICA")), c.graficas);
        // Cleans up for the next case, even when the form stayed open.
        FecharCadastroGrafica();
        janela.reset();
        assentar();
    }
}

// With Qt's own message boxes the main window gets back its activation only after the box is
// gone, so the Enter key must tell a refused value by the window's focus, not the application's.
TEST_F(CadastroGrafica, EnterNoEmailInvalidoParaNoAvisoComACaixaDeVerdade)
{
    ASSERT_NO_FATAL_FAILURE(iniciar());
    preencherQuaseTudo();
    digitar(form()->edtFone, QStringLiteral("1133334444"));
    digitar(form()->edtMail, QStringLiteral("vendas.modelo.com.br"));
    DialogosQt qt;
    definirDialogos(&qt);
    QStringList vistas;
    // Polls every 10 ms for the active modal box, records its text and dismisses it with Escape,
    // since the real box blocks in its own loop.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            vistas << caixa->text();
            QTest::keyClick(caixa, Qt::Key_Escape);
        }
    });
    vigia.start(10);
    QTest::keyClick(form()->edtMail, Qt::Key_Return);
    QTest::qWait(100);
    vigia.stop();
    // Restores the scripted dialogs so later tests are not answered by real boxes.
    definirDialogos(&dialogos);
    EXPECT_EQ(vistas, QStringList{QStringLiteral("e-Mail inválido")}) << vistas.join(u'|').toStdString();
    // The window's own focus widget, since the application's focus may not be back until
    // activation returns.
    EXPECT_EQ(janela->focusWidget(), form()->edtMail);
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Inserindo);
    EXPECT_EQ(contar(QStringLiteral("GRAFICA")), 0);
}
