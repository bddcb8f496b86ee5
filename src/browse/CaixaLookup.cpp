/*
 * A combo box whose rows come from a dataset through a ModeloLookup. Each row shows the fields
 * named in the display order, joined by "-". Choosing a row copies its key and every field value,
 * by uppercase name, into the box, so the choice survives the list being closed or reloaded.
 * recarregar finds the kept key again by scanning the list. m_carregando is set around each index
 * change the code makes itself, so the activated handler acts only on the operator's choice.
 */
#include "CaixaLookup.h"

#include "ConjuntoDados.h"
#include "ModeloLookup.h"

#include <QListView>

namespace lumaro {

CaixaLookup::CaixaLookup(ConjuntoDados &lista, const QString &campoChave, const QString &ordemExibicao, QWidget *pai)
    : QComboBox(pai), m_lista(lista), m_campoChave(campoChave), m_ordem(ordemExibicao)
{
    m_modelo = new ModeloLookup(*this);
    setModel(m_modelo);
    // Neither the box's width nor the popup may measure every row of a long list.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(30);
    if (auto *v = qobject_cast<QListView *>(view()))
        v->setUniformItemSizes(true);
    setMaxVisibleItems(8);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_lista, &ConjuntoDados::dadosMudaram, m_modelo, &ModeloLookup::reiniciar);
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (!m_carregando)
            escolherLinha(i);
    });
}

void CaixaLookup::definirOrdemExibicao(const QString &ordem)
{
    m_ordem = ordem;
    if (m_chave.isValid()) {
        // The chosen row's text follows the new order.
        QStringList partes;
        for (const QString &f : m_ordem.split(u';', Qt::SkipEmptyParts))
            partes << m_escolhido.value(f.trimmed().toUpper()).toString();
        m_textoEscolhido = partes.join(u'-');
    }
    recarregar();
}

QString CaixaLookup::textoLinha(int posicao) const
{
    QStringList partes;
    for (const QString &f : m_ordem.split(u';', Qt::SkipEmptyParts)) {
        const Campo *c = m_lista.acharCampo(f.trimmed());
        partes << (c ? m_lista.textoExibicaoEm(posicao, c->indice()) : QString());
    }
    return partes.join(u'-');
}

void CaixaLookup::recarregar()
{
    m_carregando = true;
    m_modelo->reiniciar();
    int escolhida = -1;
    if (m_lista.ativo()) {
        if (const Campo *chave = m_lista.acharCampo(m_campoChave); chave && m_chave.isValid()) {
            // The scan stops at the first matching key. If the key is no longer in the list, the
            // index stays -1 and no row is selected.
            for (int i = 0, n = m_lista.quantidade(); i < n && escolhida < 0; ++i)
                if (m_lista.valorEm(i, chave->indice()) == m_chave)
                    escolhida = i;
        }
    } else if (m_chave.isValid()) {
        // With the list closed and a key still held, row 0 is selected for the kept choice.
        escolhida = 0;
    }
    setCurrentIndex(escolhida);
    m_carregando = false;
}

void CaixaLookup::liberarLista()
{
    recarregar();
}

void CaixaLookup::escolherLinha(int posicao)
{
    // A closed list or an out-of-range position is ignored, and the previous choice stays as it
    // was.
    if (!m_lista.ativo() || posicao < 0 || posicao >= m_lista.quantidade())
        return;
    m_escolhido.clear();
    for (const Campo *c : m_lista.campos())
        m_escolhido.insert(c->nome.toUpper(), m_lista.valorEm(posicao, c->indice()));
    m_chave = m_escolhido.value(m_campoChave.toUpper());
    m_textoEscolhido = textoLinha(posicao);
    m_carregando = true;
    setCurrentIndex(posicao);
    m_carregando = false;
}

void CaixaLookup::limpar()
{
    m_chave = QVariant();
    m_escolhido.clear();
    m_textoEscolhido.clear();
    m_carregando = true;
    // Only a closed list's model is reset. An open list keeps its rows and loses only the
    // selection.
    if (!m_lista.ativo())
        m_modelo->reiniciar();
    setCurrentIndex(-1);
    m_carregando = false;
}

} // namespace lumaro
