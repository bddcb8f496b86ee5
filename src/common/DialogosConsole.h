#pragma once

#include "Dialogos.h"

#include <cstdio>

namespace lumaro {

// Dialogs for the command-line tools: every message becomes one line "título: texto" (line breaks
// inside the text become blanks), questions get a fixed answer, file dialogs are never available.
class DialogosConsole : public Dialogos
{
public:
    explicit DialogosConsole(bool responderSim = false, FILE *saida = stdout) : m_sim(responderSim), m_saida(saida) {}

    Botao mostrar(const Mensagem &m) override;
    QStringList abrirArquivos(const EscolhaArquivo &) override { return {}; }
    QString salvarArquivo(const EscolhaArquivo &) override { return {}; }

    // The message as one line, "título: texto", with the answer of a question after it.
    static QString linha(const Mensagem &m, Botao resposta);

protected:
    // The answer a question gets; the fixed one unless a tool knows better for some questions.
    virtual Botao responder(const Mensagem &m) const;

private:
    bool m_sim;
    FILE *m_saida;
};

} // namespace lumaro
