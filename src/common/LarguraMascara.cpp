/*
 * Sizes a line edit for a Qt input mask: each mask position is replaced by the widest character
 * the font draws for that kind of position, and the advance of that text takes the place of the 17
 * "x" the edit's size hint makes room for.
 */
#include "LarguraMascara.h"

#include <QFontMetrics>

namespace lumaro {

namespace {

// The widest of some characters.
QChar maisLargo(const QFontMetrics &fm, QStringView candidatos)
{
    QChar r = candidatos.front();
    for (const QChar c : candidatos)
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(r))
            r = c;
    return r;
}

} // namespace

QString textoMaisLargo(const QString &mascara, const QFontMetrics &fm)
{
    static const QString digitos = QStringLiteral("0123456789");
    static const QString letras = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QChar digito = maisLargo(fm, digitos);
    const QChar letra = maisLargo(fm, letras);
    // Positions that take letters or digits use whichever of the widest digit and the widest
    // letter is wider.
    const QChar qualquer = maisLargo(fm, QString(digito) + letra);
    QString r;
    // The part after ';' names the blank character and takes no room, so the scan stops there.
    for (qsizetype i = 0; i < mascara.size() && mascara.at(i) != u';'; ++i) {
        switch (mascara.at(i).unicode()) {
        case u'9':
        case u'0':
        case u'D':
        case u'd':
        case u'#':
        case u'H':
        case u'h':
        case u'B':
        case u'b':
            r += digito;
            break;
        case u'A':
        case u'a':
            r += letra;
            break;
        case u'N':
        case u'n':
        case u'X':
        case u'x':
            r += qualquer;
            break;
        // Case switches and markers occupy no position of their own.
        case u'>':
        case u'<':
        case u'!':
        case u'[':
        case u']':
        case u'{':
        case u'}':
            break;
        // An escaped character is shown as it is; a backslash at the very end adds nothing.
        case u'\\':
            if (i + 1 < mascara.size())
                r += mascara.at(++i);
            break;
        default:
            r += mascara.at(i);
        }
    }
    return r;
}

int larguraParaMascara(const QString &mascara, const QFontMetrics &fm, int larguraSugerida)
{
    // Example: a suggested width of 150 with 'x' 7 pixels wide leaves 150 - 119 = 31 pixels of
    // frame and margins.
    const int moldura = larguraSugerida - 17 * fm.horizontalAdvance(u'x');
    // The cursor after the last character takes two more pixels.
    return moldura + fm.horizontalAdvance(textoMaisLargo(mascara, fm)) + 2;
}

} // namespace lumaro
