#pragma once

#include <QImage>
#include <QLineEdit>

namespace lumaro::teste {

// Whether an edit without the focus shows its whole text: it scrolls to keep the cursor in view,
// so a text that does not fit is drawn differently with the cursor at its end than at its start.
inline bool mostraTextoInteiro(QLineEdit *e)
{
    e->setCursorPosition(0);
    const QImage inicio = e->grab().toImage();
    e->end(false);
    const QImage fim = e->grab().toImage();
    return !e->displayText().isEmpty() && inicio == fim;
}

} // namespace lumaro::teste
