/*
 * Drives the parameters, observation, notice and about dialogs the way the operator would, with
 * keystrokes, clicks and input-method events. It checks both the widgets and what reaches the
 * database or the configuration file. Message boxes go to a DialogosRoteirizados, which records
 * each box it shows and answers from its respostas list, so a test can assert exact texts or that
 * none appeared. Saved rows are read back with consultarFora rather than through the forms'
 * datasets. Forms that close themselves are watched through QPointer, which reads null once
 * assentar has let the deletion run.
 */
#include "Apoio.h"
#include "ArquivoImutavel.h"
#include "ArquivoIni.h"
#include "Configuracao.h"
#include "ConjuntoDados.h"
#include "LigacaoCampo.h"
#include "uFuncoes.h"
#include "udmPrinc.h"
#include "ufrmCadaParam.h"
#include "ufrmObse.h"
#include "ufrmSobre.h"
#include "unAVISO.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <QTemporaryDir>
#include <QToolButton>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

struct Parametros : ::testing::Test
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    // m is declared first, so the reference binds to a module that is already constructed.
    TdmPrinc &dm = m.dm();

    // Command 10 as the operator sees it, without the modal loop.
    QPointer<TfrmCadaParam> abrir()
    {
        QPointer<TfrmCadaParam> f = CriarCadaParam(dm);
        ativar(f);
        return f;
    }
    void digitar(QLineEdit *e, const QString &texto)
    {
        e->setFocus();
        e->selectAll();
        escrever(e, texto);
    }
    QVariantList linha()
    {
        const auto r = m.consultarFora(QStringLiteral(
            "select ID_PARAMETRO, EMAIL_ENVIO, SERVIDOR_SMTP, LOGIN_EMAIL_ENVIO, SENHA_EMAIL_ENVIO, PORTA_PARA_SMTP "
            "from PARAMETRO_SISTEMA"));
        // Zero rows or several rows both give an empty list, so asserting size 6 on the result
        // also proves that the table holds exactly one row.
        return r.size() == 1 ? r.first() : QVariantList();
    }
};

} // namespace

TEST_F(Parametros, TabelaVaziaGanhaALinhaUmSoComOServidor)
{
    auto f = abrir();
    ASSERT_FALSE(f.isNull());
    // On an empty table the form opens in insert mode, inside a transaction that stays open until
    // the save or the cancel.
    EXPECT_EQ(dm.cdsParam.estado(), EstadoDs::Inserindo);
    EXPECT_TRUE(dm.emTransacao());
    EXPECT_EQ(QApplication::focusWidget(), f->edtemailEnvi);
    EXPECT_FALSE(f->edtPrinc->isVisible());
    EXPECT_TRUE(f->DBCheckBox1->isVisible());
    // The text is typed in mixed case. The stored value checked below is all lower case.
    digitar(f->edtServSMTP, QStringLiteral("SMTP.Exemplo.COM"));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    // Any boxes that did appear are joined into the failure message, so an unexpected validation
    // error can be read in the test output.
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    assentar();
    EXPECT_TRUE(f.isNull());
    // A successful save closes cdsParam and ends the transaction, as well as closing the form.
    EXPECT_FALSE(dm.cdsParam.ativo());
    EXPECT_FALSE(dm.emTransacao());
    const QVariantList l = linha();
    ASSERT_EQ(l.size(), 6);
    // The new row gets ID_PARAMETRO 1. Fields left untouched, such as EMAIL_ENVIO and the
    // password, stay null.
    EXPECT_EQ(l[0].toInt(), 1);
    EXPECT_EQ(l[2].toString(), QStringLiteral("smtp.exemplo.com"));
    EXPECT_TRUE(l[1].isNull());
    EXPECT_TRUE(l[4].isNull());
}

TEST_F(Parametros, SenhaEmbaralhadaUmaVezSo)
{
    auto f = abrir();
    digitar(f->edtSenh, QStringLiteral("Segredo7"));
    // The password edit echoes one asterisk per character: 8 typed, 8 shown.
    EXPECT_EQ(f->edtSenh->displayText(), QStringLiteral("********"));
    digitar(f->edtPort, QStringLiteral("587"));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    const QString embaralhada = CodificarSenha(QStringLiteral("Segredo7"));
    // The scrambled text must differ from the plain one, or the equalities below could not tell
    // scrambled from plain.
    ASSERT_NE(embaralhada, QStringLiteral("Segredo7"));
    EXPECT_EQ(linha().value(4).toString(), embaralhada);
    EXPECT_EQ(linha().value(5).toInt(), 587);

    // Saved again without touching the password: the same stored value.
    f = abrir();
    // With the row now present, the form opens in edit mode instead of insert mode.
    EXPECT_EQ(dm.cdsParam.estado(), EstadoDs::Editando);
    digitar(f->edtLogi, QStringLiteral("Usuario"));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    EXPECT_EQ(linha().value(4).toString(), embaralhada);
    EXPECT_EQ(linha().value(3).toString(), QStringLiteral("Usuario"));

    // A new password typed is stored scrambled.
    f = abrir();
    digitar(f->edtSenh, QStringLiteral("nova"));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    // A newly typed password replaces the stored one and is stored scrambled.
    EXPECT_EQ(linha().value(4).toString(), CodificarSenha(QStringLiteral("nova")));
}

TEST_F(Parametros, CaixaDeCopiaGravaSeN)
{
    // Each round clicks the box once. The first round starts unchecked and stores S. The second
    // round loads S and the click flips it to N, which shows that the stored value is read back.
    for (const char *esperado : {"S", "N"}) {
        auto f = abrir();
        f->DBCheckBox1->setFocus();
        QTest::mouseClick(f->DBCheckBox1, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
        EXPECT_EQ(m.consultarFora(QStringLiteral("select OUTLOOK from PARAMETRO_SISTEMA")).value(0).value(0).toString(),
                  QString::fromLatin1(esperado));
    }
}

TEST_F(Parametros, FecharSemEditarNaoPerguntaEBotoesSeguemOEstado)
{
    auto f = abrir();
    EXPECT_TRUE(f->sbtnSalv->isEnabled());
    EXPECT_TRUE(f->sbtnCanc->isEnabled());
    // The insert is cancelled on the dataset directly. The save and cancel buttons follow the
    // dataset's state and become disabled.
    dm.cdsParam.cancelar();
    EXPECT_FALSE(f->sbtnSalv->isEnabled());
    EXPECT_FALSE(f->sbtnCanc->isEnabled());
    // Ctrl+F4 closes the form without asking, since nothing is being edited. Unlike after a save,
    // cdsParam is left open.
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_F4, Qt::ControlModifier));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    assentar();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(dm.cdsParam.ativo());
}

TEST_F(Parametros, F1AbreAAjudaNoContextoDoDialogo)
{
    QList<int> contextos;
    // The help hook is replaced by a recorder, so F1 opens nothing and the context it passes can
    // be checked.
    TfrmPadrao::abrirAjuda = [&](int c) { contextos << c; };
    auto f = abrir();
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_F1));
    // The hook is reset before the checks, so a lambda holding a reference to this test's local
    // list does not stay installed for later tests.
    TfrmPadrao::abrirAjuda = nullptr;
    EXPECT_EQ(contextos, QList<int>{10});
    f->close();
}

TEST_F(Parametros, NaoSeMaximiza)
{
    auto f = abrir();
    const QSize tamanho = f->size();
    f->setWindowState(Qt::WindowMaximized);
    // QTRY_COMPARE processes events until the maximized flag is gone, because the form drops it
    // asynchronously. The size must then match the size it had before.
    QTRY_COMPARE(f->windowState() & Qt::WindowMaximized, Qt::WindowStates());
    EXPECT_EQ(f->size(), tamanho);
    f->close();
}

// Closed from outside (the title bar's button, Alt+F4 through the window manager) the dialog runs
// its own Fechar: the question, then the save or the cancel; nothing typed survives a No.
TEST_F(Parametros, FecharPorForaSegueARegraDoFechar)
{
    // No runs first, so that round sees an empty table. If Yes ran first, its saved server name
    // would still be there when the No round reads the row back.
    for (Botao resposta : {Nao, Sim}) {
        SCOPED_TRACE(resposta == Sim ? "Sim" : "Não");
        auto f = abrir();
        digitar(f->edtServSMTP, QStringLiteral("smtp.exemplo.com"));
        // Boxes from earlier rounds are cleared so that textos() holds only this round's question.
        // The scripted answer is the only one available.
        dialogos.limpar();
        dialogos.respostas = {resposta};
        fecharPorFora(f);
        assentar();
        assentar();
        EXPECT_EQ(dialogos.textos(),
                  QStringList{QStringLiteral("Este registro está em modo de edição! Deseja salvá-lo?")});
        EXPECT_TRUE(f.isNull());
        // After a No there is no row. value(2) on the empty list is an invalid QVariant, whose
        // text is empty.
        EXPECT_EQ(linha().value(2).toString(), resposta == Sim ? QStringLiteral("smtp.exemplo.com") : QString());
        auto de_novo = abrir();
        EXPECT_EQ(de_novo->edtServSMTP->text(), resposta == Sim ? QStringLiteral("smtp.exemplo.com") : QString());
        // The reopened form is cancelled, so the next round opens against the same stored state.
        de_novo->actCanc->trigger();
        assentar();
    }
}

TEST(ParametrosBaseAntiga, SemColunaOutlookEscondeACaixaEGrava)
{
    DialogosRoteirizados dialogos;
    OpcoesCriacao opcoes;
    // The database is created without the OUTLOOK column. The form hides its box and must still
    // save the remaining fields.
    opcoes.comOutlook = false;
    ModuloTeste m(opcoes);
    QPointer<TfrmCadaParam> f = CriarCadaParam(m.dm());
    ASSERT_NO_FATAL_FAILURE(ativar(f));
    EXPECT_FALSE(f->DBCheckBox1->isVisible());
    f->edtemailEnvi->setFocus();
    escrever(f->edtemailEnvi, QStringLiteral("envio@grafica.com.br"));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    EXPECT_EQ(m.consultarFora(QStringLiteral("select EMAIL_ENVIO from PARAMETRO_SISTEMA")).value(0).value(0).toString(),
              QStringLiteral("envio@grafica.com.br"));
}

namespace {

struct Observacao : ::testing::Test
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();

    void SetUp() override
    {
        m.grafica();
        // These inserts create the parents an observation refers to: a prefeitura, a company and
        // AIDF request 7 of prefeitura 1.
        dm.executarGeral(QStringLiteral(
            "insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME) values (1, '46395000000139', 'Prefeitura')"));
        dm.executarGeral(QStringLiteral(
            "insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (1, '11222333000181', 'Empresa')"));
        dm.executarGeral(QStringLiteral(
            "insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, ID_GRAFICA, MODELO_NF, "
            "TIPO_NF, NUME_INICIAL, NUME_FINAL, STATUS, ID_SOLIC_AIDF_EMISSOR) values (7, 1, 1, 1, 1, 'M', 'T', 1, 50, '2', 9)"));
        // The parameters select the observations of type G for request 7 of prefeitura 1. The new
        // row is then inserted with those same key values, and the forms fill only OBSERVACAO.
        dm.cdsObse.definirParametro(QStringLiteral("numero"), 7);
        dm.cdsObse.definirParametro(QStringLiteral("id_pref"), 1);
        dm.cdsObse.definirParametro(QStringLiteral("tipo_obs"), QStringLiteral("G"));
        dm.cdsObse.abrir();
        dm.cdsObse.inserir();
        dm.cdsObse.definir(QStringLiteral("NUMERO_AIDF_PREF"), 7);
        dm.cdsObse.definir(QStringLiteral("ID_PREFEITURA"), 1);
        dm.cdsObse.definir(QStringLiteral("TIPO_OBSERVACAO"), QStringLiteral("G"));
    }
    QVariant gravada()
    {
        // With no row, value(0) of the empty result is an invalid QVariant. Tests use isNull on it
        // to mean that nothing was saved.
        return m.consultarFora(QStringLiteral("select OBSERVACAO from OBSER_SOLI_AIDF")).value(0).value(0);
    }
};

} // namespace

TEST_F(Observacao, LetrasViramMaiusculasComAcentos)
{
    QPointer<TfrmCadaObse> f = new TfrmCadaObse(dm);
    ASSERT_NO_FATAL_FAILURE(ativar(f));
    // The memo takes focus on opening, so escrever types straight into it.
    EXPECT_EQ(QApplication::focusWidget(), f->mmObse);
    escrever(f->mmObse, QStringLiteral("ação já çã"));
    // Accented letters are upper-cased too: 'ação já çã' becomes 'AÇÃO JÁ ÇÃ'.
    EXPECT_EQ(f->mmObse->toPlainText(), QStringLiteral("AÇÃO JÁ ÇÃ"));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    assentar();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(gravada().toString(), QStringLiteral("AÇÃO JÁ ÇÃ"));
}

// A Brazilian keyboard's dead keys (~ then a, ´ then e) reach the memo as input-method text, with
// a pending accent shown first; the committed letters are upper-cased like typed ones.
TEST_F(Observacao, LetrasDeTeclasMortasViramMaiusculas)
{
    QPointer<TfrmCadaObse> f = new TfrmCadaObse(dm);
    ASSERT_NO_FATAL_FAILURE(ativar(f));
    // Each dead key is two events. The first carries the accent as pending preedit text with no
    // attributes. The second only commits the composed letter.
    auto teclaMorta = [&](const QString &acento, const QString &letra) {
        QInputMethodEvent pendente(acento, {});
        QCoreApplication::sendEvent(f->mmObse, &pendente);
        QInputMethodEvent composta;
        composta.setCommitString(letra);
        QCoreApplication::sendEvent(f->mmObse, &composta);
    };
    escrever(f->mmObse, QStringLiteral("n"));
    teclaMorta(QStringLiteral("~"), QStringLiteral("ã"));
    escrever(f->mmObse, QStringLiteral("o "));
    teclaMorta(QStringLiteral("´"), QStringLiteral("é"));
    teclaMorta(QStringLiteral("~"), QStringLiteral("õ"));
    teclaMorta(QStringLiteral("´"), QStringLiteral("á"));
    // The plain 'n' and 'o ' typed between the composed letters give 'N', 'Ã', 'O', ' ', 'É', 'Õ',
    // 'Á'.
    EXPECT_EQ(f->mmObse->toPlainText(), QStringLiteral("NÃO ÉÕÁ"));
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    assentar();
    EXPECT_EQ(gravada().toString(), QStringLiteral("NÃO ÉÕÁ"));
}

TEST_F(Observacao, VaziaERecusadaEODialogoFica)
{
    QPointer<TfrmCadaObse> f = new TfrmCadaObse(dm);
    ASSERT_NO_FATAL_FAILURE(ativar(f));
    // Saving the empty memo is refused with one message naming the required field. The dialog
    // stays open and cdsObse stays in insert mode.
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_S, Qt::ControlModifier));
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_TRUE(
        dialogos.mostradas[0].texto.startsWith(QStringLiteral("O campo OBSERVACAO no cadastro de OBSER_SOLI_AIDF")))
        << dialogos.mostradas[0].texto.toStdString();
    assentar();
    ASSERT_FALSE(f.isNull());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(dm.cdsObse.estado(), EstadoDs::Inserindo);
    // Cancel lets it go.
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_F7));
    assentar();
    EXPECT_TRUE(f.isNull());
    // F7 cancels the insert: cdsObse returns to Navegando and no row reaches the table.
    EXPECT_EQ(dm.cdsObse.estado(), EstadoDs::Navegando);
    EXPECT_TRUE(gravada().isNull());
}

TEST_F(Observacao, FecharDeixaORegistroComoEstava)
{
    QPointer<TfrmCadaObse> f = new TfrmCadaObse(dm);
    ASSERT_NO_FATAL_FAILURE(ativar(f));
    escrever(f->mmObse, QStringLiteral("pendente"));
    // Ctrl+F4 closes the dialog without asking. cdsObse is left in insert mode, and the typed text
    // is not posted to the table.
    ASSERT_NO_FATAL_FAILURE(teclar(Qt::Key_F4, Qt::ControlModifier));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    assentar();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(dm.cdsObse.estado(), EstadoDs::Inserindo);
    EXPECT_TRUE(gravada().isNull());
}

TEST(Aviso, CaixaMarcadaGravaApresentaZero)
{
    // Each round uses a fresh temporary folder, so the marked round's file cannot affect the
    // unmarked round.
    for (bool marcar : {true, false}) {
        SCOPED_TRACE(marcar);
        QTemporaryDir pasta;
        // The callback writes the preference into that folder's configuration. The checks below
        // show it runs only when the box is ticked.
        QPointer<TAVISO> a = new TAVISO([&] { Configuracao(pasta.path()).definirApresentarAviso(false); });
        ASSERT_NO_FATAL_FAILURE(ativar(a));
        EXPECT_EQ(a->windowTitle(), QStringLiteral("ATENÇÂO"));
        // The notice text has four lines separated by CRLF.
        EXPECT_EQ(TAVISO::texto().split(QStringLiteral("\r\n")).size(), 4);
        a->CB->setChecked(marcar);
        QTest::mouseClick(a->BitBtn1, Qt::LeftButton);
        assentar();
        EXPECT_TRUE(a.isNull());
        const auto apresenta = ArquivoIni(Configuracao(pasta.path()).arquivo())
                                   .valor(QStringLiteral("AVISO"), QStringLiteral("Apresenta"));
        // A ticked box leaves Apresenta=0 in the AVISO section. An unticked box writes no key at
        // all, and the preference reads back as true.
        EXPECT_EQ(apresenta, marcar ? std::optional<QString>(QStringLiteral("0")) : std::nullopt);
        EXPECT_EQ(Configuracao(pasta.path()).apresentarAviso(), !marcar);
    }
}

TEST(Aviso, FalhaAoGravarMantemODialogo)
{
    DialogosRoteirizados dialogos;
    // A callback that throws stands for a failed write. The notice must stay open after OK.
    QPointer<TAVISO> a = new TAVISO([] { throw Erro(QStringLiteral("sem permissão")); });
    ASSERT_NO_FATAL_FAILURE(ativar(a));
    a->CB->setChecked(true);
    QTest::mouseClick(a->BitBtn1, Qt::LeftButton);
    assentar();
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(a->isVisible());
    // The notice never closed, so it is deleted here.
    delete a;
}

// A configuration file that cannot be written: whichever way the operator leaves the notice with
// the box ticked (its button, Escape, the title bar), the error shows and the notice stays; once
// the file can be written the same way closes it and writes the choice.
TEST(Aviso, ArquivoQueNaoAceitaEscritaMantemOAvisoPorQualquerSaida)
{
    // Each exit is one way of leaving the notice. It is called twice per round: once while the
    // file is locked and once after.
    const struct
    {
        const char *nome;
        std::function<void(TAVISO *)> sair;
    } saidas[] = {
        {"OK", [](TAVISO *a) { QTest::mouseClick(a->BitBtn1, Qt::LeftButton); }},
        {"Esc", [](TAVISO *a) { QTest::keyClick(a, Qt::Key_Escape); }},
        {"barra de título", [](TAVISO *a) { fecharPorFora(a); }},
    };
    for (const auto &s : saidas) {
        SCOPED_TRACE(s.nome);
        DialogosRoteirizados dialogos;
        QTemporaryDir pasta;
        Configuracao cfg(pasta.path());
        // repararSecoes writes the file, so there is a file to lock and a snapshot of its bytes to
        // compare against.
        cfg.repararSecoes();
        const QByteArray antes = lerArquivo(cfg.arquivo());
        QPointer<TAVISO> a = new TAVISO([&] { cfg.definirApresentarAviso(false); });
        ASSERT_NO_FATAL_FAILURE(ativar(a));
        a->CB->setChecked(true);
        {
            // The lock lasts only until the end of this block.
            ArquivoImutavel bloqueio(cfg.arquivo());
            if (!bloqueio.ok())
                GTEST_SKIP() << "este sistema de arquivos não marca arquivos como imutáveis";
            s.sair(a);
            assentar();
            ASSERT_FALSE(a.isNull());
            EXPECT_TRUE(a->isVisible());
            ASSERT_EQ(dialogos.mostradas.size(), 1);
            EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Erro);
            EXPECT_TRUE(dialogos.mostradas[0].texto.startsWith(
                QStringLiteral("Não foi possível gravar o arquivo de configuração ")))
                << dialogos.mostradas[0].texto.toStdString();
            // The file's bytes are unchanged: the failed write left no partial content.
            EXPECT_EQ(lerArquivo(cfg.arquivo()), antes);
        }
        // With the lock released, the same exit closes the notice and stores false.
        s.sair(a);
        assentar();
        EXPECT_TRUE(a.isNull());
        EXPECT_FALSE(cfg.apresentarAviso());
    }
}

TEST(Aviso, SemACaixaMarcadaNenhumaSaidaGrava)
{
    QTemporaryDir pasta;
    Configuracao cfg(pasta.path());
    // -1 is a sentinel for closing from outside instead of pressing a key.
    for (int tecla : {int(Qt::Key_Escape), -1}) {
        QPointer<TAVISO> a = new TAVISO([&] { cfg.definirApresentarAviso(false); });
        ASSERT_NO_FATAL_FAILURE(ativar(a));
        if (tecla < 0)
            fecharPorFora(a);
        else
            QTest::keyClick(a, Qt::Key(tecla));
        assentar();
        EXPECT_TRUE(a.isNull()) << tecla;
    }
    // Neither exit ran the callback, so the configuration file was never created.
    EXPECT_FALSE(QFile::exists(cfg.arquivo()));
}

TEST(Sobre, FechaComTeclaDeSinalOuCliqueNaoComSeta)
{
    struct Caso
    {
        const char *nome;
        int tecla;
        bool fecha;
    };
    // Esc, a letter, a digit, Enter and a click close the about box. Arrows and F2 leave it open.
    const Caso casos[] = {
        {"Esc", Qt::Key_Escape, true},   {"letra", Qt::Key_A, true},    {"digito", Qt::Key_5, true},
        {"Enter", Qt::Key_Return, true}, {"seta", Qt::Key_Left, false}, {"seta abaixo", Qt::Key_Down, false},
        {"F2", Qt::Key_F2, false},       {"clique", -1, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmSobre s;
        ASSERT_NO_FATAL_FAILURE(ativar(&s));
        // The window is sized to its image, 535 by 349.
        EXPECT_EQ(s.size(), QSize(535, 349));
        EXPECT_EQ(s.Img->pixmap().size(), QSize(535, 349));
        if (c.tecla < 0)
            QTest::mouseClick(s.Img, Qt::LeftButton);
        else
            QTest::keyClick(&s, Qt::Key(c.tecla));
        // A case that closes leaves the box hidden. A case that does not close leaves it visible.
        EXPECT_EQ(s.isVisible(), !c.fecha);
    }
}
