/*
 * Builds and drives the main window. The constructor lays out the command tree, the work area and
 * the status bar. executarInicializacao reads the configuration, connects (or hands the failure to
 * the diagnosis) and opens the two datasets. The first showEvent queues FormShow. Tree clicks pass
 * through eventFilter to a queued TVClick, whose command executarComando dispatches to the
 * plugged-in operacoes, each wrapped in protegido. m_guarda swallows the one click that follows an
 * expand, collapse or start-up. FormClose runs from closeEvent or the destructor, whichever comes
 * first, and only once.
 */
#include "frmPrinc.h"

#include "Ajuda.h"
#include "Configuracao.h"
#include "CriadorBase.h"
#include "CoresStatus.h"
#include "ConjuntoDados.h"
#include "Dialogos.h"
#include "StatusSolicitacao.h"
#include "udmPrinc.h"
#include "uResposta.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace lumaro {

namespace {

// Custom item-data role under which each menu node stores its command number. montarMenu writes
// it; no and TVClick read it.
constexpr int kPapelComando = Qt::UserRole + 1;

} // namespace

TfrmPrincipal::TfrmPrincipal(TdmPrinc &dm, const QString &pastaPrograma, QWidget *pai, const QString &pastaAjuda)
    : QMainWindow(pai), m_dm(dm), m_pasta(pastaPrograma),
      m_pastaAjuda(pastaAjuda.isEmpty() ? pastaPrograma : pastaAjuda)
{
    // The default exit flushes every C stream, then _Exit ends the process without running
    // destructors or atexit handlers. So neither closeEvent nor FormClose runs.
    encerrarPrograma = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Lumaro 1.19 - Sistema de Autorização de Impressão de Documentos Fiscais"));

    auto *central = new QWidget(this);
    auto *linha = new QHBoxLayout(central);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    m_tv = new QTreeWidget(central);
    m_tv->setObjectName(QStringLiteral("TV"));
    m_tv->setFixedWidth(150);
    m_tv->setHeaderHidden(true);
    m_tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tv->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(212,212,212); color: rgb(0,128,192); }"));
    // Help context read by the F1 walk below when the tree or one of its children has focus.
    m_tv->setProperty("contextoAjuda", 1);
    linha->addWidget(m_tv);
    m_area = new QWidget(central);
    m_area->setObjectName(QStringLiteral("areaTrabalho"));
    m_layoutArea = new QVBoxLayout(m_area);
    m_layoutArea->setContentsMargins(0, 0, 0, 0);
    linha->addWidget(m_area, 1);
    setCentralWidget(central);

    m_pnlStat = new QLabel(this);
    m_pnlStat->setObjectName(QStringLiteral("pnlStat"));
    m_pnlStat->setAutoFillBackground(true);
    m_pnlStat->setMinimumWidth(320);
    m_progresso = new QLabel(this);
    m_progresso->setObjectName(QStringLiteral("lblProgresso"));
    m_progresso->hide();
    m_pnlData = new QLabel(this);
    m_pnlData->setObjectName(QStringLiteral("pnlData"));
    m_pnlData->setAutoFillBackground(true);
    m_pnlData->setAlignment(Qt::AlignCenter);
    m_pnlData->setMinimumWidth(200);
    QPalette pd = m_pnlData->palette();
    pd.setColor(QPalette::Window, status::data);
    pd.setColor(QPalette::WindowText, status::letraData);
    m_pnlData->setPalette(pd);
    statusBar()->addWidget(m_pnlStat, 1);
    statusBar()->addWidget(m_progresso);
    statusBar()->addPermanentWidget(m_pnlData);
    AtualizarStatus(QStringLiteral("  Aguardando..."), status::espera, status::letraEspera);

    montarMenu();
    // The filter goes on the viewport because that is where the tree's mouse events arrive.
    m_tv->viewport()->installEventFilter(this);
    // Toggling a node sets the guard, so the mouse release of that same click does not also run
    // the node's command.
    connect(m_tv, &QTreeWidget::itemExpanded, this, [this] { m_guarda = true; });
    connect(m_tv, &QTreeWidget::itemCollapsed, this, [this] { m_guarda = true; });

    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        // Walks up from the focused widget; the first one carrying contextoAjuda wins. With none
        // found, 0 opens the contents.
        int contexto = 0;
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (w->property("contextoAjuda").isValid()) {
                contexto = w->property("contextoAjuda").toInt();
                break;
            }
        abrirAjuda(contexto);
    });
}

TfrmPrincipal::~TfrmPrincipal()
{
    FormClose();
}

void TfrmPrincipal::montarMenu()
{
    struct No
    {
        const char *texto;
        int comando;
        int pai;
    };
    // pai is an index into this array (and into itens), so a parent must come before its children.
    // For example, "Consulta" has pai 2, which is "A.I.D.F.", the group node with command 0.
    const No nos[] = {
        {"Cadastro da Grafica", 1, -1},
        {"Receber Arquivo", 2, -1},
        {"A.I.D.F.", 0, -1},
        {"Consulta", 3, 2},
        {"Aceitar/Finalizar", 4, 2},
        {"Recusar", 5, 2},
        {"Salvar em Disco", 7, 2},
        {"Imprimir", 6, 2},
        {"Reenviar Email", 11, 2},
        {"Parametros", 10, -1},
        {"Sobre", 8, -1},
        {"Ajuda", 12, -1},
        {"Sair", 9, -1},
    };
    QList<QTreeWidgetItem *> itens;
    for (const No &n : nos) {
        QTreeWidgetItem *item = n.pai < 0 ? new QTreeWidgetItem(m_tv) : new QTreeWidgetItem(itens[n.pai]);
        item->setText(0, QString::fromUtf8(n.texto));
        item->setData(0, kPapelComando, n.comando);
        itens << item;
    }
}

// Walks the tree in pre-order. Command 0 matches only a node with children, here the "A.I.D.F."
// group.
QTreeWidgetItem *TfrmPrincipal::no(int comando) const
{
    for (QTreeWidgetItemIterator it(m_tv); *it; ++it)
        if ((*it)->data(0, kPapelComando).toInt() == comando && (comando != 0 || (*it)->childCount() > 0))
            return *it;
    return nullptr;
}

QString TfrmPrincipal::dataPorExtenso(const QDate &d)
{
    // Month names in Portuguese whatever the machine's locale: the operator is Brazilian.
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    // Two-digit day, full Portuguese month name and four-digit year, joined by the literal " de ".
    return br.toString(d, QStringLiteral("dd' de 'MMMM' de 'yyyy"));
}

void TfrmPrincipal::executarInicializacao()
{
    // 1. Expand the whole menu.
    m_tv->expandAll();
    // Set explicitly so that the first tree click before FormShow runs no command; FormShow clears
    // it.
    m_guarda = true;
    // 2. Help file.
    m_arquivoAjuda = m_pastaAjuda + QStringLiteral("/Help/Lumaro.hlp");
    bool conectou = false;
    std::optional<DesfechoDiagnostico> desfecho;
    // Errors from the configuration, the notice or the connection end up in protegido. A
    // connection Erro goes to the diagnosis when one is plugged in and is rethrown otherwise.
    const bool ok = protegido([&] {
        // 3-5. Configuration file and the notice.
        Configuracao cfg(m_pasta);
        cfg.repararSecoes();
        m_dm.banco = cfg.banco();
        if (cfg.apresentarAviso() && operacoes.mostrarAvisoInicial)
            operacoes.mostrarAvisoInicial();
        // 6. Connection.
        try {
            criarBaseDaPrimeiraExecucao();
            m_dm.conectar();
            conectou = true;
        } catch (const Erro &e) {
            if (!operacoes.diagnosticarConexao)
                throw;
            desfecho = operacoes.diagnosticarConexao(e.texto());
            conectou = desfecho == DesfechoDiagnostico::Conectado;
        }
    });
    // Encerrar ends the process directly, bypassing closeEvent and podeFechar.
    if (desfecho == DesfechoDiagnostico::Encerrar) {
        encerrarPrograma();
        return;
    }
    // Without a connection, the date, the update and the datasets are skipped. With a Conectado
    // diagnosis, they run here.
    if (!ok || !conectou)
        return;
    // 7. Date.
    m_pnlData->setText(dataPorExtenso(QDate::currentDate()));
    // 8. Update library: whatever happens there, step 9 runs.
    if (operacoes.atualizarBase)
        protegido(operacoes.atualizarBase);
    // 9. The two datasets the window needs.
    protegido([&] {
        m_dm.cdsGraf.abrir();
        m_dm.cdsSoliGera.abrir();
    });
}

void TfrmPrincipal::criarBaseDaPrimeiraExecucao()
{
    // The database this folder was installed with, not there yet: the first start makes it.
    const QString padrao = m_pasta + QStringLiteral("/Dados/Dados.fdb");
    // Only the default database, compared after cleanPath and still missing, is created. A custom
    // path in the configuration is never created here.
    if (QDir::cleanPath(m_dm.banco) != QDir::cleanPath(padrao) || QFileInfo::exists(padrao))
        return;
    QDir().mkpath(QFileInfo(padrao).path());
    criarBase(padrao);
}

QString TfrmPrincipal::textoData() const
{
    return m_pnlData->text();
}

void TfrmPrincipal::FormShow()
{
    protegido([&] {
        // An inactive or empty printer registration brings the warning, then the dataset is closed
        // before the registration form opens.
        if (!m_dm.cdsGraf.ativo() || m_dm.cdsGraf.vazio()) {
            dialogos().aviso(QStringLiteral("Aviso"), QStringLiteral("Favor preencher o cadastro da sua gráfica."),
                             Icone::Aviso, true);
            m_dm.cdsGraf.fechar();
            if (operacoes.AbrirCadastroGrafica)
                operacoes.AbrirCadastroGrafica();
        }
    });
    // Kept in its own protegido, so a failure in the registration step does not skip the legend.
    protegido([&] {
        if (operacoes.MontarLegenda)
            operacoes.MontarLegenda();
    });
    // Clears the start-up guard, so the next tree click runs its command.
    m_guarda = false;
}

void TfrmPrincipal::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Only the first show queues FormShow; later shows, such as a restore, do not repeat it.
    if (!m_mostrada) {
        m_mostrada = true;
        // After the window has painted, so that its questions appear over it.
        QMetaObject::invokeMethod(this, &TfrmPrincipal::FormShow, Qt::QueuedConnection);
    }
}

void TfrmPrincipal::FormClose()
{
    // closeEvent and then the destructor both call this; the flag makes the second call do
    // nothing.
    if (m_fechada)
        return;
    m_fechada = true;
    // Every dataset is closed first, then the document is released, then cdsGraf and the database
    // connection. Errors are swallowed because this also runs from the destructor.
    try {
        for (ConjuntoDados *ds : m_dm.conjuntos())
            ds->fechar();
        if (operacoes.LiberarDocumento)
            operacoes.LiberarDocumento();
        m_dm.cdsGraf.fechar();
        m_dm.BDPrinc.fechar();
    } catch (...) {}
}

void TfrmPrincipal::closeEvent(QCloseEvent *e)
{
    bool pode = true;
    // If podeFechar throws, pode keeps its true and the window closes.
    if (operacoes.podeFechar)
        protegido([&] { pode = operacoes.podeFechar(); });
    if (!pode) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

bool TfrmPrincipal::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_tv->viewport()) {
        const bool pressao = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        // On the empty area Qt would clear the selection; there the click repeats the selected
        // node's command, and Enter still finds it.
        if (pressao && !m_tv->indexAt(static_cast<QMouseEvent *>(e)->position().toPoint()).isValid())
            return true;
        // A click anywhere in the tree, the expand buttons included, is the menu's click.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
            QMetaObject::invokeMethod(this, &TfrmPrincipal::TVClick, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(o, e);
}

void TfrmPrincipal::TVClick()
{
    // The guard consumes exactly one click and is then cleared.
    if (m_guarda) {
        m_guarda = false;
        return;
    }
    QTreeWidgetItem *item = m_tv->currentItem();
    // Nothing runs when no node is current or the current one has been deselected.
    if (!item || !item->isSelected())
        return;
    executarComando(item->data(0, kPapelComando).toInt());
}

void TfrmPrincipal::executarComando(int comando)
{
    // Skips operations left empty. Failures are handled by protegido, so the menu stays usable.
    auto rodar = [](const std::function<void()> &f) {
        if (f)
            protegido(f);
    };
    // Empty when the request list is closed or has no rows.
    auto statusAtual = [this]() -> QString {
        if (!m_dm.cdsSoliGera.ativo() || m_dm.cdsSoliGera.vazio())
            return QString();
        return m_dm.cdsSoliGera.valor(QStringLiteral("STATUS")).toString();
    };
    switch (comando) {
    case 1:
        rodar(operacoes.AbrirCadastroGrafica);
        break;
    case 2:
        rodar(operacoes.ReceberArquivo);
        break;
    case 3:
        rodar(operacoes.MostrarConsulta);
        break;
    case 4:
    case 5: {
        QString status;
        // If reading the status throws, neither operation runs.
        if (!protegido([&] { status = statusAtual(); }))
            break;
        // A request already refused or accepted cannot be accepted or refused again. An empty
        // status, meaning no rows, passes this check.
        if (status != statusSolicitacao::recusada && status != statusSolicitacao::aceita)
            rodar(comando == 4 ? operacoes.FinalizarAIDF : operacoes.RecusarAIDF);
        break;
    }
    case 6:
        rodar(operacoes.ImprimirAIDF);
        break;
    case 7:
        rodar(operacoes.SalvarEmDisco);
        break;
    case 8:
        rodar(operacoes.MostrarSobre);
        break;
    case 9:
        // Goes through closeEvent, so podeFechar can still keep the window open.
        close();
        break;
    case 10:
        rodar(operacoes.EditarParametros);
        break;
    case 11:
        reenviar();
        break;
    case 12:
        m_arquivoAjuda = m_pastaAjuda + QStringLiteral("/Help/Lumaro.hlp");
        abrirAjuda(0);
        break;
    default:
        break;
    }
}

void TfrmPrincipal::reenviar()
{
    // m_reenvio stays true while ReenviarEmail runs with the refuse and accept operations, and
    // modoReenvio reports it. It is cleared whatever happened.
    m_reenvio = true;
    protegido([&] { ReenviarEmail(m_dm, operacoes.RecusarAIDF, operacoes.FinalizarAIDF); });
    m_reenvio = false;
    AtualizarStatus(QStringLiteral("Aguardando..."), status::espera, status::letraEspera);
}

void TfrmPrincipal::AtualizarStatus(const QString &texto, const QColor &painel, const QColor &corTexto)
{
    m_pnlStat->setText(texto);
    QPalette p = m_pnlStat->palette();
    p.setColor(QPalette::Window, painel);
    p.setColor(QPalette::WindowText, corTexto);
    m_pnlStat->setPalette(p);
    // Shown at once: the long operation that follows blocks the event loop.
    m_pnlStat->repaint();
}

void TfrmPrincipal::AtualizarStatus(const ConjuntoDados &ds)
{
    // Inserting and editing have their own colours; every other state shows the idle grey with the
    // navigation text.
    switch (ds.estado()) {
    case EstadoDs::Inserindo:
        AtualizarStatus(QStringLiteral("  Inserindo..."), status::trabalho, status::letraClara);
        break;
    case EstadoDs::Editando:
        AtualizarStatus(QStringLiteral("  Alterando..."), status::edicao, status::letraEdicao);
        break;
    default:
        AtualizarStatus(QStringLiteral("  Navengando..."), status::espera, status::letraEspera);
        break;
    }
}

void TfrmPrincipal::AtualizarStatusEspera()
{
    AtualizarStatus(status::aguardando, status::espera, status::letraEspera);
}

void TfrmPrincipal::AtualizarProgresso(const QString &texto)
{
    m_progresso->setText(texto);
    // An empty text hides the label instead of leaving a blank gap.
    m_progresso->setVisible(!texto.isEmpty());
    m_progresso->repaint();
}

QString TfrmPrincipal::textoStatus() const
{
    return m_pnlStat->text();
}
QColor TfrmPrincipal::corPainelStatus() const
{
    return m_pnlStat->palette().color(QPalette::Window);
}
QColor TfrmPrincipal::corTextoStatus() const
{
    return m_pnlStat->palette().color(QPalette::WindowText);
}

void TfrmPrincipal::abrirAjuda(int contexto)
{
    // The Help folder under m_pastaAjuda is used, not m_arquivoAjuda.
    Ajuda::abrir(m_pastaAjuda + QStringLiteral("/Help"), contexto, this);
}

} // namespace lumaro
