/*
 * Writes a value for a person: NULL gives an empty text, dates and times use the program's fixed
 * formats, and every other type falls back to QVariant::toString.
 */
#include "TextoValor.h"

#include "FormatoData.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace lumaro {

QString textoDeValor(const QVariant &valor)
{
    if (valor.isNull())
        return {};
    switch (valor.typeId()) {
    case QMetaType::QDateTime:
        return valor.toDateTime().toString(formatoData::dataHora);
    case QMetaType::QDate:
        return valor.toDate().toString(formatoData::data);
    case QMetaType::QTime:
        return valor.toTime().toString(formatoData::hora);
    default:
        return valor.toString();
    }
}

} // namespace lumaro
