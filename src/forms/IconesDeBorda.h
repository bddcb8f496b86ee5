#pragma once

class QWidget;

namespace lumaro {

// Asks the window manager for a title bar without any button (no system menu, minimise,
// maximise or close) and for moving only. Qt's window flags cannot say this: a window without
// any button hint leaves every window function to the manager, which then shows them all. Call
// it when the window is about to be shown; only X11 has such a request, elsewhere it does nothing.
void semIconesDeBorda(QWidget *janela);

} // namespace lumaro
