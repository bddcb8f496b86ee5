/*
 * A flat list model over a lookup box: it shows rows from the box's list while that list is
 * active, and only the chosen text otherwise.
 */
#include "ModeloLookup.h"

#include "CaixaLookup.h"
#include "ConjuntoDados.h"

namespace lumaro {

ModeloLookup::ModeloLookup(CaixaLookup &caixa) : QAbstractListModel(&caixa), m_caixa(caixa) {}

int ModeloLookup::rowCount(const QModelIndex &pai) const
{
    if (pai.isValid())
        return 0;
    if (m_caixa.lista().ativo())
        return m_caixa.lista().quantidade();
    // Released list: only the chosen row's text.
    return m_caixa.temValor() ? 1 : 0;
}

QVariant ModeloLookup::data(const QModelIndex &i, int papel) const
{
    if (!i.isValid() || (papel != Qt::DisplayRole && papel != Qt::EditRole))
        return {};
    return m_caixa.lista().ativo() ? m_caixa.textoLinha(i.row()) : m_caixa.textoEscolhido();
}

// An empty reset makes views reread the rows after the box's list opens, closes or moves.
void ModeloLookup::reiniciar()
{
    beginResetModel();
    endResetModel();
}

} // namespace lumaro
