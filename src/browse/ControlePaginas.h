#pragma once

// The page control PC with its owner-drawn tabs.

#include "BarraAbas.h"

#include <QTabWidget>

namespace lumaro {

class ControlePaginas : public QTabWidget
{
    Q_OBJECT
public:
    explicit ControlePaginas(QWidget *pai = nullptr) : QTabWidget(pai) { setTabBar(new BarraAbas(this)); }
};

} // namespace lumaro
