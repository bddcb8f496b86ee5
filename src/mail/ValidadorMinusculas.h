#pragma once

// Puts the text of a line edit into lower case as it changes: typed keys, input-method text
// (dead keys, composed letters) and pasted text all pass through the edit's validator.

#include <QValidator>

namespace lumaro {

class ValidadorMinusculas : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &texto, int &cursor) const override;
};

} // namespace lumaro
