#pragma once

// The start-up notice: read the help before using the program; it can be switched off.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumaro {

class TAVISO : public QDialog
{
    Q_OBJECT
public:
    // naoApresentar writes the setting that turns the notice off; it throws when it cannot.
    explicit TAVISO(std::function<void()> naoApresentar, QWidget *pai = nullptr);

    static QString texto();

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QCheckBox *CB = nullptr;

    void BitBtn1Click();

protected:
    // Escape and the title bar close the notice by the same rule as its button.
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // Writes the box's choice; false, with the error shown, when the file refused it.
    bool liberar();
    std::function<void()> m_naoApresentar;
    bool m_liberado = false;
};

// Shows the notice modally.
void MostrarAviso(std::function<void()> naoApresentar, QWidget *pai = nullptr);

} // namespace lumaro
