/*
 * Base registration form: one record of a main dataset edited through LigacaoCampo bindings, with
 * Salvar and Cancelar actions and toolbar buttons. definirDsPrinc ties the dataset's estadoMudou
 * signal to dsPrincStateChange, which enables the actions while the record is in edit and begins a
 * transaction on TdmPrinc. Save writes the controls, checks required fields, saves, commits and
 * closes; cancel drops the edit and any pending updates and closes. While shown, fields other than
 * decimals and ANO are left-aligned, and closeEvent restores the stored alignments.
 */
#include "ufrmCadaPadrao.h"

#include "Artes.h"
#include "ConjuntoDados.h"
#include "Dialogos.h"
#include "IconesDeBorda.h"
#include "udmPrinc.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace lumaro {

TfrmCadaPadrao::TfrmCadaPadrao(TdmPrinc &dm, QWidget *pai) : TfrmPadrao(pai), m_dm(dm)
{
    setObjectName(QStringLiteral("frmCadaPadrao"));
    setWindowTitle(QStringLiteral("Padrão para cadastro"));
    // No border icons: the form closes through its own actions only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setProperty("palavraAjuda", QStringLiteral("F1"));

    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(QFont(QStringLiteral("Arial")));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(8, 68, 100, 21);
    edtPrinc = new QLineEdit(this);
    edtPrinc->setObjectName(QStringLiteral("edtPrinc"));
    edtPrinc->setGeometry(114, 68, 200, 21);
    PintarControle(edtPrinc, kCorSemFoco);
    Label1->setBuddy(edtPrinc);

    actSalvar = criarAcao(QStringLiteral("actSalvar"), QStringLiteral("Salvar"),
                          QStringLiteral("Salvar registro corrente"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actCanc = criarAcao(QStringLiteral("actCanc"), QStringLiteral("Cancelar"),
                        QStringLiteral("Cancelar operação corrente"), QKeySequence(Qt::Key_F7));
    // Each action reaches its virtual handler inside protegido, so subclass overrides such as a
    // form's own save run from the same buttons and shortcuts.
    connect(actSalvar, &QAction::triggered, this, [this] { protegido([this] { actSalvarExecute(); }); });
    connect(actCanc, &QAction::triggered, this, [this] { protegido([this] { actCancExecute(); }); });
    sbtnSalv = adicionarBotao(QStringLiteral("sbtnSalv"), actSalvar, artes::botaoSalvar());
    sbtnCanc = adicionarBotao(QStringLiteral("sbtnCanc"), actCanc, artes::botaoCancelar());
    // Both stay disabled until definirDsPrinc or a state change finds the dataset in edit.
    actSalvar->setEnabled(false);
    actCanc->setEnabled(false);

    // focarCampo filters these requests down to this form's own dataset.
    connect(&dm, &TdmPrinc::focarCampo, this, &TfrmCadaPadrao::focarCampo);
}

void TfrmCadaPadrao::definirDsPrinc(ConjuntoDados *ds)
{
    // The old connection is dropped first, so a form switched to another dataset reacts only to
    // the new one.
    if (m_conexaoEstado)
        disconnect(m_conexaoEstado);
    m_dsPrinc = ds;
    if (ds)
        m_conexaoEstado = connect(ds, &ConjuntoDados::estadoMudou, this, [this] { dsPrincStateChange(); });
    // Set at once because a dataset already in edit may send no further state change.
    const bool editando = ds && ds->editando();
    actSalvar->setEnabled(editando);
    actCanc->setEnabled(editando);
}

LigacaoCampo *TfrmCadaPadrao::ligar(QWidget *controle, const QString &campo, Caixa caixa)
{
    // Binds to the current m_dsPrinc, so definirDsPrinc must come first; the binding is kept in
    // m_ligacoes and shows its field at once.
    auto *l = new LigacaoCampo(controle, *m_dsPrinc, campo, caixa);
    l->aoEntrar = [this](QWidget *w) { edtPrincEnter(w); };
    l->aoSair = [this](QWidget *w) { edtPrincExit(w); };
    PintarControle(controle, kCorSemFoco);
    m_ligacoes << l;
    l->carregar();
    return l;
}

void TfrmCadaPadrao::carregarControles()
{
    for (LigacaoCampo *l : std::as_const(m_ligacoes))
        l->carregar();
}

void TfrmCadaPadrao::gravarControles()
{
    for (LigacaoCampo *l : std::as_const(m_ligacoes))
        l->gravar();
}

void TfrmCadaPadrao::edtPrincEnter(QWidget *controle)
{
    PintarControle(controle, kCorFoco);
}

void TfrmCadaPadrao::edtPrincExit(QWidget *controle)
{
    PintarControle(controle, kCorSemFoco);
}

void TfrmCadaPadrao::focarCampo(ConjuntoDados *ds, const QString &campo)
{
    // Requests for other datasets or arriving while hidden are ignored; names match ignoring case,
    // and the first bound control that is visible wins.
    if (ds != m_dsPrinc || !isVisible())
        return;
    for (LigacaoCampo *l : std::as_const(m_ligacoes))
        if (l->nomeCampo().compare(campo, Qt::CaseInsensitive) == 0 && l->controle() && l->controle()->isVisible()) {
            l->controle()->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void TfrmCadaPadrao::dsPrincStateChange()
{
    const bool editando = m_dsPrinc && m_dsPrinc->editando();
    actSalvar->setEnabled(editando);
    actCanc->setEnabled(editando);
    // Begun only when none is open, so repeated state changes during one edit do not start a
    // second transaction.
    if (editando && !m_dm.emTransacao())
        m_dm.iniciarTransacao();
}

void TfrmCadaPadrao::actSalvarExecute()
{
    if (!m_dsPrinc)
        return;
    ConjuntoDados &ds = *m_dsPrinc;
    // A field rule that throws, or a failed required-field check, leaves the record in edit with
    // what was typed.
    gravarControles();
    if (!m_dm.VerificarObrigatorios(ds))
        return;
    ds.gravar();
    if (m_dm.emTransacao())
        m_dm.confirmarTransacao();
    // With the record no longer in edit, resolverEdicao asks nothing and takes the cancel path,
    // which closes the form.
    actFecharExecute();
}

void TfrmCadaPadrao::actCancExecute()
{
    if (m_dsPrinc) {
        m_dsPrinc->cancelar();
        // A change the database refused is still held by the dataset: let it go.
        if (m_dsPrinc->alteracoesPendentes() > 0)
            m_dsPrinc->cancelarAtualizacoes();
    }
    // The form closes even when there is no dataset.
    close();
}

bool TfrmCadaPadrao::resolverEdicao()
{
    // Guarded, so a form destroyed by the save or cancel below counts as resolved instead of being
    // read.
    QPointer<TfrmCadaPadrao> eu = this;
    // The question is asked only while editing; No, or a record not in edit, takes the cancel
    // path.
    if (m_dsPrinc && m_dsPrinc->editando()
        && dialogos().pergunta(QStringLiteral("Pergunta"),
                               QStringLiteral("Este registro está em modo de edição! Deseja salvá-lo?")))
        actSalvarExecute();
    else
        actCancExecute();
    // True when the form is gone, has no dataset, or the record left edit; a save refused by a
    // required check leaves it in edit and gives false.
    return !eu || !m_dsPrinc || !m_dsPrinc->editando();
}

void TfrmCadaPadrao::actFecharExecute()
{
    // A save that was refused keeps the form open with what was typed, as Salvar itself does.
    if (!resolverEdicao())
        return;
    TfrmPadrao::actFecharExecute();
}

void TfrmCadaPadrao::FormActivate()
{
    // Stored once: a second activation would save the left alignment as the original one.
    if (!m_dsPrinc || !m_dsPrinc->ativo() || !m_alinhamentos.isEmpty())
        return;
    // Each field's alignment is stored before it changes; decimal fields and ANO keep theirs.
    for (Campo *c : m_dsPrinc->campos()) {
        m_alinhamentos << TAligField{c->nome, c->alinhamento};
        if (c->tipo != TipoColuna::Decimal && c->nome != QLatin1String("ANO"))
            c->alinhamento = Qt::AlignLeft;
    }
    // Reloaded so the controls show their fields with the new alignments.
    carregarControles();
}

void TfrmCadaPadrao::showEvent(QShowEvent *e)
{
    // Only a window of its own loses its border icons; an embedded form is left as it is.
    if (!embutido())
        semIconesDeBorda(this);
    TfrmPadrao::showEvent(e);
    // Runs on every show, but returns early after the first because m_alinhamentos is then
    // non-empty.
    FormActivate();
}

void TfrmCadaPadrao::closeEvent(QCloseEvent *e)
{
    // Only fields still found are restored; clearing afterwards lets the next show store
    // alignments again.
    if (m_dsPrinc)
        for (const TAligField &a : std::as_const(m_alinhamentos))
            if (Campo *c = m_dsPrinc->acharCampo(a.nome))
                c->alinhamento = a.alinhamento;
    m_alinhamentos.clear();
    TfrmPadrao::closeEvent(e);
}

} // namespace lumaro
