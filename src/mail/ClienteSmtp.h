#pragma once

// The SMTP client: one connection per message, AUTH with the account, STARTTLS whenever the
// server offers it and TLS from the start on port 465, certificates checked.

#include "Erros.h"
#include "MensagemEmail.h"

#include <QString>

namespace lumaro {

// A failed transfer: a Portuguese sentence for the operator, followed by the server's own reply
// line when there is one.
class ErroSmtp : public Erro
{
public:
    ErroSmtp(const QString &texto, QString respostaServidor)
        : Erro(respostaServidor.isEmpty() ? texto : texto + u'\r' + respostaServidor),
          m_resposta(std::move(respostaServidor))
    {}
    const QString &respostaServidor() const { return m_resposta; }

private:
    QString m_resposta;
};

class ClienteSmtp
{
public:
    static constexpr int kPortaTlsImplicito = 465;

    QString host;
    int porta = 25;
    QString usuario;
    QString senha;
    QString certificadosExtra;    // a CA file trusted besides the system's
    int tempoLimite = 30;         // seconds the server may stay silent

    // Connects, sends and disconnects. While the server is answering, window events keep
    // flowing (the caller has disabled what must not run meanwhile); a second send started from
    // one of those events is refused. Throws ErroSmtp.
    void enviar(const MensagemEmail &mensagem) const;

    // True while a message is on its way.
    static bool enviando();
};

} // namespace lumaro
