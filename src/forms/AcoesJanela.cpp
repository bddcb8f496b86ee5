/*
 * Makes Enter act like Tab in the program's windows, and finds the register form's bar actions for
 * the focused control. Enter walks the focus chain through proximoControle. On a standard register
 * form it first lets a bound control write its field, stops at an empty required field, and may
 * offer to save. Both entry points look for the form only in the focused widget's direct parent.
 */
#include "AcoesJanela.h"

#include "ConjuntoDados.h"
#include "Dialogos.h"
#include "LigacaoCampo.h"
#include "ufrmCadaGraf.h"
#include "ufrmCadaPadrao.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace lumaro {

// Walks the focus chain after atual and answers the first widget that takes Tab focus and is in
// the same window, visible, enabled and without a focus proxy. Answers nullptr for a null atual,
// or when the chain ends or comes back to atual.
QWidget *proximoControle(QWidget *atual)
{
    if (!atual)
        return nullptr;
    QWidget *janela = atual->window();
    for (QWidget *w = atual->nextInFocusChain(); w && w != atual; w = w->nextInFocusChain()) {
        if (w->window() != janela || !w->isVisible() || !w->isEnabled() || w->focusProxy())
            continue;
        if (w->focusPolicy() & Qt::TabFocus)
            return w;
    }
    return nullptr;
}

namespace {

// The window's own focus: right after a message box the application may not have given the
// window back its activation, and then has no focus widget at all.
bool temFoco(const QWidget *w)
{
    return w && w->window()->focusWidget() == w;
}

} // namespace

void actEnterExecute(QWidget *menu, const std::function<void()> &clicarMenu)
{
    // Guarded, since moving focus, a field rule or a dialog below may destroy the focused control.
    QPointer<QWidget> atual = QApplication::focusWidget();
    if (!atual)
        return;
    auto *form = qobject_cast<TfrmCadaPadrao *>(atual->parentWidget());
    if (!form) {
        if (atual == menu) {
            if (clicarMenu)
                clicarMenu();
        } else if (QWidget *p = proximoControle(atual)) {
            p->setFocus(Qt::TabFocusReason);
        }
        return;
    }
    if (LigacaoCampo *ligacao = LigacaoCampo::de(atual)) {
        // Leaving the control writes it into its field, where a rule may send the focus back.
        QWidget *p = proximoControle(atual);
        // Moving focus away makes a bound control write its field. When a rule sends the focus
        // back to atual, the Enter stops there.
        if (p && p != atual) {
            p->setFocus(Qt::TabFocusReason);
            if (temFoco(atual))
                return;
        }
        const Campo *c = ligacao->campo();
        if (c && c->obrigatorio && c->nulo()) {
            dialogos().mostrar({QStringLiteral("Aviso"),
                                QStringLiteral("O campo ") + c->nomeExibicao()
                                    + QStringLiteral(" não pode ficar vazio! Favor verificar."),
                                Icone::Aviso, true, Ok, Ok});
            if (atual)
                atual->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A control whose "tag" property is 100, on a form whose main data set is editing, offers to
    // save. Declining leaves the focus where it is.
    if (atual && atual->property("tag").toInt() == 100 && form->dsPrinc() && form->dsPrinc()->editando()) {
        if (!dialogos().pergunta(QStringLiteral("Pergunta"), QStringLiteral("Deseja salvar este registro?"),
                                 Icone::Pergunta, true))
            return;
        QPointer<TfrmCadaPadrao> f = form;
        protegido([&] { f->actSalvarExecute(); });
    }
    // Moves on only when the focus is still on atual, since saving or a message box may already
    // have moved it.
    if (temFoco(atual))
        if (QWidget *p = proximoControle(atual))
            p->setFocus(Qt::TabFocusReason);
}

QAction *acaoDoCadastroFocado(AcaoCadastro qual)
{
    QWidget *atual = QApplication::focusWidget();
    auto *form = atual ? qobject_cast<TfrmCadaGraf *>(atual->parentWidget()) : nullptr;
    if (!form)
        return nullptr;
    switch (qual) {
    case AcaoCadastro::Salvar:
        return form->actSalvar;
    case AcaoCadastro::Cancelar:
        return form->actCanc;
    case AcaoCadastro::Fechar:
        return form->actFechar;
    }
    return nullptr;
}

} // namespace lumaro
