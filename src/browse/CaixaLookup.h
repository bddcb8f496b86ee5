#pragma once

// A lookup combo box over a list dataset: shows the listed fields of each row joined by "-",
// keeps the chosen row's key and values even after its list is released.

#include <QComboBox>
#include <QVariant>
#include <QVariantMap>

namespace lumaro {

class ConjuntoDados;
class ModeloLookup;

class CaixaLookup : public QComboBox
{
    Q_OBJECT
public:
    CaixaLookup(ConjuntoDados &lista, const QString &campoChave, const QString &ordemExibicao, QWidget *pai = nullptr);

    ConjuntoDados &lista() const { return m_lista; }
    QString ordemExibicao() const { return m_ordem; }
    void definirOrdemExibicao(const QString &ordem);

    // Fills the items from the list (when open) and selects the chosen key again.
    void recarregar();
    // The list was closed: only the chosen row's text stays.
    void liberarLista();

    bool temValor() const { return m_chave.isValid(); }
    QVariant chave() const { return m_chave; }
    QVariant valorEscolhido(const QString &campo) const { return m_escolhido.value(campo.toUpper()); }
    void escolherLinha(int posicao);   // a row of the list, as the operator would
    void limpar();

    QString textoLinha(int posicao) const;
    QString textoEscolhido() const { return m_textoEscolhido; }

private:
    ModeloLookup *m_modelo = nullptr;
    ConjuntoDados &m_lista;
    QString m_campoChave;
    QString m_ordem;
    QVariant m_chave;
    QVariantMap m_escolhido;
    QString m_textoEscolhido;
    bool m_carregando = false;
};

} // namespace lumaro
