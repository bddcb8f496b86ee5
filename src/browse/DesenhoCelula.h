#pragma once

// The cells of grdDados as grdDadosDrawColumnCell draws them.

#include <QStyledItemDelegate>

namespace lumaro {

class DesenhoCelula : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Room left and right of a cell's text, inside the grid line.
    static constexpr int MargemTexto = 2;
    void paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &i) const override;
};

} // namespace lumaro
