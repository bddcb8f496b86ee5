#pragma once

#include "uqrAutoImprDocuFisc.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>

class QAction;

namespace lumaro {

// The preview pane Prev: shows the current document's page on a grey background, as wide as the
// pane allows, the whole page, or at a zoom of the operator's own (Ctrl with the wheel). It owns
// the current document; there is at most one, and a new one replaces it.
class PreviewDocumento : public QScrollArea
{
    Q_OBJECT

public:
    // How the page fits the pane.
    enum class Ajuste { LarguraPagina, PaginaInteira, Livre };

    explicit PreviewDocumento(QWidget *pai = nullptr);
    ~PreviewDocumento() override;

    // The current document, or null.
    TqrAutoImprDocuFisc *documento() const { return m_documento; }

    // Frees the current document and makes a new, empty one current (not yet shown).
    TqrAutoImprDocuFisc &novoDocumento();

    // Frees the current document; the pane shows only its background.
    void limpar();

    // Shows the current document again, after a change made to it.
    void atualizar();

    // Screen pixels per report unit of the page as shown now.
    qreal zoom() const;

    Ajuste ajuste() const { return m_ajuste; }
    void definirAjuste(Ajuste ajuste);
    // Zooms by a factor, keeping the point of the page under `ancora` (in the pane) in place.
    void ampliar(qreal fator, const QPointF &ancora);

    // "Página inteira" and "Largura da página", checked while they hold.
    QAction *actPaginaInteira = nullptr;
    QAction *actLarguraPagina = nullptr;

signals:
    void documentoAlterado();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    class Pagina;

    void ajustarPagina();

    QPointer<TqrAutoImprDocuFisc> m_documento;
    Pagina *m_pagina;
    Ajuste m_ajuste = Ajuste::LarguraPagina;
    int m_giro = 0;   // wheel turn not yet made into whole notches
};

} // namespace lumaro
