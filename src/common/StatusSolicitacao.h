#pragma once

// The codes of a request's STATUS (SOLIC_AIDF and the request list), each compared and written
// through these names only. Any other value, or NULL, is a status the program does not define.

#include <QString>

namespace lumaro::statusSolicitacao {

inline const QString aprovada = QStringLiteral("2");        // approved by the municipality, sent to the print shop
inline const QString recusada = QStringLiteral("3");        // refused by the print shop
inline const QString recusaDefinitiva = QStringLiteral("4"); // a refusal that cannot be reopened; never written here
inline const QString aceita = QStringLiteral("5");          // accepted and finalized by the print shop

} // namespace lumaro::statusSolicitacao
