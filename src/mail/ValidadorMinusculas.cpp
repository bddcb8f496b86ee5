#include "ValidadorMinusculas.h"

#include <QLocale>

namespace lumaro {

QValidator::State ValidadorMinusculas::validate(QString &texto, int &cursor) const
{
    // Lower case keeps the length of Portuguese text, so the cursor stays where it was.
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    texto = br.toLower(texto);
    cursor = qMin(cursor, int(texto.size()));
    return Acceptable;
}

} // namespace lumaro
