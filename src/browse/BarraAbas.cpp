/*
 * Gives each tab of the page control a fixed height of 22 pixels and a width of its text plus 16,
 * so a title 60 pixels wide in the font makes a tab 76 wide. It then paints every tab itself
 * through the query panel's PCDrawTab and marks only the current one as active.
 */
#include "BarraAbas.h"

#include "upnlAIDF.h"

#include <QPainter>

namespace lumaro {

QSize BarraAbas::tabSizeHint(int indice) const
{
    QSize s = QTabBar::tabSizeHint(indice);
    s.setHeight(22);
    s.setWidth(fontMetrics().horizontalAdvance(tabText(indice)) + 16);
    return s;
}

void BarraAbas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < count(); ++i)
        TpnlAIDF::PCDrawTab(p, tabText(i), tabRect(i), i == currentIndex());
}

} // namespace lumaro
