/*
 * A legend menu item that paints its text and colour through TpnlAIDF::DesenharLegenda.
 */
#include "ItemLegendaWidget.h"

#include "upnlAIDF.h"

#include <QPainter>

namespace lumaro {

ItemLegendaWidget::ItemLegendaWidget(const QString &texto, const QColor &cor, QWidget *pai)
    : QWidget(pai), m_texto(texto), m_cor(cor)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    const QFontMetrics fm(f);
    // The size uses the same 8-point Tahoma that DesenharLegenda sets, with room for its text
    // offsets.
    setMinimumSize(fm.horizontalAdvance(m_texto) + 12, fm.height() + 4);
}

void ItemLegendaWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TpnlAIDF::DesenharLegenda(p, rect(), m_texto, m_cor);
}

} // namespace lumaro
