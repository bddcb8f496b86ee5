#pragma once

// The print shop's answer to a request: accepting (status "5") or refusing it ("3"), stored in
// one transaction with an optional observation, then the return package and the two e-mails,
// to the municipality and to the responsible company. Resending runs the same operations for
// a request already answered.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumaro {

class TdmPrinc;

// What an answer needs from whoever runs it. Every callback may be left unset.
struct ContextoResposta
{
    QString pastaPrograma;        // the return folder is pastaPrograma + "/Aidfs/Retorno/"
    bool modoReenvio = false;     // the resend command is running
    std::function<void(const QString &texto, const QColor &painel, const QColor &letra)> atualizarStatus;
    // The main window accepts no command between the first question and the end.
    std::function<void(bool habilitada)> habilitarJanela;
    // EnviarEmail: recipient, subject, status-line text, body lines, attachment; true when sent.
    std::function<bool(const QString &, const QString &, const QString &, const QStringList &, const QString &)>
        enviarEmail;
    // The observation form, modal, on cdsObse's current row.
    std::function<void()> mostrarObservacao;
    // The current document, when one was built: its stamp set to the text and shown again.
    std::function<void(const QString &carimbo)> carimbarDocumento;
    // ImprimirAIDF, when the operator wants the document printed after accepting.
    std::function<void()> imprimirAidf;
};

// The two questions whose answers a caller without an operator decides in advance.
inline const QString kPerguntaObservacaoAceite =
    QStringLiteral("Você deseja incluir uma observação para esta solicitação?");
inline const QString kPerguntaObservacaoRecusa =
    QStringLiteral("Você deseja incluir uma observação para recusa desta A.I.D.F.?");
inline const QString kPerguntaImprimir = QStringLiteral("Você deseja imprimir a A.I.D.F. agora?");

// Each returns true when it went through its last step (the answer stored, its package written
// and its notifications tried); false when it stopped before: no consent, a request that
// changed meanwhile, a failed save. An error that escapes has already passed through the
// closing step (transaction rolled back, status line idle, window enabled).
bool FinalizarAIDF(TdmPrinc &dm, const ContextoResposta &contexto);
bool RecusarAIDF(TdmPrinc &dm, const ContextoResposta &contexto);

// The resend command: on an empty request list a notice; otherwise the answer of the current
// row runs again (refusal for "3", acceptance for "5"), nothing for any other status.
void ReenviarEmail(TdmPrinc &dm, const std::function<void()> &recusar, const std::function<void()> &finalizar);

// Reads the request of the list's current row afresh into cdsSoliRece; warns and answers false
// when it is no longer in the database.
bool LocalizarSolicitacao(TdmPrinc &dm);

// The print shop's observation ("G") on the re-read request, edited in the observation form;
// cdsObse stays open for the return package.
void IncluirObservacao(TdmPrinc &dm, const ContextoResposta &contexto);

// The one HTML line of the notification.
QStringList CorpoEmailResposta(bool aceitacao, const QString &numero, const QString &solicitante,
                               const QString &grafica);

} // namespace lumaro
