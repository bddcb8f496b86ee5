/*
 * Builds the print shop's registration form and the free functions that open, find, resolve and
 * close its single open instance. The constructor lays out labelled line edits and a state pick
 * list in the work area. FormCreate then binds each control to a field of cdsGraf, opens the
 * dataset, puts it into edit and reloads the controls. On save, the typed neighbourhood and city
 * are looked up into ID_BAIRRO and ID_CIDADE before the base save runs. A module-level guarded
 * pointer holds the open form; AbrirCadastroGrafica reuses it unless the work area differs, and it
 * is cleared on fechou or by FecharCadastroGrafica.
 */
#include "ufrmCadaGraf.h"

#include "ConjuntoDados.h"
#include "Dialogos.h"
#include "LarguraMascara.h"
#include "uBusca.h"
#include "udmPrinc.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace lumaro {

namespace {

// Guarded pointer: it turns null by itself when the form is destroyed, so every function below
// tests it before use.
QPointer<TfrmCadaGraf> g_cadastro;

// Keeps the registration over the whole work area as it resizes.
class Cobrir : public QObject
{
public:
    // Parented to the form, so the filter goes away with it; the form is sized once here because
    // no resize event arrives until the area itself changes size.
    Cobrir(QWidget *form, QWidget *area) : QObject(form), m_form(form)
    {
        area->installEventFilter(this);
        form->setGeometry(area->rect());
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The QPointer check skips a form that is already gone; the new geometry is the area's own
        // rect, so the form always starts at its top-left.
        if (e->type() == QEvent::Resize && m_form)
            m_form->setGeometry(static_cast<QWidget *>(o)->rect());
        // Returning false lets the work area go on handling its own resize as usual.
        return false;
    }

private:
    QPointer<QWidget> m_form;
};

} // namespace

// A function-local static, built on the first call and shared by every form; its order is the
// order of the UF pick list items.
const QStringList &TfrmCadaGraf::estados()
{
    static const QStringList e = {
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AM"), QStringLiteral("AP"), QStringLiteral("BA"),
        QStringLiteral("CE"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"), QStringLiteral("MG"),
        QStringLiteral("MS"), QStringLiteral("MT"), QStringLiteral("PA"), QStringLiteral("PB"), QStringLiteral("PE"),
        QStringLiteral("PI"), QStringLiteral("PR"), QStringLiteral("RJ"), QStringLiteral("RN"), QStringLiteral("RO"),
        QStringLiteral("RR"), QStringLiteral("RS"), QStringLiteral("SC"), QStringLiteral("SE"), QStringLiteral("SP"),
        QStringLiteral("TO")};
    return e;
}

// The base gets no parent here; AbrirCadastroGrafica later compares parentWidget() with pnlPrinc
// to decide whether this form can be reused.
TfrmCadaGraf::TfrmCadaGraf(TdmPrinc &dm, QWidget *pnlPrinc, std::function<void(const ConjuntoDados &)> mostrarEstado)
    : TfrmCadaPadrao(dm, nullptr), m_mostrarEstado(std::move(mostrarEstado))
{
    setObjectName(QStringLiteral("frmCadaGraf"));
    setWindowTitle(QStringLiteral("Cadastro da Gráfica"));
    setProperty("contextoAjuda", 4);
    embutir(pnlPrinc);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(230, 230, 230));
    setPalette(p);
    definirLarguraBarra(577);

    const QFont arial(QStringLiteral("Arial"));
    // Rows are 32 pixels apart from y 78, so row 2 sits at 78 + 64 = 142; labels are 100 wide and
    // right-aligned so their text ends beside the edit.
    auto rotulo = [&](QLabel *l, const QString &texto, int x, int linha) {
        l->setText(texto);
        l->setFont(arial);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(x, 78 + 32 * linha, 100, 21);
    };
    // The edit starts 106 pixels right of its label's x, so with xRotulo 224 the Ins. Estadual
    // edit lands at x 330 on the same row as Ins. Municipal.
    auto edicao = [&](const QString &nome, const QString &legenda, int linha, int largura, int xRotulo = 0) {
        auto *l = new QLabel(this);
        auto *e = new QLineEdit(this);
        e->setObjectName(nome);
        rotulo(l, legenda, xRotulo, linha);
        l->setBuddy(e);
        e->setGeometry(xRotulo + 106, 78 + 32 * linha, largura, 21);
        return e;
    };
    rotulo(Label1, QStringLiteral("Razão Social"), 0, 0);
    edtPrinc->setGeometry(106, 78, 455, 21);
    edtCNPJ = edicao(QStringLiteral("edtCNPJ"), QStringLiteral("C.N.P.J."), 1, 103);
    edtInsMun = edicao(QStringLiteral("edtInsMun"), QStringLiteral("Ins. Municipal"), 2, 95);
    edtInsEst = edicao(QStringLiteral("edtInsEst"), QStringLiteral("Ins. Estadual"), 2, 95, 224);
    edtEnde = edicao(QStringLiteral("edtEnde"), QStringLiteral("Endereço"), 3, 423);
    edtBai = edicao(QStringLiteral("edtBai"), QStringLiteral("Bairro"), 4, 367);
    edtCida = edicao(QStringLiteral("edtCida"), QStringLiteral("Cidade"), 5, 367);
    auto *lblUF = new QLabel(this);
    // rotulo is used for the text, font and alignment only; the geometry it sets is replaced on
    // the next line by a 30-pixel-wide label at x 480.
    rotulo(lblUF, QStringLiteral("U.F."), 480 - 106 + 30, 5);
    lblUF->setGeometry(480, 78 + 32 * 5, 30, 21);
    cmbUF = new QComboBox(this);
    cmbUF->setObjectName(QStringLiteral("cmbUF"));
    cmbUF->addItems(estados());
    cmbUF->setGeometry(512, 78 + 32 * 5, 49, 21);
    lblUF->setBuddy(cmbUF);
    edtCEP = edicao(QStringLiteral("edtCEP"), QStringLiteral("C.E.P."), 6, 71);
    edtFone = edicao(QStringLiteral("edtFone"), QStringLiteral("Telefone"), 7, 175);
    edtMail = edicao(QStringLiteral("edtMail"), QStringLiteral("e-Mail"), 8, 447);
    edtMail->setProperty("tag", 100);

    // The tab chain runs row by row and left to right, beginning with edtPrinc, which the base
    // form created before any of these edits.
    setTabOrder(edtPrinc, edtCNPJ);
    setTabOrder(edtCNPJ, edtInsMun);
    setTabOrder(edtInsMun, edtInsEst);
    setTabOrder(edtInsEst, edtEnde);
    setTabOrder(edtEnde, edtBai);
    setTabOrder(edtBai, edtCida);
    setTabOrder(edtCida, cmbUF);
    setTabOrder(cmbUF, edtCEP);
    setTabOrder(edtCEP, edtFone);
    setTabOrder(edtFone, edtMail);

    // FormCreate must come after every edit exists, since it binds them by pointer; the focus
    // proxy makes focusing the form focus the name field.
    FormCreate();
    setFocusProxy(edtPrinc);
}

TfrmCadaGraf::~TfrmCadaGraf() = default;

void TfrmCadaGraf::FormCreate()
{
    // definirDsPrinc also connects estadoMudou to dsPrincStateChange, so the override below
    // receives this dataset's state changes.
    if (!dsPrinc())
        definirDsPrinc(&m_dm.cdsGraf);
    ConjuntoDados &ds = *dsPrinc();
    // Each ligar binds to the current dsPrinc, so it relies on the dataset having been set just
    // above; the e-mail alone is bound in lower case.
    ligar(edtPrinc, QStringLiteral("RAZAO_SOCIAL"), Caixa::Maiusculas);
    ligar(edtCNPJ, QStringLiteral("CNPJ"), Caixa::Maiusculas);
    ligar(edtInsMun, QStringLiteral("INS_MUNICIPAL"), Caixa::Maiusculas);
    ligar(edtInsEst, QStringLiteral("INS_ESTADUAL"), Caixa::Maiusculas);
    ligar(edtEnde, QStringLiteral("ENDERECO"), Caixa::Maiusculas);
    ligar(edtBai, QStringLiteral("BAIRRO"), Caixa::Maiusculas);
    ligar(edtCida, QStringLiteral("CIDADE"), Caixa::Maiusculas);
    ligar(cmbUF, QStringLiteral("UF"), Caixa::Maiusculas);
    ligar(edtCEP, QStringLiteral("CEP"), Caixa::Maiusculas);
    ligar(edtFone, QStringLiteral("TELEFONE"), Caixa::Maiusculas);
    ligar(edtMail, QStringLiteral("EMAIL"), Caixa::Minusculas);
    if (!ds.ativo())
        ds.abrir();
    ds.editar();
    // A new record got its defaults after the state change was announced.
    carregarControles();
    // The layout's widths were made for other fonts: a masked field grows to its longest value.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (!e->inputMask().isEmpty())
            e->resize(qMax(e->width(), larguraParaMascara(e->inputMask(), e->fontMetrics(), e->sizeHint().width())),
                      e->height());
}

// The base work (actions, transaction) runs first; the status line callback is optional and is
// skipped when dsPrinc is null.
void TfrmCadaGraf::dsPrincStateChange()
{
    TfrmCadaPadrao::dsPrincStateChange();
    if (m_mostrarEstado && dsPrinc())
        m_mostrarEstado(*dsPrinc());
}

void TfrmCadaGraf::actSalvarExecute()
{
    ConjuntoDados &ds = *dsPrinc();
    // Controls are written first, so a field rule that throws stops the save before any lookup
    // runs.
    gravarControles();
    // A blank neighbourhood leaves ID_BAIRRO as it was; otherwise BuscarBairro's result replaces
    // it.
    const QString bairro = edtBai->text().trimmed();
    if (!bairro.isEmpty())
        ds.definir(QStringLiteral("ID_BAIRRO"), BuscarBairro(m_dm, bairro));
    const QString cidade = edtCida->text().trimmed();
    // The city lookup is given the state chosen in the pick list along with the trimmed name.
    if (!cidade.isEmpty())
        ds.definir(QStringLiteral("ID_CIDADE"), BuscarCidade(m_dm, cidade, cmbUF->currentText()));
    // The base save writes the controls again, checks required fields, saves, commits and closes.
    TfrmCadaPadrao::actSalvarExecute();
}

TfrmCadaGraf *cadastroGraficaAberto()
{
    return g_cadastro;
}

TfrmCadaGraf *AbrirCadastroGrafica(TdmPrinc &dm, QWidget *pnlPrinc,
                                   std::function<void(const ConjuntoDados &)> mostrarEstado)
{
    // A new form is built when none is open or when the open one belongs to a different work area.
    if (!g_cadastro || g_cadastro->parentWidget() != pnlPrinc) {
        g_cadastro = new TfrmCadaGraf(dm, pnlPrinc, std::move(mostrarEstado));
        // Cobrir is parented to the form, so it lives and dies with it.
        new Cobrir(g_cadastro, pnlPrinc);
        // Forgotten when it really closes: a close whose save was refused leaves it open.
        QObject::connect(g_cadastro, &TfrmPadrao::fechou, g_cadastro, [f = g_cadastro.data()] {
            // The raw pointer of this very form is captured: a newer form may already be held in
            // g_cadastro when an older one emits fechou, and only a match clears it.
            if (g_cadastro == f)
                g_cadastro = nullptr;
        });
    }
    // raise then show brings an existing form above the other work-area children; the name field
    // takes focus on every call.
    g_cadastro->raise();
    g_cadastro->show();
    g_cadastro->edtPrinc->setFocus(Qt::OtherFocusReason);
    return g_cadastro;
}

bool ResolverCadastroGraficaAoSair()
{
    // Copied to a local guarded pointer so the form itself, not whatever g_cadastro holds
    // afterwards, is used and checked.
    QPointer<TfrmCadaGraf> f = g_cadastro;
    if (!f)
        return true;
    // resolvido starts false, so the result is true only when resolverEdicao itself returned true.
    bool resolvido = false;
    protegido([&] { resolvido = f->resolverEdicao(); });
    return resolvido;
}

void FecharCadastroGrafica()
{
    // g_cadastro is cleared before close(), so cadastroGraficaAberto no longer returns this form
    // while it closes; close() does not go through actFecharExecute, so resolverEdicao is not run.
    if (g_cadastro) {
        TfrmCadaGraf *f = g_cadastro;
        g_cadastro = nullptr;
        f->close();
    }
}

} // namespace lumaro
