#pragma once

// Start-up's update step: the update library found beside the program is loaded, run once and,
// when it succeeded, deleted, as an update that has been applied.

#include <QColor>
#include <QString>
#include <functional>

namespace lumaro {

inline const QString kArquivoAtualizacao = QStringLiteral("Dorvane.so");

struct ContextoAtualizacao
{
    QString pasta;             // where the library is looked for
    QString telefoneSuporte;   // empty: the warning names the program's supplier instead
    std::function<void(const QString &texto, const QColor &painel, const QColor &letra)> atualizarStatus;
};

// Never throws: whatever happens, start-up goes on.
void CarregarAtualizacao(const ContextoAtualizacao &contexto);

} // namespace lumaro
