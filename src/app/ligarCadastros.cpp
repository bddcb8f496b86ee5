// Wiring of the registration forms and dialogs into the main window: commands 1, 8 and 10,
// the start-up notice, and the window's keys that serve the embedded registration.
#include "AcoesJanela.h"
#include "Configuracao.h"
#include "ConjuntoDados.h"
#include "Ligacoes.h"
#include "frmPrinc.h"
#include "udmPrinc.h"
#include "ufrmCadaGraf.h"
#include "ufrmCadaParam.h"
#include "ufrmPadrao.h"
#include "ufrmSobre.h"
#include "unAVISO.h"

#include "Dialogos.h"

#include <QAction>
#include <QPointer>
#include <QTreeWidget>

using namespace lumaro;

// Replaces the window's registration operations and the shared help hook, then adds four
// window-wide key actions. The lambdas hold janela and dm by reference, so both must outlive the
// window's use of them.
void lumaro::ligarCadastros(TfrmPrincipal &janela, TdmPrinc &dm)
{
    TfrmPrincipal::Operacoes &op = janela.operacoes;
    op.AbrirCadastroGrafica = [&janela, &dm] {
        TfrmCadaGraf *f = AbrirCadastroGrafica(dm, janela.areaTrabalho(),
                                               [&janela](const ConjuntoDados &ds) { janela.AtualizarStatus(ds); });
        // The registration's state means nothing once it has closed.
        QObject::connect(f, &TfrmPadrao::fechou, &janela, &TfrmPrincipal::AtualizarStatusEspera, Qt::UniqueConnection);
    };
    // The hook is static and shared by every form. The QPointer turns it into a no-op once the
    // window is destroyed.
    TfrmPadrao::abrirAjuda = [j = QPointer<TfrmPrincipal>(&janela)](int contexto) {
        if (j)
            j->abrirAjuda(contexto);
    };
    // Ending the program does not lose what the registration holds unsaved.
    op.podeFechar = [] { return ResolverCadastroGraficaAoSair(); };
    op.EditarParametros = [&janela, &dm] { EditarParametros(dm, &janela); };
    op.MostrarSobre = [&janela] { MostrarSobre(&janela); };
    op.mostrarAvisoInicial = [&janela] {
        const QString pasta = janela.pastaPrograma();
        // The notice's callback stores apresentarAviso as false in the configuration of the
        // program's folder, so later start-ups skip it.
        MostrarAviso([pasta] { Configuracao(pasta).definirApresentarAviso(false); });
    };

    auto acao = [&janela](const char *nome, const QList<QKeySequence> &atalhos, std::function<void()> f) {
        auto *a = new QAction(&janela);
        a->setObjectName(QString::fromLatin1(nome));
        a->setShortcuts(atalhos);
        // WindowShortcut makes the keys work wherever focus is inside the window, and each trigger
        // runs under protegido.
        a->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(a, &QAction::triggered, &janela, [f] { protegido(f); });
        janela.addAction(a);
    };
    acao("actEnter", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
         [&janela] { actEnterExecute(janela.TV(), [&janela] { janela.TVClick(); }); });
    // Forwards the key to the matching action of the focused registration form, doing nothing when
    // no registration has focus.
    auto encaminhar = [](AcaoCadastro qual) {
        return [qual] {
            if (QAction *a = acaoDoCadastroFocado(qual))
                a->trigger();
        };
    };
    acao("actSalvar", {QKeySequence(Qt::CTRL | Qt::Key_S)}, encaminhar(AcaoCadastro::Salvar));
    acao("actCanc", {QKeySequence(Qt::Key_F7)}, encaminhar(AcaoCadastro::Cancelar));
    acao("Action1", {QKeySequence(Qt::CTRL | Qt::Key_F4)}, encaminhar(AcaoCadastro::Fechar));
}
