#pragma once

// The query panel pnlAIDF: the query pages PC, the request grid grdDados and the document
// preview Prev, filling the main window's work area.

#include "CaixaData.h"
#include "CaixaLookup.h"
#include "ModeloSolicitacoes.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace lumaro {

class PreviewDocumento;
class TdmPrinc;

class TpnlAIDF : public QWidget
{
    Q_OBJECT
public:
    TpnlAIDF(TdmPrinc &dm, QWidget *pai = nullptr);
    ~TpnlAIDF() override;

    // Closes the print-shop registration if it is open (set by the main window).
    std::function<void()> fecharCadastroGrafica;

    // Hooks the data module's seams of the request list's row change to this panel.
    void conectarModulo();

    void MostrarConsulta();
    void actExecutarExecute();
    void grdDadosTitleClick(int coluna);
    void edtConsSimpChange(const QString &texto);
    void CNPJCPF1Click(QAction *item);
    void actLimpaLookExecute();
    void PCChange(int indice);
    void TabSheet2Enter();
    void TabSheet2Exit();
    void TabSheet3Enter();
    void TabSheet3Exit();
    void MontarLegenda();
    // Rebuilds the preview from cdsSoliPPrev's row and the print shop.
    void PrepararDocumento();

    static void PCDrawTab(QPainter &p, const QString &legenda, const QRect &r, bool ativa);
    static void DesenharLegenda(QPainter &p, const QRect &r, const QString &texto, const QColor &cor);

    // Components.
    QTabWidget *PC = nullptr;
    QWidget *TSSimples = nullptr, *TabSheet2 = nullptr, *TabSheet1 = nullptr, *TabSheet3 = nullptr;
    QLabel *lblConsSimp = nullptr;
    QLineEdit *edtConsSimp = nullptr;
    CaixaLookup *lcmbResp = nullptr, *lcmbSoli = nullptr, *lcmbPref = nullptr;
    CaixaData *edtDataCada = nullptr, *edtDataAprov = nullptr, *edtDataAcei = nullptr;
    QTableView *grdDados = nullptr;
    PreviewDocumento *Prev = nullptr;
    QAction *actExecutar = nullptr;
    QAction *actLimpaLook = nullptr;
    QMenu *PMOrdeSoli = nullptr;
    QAction *CNPJCPF1 = nullptr, *InscrioMuniciapal1 = nullptr, *RazoSocial1 = nullptr;
    QMenu *pmLege = nullptr;

    ModeloSolicitacoes &modelo() const { return *m_modelo; }
    CriteriosConsulta criterios() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The constructor's parts, in the order the panel is built.
    void prepararFundo();
    void criarAcaoExecutar();
    void criarPaginas(QVBoxLayout *layout);
    void montarPaginaSimples();
    void montarPaginaRespSolicitante();
    void montarPaginaDatas();
    void montarPaginaPrefeitura();
    void criarMenuOrdem();
    void criarLimpaLook();
    void criarGrade();
    void criarMenuLegenda();
    void criarPreview();

    int paginaDe(QWidget *w) const;
    void focoMudou(QWidget *antes, QWidget *agora);
    void linhaDoConjuntoMudou(int posicao);
    void ajustarLarguras();
    // On the dates page: false, after saying so, when a box holds an invalid date.
    bool datasValidas();
    void seguirConjunto();

    static constexpr int AlturaInicialGrade = 160;

    TdmPrinc &m_dm;
    ModeloSolicitacoes *m_modelo = nullptr;
    QSplitter *m_divisor = nullptr;
    bool m_divisorPosto = false;
    bool m_sincronizando = false;
    bool m_trocandoPagina = false;
    int m_paginaComFoco = -1;
    QAction *m_itemMarcado = nullptr;
    QList<QToolButton *> m_botoesExecutar;
};

} // namespace lumaro
