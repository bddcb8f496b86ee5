// What the forms ask of the window manager for their title bars. Only an X server shows it: the
// first test starts Xvfb and runs the second one under it, on Qt's xcb platform.
#include "Apoio.h"
#include "ufrmCadaParam.h"
#include "ufrmPadrao.h"
#include "unAVISO.h"
#include "udmPrinc.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// The first three 32-bit words of the _MOTIF_WM_HINTS property, in the order the property stores
// them; any later words are not read.
struct DicasMotif
{
    // Says which of the next words carry a request: bit kDicaFuncoes for funcoes, bit
    // kDicaDecoracoes for decoracoes. With a bit clear, semIcones does not count that word as a
    // restriction.
    uint32_t flags = 0;
    uint32_t funcoes = 0;
    uint32_t decoracoes = 0;
};

// Bits of flags, funcoes and decoracoes as semIcones tests them. A set "Todas" bit makes semIcones
// count its word as not restricted.
constexpr uint32_t kDicaFuncoes = 1u << 0;
constexpr uint32_t kDicaDecoracoes = 1u << 1;
constexpr uint32_t kFuncaoTodas = 1u << 0;
constexpr uint32_t kFuncaoMinimizar = 1u << 3;
constexpr uint32_t kFuncaoMaximizar = 1u << 4;
constexpr uint32_t kFuncaoFechar = 1u << 5;
constexpr uint32_t kDecoracaoTodas = 1u << 0;
constexpr uint32_t kDecoracaoMenu = 1u << 4;
constexpr uint32_t kDecoracaoMinimizar = 1u << 5;
constexpr uint32_t kDecoracaoMaximizar = 1u << 6;

// The window's _MOTIF_WM_HINTS as the window manager reads them from the server.
std::optional<DicasMotif> dicasDe(QWidget *janela)
{
    // The connection comes from Qt's X11 native interface, which exists only on the xcb platform;
    // NoServidorX checks the platform before calling this.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    static const char nome[] = "_MOTIF_WM_HINTS";
    // only_if_exists is 1, so the atom is not created here. If no client has interned it, the
    // property read below finds nothing and d stays empty.
    xcb_intern_atom_reply_t *atomo = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof nome - 1, nome), nullptr);
    if (!atomo)
        return std::nullopt;
    // Reads at most 5 32-bit units from offset 0, of any type. xcb allocates both replies with
    // malloc, hence std::free.
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(janela->winId()), atomo->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 5),
        nullptr);
    std::free(atomo);
    std::optional<DicasMotif> d;
    // 12 bytes cover the three words read below. A missing property, a shorter one or a failed
    // request all return nullopt, which the test asserts against.
    if (r && xcb_get_property_value_length(r) >= 12) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        d = DicasMotif{v[0], v[1], v[2]};
    }
    std::free(r);
    return d;
}

// Neither a button nor a function of the title bar but moving (minimising a modal dialog would
// hide the whole program). Decorations left unsaid are the manager's defaults, buttons included.
bool semIcones(const DicasMotif &d)
{
    // Example: flags 3, funcoes 4, decoracoes 0 gives true, since bit 2 is none of those tested.
    // funcoes 1 (kFuncaoTodas) or 32 (kFuncaoFechar) gives false.
    const bool funcoesRestritas = (d.flags & kDicaFuncoes) && !(d.funcoes & kFuncaoTodas)
        && !(d.funcoes & (kFuncaoMinimizar | kFuncaoMaximizar | kFuncaoFechar));
    // Decoration bits not named here may stay set. The decorations word counts only when its flag
    // bit is set.
    const bool semBotoes = (d.flags & kDicaDecoracoes)
        && !(d.decoracoes & (kDecoracaoTodas | kDecoracaoMenu | kDecoracaoMinimizar | kDecoracaoMaximizar));
    return funcoesRestritas && semBotoes;
}

} // namespace

// Runs in the normal suite. It starts its own Xvfb, reruns this same binary filtered to
// NoServidorX on that display, and judges the child by exit code and gtest's summary line.
TEST(BordaSemIcones, PedidaAoGerenciadorDeJanelas)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "sem Xvfb (pacote xvfb)";
    // A display nobody uses: another test run may hold the first ones.
    QProcess servidor;
    int tela = 0;
    // Tries displays 93 to 119 and skips any with a lock file. tela stays 0 until a started
    // server's socket appears, which ends both loops.
    for (int n = 93; n < 120 && !tela; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        servidor.start(xvfb,
                       {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        servidor.waitForStarted();
        // Waits up to 100 × 50 ms = 5 s for the socket. It gives up early if Xvfb exits, for
        // example when another server took that display first.
        for (int i = 0; i < 100 && servidor.state() == QProcess::Running; ++i) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                tela = n;
                break;
            }
            QThread::msleep(50);
        }
        // A server that never opened its socket is killed before the next display is tried, so
        // servidor holds at most one running process.
        if (!tela) {
            servidor.kill();
            servidor.waitForFinished();
        }
    }
    ASSERT_NE(tela, 0) << "Xvfb não iniciou";

    QProcess teste;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ambiente.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(tela));
    teste.setProcessEnvironment(ambiente);
    teste.setProcessChannelMode(QProcess::MergedChannels);
    // QT_QPA_PLATFORM and DISPLAY make the child's QApplication connect to this Xvfb over xcb.
    teste.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BordaSemIcones.NoServidorX")});
    const bool terminou = teste.waitForFinished(60000);
    const QString saida = QString::fromLocal8Bit(teste.readAll());
    // The server is stopped before the asserts, so a failing assert does not leave Xvfb running.
    servidor.terminate();
    servidor.waitForFinished();
    ASSERT_TRUE(terminou);
    EXPECT_EQ(teste.exitCode(), 0) << saida.toStdString();
    // The summary is checked as well because a child that skips also exits with 0 but does not
    // report one passed test.
    EXPECT_TRUE(saida.contains(QStringLiteral("[  PASSED  ] 1 test"))) << saida.toStdString();
}

// Run by the test above.
TEST(BordaSemIcones, NoServidorX)
{
    // In the ordinary run the platform is not xcb, so the test only makes sense as the child.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "roda sob um servidor X, chamado por BordaSemIcones.PedidaAoGerenciadorDeJanelas";
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    // The windows are built before the loop. QPointer turns null if a window is destroyed
    // elsewhere, which the loop asserts against.
    const struct
    {
        const char *nome;
        QPointer<QWidget> janela;
        bool semIcones;
    } casos[] = {
        {"Parametros", CriarCadaParam(m.dm()), true},
        {"aviso de partida", new TAVISO({}), true},
        // The plain dialog keeps the title bar's close button.
        {"diálogo simples", new TfrmPadrao, false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_FALSE(c.janela.isNull());
        c.janela->show();
        // The hints are read once the window is exposed, so its native window and properties are
        // on the server.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.janela));
        const auto d = dicasDe(c.janela);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(semIcones(*d), c.semIcones) << d->flags << ' ' << d->funcoes << ' ' << d->decoracoes;
        // A window that keeps its buttons must still offer the close function, either named or
        // through the "all" bit.
        if (!c.semIcones) {
            EXPECT_TRUE((d->funcoes & kFuncaoFechar) || (d->funcoes & kFuncaoTodas));
        }
        // Deleted here rather than at scope end, so each window is gone before the next case's
        // window is shown.
        delete c.janela;
    }
}
