/*
 * Turns each message into one console line and answers it without waiting: a question offering
 * both Yes and No gets the answer fixed at construction, any other message its default button, and
 * when Yes is among the buttons the answer is printed after the text.
 */
#include "DialogosConsole.h"

namespace lumaro {

QString DialogosConsole::linha(const Mensagem &m, Botao resposta)
{
    QString texto = m.texto;
    texto.replace(QLatin1String("\r\n"), QLatin1String(" "));
    texto.replace(QLatin1Char('\r'), QLatin1Char(' '));
    texto.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return m.titulo.trimmed() + QLatin1String(": ") + texto.trimmed()
        + ((m.botoes & Sim) ? (resposta == Sim ? QStringLiteral(" [Sim]") : QStringLiteral(" [Não]")) : QString());
}

Botao DialogosConsole::mostrar(const Mensagem &m)
{
    const Botao resposta = responder(m);
    std::fputs((linha(m, resposta) + QLatin1Char('\n')).toLocal8Bit().constData(), m_saida);
    std::fflush(m_saida);
    return resposta;
}

Botao DialogosConsole::responder(const Mensagem &m) const
{
    // A box with Yes but no No, or with Ok only, is not treated as a question and returns
    // m.padrao.
    if ((m.botoes & Sim) && (m.botoes & Nao))
        return m_sim ? Sim : Nao;
    return m.padrao;
}

} // namespace lumaro
