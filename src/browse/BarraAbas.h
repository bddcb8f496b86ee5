#pragma once

// The tabs of the page control PC, drawn by PCDrawTab.

#include <QTabBar>

namespace lumaro {

class BarraAbas : public QTabBar
{
    Q_OBJECT
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int indice) const override;
    void paintEvent(QPaintEvent *) override;
};

} // namespace lumaro
