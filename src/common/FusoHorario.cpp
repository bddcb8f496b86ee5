/*
 * Points TZ at the system zone file unless the user already set a zone.
 */
#include "FusoHorario.h"

#include <QByteArray>
#include <QtGlobal>

namespace lumaro {

void fixarFusoHorario()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}

} // namespace lumaro
