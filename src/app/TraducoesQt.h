#pragma once

class QCoreApplication;

namespace lumaro {

// Qt's own texts (file, print and overwrite dialogs, standard buttons) in Brazilian Portuguese,
// whatever the machine's language: the operator is Brazilian. False when the translations are
// not installed (Debian package qt6-translations-l10n).
bool instalarTraducoesQt(QCoreApplication &app);

} // namespace lumaro
