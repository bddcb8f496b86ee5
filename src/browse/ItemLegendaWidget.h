#pragma once

// One item of the legend menu pmLege, drawn by DesenharLegenda.

#include <QColor>
#include <QString>
#include <QWidget>

namespace lumaro {

class ItemLegendaWidget : public QWidget
{
public:
    ItemLegendaWidget(const QString &texto, const QColor &cor, QWidget *pai);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_texto;
    QColor m_cor;
};

} // namespace lumaro
