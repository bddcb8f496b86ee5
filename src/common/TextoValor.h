#pragma once

// A value as the program writes it for a person: dates and times in the program's format,
// anything else as Qt writes it, NULL as an empty text.

#include <QString>
#include <QVariant>

namespace lumaro {

QString textoDeValor(const QVariant &valor);

} // namespace lumaro
