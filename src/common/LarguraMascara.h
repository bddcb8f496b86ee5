#pragma once

#include <QString>

class QFontMetrics;

namespace lumaro {

// The longest value a Qt input mask ("00.000.000/0000-00;_") can show in a font: each position
// holds the widest character it accepts, literals stay as they are.
QString textoMaisLargo(const QString &mascara, const QFontMetrics &fm);

// The width a line edit needs to show that value whole, from the edit's own size hint (which
// Qt makes room for 17 "x" in) and its text cursor.
int larguraParaMascara(const QString &mascara, const QFontMetrics &fm, int larguraSugerida);

} // namespace lumaro
