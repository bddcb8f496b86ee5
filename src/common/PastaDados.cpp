/*
 * Picks the folder for writable files: the program's own folder when it can be written, else a
 * "lumaro" folder under the generic data location, created when missing.
 */
#include "PastaDados.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumaro {

QString pastaDeDados(const QString &pastaPrograma)
{
    const QString programa = QDir::cleanPath(pastaPrograma);
    if (QFileInfo(programa).isWritable())
        return programa;
    const QString dados =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/lumaro");
    QDir().mkpath(dados);
    return QDir::cleanPath(dados);
}

} // namespace lumaro
