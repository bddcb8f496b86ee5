#pragma once

// The program's short date format, dd/mm/yyyy, and the times written after it: every date the
// operator reads or types goes through these.

#include <QString>

namespace lumaro::formatoData {

inline const QString data = QStringLiteral("dd/MM/yyyy");
inline const QString dataHora = QStringLiteral("dd/MM/yyyy hh:mm:ss");
inline const QString dataHoraMinutos = QStringLiteral("dd/MM/yyyy hh:mm");
inline const QString dataHoraMilesimos = QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz");
inline const QString hora = QStringLiteral("hh:mm:ss");
inline const QString horaMinutos = QStringLiteral("hh:mm");
inline const QString horaMilesimos = QStringLiteral("hh:mm:ss.zzz");

} // namespace lumaro::formatoData
