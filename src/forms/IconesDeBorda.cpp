#include "IconesDeBorda.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace lumaro {

namespace {

// The Motif window-manager hints, which window managers read for the buttons of a title bar.
constexpr uint32_t kDicaFuncoes = 1u << 0;
constexpr uint32_t kDicaDecoracoes = 1u << 1;
constexpr uint32_t kFuncaoMover = 1u << 2;
constexpr uint32_t kDecoracaoBorda = 1u << 1;
constexpr uint32_t kDecoracaoTitulo = 1u << 3;

} // namespace

void semIconesDeBorda(QWidget *janela)
{
    // Other platforms may answer for X11 too (offscreen does) without a connection to a server.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !janela || !janela->isWindow())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    static const char nome[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *atomo = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof nome - 1, nome), nullptr);
    if (!atomo)
        return;
    const uint32_t dicas[5] = {kDicaFuncoes | kDicaDecoracoes, kFuncaoMover, kDecoracaoBorda | kDecoracaoTitulo, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(janela->winId()), atomo->atom, atomo->atom, 32, 5,
                        dicas);
    xcb_flush(c);
    std::free(atomo);
}

} // namespace lumaro
