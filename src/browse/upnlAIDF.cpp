/*
 * Builds and drives the query panel: four pages of criteria on top, with the request grid and the
 * document preview below them in a vertical splitter. Executar turns criterios into SQL, reopens
 * cdsSoliGera and returns to the simple page. The grid follows the data set through
 * ModeloSolicitacoes and keeps its current row in step with the set's position in both directions,
 * with m_sincronizando guarding against loops. Lookup data for the responsible/requester and
 * city-hall pages is opened and released as keyboard focus enters and leaves those pages, which is
 * tracked through the application's focusChanged signal. Most handlers run wrapped in protegido.
 */
#include "upnlAIDF.h"

#include "ComandosDocumento.h"
#include "ConjuntoDados.h"
#include "ControlePaginas.h"
#include "DesenhoCelula.h"
#include "Dialogos.h"
#include "Erros.h"
#include "ItemLegendaWidget.h"
#include "PaginaConsulta.h"
#include "PreviewDocumento.h"
#include "uFuncoes.h"
#include "udmPrinc.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace lumaro {

// The active tab gets abaAtiva with branco text and the others get painel with marinho. The
// caption sits 3 pixels in from the top-left corner.
void TpnlAIDF::PCDrawTab(QPainter &p, const QString &legenda, const QRect &r, bool ativa)
{
    p.fillRect(r, ativa ? cores::abaAtiva : cores::painel);
    p.setPen(ativa ? cores::branco : cores::marinho);
    p.drawText(r.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, legenda);
}

// ItemLegendaWidget sizes itself for this same font. The background is fundoLegenda of the item
// colour, and the text, in the colour itself, sits 4 pixels in and 2 down.
void TpnlAIDF::DesenharLegenda(QPainter &p, const QRect &r, const QString &texto, const QColor &cor)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    p.setFont(f);
    p.fillRect(r, fundoLegenda(cor));
    p.setPen(cor);
    p.drawText(r.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, texto);
}

namespace {

// The button takes its text and enabled state from the action, so disabling actExecutar in
// PCChange disables every page's button too.
QToolButton *botaoExecutar(QAction *acao, QWidget *pai)
{
    auto *b = new QToolButton(pai);
    b->setDefaultAction(acao);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// --- the panel --------------------------------------------------------------------------------

TpnlAIDF::TpnlAIDF(TdmPrinc &dm, QWidget *pai) : QWidget(pai), m_dm(dm)
{
    // Runs first; it also calls definirCamposSolicitacoes on cdsSoliGera before criarGrade builds
    // the model that reads that set's fields.
    prepararFundo();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The action must exist before the pages, because each page's Executar button takes it as its
    // default action.
    criarAcaoExecutar();
    criarPaginas(layout);
    criarMenuOrdem();
    // Comes after criarPaginas, since it attaches to the three lookup boxes built there.
    criarLimpaLook();

    // Grid and preview, with a divider between them.
    m_divisor = new QSplitter(Qt::Vertical, this);
    m_divisor->setObjectName(QStringLiteral("divisor"));
    m_divisor->setChildrenCollapsible(false);
    // The grid becomes the splitter's first child and the preview frame its second. The stretch
    // factors and resizeEvent's sizes rely on that order.
    criarGrade();
    criarMenuLegenda();
    criarPreview();
    // Extra height goes to the preview, while the grid keeps the size it was given.
    m_divisor->setStretchFactor(0, 0);
    m_divisor->setStretchFactor(1, 1);
    layout->addWidget(m_divisor, 1);

    // The destructor disconnects this before the panel's children are destroyed.
    connect(qApp, &QApplication::focusChanged, this, &TpnlAIDF::focoMudou);
    // Set once here; later model resets redo both through criarGrade's modelReset handler.
    ajustarLarguras();
    seguirConjunto();
}

void TpnlAIDF::prepararFundo()
{
    setObjectName(QStringLiteral("pnlAIDF"));
    // F1 anywhere in the panel opens the help at the query topic.
    setProperty("contextoAjuda", 3);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, cores::painel);
    setPalette(pal);
    definirCamposSolicitacoes(m_dm.cdsSoliGera);
}

void TpnlAIDF::criarAcaoExecutar()
{
    actExecutar = new QAction(QStringLiteral("Executar"), this);
    actExecutar->setObjectName(QStringLiteral("actExecutar"));
    actExecutar->setShortcut(QKeySequence(Qt::Key_F10));
    // F10 triggers Executar anywhere in the panel's window, not only while the panel holds focus.
    actExecutar->setShortcutContext(Qt::WindowShortcut);
    addAction(actExecutar);
    connect(actExecutar, &QAction::triggered, this, [this] { protegido([this] { actExecutarExecute(); }); });
}

void TpnlAIDF::criarPaginas(QVBoxLayout *layout)
{
    PC = new ControlePaginas(this);
    PC->setObjectName(QStringLiteral("PC"));
    PC->setFixedHeight(93);
    layout->addWidget(PC);
    montarPaginaSimples();
    montarPaginaRespSolicitante();
    montarPaginaDatas();
    montarPaginaPrefeitura();
    connect(PC, &QTabWidget::currentChanged, this, [this](int i) {
        // Page changes made by actExecutarExecute set m_trocandoPagina and so skip PCChange.
        if (!m_trocandoPagina)
            PCChange(i);
    });
}

void TpnlAIDF::montarPaginaSimples()
{
    TSSimples = new QWidget;
    TSSimples->setObjectName(QStringLiteral("TSSimples"));
    auto *l0 = new QHBoxLayout(TSSimples);
    lblConsSimp = new QLabel(TSSimples);
    lblConsSimp->setObjectName(QStringLiteral("lblConsSimp"));
    lblConsSimp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblConsSimp->setMinimumWidth(220);
    edtConsSimp = new QLineEdit(TSSimples);
    edtConsSimp->setObjectName(QStringLiteral("edtConsSimp"));
    edtConsSimp->setAutoFillBackground(true);
    // eventFilter recolours this edit as it gains and loses focus.
    edtConsSimp->installEventFilter(this);
    l0->addWidget(lblConsSimp);
    l0->addWidget(edtConsSimp, 1);
    connect(edtConsSimp, &QLineEdit::textChanged, this,
            [this](const QString &t) { protegido([&] { edtConsSimpChange(t); }); });
    // Each page is inserted at its paginaConsulta index, which PCChange, paginaDe's callers and
    // focoMudou compare tab indexes against.
    PC->insertTab(paginaConsulta::simples, TSSimples, QStringLiteral("Consulta Simples"));
}

void TpnlAIDF::montarPaginaRespSolicitante()
{
    const QString ordemInicial = QStringLiteral("RAZAO_SOCIAL;IMUNICIPAL;CNPJ_CPF_FORM");
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *l1 = new QGridLayout(TabSheet2);
    lcmbResp = new CaixaLookup(m_dm.cdsResp, QStringLiteral("ID_EMPRESA"), ordemInicial, TabSheet2);
    lcmbResp->setObjectName(QStringLiteral("lcmbResp"));
    lcmbSoli = new CaixaLookup(m_dm.cdsSoli, QStringLiteral("ID_EMPRESA"), ordemInicial, TabSheet2);
    lcmbSoli->setObjectName(QStringLiteral("lcmbSoli"));
    l1->addWidget(new QLabel(QStringLiteral("Responsável"), TabSheet2), 0, 0);
    l1->addWidget(lcmbResp, 0, 1);
    l1->addWidget(new QLabel(QStringLiteral("Solicitante"), TabSheet2), 1, 0);
    l1->addWidget(lcmbSoli, 1, 1);
    m_botoesExecutar << botaoExecutar(actExecutar, TabSheet2);
    // A single Executar button spans both rows in the third column.
    l1->addWidget(m_botoesExecutar.last(), 0, 2, 2, 1);
    l1->setColumnStretch(1, 1);
    PC->insertTab(paginaConsulta::respSolicitante, TabSheet2, QStringLiteral("Consulta Resp/Solicitante"));
}

void TpnlAIDF::montarPaginaDatas()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *l2 = new QHBoxLayout(TabSheet1);
    edtDataCada = new CaixaData(QStringLiteral("Cadastro"), TabSheet1);
    edtDataCada->setObjectName(QStringLiteral("edtDataCada"));
    edtDataAprov = new CaixaData(QStringLiteral("Aprovada"), TabSheet1);
    edtDataAprov->setObjectName(QStringLiteral("edtDataAprov"));
    edtDataAcei = new CaixaData(QStringLiteral("Aceita/Finalizada"), TabSheet1);
    edtDataAcei->setObjectName(QStringLiteral("edtDataAcei"));
    // Each box supplies its own label text, the same rotulo that datasValidas quotes in its
    // warning.
    for (CaixaData *caixa : {edtDataCada, edtDataAprov, edtDataAcei}) {
        l2->addWidget(new QLabel(caixa->rotulo(), TabSheet1));
        l2->addWidget(caixa);
    }
    m_botoesExecutar << botaoExecutar(actExecutar, TabSheet1);
    l2->addWidget(m_botoesExecutar.last());
    l2->addStretch(1);
    PC->insertTab(paginaConsulta::datas, TabSheet1, QStringLiteral("Consultas Por Datas"));
}

void TpnlAIDF::montarPaginaPrefeitura()
{
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto *l3 = new QHBoxLayout(TabSheet3);
    lcmbPref = new CaixaLookup(m_dm.cdsPref, QStringLiteral("ID_PREFEITURA"), QStringLiteral("NOME"), TabSheet3);
    lcmbPref->setObjectName(QStringLiteral("lcmbPref"));
    l3->addWidget(new QLabel(QStringLiteral("Prefeitura"), TabSheet3));
    l3->addWidget(lcmbPref, 1);
    m_botoesExecutar << botaoExecutar(actExecutar, TabSheet3);
    l3->addWidget(m_botoesExecutar.last());
    PC->insertTab(paginaConsulta::prefeitura, TabSheet3, QStringLiteral("Consulta por Prefeitura"));
}

// The lookup order menu, shared by the three boxes.
void TpnlAIDF::criarMenuOrdem()
{
    PMOrdeSoli = new QMenu(this);
    PMOrdeSoli->setObjectName(QStringLiteral("PMOrdeSoli"));
    CNPJCPF1 = PMOrdeSoli->addAction(QStringLiteral("C.N.P.J./C.P.F."));
    CNPJCPF1->setObjectName(QStringLiteral("CNPJCPF1"));
    InscrioMuniciapal1 = PMOrdeSoli->addAction(QStringLiteral("Inscrição Municiapal"));
    InscrioMuniciapal1->setObjectName(QStringLiteral("InscrioMuniciapal1"));
    RazoSocial1 = PMOrdeSoli->addAction(QStringLiteral("&Razão Social"));
    RazoSocial1->setObjectName(QStringLiteral("RazoSocial1"));
    for (QAction *a : {CNPJCPF1, InscrioMuniciapal1, RazoSocial1}) {
        a->setCheckable(true);
        // All three items share CNPJCPF1Click, which works out the chosen order from the action
        // passed in.
        connect(a, &QAction::triggered, this, [this, a] { protegido([&] { CNPJCPF1Click(a); }); });
    }
    RazoSocial1->setChecked(true);
    // Starting m_itemMarcado on the checked item means that clicking it again only restores its
    // check.
    m_itemMarcado = RazoSocial1;
}

// Delete in a lookup box clears it; its context menu is the order menu.
void TpnlAIDF::criarLimpaLook()
{
    actLimpaLook = new QAction(this);
    actLimpaLook->setObjectName(QStringLiteral("actLimpaLook"));
    actLimpaLook->setShortcut(QKeySequence(Qt::Key_Delete));
    // Delete clears a box only while that box itself has focus, so Delete elsewhere in the panel
    // is left alone.
    actLimpaLook->setShortcutContext(Qt::WidgetShortcut);
    connect(actLimpaLook, &QAction::triggered, this, [this] { protegido([this] { actLimpaLookExecute(); }); });
    for (CaixaLookup *c : {lcmbResp, lcmbSoli, lcmbPref}) {
        c->addAction(actLimpaLook);
        // A context-menu request on a box pops up the shared order menu at that point. The item
        // chosen then applies to whichever lookup box has focus.
        connect(c, &QWidget::customContextMenuRequested, this,
                [this, c](const QPoint &p) { PMOrdeSoli->popup(c->mapToGlobal(p)); });
    }
}

void TpnlAIDF::criarGrade()
{
    m_modelo = new ModeloSolicitacoes(m_dm.cdsSoliGera, this);
    grdDados = new QTableView(m_divisor);
    grdDados->setObjectName(QStringLiteral("grdDados"));
    grdDados->setModel(m_modelo);
    grdDados->setItemDelegate(new DesenhoCelula(grdDados));
    // The grid is read-only and selects one cell at a time.
    grdDados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDados->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDados->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdDados->setShowGrid(true);
    grdDados->setSortingEnabled(false);
    grdDados->setWordWrap(false);
    grdDados->setCursor(Qt::PointingHandCursor);
    grdDados->setMinimumHeight(60);
    grdDados->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has a fixed height of one text line plus 4 pixels.
    grdDados->verticalHeader()->setDefaultSectionSize(grdDados->fontMetrics().height() + 4);
    grdDados->verticalHeader()->setFixedWidth(12);
    grdDados->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdDados->horizontalHeader()->setSectionsClickable(true);
    // The titles' face is the header's own font, so that the columns can be measured against it.
    QFont titulos = grdDados->horizontalHeader()->font();
    titulos.setFamily(QStringLiteral("Verdana"));
    grdDados->horizontalHeader()->setFont(titulos);
    grdDados->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { color: white; background: rgb(0,115,170); "
                       "border: 1px solid rgb(0,90,140); padding: 1px 3px; }"));
    grdDados->setStyleSheet(
        QStringLiteral("QTableView { background: rgb(230,230,230); gridline-color: rgb(160,160,160); }"));
    connect(grdDados->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { protegido([&] { grdDadosTitleClick(c); }); });
    // Grid to data set: moving the grid's current row moves the set, except while
    // linhaDoConjuntoMudou is moving the grid itself. That exception stops the two directions from
    // feeding each other.
    connect(grdDados->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &atual) {
                if (m_sincronizando || !atual.isValid())
                    return;
                ConjuntoDados &ds = m_dm.cdsSoliGera;
                // Nothing is done when the set is closed or already on that row.
                if (ds.ativo() && atual.row() != ds.linhaAtual())
                    protegido([&] { ds.irPara(atual.row()); });
            });
    // Data set to grid: a new position in the set moves the grid's current cell.
    connect(&m_dm.cdsSoliGera, &ConjuntoDados::posicaoMudou, this, [this](int p) { linhaDoConjuntoMudou(p); });
    // A reset can change both the columns and the rows, so widths and the current row are set
    // again.
    connect(m_modelo, &QAbstractItemModel::modelReset, this, [this] {
        ajustarLarguras();
        seguirConjunto();
    });
}

void TpnlAIDF::criarMenuLegenda()
{
    pmLege = new QMenu(grdDados);
    pmLege->setObjectName(QStringLiteral("pmLege"));
    // Right-clicking the grid shows the legend menu that MontarLegenda fills.
    grdDados->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdDados, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmLege->popup(grdDados->viewport()->mapToGlobal(p)); });
}

// The preview under the grid, with its two zoom buttons above it.
void TpnlAIDF::criarPreview()
{
    // This frame is the splitter's second pane, holding the zoom bar above the preview.
    auto *quadro = new QWidget(m_divisor);
    auto *lq = new QVBoxLayout(quadro);
    lq->setContentsMargins(0, 0, 0, 0);
    lq->setSpacing(0);
    Prev = new PreviewDocumento(quadro);
    Prev->setObjectName(QStringLiteral("Prev"));
    auto *ajustes = new QToolBar(quadro);
    ajustes->setObjectName(QStringLiteral("barraPreview"));
    ajustes->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ajustes->addAction(Prev->actPaginaInteira);
    ajustes->addAction(Prev->actLarguraPagina);
    lq->addWidget(ajustes);
    lq->addWidget(Prev, 1);
}

TpnlAIDF::~TpnlAIDF()
{
    disconnect(qApp, &QApplication::focusChanged, this, &TpnlAIDF::focoMudou);
}

void TpnlAIDF::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The grid starts 160 pixels high, once there is room; then the divider is the operator's.
    if (!m_divisorPosto && m_divisor->height() > 2 * AlturaInicialGrade) {
        m_divisorPosto = true;
        // For example, with a 500-pixel divider and a 5-pixel handle, the grid gets 160 and the
        // preview 335. This happens only once, and only after the height passes 320.
        m_divisor->setSizes({AlturaInicialGrade, m_divisor->height() - m_divisor->handleWidth() - AlturaInicialGrade});
    }
}

void TpnlAIDF::conectarModulo()
{
    // The data module calls back through these two functions. They capture this, so they must not
    // be called after the panel is gone.
    m_dm.painelConsultaVisivel = [this] { return !isHidden(); };
    m_dm.reconstruirPreview = [this] { PrepararDocumento(); };
}

void TpnlAIDF::ajustarLarguras()
{
    // A column is never narrower than its title, nor than its display width in the grid's widest
    // digit: an average letter is too narrow for digits and capitals.
    QHeaderView *titulos = grdDados->horizontalHeader();
    // Polishing applies the header's style sheet and font before sectionSizeHint measures the
    // titles.
    titulos->ensurePolished();
    const QFontMetrics fm(grdDados->font());
    int digito = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        digito = qMax(digito, fm.horizontalAdvance(QChar(d)));
    // For example, with the widest digit at 7 pixels and larguraColuna at 10, the column is 10 × 7
    // + 5 = 75 pixels, unless the title is wider.
    const int margens = 2 * DesenhoCelula::MargemTexto + 1;   // and the grid line
    for (int c = 0; c < m_modelo->columnCount(); ++c)
        grdDados->setColumnWidth(c, qMax(titulos->sectionSizeHint(c), m_modelo->larguraColuna(c) * digito + margens));
}

void TpnlAIDF::seguirConjunto()
{
    linhaDoConjuntoMudou(m_dm.cdsSoliGera.linhaAtual());
}

void TpnlAIDF::linhaDoConjuntoMudou(int posicao)
{
    // Out-of-range positions, including -1 for no row, leave the grid as it is.
    if (posicao < 0 || posicao >= m_modelo->rowCount())
        return;
    // The current column is kept when only the row changes, falling back to 0 when there is none.
    const int coluna = qMax(0, grdDados->currentIndex().column());
    const QModelIndex i = m_modelo->index(posicao, coluna);
    // Already on that cell, so no selection signal is sent.
    if (grdDados->currentIndex() == i)
        return;
    // The flag is held around the move so that the grid's currentRowChanged handler does not send
    // the position back to the set.
    m_sincronizando = true;
    grdDados->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    grdDados->scrollTo(i);
    m_sincronizando = false;
}

void TpnlAIDF::MostrarConsulta()
{
    if (fecharCadastroGrafica)
        fecharCadastroGrafica();
    // Runs the same path as clicking the first column title, which sets the order and the search
    // label before the panel is shown.
    grdDadosTitleClick(0);
    show();
    m_dm.cdsSoliGeraAfterScroll();
    // Focus moves to the search edit only when it can take it: the simple page is current and the
    // edit is enabled and visible within the window.
    if (PC->currentIndex() == paginaConsulta::simples && edtConsSimp->isEnabled() && edtConsSimp->isVisibleTo(window()))
        edtConsSimp->setFocus();
}

CriteriosConsulta TpnlAIDF::criterios() const
{
    CriteriosConsulta c;
    c.pagina = PC->currentIndex();
    // Each lookup contributes only when it has a choice. Responsible and requester pass the chosen
    // row's CNPJ_CPF, and the city hall passes the box's key as an integer. The dates are always
    // copied.
    if (lcmbResp->temValor())
        c.cnpjResp = lcmbResp->valorEscolhido(QStringLiteral("CNPJ_CPF")).toString();
    if (lcmbSoli->temValor())
        c.cnpjSoli = lcmbSoli->valorEscolhido(QStringLiteral("CNPJ_CPF")).toString();
    c.dataCadastro = edtDataCada->data();
    c.dataAprovacao = edtDataAprov->data();
    c.dataAceite = edtDataAcei->data();
    if (lcmbPref->temValor())
        c.idPrefeitura = lcmbPref->chave().toInt();
    return c;
}

bool TpnlAIDF::datasValidas()
{
    // Pages other than the dates page skip the check.
    if (PC->currentIndex() != paginaConsulta::datas)
        return true;
    for (CaixaData *caixa : {edtDataCada, edtDataAprov, edtDataAcei}) {
        if (caixa->invalida()) {
            // Stops at the first invalid box, warns about it and puts focus on it.
            dialogos().aviso(
                QStringLiteral("Aviso"),
                QStringLiteral("A data informada em \"%1\" (%2) não é válida.").arg(caixa->rotulo(), caixa->text()),
                Icone::Aviso, true);
            caixa->setFocus();
            return false;
        }
    }
    return true;
}

void TpnlAIDF::actExecutarExecute()
{
    // A date that is not one would be dropped and everything listed.
    if (!datasValidas())
        return;
    ConjuntoDados &ds = m_dm.cdsSoliGera;
    const QString sql = montarSqlConsulta(criterios());
    ds.fechar();
    ds.definirSql(sql);
    ds.abrir();
    // Switching with m_trocandoPagina set keeps PCChange from running, so actExecutar keeps its
    // visible and enabled state on the simple page.
    m_trocandoPagina = true;
    PC->setCurrentIndex(paginaConsulta::simples);
    m_trocandoPagina = false;
}

void TpnlAIDF::grdDadosTitleClick(int coluna)
{
    OrdenacaoGrade &o = m_modelo->ordenacao();
    // clicarTitulo decides whether the order changes. False leaves the label and colours
    // untouched.
    if (!o.clicarTitulo(m_dm.cdsSoliGera, coluna, m_modelo->nomeCampo(coluna), m_modelo->tituloColuna(coluna)))
        return;
    // The search label shows the text ordenacao produced for the new order.
    lblConsSimp->setText(o.rotulo);
    m_modelo->coresMudaram();
}

void TpnlAIDF::edtConsSimpChange(const QString &texto)
{
    ConjuntoDados &ds = m_dm.cdsSoliGera;
    // Searching needs an open set that has index fields.
    if (!ds.ativo() || ds.camposIndice().trimmed().isEmpty())
        return;
    // The start of a date or number is not yet wrong: wait for the rest.
    const Campo *campo = ds.acharCampo(ds.camposIndice().section(u';', 0, 0).trimmed());
    if (campo && inicioDeValor(*campo, texto))
        return;
    // Otherwise the set moves to the next match for the typed text.
    ds.procurarProximo(texto);
}

void TpnlAIDF::CNPJCPF1Click(QAction *item)
{
    // Clicking a checked checkable action unchecks it. This puts the check back and changes
    // nothing else.
    if (item == m_itemMarcado) {
        item->setChecked(true);
        return;
    }
    QString ordem;
    if (item == CNPJCPF1)
        ordem = QStringLiteral("CNPJ_CPF_FORM;RAZAO_SOCIAL;IMUNICIPAL");
    else if (item == InscrioMuniciapal1)
        ordem = QStringLiteral("IMUNICIPAL;CNPJ_CPF_FORM;RAZAO_SOCIAL");
    else
        ordem = QStringLiteral("RAZAO_SOCIAL;CNPJ_CPF_FORM;IMUNICIPAL");
    // Only a lookup box that has focus is reordered; otherwise only the menu's check moves.
    if (auto *caixa = qobject_cast<CaixaLookup *>(QApplication::focusWidget())) {
        // The list's index fields and the box's display order both get the same string.
        caixa->lista().definirCamposIndice(ordem);
        caixa->definirOrdemExibicao(ordem);
    }
    // The checks are kept exclusive by hand, one item at a time.
    for (QAction *a : {CNPJCPF1, InscrioMuniciapal1, RazoSocial1})
        a->setChecked(a == item);
    m_itemMarcado = item;
}

void TpnlAIDF::actLimpaLookExecute()
{
    QWidget *w = QApplication::focusWidget();
    if (auto *caixa = qobject_cast<CaixaLookup *>(w))
        caixa->limpar();
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->setCurrentIndex(-1);
}

void TpnlAIDF::PCChange(int indice)
{
    // Executar is shown only on the pages from respSolicitante to prefeitura inclusive.
    const bool paginaDeConsulta = indice >= paginaConsulta::respSolicitante && indice <= paginaConsulta::prefeitura;
    actExecutar->setVisible(paginaDeConsulta);
    actExecutar->setEnabled(paginaDeConsulta);
}

void TpnlAIDF::TabSheet2Enter()
{
    // The data sets are opened before the boxes reload from them.
    m_dm.cdsResp.abrir();
    m_dm.cdsSoli.abrir();
    lcmbResp->recarregar();
    lcmbSoli->recarregar();
}

void TpnlAIDF::TabSheet2Exit()
{
    // The sets are closed and the lists released, so ModeloLookup falls back to showing only each
    // box's chosen text.
    m_dm.cdsResp.fechar();
    m_dm.cdsSoli.fechar();
    lcmbResp->liberarLista();
    lcmbSoli->liberarLista();
}

void TpnlAIDF::TabSheet3Enter()
{
    m_dm.cdsPref.abrir();
    lcmbPref->recarregar();
}

void TpnlAIDF::TabSheet3Exit()
{
    m_dm.cdsPref.fechar();
    lcmbPref->liberarLista();
}

namespace {

// The widget a popup (a drop-down list) belongs to; any other widget is its own owner.
QWidget *semPopup(QWidget *w)
{
    // Climbs from a popup to the widget that opened it, repeating for nested popups. The result is
    // null when a popup has no parent.
    while (w && w->window()->windowType() == Qt::Popup)
        w = w->window()->parentWidget();
    return w;
}

} // namespace

int TpnlAIDF::paginaDe(QWidget *w) const
{
    w = semPopup(w);
    if (!w)
        return -1;
    // Any widget outside every page, such as the grid or preview, belongs to page -1.
    for (int i = 0; i < PC->count(); ++i)
        if (PC->widget(i)->isAncestorOf(w))
            return i;
    return -1;
}

void TpnlAIDF::focoMudou(QWidget *, QWidget *agora)
{
    // Only a move inside this window leaves a page: another window or program taking the focus
    // for a while does not.
    QWidget *dono = semPopup(agora);
    // Focus going to nothing, or into another window, leaves m_paginaComFoco unchanged.
    if (!dono || dono->window() != window())
        return;
    // For example, moving from lcmbResp to the grid gives de = respSolicitante and para = -1, so
    // only TabSheet2Exit runs.
    const int de = m_paginaComFoco, para = paginaDe(agora);
    if (de == para)
        return;
    m_paginaComFoco = para;
    protegido([&] {
        // The old page's data is closed before the new page's data is opened.
        if (de == paginaConsulta::respSolicitante)
            TabSheet2Exit();
        else if (de == paginaConsulta::prefeitura)
            TabSheet3Exit();
        if (para == paginaConsulta::respSolicitante)
            TabSheet2Enter();
        else if (para == paginaConsulta::prefeitura)
            TabSheet3Enter();
    });
}

bool TpnlAIDF::eventFilter(QObject *o, QEvent *e)
{
    if (o == edtConsSimp && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        QPalette p = edtConsSimp->palette();
        // The search edit is highlighted while it has focus and white otherwise.
        p.setColor(QPalette::Base, e->type() == QEvent::FocusIn ? cores::buscaComFoco : cores::branco);
        edtConsSimp->setPalette(p);
    }
    // The event always continues to its target.
    return QWidget::eventFilter(o, e);
}

void TpnlAIDF::MontarLegenda()
{
    // Clearing deletes the previous items, since each one is a child action of pmLege.
    pmLege->clear();
    for (const ItemLegenda &item : itensLegenda()) {
        auto *acao = new QWidgetAction(pmLege);
        acao->setText(item.texto);
        acao->setData(item.cor);
        acao->setDefaultWidget(new ItemLegendaWidget(item.texto, item.cor, pmLege));
        pmLege->addAction(acao);
    }
}

void TpnlAIDF::PrepararDocumento()
{
    ConjuntoDados &prev = m_dm.cdsSoliPPrev;
    // A closed or empty preview set clears the preview instead of building a document from no row.
    if (!prev.ativo() || prev.vazio()) {
        Prev->limpar();
        return;
    }
    montarDocumento(*Prev, registroAtual(prev), dadosGrafica(m_dm.cdsGraf));
}

} // namespace lumaro
