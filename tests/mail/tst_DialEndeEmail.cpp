/*
 * Tests the e-mail address dialog TfrmDialEmail and the calls built on it: PedirEmail, CriarForm,
 * FecharForm and DialogoEmailAtual. Modal runs are driven through quandoAberto. It queues a script
 * that runs inside the dialog's own event loop, types or pastes into edtDado and closes the dialog
 * with a key. The test then checks what the blocking call returned and which message boxes the
 * DialogosRoteirizados fixture recorded. TearDown deletes any dialog a CriarForm left alive, so
 * the next test does not find it. A last test lists the program's dynamic symbols with nm.
 */
#include "../forms/Apoio.h"
#include "uDialEndeEmail.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>

using namespace lumaro;
using namespace lumaro::teste;

// Texts shown as texts when a comparison fails.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Roteiro = std::function<void(TfrmDialEmail &)>;

// Runs the script on the current dialog once its modal display is up. A dialog the script left
// open is closed after a while, so that a failing test ends instead of waiting for ever.
void quandoAberto(Roteiro roteiro)
{
    // A zero-delay shot fires only once an event loop runs, here the modal loop started by the
    // call under test, so quandoAberto must be called before PedirEmail or CriarForm.
    QTimer::singleShot(0, [roteiro] {
        // Looked up when the timer fires, not when quandoAberto is called, because the dialog only
        // exists once the call under test has created it.
        TfrmDialEmail *d = DialogoEmailAtual();
        ASSERT_NE(d, nullptr);
        // The watchdog is parented to the dialog, so if the dialog is deleted first the timer dies
        // with it and never reaches a dangling pointer.
        QTimer::singleShot(5000, d, [d] {
            if (d->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                d->close();
            }
        });
        // A failed ASSERT here only returns from this lambda; the watchdog then closes the dialog
        // so the blocking call still returns and the test can end.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        roteiro(*d);
    });
}

void colar(QLineEdit *e, const QString &texto)
{
    // Goes through the clipboard and Ctrl+V so the text reaches the edit box by its paste path, as
    // one insertion, rather than key by key.
    QGuiApplication::clipboard()->setText(texto);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
}

// A dead key: the accent waits as pre-edit text, then the composed letter is committed.
void comporComAcento(QLineEdit *e, const QString &acento, const QString &letra)
{
    // Pre-edit text with no attributes shows the accent without committing anything to the edit
    // box.
    QInputMethodEvent espera(acento, {});
    QCoreApplication::sendEvent(e, &espera);
    // Only a commit string: it replaces the pending accent with the composed letter, the way a
    // dead key finishes.
    QInputMethodEvent composta;
    composta.setCommitString(letra);
    QCoreApplication::sendEvent(e, &composta);
}

struct DialogoEmail : ::testing::Test
{
    // Records the message boxes the code under test shows, in dialogos.mostradas, so tests can
    // check that none or exactly one appeared.
    DialogosRoteirizados dialogos;

    void TearDown() override
    {
        // What an earlier CriarForm left behind.
        delete DialogoEmailAtual();
    }
};

QColor cor(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y);
}

void esperarCor(const QColor &c, const QColor &esperada, int tolerancia)
{
    EXPECT_LE(qAbs(c.red() - esperada.red()), tolerancia) << c.name().toStdString();
    EXPECT_LE(qAbs(c.green() - esperada.green()), tolerancia) << c.name().toStdString();
    EXPECT_LE(qAbs(c.blue() - esperada.blue()), tolerancia) << c.name().toStdString();
}

} // namespace

TEST_F(DialogoEmail, AparenciaSemMolduraComCantosCurvosECentrada)
{
    TfrmDialEmail d;
    ASSERT_NO_FATAL_FAILURE(ativar(&d));

    // The mask points below rely on this size: 488 and 138 are the last column and the last row.
    EXPECT_EQ(d.size(), QSize(489, 139));
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Caminho para base de dados"));
    EXPECT_EQ(d.frameGeometry().center(), QGuiApplication::primaryScreen()->geometry().center());

    struct Ponto
    {
        int x, y;
        bool dentro;
    };
    // Rounded corners: each corner pixel and the pixels two in from the top corners fall outside
    // the mask, while the midpoints of all four edges and the point three pixels in at the top
    // left stay inside.
    const Ponto pontos[] = {
        {0, 0, false}, {2, 2, false},  {488, 0, false}, {486, 2, false}, {0, 138, false}, {488, 138, false},
        {10, 0, true}, {244, 0, true}, {0, 69, true},   {488, 69, true}, {3, 3, true},    {244, 138, true},
    };
    for (const Ponto &p : pontos)
        EXPECT_EQ(d.mask().contains(QPoint(p.x, p.y)), p.dentro) << p.x << "," << p.y;

    // The heading band on top, the button bar below it, the edit box below the bar.
    EXPECT_EQ(d.pnlTitu->text(), QStringLiteral("Endereço Eletrônico (e-mail)"));
    EXPECT_TRUE(d.pnlTitu->font().bold());
    EXPECT_EQ(d.pnlTitu->y(), 0);
    // geometry().bottom() is the last row inside the heading, so the bar must begin one row below
    // it with no gap.
    EXPECT_EQ(d.pnlBarr->y(), d.pnlTitu->geometry().bottom() + 1);
    EXPECT_GT(d.edtDado->y(), d.pnlBarr->geometry().bottom());
    EXPECT_EQ(d.sbtnFech->parentWidget(), d.pnlBarr);
    EXPECT_EQ(d.sbtnFech->defaultAction(), d.actFechar);

    // grab renders the dialog into an image without reading the screen. The two points at y=20 get
    // a tolerance of 4 for edge blending, while the lower middle point must match exactly.
    const QImage img = d.grab().toImage();
    esperarCor(cor(img, 2, 20), QColor(39, 64, 88), 4);
    esperarCor(cor(img, 487, 20), Qt::white, 4);
    esperarCor(cor(img, 244, 128), QColor(255, 255, 191), 0);

    EXPECT_EQ(d.sbtnMini->text(), QStringLiteral("_"));
    EXPECT_EQ(d.sbtnMini->toolTip(), QStringLiteral("Minimizar formulário"));
    // The minimize button sits in the right half of the heading.
    EXPECT_GT(d.sbtnMini->x(), d.pnlTitu->width() / 2);

    EXPECT_EQ(d.actFechar->text(), QStringLiteral("Fechar"));
    EXPECT_EQ(d.actFechar->toolTip(), QStringLiteral("Fechar Formulário"));
    EXPECT_EQ(d.actFechar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));

    EXPECT_EQ(d.edtDado->objectName(), QStringLiteral("edtDado"));
    EXPECT_TRUE(d.edtDado->text().isEmpty());
    // Focus starts in the edit box, so typing goes straight into it.
    EXPECT_TRUE(d.edtDado->hasFocus());

    // "_" does nothing.
    QTest::mouseClick(d.sbtnMini, Qt::LeftButton);
    // After clicking "_" the dialog is still shown and its state is unchanged.
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.windowState(), Qt::WindowNoState);
}

TEST_F(DialogoEmail, LetrasChegamMinusculasPorQualquerEntrada)
{
    struct Caso
    {
        const char *nome;
        std::function<void(QLineEdit *)> entrada;
        QString esperado;
    };
    // Each case delivers upper-case text by a different event: key clicks, a dead-key composition,
    // a raw input-method commit and a paste. All of them must end up lower-case.
    const Caso casos[] = {
        {"teclas", [](QLineEdit *e) { QTest::keyClicks(e, QStringLiteral("Fulano@Exemplo.COM.BR")); },
         QStringLiteral("fulano@exemplo.com.br")},
        {"tecla morta",
         [](QLineEdit *e) {
             QTest::keyClicks(e, QStringLiteral("JO"));
             comporComAcento(e, QStringLiteral("~"), QStringLiteral("Ã"));
             QTest::keyClicks(e, QStringLiteral("O@X.BR"));
         },
         QStringLiteral("joão@x.br")},
        {"texto de metodo de entrada",
         [](QLineEdit *e) {
             QInputMethodEvent ev;
             ev.setCommitString(QStringLiteral("Fulano@Exemplo.COM.BR"));
             QCoreApplication::sendEvent(e, &ev);
         },
         QStringLiteral("fulano@exemplo.com.br")},
        {"colado", [](QLineEdit *e) { colar(e, QStringLiteral("CONCEIÇÃO@Exemplo.COM")); },
         QStringLiteral("conceição@exemplo.com")},
        // The cursor stays where the operator put it.
        {"no meio",
         [](QLineEdit *e) {
             QTest::keyClicks(e, QStringLiteral("AB"));
             // "AB", then Home, then "CD" gives "cdab". Had the lowering moved the cursor to the
             // end, the result would be "abcd".
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClicks(e, QStringLiteral("CD"));
         },
         QStringLiteral("cdab")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh dialog for each case keeps text from one case out of the next; ativar shows the
        // dialog and waits for it to be active.
        TfrmDialEmail d;
        ASSERT_NO_FATAL_FAILURE(ativar(&d));
        c.entrada(d.edtDado);
        EXPECT_EQ(d.edtDado->text(), c.esperado);
    }
}

TEST_F(DialogoEmail, PedirEmailDevolveOTextoAparadoEDestroiODialogo)
{
    struct Caso
    {
        const char *nome;
        QString colado;
        QString digitado;
        Qt::Key tecla;
        Qt::KeyboardModifiers mod;
        QString esperado;
    };
    // Enter returns the trimmed, lower-cased text without checking for an at sign. Ctrl+F4 on
    // blanks only closes with no warning and returns empty. Control characters pasted at both ends
    // are dropped. Escape returns empty.
    const Caso casos[] = {
        {"Enter", QStringLiteral("\t  Fulano@Exemplo.COM"), QStringLiteral("  "), Qt::Key_Return, Qt::NoModifier,
         QStringLiteral("fulano@exemplo.com")},
        {"Enter do teclado numerico",
         {},
         QStringLiteral(" a@b.com "),
         Qt::Key_Enter,
         Qt::KeypadModifier,
         QStringLiteral("a@b.com")},
        // Enter does not look for the at sign.
        {"Enter sem arroba",
         {},
         QStringLiteral("semarroba"),
         Qt::Key_Return,
         Qt::NoModifier,
         QStringLiteral("semarroba")},
        {"Ctrl+F4 so com brancos", {}, QStringLiteral("    "), Qt::Key_F4, Qt::ControlModifier, {}},
        {"Ctrl+F4 com arroba", {}, QStringLiteral(" x@y "), Qt::Key_F4, Qt::ControlModifier, QStringLiteral("x@y")},
        {"codigos de controle",
         QStringLiteral("\x02 b@c.com\x1f"),
         {},
         Qt::Key_Return,
         Qt::NoModifier,
         QStringLiteral("b@c.com")},
        {"Escape sem nada", {}, {}, Qt::Key_Escape, Qt::NoModifier, {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // QPointer turns null when the dialog is deleted, which is how the test sees that
        // PedirEmail destroyed it after returning.
        QPointer<TfrmDialEmail> visto;
        quandoAberto([&](TfrmDialEmail &d) {
            visto = &d;
            if (!c.colado.isEmpty())
                colar(d.edtDado, c.colado);
            QTest::keyClicks(d.edtDado, c.digitado);
            QTest::keyClick(d.edtDado, c.tecla, c.mod);
        });
        // Blocks until the script closes the dialog, then yields its text.
        EXPECT_EQ(PedirEmail(), c.esperado);
        // No way of closing in these cases may raise a warning; on failure the recorded texts are
        // printed.
        EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
        EXPECT_TRUE(visto.isNull());
        EXPECT_EQ(DialogoEmailAtual(), nullptr);
    }
}

// Ctrl+F4 on text with no at sign warns and keeps the dialog open. The script then completes the
// address, and a second Ctrl+F4 closes it, so PedirEmail returns the whole lower-cased text.
TEST_F(DialogoEmail, SemArrobaAvisaEODialogoFica)
{
    bool ficou = false;
    quandoAberto([&](TfrmDialEmail &d) {
        QTest::keyClicks(d.edtDado, QStringLiteral("SemArroba"));
        QTest::keyClick(d.edtDado, Qt::Key_F4, Qt::ControlModifier);
        // Read right after the first Ctrl+F4. The recorded warning returns at once, so this shows
        // whether the dialog itself stayed open.
        ficou = d.isVisible();
        QTest::keyClicks(d.edtDado, QStringLiteral("@X.com"));
        QTest::keyClick(d.edtDado, Qt::Key_F4, Qt::ControlModifier);
    });
    EXPECT_EQ(PedirEmail(), QStringLiteral("semarroba@x.com"));
    EXPECT_TRUE(ficou);
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    const Mensagem &m = dialogos.mostradas.first();
    EXPECT_EQ(m.titulo, QStringLiteral("Aviso"));
    EXPECT_EQ(m.texto, QStringLiteral("Endereço eletrônico inválido! Favor verificar."));
    EXPECT_EQ(m.icone, Icone::Aviso);
    EXPECT_FALSE(m.topo);
    // The warning offers only the Ok button.
    EXPECT_EQ(m.botoes, int(Ok));
}

// PedirEmail parents the dialog to the main window only while that window is active; CriarForm
// never gives it a parent.
TEST_F(DialogoEmail, DonoEAJanelaPrincipalAtivaSoNoPedirEmail)
{
    QMainWindow principal;
    struct Caso
    {
        const char *nome;
        bool principalAtiva;
        bool criarForm;
        bool donoEsperado;
    };
    const Caso casos[] = {
        {"PedirEmail sobre a janela principal", true, false, true},
        {"PedirEmail sem janela principal", false, false, false},
        {"CriarForm: da aplicacao", true, true, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Hiding the main window leaves no active main window for the second case.
        if (c.principalAtiva) {
            ASSERT_NO_FATAL_FAILURE(ativar(&principal));
        } else {
            principal.hide();
        }
        bool aberto = false;
        QWidget *dono = nullptr;
        quandoAberto([&](TfrmDialEmail &d) {
            aberto = true;
            dono = d.parentWidget();
            QTest::keyClick(d.edtDado, Qt::Key_Escape);
        });
        if (c.criarForm)
            CriarForm();
        else
            PedirEmail();
        EXPECT_TRUE(aberto);
        // dono is captured inside the script, while the dialog still exists.
        EXPECT_EQ(dono, c.donoEsperado ? &principal : nullptr);
    }
}

// CriarForm returns 2 however the dialog is closed, even after Ctrl+F4 with a valid address, and
// keeps the dialog alive but hidden, with no warning.
TEST_F(DialogoEmail, CriarFormTerminaCanceladoDeQualquerModoEODialogoFica)
{
    struct Caso
    {
        const char *nome;
        Roteiro fechar;
    };
    const Caso casos[] = {
        {"Enter", [](TfrmDialEmail &d) { QTest::keyClick(d.edtDado, Qt::Key_Return); }},
        {"Ctrl+F4 com endereco",
         [](TfrmDialEmail &d) {
             QTest::keyClicks(d.edtDado, QStringLiteral("a@b.com"));
             QTest::keyClick(d.edtDado, Qt::Key_F4, Qt::ControlModifier);
         }},
        {"Escape", [](TfrmDialEmail &d) { QTest::keyClick(d.edtDado, Qt::Key_Escape); }},
        {"pedido de fechar da janela", [](TfrmDialEmail &d) { d.windowHandle()->close(); }},
        {"FecharForm",
         [](TfrmDialEmail &d) {
             QTest::keyClicks(d.edtDado, QStringLiteral("sem"));
             // FecharForm called while the dialog is open returns its current text and closes it,
             // which also ends CriarForm's modal run.
             EXPECT_STREQ(FecharForm(), "sem");
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        quandoAberto(c.fechar);
        EXPECT_EQ(CriarForm(), 2);
        // The dialog is kept so FecharForm can read it after CriarForm returns; TearDown deletes
        // it.
        TfrmDialEmail *d = DialogoEmailAtual();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(dialogos.mostradas.isEmpty());
    }
}

TEST_F(DialogoEmail, FecharFormDevolveWin1252SemApararQueSobreviveAoDialogo)
{
    quandoAberto([](TfrmDialEmail &d) {
        QTest::keyClicks(d.edtDado, QStringLiteral(" a"));
        // Typed text with a space at each end and two letters composed by dead keys; Escape
        // closes, and the text stays in the hidden dialog.
        comporComAcento(d.edtDado, QStringLiteral("¸"), QStringLiteral("Ç"));
        comporComAcento(d.edtDado, QStringLiteral("~"), QStringLiteral("Ã"));
        QTest::keyClicks(d.edtDado, QStringLiteral("O "));
        QTest::keyClick(d.edtDado, Qt::Key_Escape);
    });
    ASSERT_EQ(CriarForm(), 2);
    ASSERT_NE(DialogoEmailAtual(), nullptr);

    const char *texto = FecharForm();
    // Six bytes for six characters: each accented letter takes a single byte and the spaces at
    // both ends are kept, so FecharForm neither trims nor encodes as UTF-8.
    const QByteArray esperado("\x20\x61\xE7\xE3\x6F\x20");
    EXPECT_EQ(QByteArray(texto), esperado);
    // The pointer must stay readable after the dialog is deleted and pending deletions have run
    // (assentar), so the returned buffer cannot belong to the dialog.
    delete DialogoEmailAtual();
    assentar();
    EXPECT_EQ(QByteArray(texto), esperado);

    // With no dialog there is nothing to close and nothing to give.
    EXPECT_EQ(DialogoEmailAtual(), nullptr);
    // STREQ fails on a null pointer, so with no dialog the result must be a non-null empty string.
    EXPECT_STREQ(FecharForm(), "");
}

TEST(ProgramaLumaro, ExportaSoCriarFormEFecharForm)
{
    QProcess nm;
    // nm -D --defined-only lists the dynamic symbols the binary itself defines; the name is the
    // last field of each line.
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(LUMARO_BIN_DIR "/Lumaro")});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList nomes;
    for (const QString &linha : QString::fromLatin1(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        nomes << linha.split(u' ', Qt::SkipEmptyParts).last();
    EXPECT_TRUE(nomes.contains(QStringLiteral("CriarForm"))) << nomes.join(u' ').toStdString();
    EXPECT_TRUE(nomes.contains(QStringLiteral("FecharForm"))) << nomes.join(u' ').toStdString();
    // Anything else of ours would be in the namespace, in an unnamed one, or the entry point.
    for (const QString &n : nomes) {
        EXPECT_FALSE(n.contains(QLatin1String("lumaro"), Qt::CaseInsensitive)) << n.toStdString();
        EXPECT_FALSE(n.contains(QLatin1String("_GLOBAL__N"))) << n.toStdString();
        EXPECT_NE(n, QStringLiteral("main"));
    }
}
