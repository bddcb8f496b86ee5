#pragma once

#include <QString>

namespace lumaro {

// Where the program's writable files live (Lumaro.INI, Dados/, Aidfs/): its own folder when it
// can write there (a build folder, a portable copy), otherwise the user's data folder
// (XDG data home + "/lumaro"), created when missing. Every deliverable finds them the same way.
QString pastaDeDados(const QString &pastaPrograma);

} // namespace lumaro
