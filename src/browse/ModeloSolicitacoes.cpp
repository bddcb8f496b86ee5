/*
 * A table model over the request data set, with one row per record and one column per visible
 * field. reconstruirColunas maps columns to field indexes, keeps one sort colour per column and
 * finds the STATUS field. A full data change resets the model through it, and a row change
 * repaints only that row. Text, colour and alignment come from field metadata, the STATUS value
 * and the ordenacao state, whose changes the panel reports through coresMudaram.
 */
#include "ModeloSolicitacoes.h"

#include "ConjuntoDados.h"

namespace lumaro {

ModeloSolicitacoes::ModeloSolicitacoes(ConjuntoDados &ds, QObject *pai) : QAbstractTableModel(pai), m_ds(ds)
{
    reconstruirColunas();
    // A reset, not a repaint, because new data can change the field list and so the column count.
    connect(&m_ds, &ConjuntoDados::dadosMudaram, this, [this] {
        beginResetModel();
        reconstruirColunas();
        endResetModel();
    });
    connect(&m_ds, &ConjuntoDados::linhaMudou, this, [this](int linha) {
        // Indexes outside the current row count are dropped, so dataChanged never names a row the
        // view lacks.
        if (linha >= 0 && linha < rowCount())
            emit dataChanged(index(linha, 0), index(linha, columnCount() - 1));
    });
}

void ModeloSolicitacoes::reconstruirColunas()
{
    // Every visible field: first those of the grid's own order, then any other in field order.
    QList<int> campos;
    for (const ColunaGrade &c : colunasGrade())
        if (const Campo *f = m_ds.acharCampo(QString::fromLatin1(c.campo)); f && f->visivel)
            campos << f->indice();
    for (const Campo *f : m_ds.campos())
        if (f->visivel && !campos.contains(f->indice()))
            campos << f->indice();
    // Colours stay one per column. Resizing keeps the existing leading entries, so earlier columns
    // keep their colour when fields are only added at the end.
    if (campos != m_campos || m_ordenacao.cores.size() != size_t(campos.size())) {
        m_campos = campos;
        m_ordenacao.cores.resize(size_t(campos.size()));
    }
    const Campo *s = m_ds.acharCampo(QStringLiteral("STATUS"));
    // -1 means there is no STATUS field, and every cell's text is then painted black.
    m_campoStatus = s ? s->indice() : -1;
}

int ModeloSolicitacoes::rowCount(const QModelIndex &pai) const
{
    return pai.isValid() || !m_ds.ativo() ? 0 : m_ds.quantidade();
}

int ModeloSolicitacoes::columnCount(const QModelIndex &pai) const
{
    return pai.isValid() ? 0 : int(m_campos.size());
}

int ModeloSolicitacoes::campoDaColuna(int coluna) const
{
    // Returns -1 for any column outside the map, which every caller below treats as no field.
    return coluna >= 0 && coluna < m_campos.size() ? m_campos[coluna] : -1;
}

QString ModeloSolicitacoes::nomeCampo(int coluna) const
{
    const int f = campoDaColuna(coluna);
    return f < 0 ? QString() : m_ds.campos()[f]->nome;
}

QString ModeloSolicitacoes::tituloColuna(int coluna) const
{
    const int f = campoDaColuna(coluna);
    return f < 0 ? QString() : m_ds.campos()[f]->nomeExibicao();
}

bool ModeloSolicitacoes::colunaMemo(int coluna) const
{
    const int f = campoDaColuna(coluna);
    return f >= 0 && m_ds.campos()[f]->tipo == TipoColuna::Memo;
}

int ModeloSolicitacoes::larguraColuna(int coluna) const
{
    const int f = campoDaColuna(coluna);
    if (f < 0)
        return 10;
    const Campo *c = m_ds.campos()[f];
    // For example, with no display width set, a 100-character field gets 60 digit widths and a
    // 2-character field gets 4.
    return c->larguraExibicao > 0 ? c->larguraExibicao : qBound(4, c->tamanho, 60);
}

void ModeloSolicitacoes::coresMudaram()
{
    // Only the background role is announced. The header is told as well, since its alignment
    // follows titulosCentralizados.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
}

QVariant ModeloSolicitacoes::data(const QModelIndex &i, int papel) const
{
    if (!i.isValid() || i.row() >= rowCount())
        return {};
    const int f = campoDaColuna(i.column());
    if (f < 0)
        return {};
    switch (papel) {
    case Qt::DisplayRole: {
        // Memo text is folded onto one line, because the grid turns word wrap off.
        if (colunaMemo(i.column()))
            return textoEmUmaLinha(m_ds.valorEm(i.row(), f).toString());
        return m_ds.textoExibicaoEm(i.row(), f);
    }
    case Qt::ForegroundRole:
        return m_campoStatus < 0 ? cores::preto : corStatus(m_ds.valorEm(i.row(), m_campoStatus));
    case Qt::BackgroundRole: {
        // An unset colour falls back to the panel colour.
        const QColor c = m_ordenacao.cores[size_t(i.column())];
        return c.isValid() ? c : cores::painel;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(m_ds.campos()[f]->alinhamento | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ModeloSolicitacoes::headerData(int secao, Qt::Orientation o, int papel) const
{
    if (o != Qt::Horizontal)
        return {};
    switch (papel) {
    case Qt::DisplayRole:
        return tituloColuna(secao);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((m_ordenacao.titulosCentralizados ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

} // namespace lumaro
