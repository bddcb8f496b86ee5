#pragma once

// Sending one notification: the recipient's address checked and corrected with the operator,
// the account chosen, then the SMTP route or the workstation's mail program.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumaro {

class Configuracao;
class ConjuntoDados;
class TdmPrinc;

// What a deployment sets in the configuration file for mail.
struct OpcoesEmail
{
    QString servidorReserva;      // host of the fallback account's SMTP server
    QString remetenteReserva;     // sender address of the fallback account
    QString certificados;         // extra certificate authorities
    int tempoLimite = 30;         // seconds a server may stay silent

    static OpcoesEmail de(const Configuracao &configuracao);
};

// The account a message goes out with.
struct ContaEmail
{
    static constexpr int kPortaReserva = 25;

    QString usuario;
    QString senha;                // plain
    QString host;
    int porta = kPortaReserva;
    QString remetente;
    bool reserva = false;         // the parameters were incomplete
};

// The parameters' account when all five values are there, otherwise every value from the
// fallback account. `parametros` is open on PARAMETRO_SISTEMA.
ContaEmail contaDeEnvio(const ConjuntoDados &parametros, const OpcoesEmail &opcoes);

// How a notification reaches the window. Every callback may be left unset.
struct ContextoEmail
{
    OpcoesEmail opcoes;
    std::function<void(const QString &texto, const QColor &painel, const QColor &letra)> atualizarStatus;
    // The mail program's window must come up over ours, and ours back afterwards.
    std::function<void()> janelaAoFundo;
    std::function<void()> janelaNaFrente;
    // The address dialog; unset: PedirEmail.
    std::function<QString()> pedirEmail;
};

// Sends one notification with the return package attached (anexo may be empty). True only when
// the message was handed over: accepted by the SMTP server or by the mail program. Failures were
// told to the operator; an error while sending again to an address corrected after the server's
// "not fully qualified" refusal is not handled here and escapes.
bool EnviarEmail(TdmPrinc &dm, const ContextoEmail &contexto, const QString &destinatario, const QString &assunto,
                 const QString &textoStatus, const QStringList &corpo, const QString &anexo);

// The mail-program route: true when the mail program accepted the message.
bool EnviarViaMapi(TdmPrinc &dm, const ContextoEmail &contexto, const QString &assunto, const QString &anexo,
                   const QString &destinatario, const QStringList &corpo, const QString &remetente);

} // namespace lumaro
