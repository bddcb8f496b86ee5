// The print shop's answer in the main window: "Aceitar/Finalizar" (command 4), "Recusar" (5),
// the answer that "Reenviar Email" (11) runs again and the print command's offer to accept.
#include "Configuracao.h"
#include "Ligacoes.h"
#include "PreviewDocumento.h"
#include "frmPrinc.h"
#include "uEnvioEmail.h"
#include "uResposta.h"
#include "udmPrinc.h"
#include "ufrmObse.h"
#include "upnlAIDF.h"
#include "uqrAutoImprDocuFisc.h"

using namespace lumaro;

namespace {

// The mail context is built again on each send and reads the program folder's configuration at
// that moment, so changed mail options apply to the next send.
ContextoEmail contextoEmail(TfrmPrincipal *j)
{
    ContextoEmail c;
    c.opcoes = OpcoesEmail::de(Configuracao(j->pastaPrograma()));
    c.atualizarStatus = [j](const QString &texto, const QColor &painel, const QColor &letra) {
        j->AtualizarStatus(texto, painel, letra);
    };
    // The mail program's compose window comes up over ours; ours comes back afterwards.
    c.janelaAoFundo = [j] { j->lower(); };
    c.janelaNaFrente = [j] {
        j->raise();
        j->activateWindow();
    };
    return c;
}

// A new context is built for each accept or refuse, so modoReenvio and the program folder are read
// when the command runs. The callbacks keep the window pointer and the data module by reference,
// so both must outlive the operations; main keeps both until it returns.
ContextoResposta contextoResposta(TfrmPrincipal *j, TdmPrinc &dm)
{
    ContextoResposta c;
    c.pastaPrograma = j->pastaPrograma();
    c.modoReenvio = j->modoReenvio();
    c.atualizarStatus = [j](const QString &texto, const QColor &painel, const QColor &letra) {
        j->AtualizarStatus(texto, painel, letra);
    };
    c.habilitarJanela = [j](bool habilitada) { j->setEnabled(habilitada); };
    c.enviarEmail = [j, &dm](const QString &para, const QString &assunto, const QString &status,
                             const QStringList &corpo, const QString &anexo) {
        return EnviarEmail(dm, contextoEmail(j), para, assunto, status, corpo, anexo);
    };
    c.mostrarObservacao = [j, &dm] { MostrarObservacao(dm, j); };
    // The stamp goes onto the document in the query panel's preview. findChild searches the
    // window's descendants, where ligarConsulta placed the panel. With no panel or no document
    // built yet, nothing happens.
    c.carimbarDocumento = [j](const QString &carimbo) {
        TpnlAIDF *painel = j->findChild<TpnlAIDF *>();
        TqrAutoImprDocuFisc *doc = painel ? painel->Prev->documento() : nullptr;
        if (!doc)
            return;
        doc->definirCarimbo(carimbo);
        painel->Prev->atualizar();
    };
    // The call goes through the operations table, so it runs the print command that ligarConsulta
    // wired. If that entry was never set, nothing happens.
    c.imprimirAidf = [j] {
        if (j->operacoes.ImprimirAIDF)
            j->operacoes.ImprimirAIDF();
    };
    return c;
}

} // namespace

void lumaro::ligarResposta(TfrmPrincipal &janela, TdmPrinc &dm)
{
    TfrmPrincipal *j = &janela;
    // Both commands build their context on each run. ligarConsulta's print command reads
    // FinalizarAIDF only when its question is answered, so wiring it here after that file is
    // enough.
    janela.operacoes.FinalizarAIDF = [j, &dm] { FinalizarAIDF(dm, contextoResposta(j, dm)); };
    janela.operacoes.RecusarAIDF = [j, &dm] { RecusarAIDF(dm, contextoResposta(j, dm)); };
}
