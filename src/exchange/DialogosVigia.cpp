/*
 * Gets the answer from responder, then keeps linha's text for the message and that answer.
 */
#include "DialogosVigia.h"

namespace lumaro {

Botao DialogosVigia::mostrar(const Mensagem &m)
{
    const Botao resposta = responder(m);
    m_mensagens.append(linha(m, resposta));
    return resposta;
}

} // namespace lumaro
