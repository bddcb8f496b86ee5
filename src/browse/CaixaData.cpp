/*
 * A line edit masked to two digits, two digits and four digits that reads its text back as an
 * optional date. Its minimum size equals its preferred size: at least 100 pixels, or the width the
 * mask needs in the current font. invalida tells an untouched box apart from one holding digits
 * that do not parse as a date.
 */
#include "CaixaData.h"

#include "FormatoData.h"
#include "LarguraMascara.h"
#include "uFuncoes.h"

namespace lumaro {

CaixaData::CaixaData(const QString &rotulo, QWidget *pai) : QLineEdit(pai), m_rotulo(rotulo)
{
    setInputMask(QStringLiteral("99/99/9999;_"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CaixaData::sizeHint() const
{
    // 100 pixels, or what the font needs for the longest date.
    const QSize s = QLineEdit::sizeHint();
    return {qMax(100, larguraParaMascara(inputMask(), fontMetrics(), s.width())), s.height()};
}

QSize CaixaData::minimumSizeHint() const
{
    return sizeHint();
}

std::optional<QDate> CaixaData::data() const
{
    const QDate d = QDate::fromString(text(), formatoData::data);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

bool CaixaData::invalida() const
{
    // A box with no digits counts as empty, not invalid. Only text with digits that fails to parse
    // is reported.
    return !SomenteNumeros(text()).isEmpty() && !data();
}

} // namespace lumaro
