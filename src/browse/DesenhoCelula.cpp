/*
 * Paints each grid cell itself. Background and font colour come from the model's roles, and a
 * selected or focused cell switches to the selection yellow with bold navy text. Text is always
 * drawn on one line. Memo columns of ModeloSolicitacoes are drawn at the top left with a 2-pixel
 * inset; other columns use the model's alignment, with MargemTexto kept clear on both sides.
 */
#include "DesenhoCelula.h"

#include "ModeloSolicitacoes.h"

#include <QPainter>

namespace lumaro {

void DesenhoCelula::paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &i) const
{
    const auto *modelo = qobject_cast<const ModeloSolicitacoes *>(i.model());
    const QRect r = opcao.rect;
    QColor fundo = i.data(Qt::BackgroundRole).value<QColor>();
    QColor letra = i.data(Qt::ForegroundRole).value<QColor>();
    QFont fonte = opcao.font;
    if (opcao.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        fundo = cores::selecao;
        letra = cores::marinho;
        fonte.setBold(true);
    }
    p->save();
    p->fillRect(r, fundo);
    p->setFont(fonte);
    // When the model gives no foreground colour, the pen falls back to black.
    p->setPen(letra.isValid() ? letra : cores::preto);
    const QString texto = i.data(Qt::DisplayRole).toString();
    if (modelo && modelo->colunaMemo(i.column())) {
        p->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texto);
    } else {
        const auto alinhamento = Qt::Alignment(i.data(Qt::TextAlignmentRole).toInt());
        p->drawText(r.adjusted(MargemTexto, 0, -MargemTexto, 0), int(alinhamento) | Qt::TextSingleLine, texto);
    }
    p->restore();
}

} // namespace lumaro
