#pragma once

// The rows of a lookup box, read from its list when shown: a list holds one row per request.

#include <QAbstractListModel>

namespace lumaro {

class CaixaLookup;

class ModeloLookup : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ModeloLookup(CaixaLookup &caixa);
    int rowCount(const QModelIndex &pai = {}) const override;
    QVariant data(const QModelIndex &i, int papel) const override;
    void reiniciar();

private:
    CaixaLookup &m_caixa;
};

} // namespace lumaro
