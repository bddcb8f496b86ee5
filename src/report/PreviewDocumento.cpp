/*
 * Shows the current document in a scroll area. The inner Pagina widget sizes itself from the zoom
 * and paints the page once into a cached pixmap, which descartar drops when the document, the zoom
 * or its content changes. The outer widget owns the document, picks the zoom from the fit mode on
 * each resize, and turns Ctrl with the wheel into zoom steps anchored under the cursor; those
 * steps switch the fit to Livre. After any change to the document, atualizar must be called, or
 * the old picture stays on screen.
 */
#include "PreviewDocumento.h"

#include <QAction>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace lumaro {

namespace {
// Used both for the palette behind the page and for the sheet's own fill, so the two never show a
// seam.
const QColor Fundo(128, 128, 128);
// Pane pixels of grey left on every side of the page, whatever the zoom.
constexpr int MargemPagina = 10;
constexpr qreal ZoomMinimo = 0.1;
constexpr qreal ZoomMaximo = 5;
constexpr qreal PassoZoom = 1.15;   // one notch of the wheel
} // namespace

// The grey sheet the page lies on. The page is painted once per document and size and kept as a
// picture, so that scrolling costs nothing.
class PreviewDocumento::Pagina : public QWidget
{
public:
    explicit Pagina(PreviewDocumento *preview) : QWidget(preview), m_preview(preview)
    {
        // paintEvent fills its whole rectangle first, so Qt need not erase the background before
        // each paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void definirZoom(qreal zoom)
    {
        // The same zoom keeps the cached picture. The initial 0 never matches a zoom at or above
        // ZoomMinimo, so the first call always sizes the widget.
        if (qFuzzyCompare(zoom, m_zoom))
            return;
        m_zoom = zoom;
        descartar();
        // The page size at this zoom plus the margin on both sides; the scroll area takes its
        // scroll ranges from this size.
        resize(qCeil(TqrPadraoQrFortes::LarguraPagina * zoom) + 2 * MargemPagina,
               qCeil(TqrPadraoQrFortes::AlturaPagina * zoom) + 2 * MargemPagina);
    }
    qreal zoom() const { return m_zoom; }

    void descartar()
    {
        m_imagem = QPixmap();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Fundo);
        const TqrAutoImprDocuFisc *doc = m_preview->documento();
        if (!doc)
            return;
        const QRect pagina(MargemPagina, MargemPagina, qCeil(TqrPadraoQrFortes::LarguraPagina * m_zoom),
                           qCeil(TqrPadraoQrFortes::AlturaPagina * m_zoom));
        // The document is painted only when there is no cached picture, which keeps scrolling
        // cheap. The pixmap is made at the screen's device pixel ratio so it stays sharp on
        // high-density displays.
        if (m_imagem.isNull()) {
            const qreal dpr = devicePixelRatioF();
            m_imagem = QPixmap(pagina.size() * dpr);
            m_imagem.setDevicePixelRatio(dpr);
            m_imagem.fill(Qt::white);
            QPainter pp(&m_imagem);
            pp.setRenderHint(QPainter::Antialiasing, false);
            doc->desenharPagina(pp, QRectF(QPointF(0, 0), QSizeF(pagina.size())));
        }
        // Drawn before the page, so only a 3-pixel strip to the right of the page and below it
        // shows, as a shadow.
        p.fillRect(pagina.translated(3, 3), QColor(64, 64, 64));
        p.drawPixmap(pagina.topLeft(), m_imagem);
    }

private:
    PreviewDocumento *m_preview;
    qreal m_zoom = 0;
    QPixmap m_imagem;
};

PreviewDocumento::PreviewDocumento(QWidget *pai) : QScrollArea(pai), m_pagina(new Pagina(this))
{
    setObjectName(QStringLiteral("Prev"));
    setBackgroundRole(QPalette::Dark);
    QPalette pal = palette();
    pal.setColor(QPalette::Dark, Fundo);
    setPalette(pal);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Fitting the width changes the height; a scroll bar that came and went would change the
    // width again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(m_pagina);

    actPaginaInteira = new QAction(QStringLiteral("Página inteira"), this);
    actPaginaInteira->setObjectName(QStringLiteral("actPaginaInteira"));
    actLarguraPagina = new QAction(QStringLiteral("Largura da página"), this);
    actLarguraPagina->setObjectName(QStringLiteral("actLarguraPagina"));
    for (auto [acao, ajuste] :
         {std::pair{actPaginaInteira, Ajuste::PaginaInteira}, std::pair{actLarguraPagina, Ajuste::LarguraPagina}}) {
        acao->setCheckable(true);
        // Before C++20 a lambda cannot capture a structured binding, hence the copy into a name of
        // its own.
        connect(acao, &QAction::triggered, this, [this, ajuste = ajuste] { definirAjuste(ajuste); });
        addAction(acao);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The pane opens fitting the page width, with that action checked.
    definirAjuste(Ajuste::LarguraPagina);
}

PreviewDocumento::~PreviewDocumento() = default;

TqrAutoImprDocuFisc &PreviewDocumento::novoDocumento()
{
    // The document is a child of this widget; deleting it also sets the QPointer to null.
    delete m_documento.data();
    m_documento = new TqrAutoImprDocuFisc(this);
    m_pagina->descartar();
    // A new document starts at the top of the page.
    verticalScrollBar()->setValue(0);
    emit documentoAlterado();
    return *m_documento;
}

void PreviewDocumento::limpar()
{
    // With no document there is nothing to free and no signal is sent.
    if (!m_documento)
        return;
    delete m_documento.data();
    m_pagina->descartar();
    emit documentoAlterado();
}

void PreviewDocumento::atualizar()
{
    m_pagina->descartar();
}

qreal PreviewDocumento::zoom() const
{
    return m_pagina->zoom();
}

void PreviewDocumento::definirAjuste(Ajuste ajuste)
{
    m_ajuste = ajuste;
    actPaginaInteira->setChecked(ajuste == Ajuste::PaginaInteira);
    actLarguraPagina->setChecked(ajuste == Ajuste::LarguraPagina);
    ajustarPagina();
}

void PreviewDocumento::ampliar(qreal fator, const QPointF &ancora)
{
    const qreal antes = zoom();
    // The page point under the anchor, in report units. Example: at zoom 1, with anchor (200, 300)
    // and the page widget at (50, 0), ponto is (140, 290). At zoom 1.15, destino is (161 + 10 −
    // 200, 333.5 + 10 − 300) = (−29, 43.5), and the scroll bar clamps the negative value to its
    // minimum.
    const QPointF ponto = (ancora - m_pagina->pos() - QPointF(MargemPagina, MargemPagina)) / antes;
    // Any manual zoom unchecks both fit actions, so later resizes leave the zoom alone.
    definirAjuste(Ajuste::Livre);
    m_pagina->definirZoom(qBound(ZoomMinimo, antes * fator, ZoomMaximo));
    const QPointF destino = ponto * zoom() + QPointF(MargemPagina, MargemPagina) - ancora;
    horizontalScrollBar()->setValue(qRound(destino.x()));
    verticalScrollBar()->setValue(qRound(destino.y()));
}

void PreviewDocumento::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    // Refits once the base class has given the viewport its new size.
    ajustarPagina();
}

void PreviewDocumento::wheelEvent(QWheelEvent *e)
{
    // Without Ctrl the wheel scrolls as usual.
    if (!(e->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(e);
        return;
    }
    // Fine-grained wheels send parts of a notch.
    m_giro += e->angleDelta().y();
    // Example, with 120 units to a notch: two half-notch events of 60 give 0 notches and then 1.
    // An event of −180 gives −1 notch, keeps −60 and zooms out by 1/1.15, because integer division
    // truncates toward zero and the remainder keeps its sign.
    const int entalhes = m_giro / QWheelEvent::DefaultDeltasPerStep;
    m_giro %= QWheelEvent::DefaultDeltasPerStep;
    if (entalhes != 0)
        ampliar(std::pow(PassoZoom, entalhes), e->position());
    e->accept();
}

void PreviewDocumento::ajustarPagina()
{
    // The zoom at which the page width fills the viewport less both margins; altura is the same
    // ratio for the height.
    const qreal largura = (viewport()->width() - 2 * MargemPagina) / TqrPadraoQrFortes::LarguraPagina;
    const qreal altura = (viewport()->height() - 2 * MargemPagina) / TqrPadraoQrFortes::AlturaPagina;
    switch (m_ajuste) {
    case Ajuste::LarguraPagina:
        m_pagina->definirZoom(qMax(ZoomMinimo, largura));
        break;
    case Ajuste::PaginaInteira:
        // The whole page needs the smaller of the two ratios. On a tiny pane both modes stop at
        // ZoomMinimo.
        m_pagina->definirZoom(qMax(ZoomMinimo, qMin(largura, altura)));
        break;
    case Ajuste::Livre:
        break;
    }
}

} // namespace lumaro
