#pragma once

// A date box that may be empty ("  /  /    "), named by the label beside it.

#include <QDate>
#include <QLineEdit>
#include <optional>

namespace lumaro {

class CaixaData : public QLineEdit
{
    Q_OBJECT
public:
    explicit CaixaData(const QString &rotulo, QWidget *pai = nullptr);
    QString rotulo() const { return m_rotulo; }
    std::optional<QDate> data() const;
    // Something typed that is not a date: "31/02/2026", "31/12/".
    bool invalida() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString m_rotulo;
};

} // namespace lumaro
