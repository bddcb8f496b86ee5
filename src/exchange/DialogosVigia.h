#pragma once

#include "DialogosConsole.h"

#include <QStringList>

namespace lumaro {

// The dialogs of the unattended folder watch: nobody is there to answer, so every question gets
// No (nothing already answered is reopened), and what a package's receiving says is kept as its
// reason instead of being shown.
class DialogosVigia : public DialogosConsole
{
public:
    Botao mostrar(const Mensagem &m) override;

    // Before each package.
    void limpar() { m_mensagens.clear(); }
    // The package's first message, "título: texto"; empty when it said nothing.
    QString motivo() const { return m_mensagens.value(0); }

private:
    QStringList m_mensagens;
};

} // namespace lumaro
