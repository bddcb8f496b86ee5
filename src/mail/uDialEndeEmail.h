#pragma once

// The address dialog: asks the operator for an e-mail address when a recipient's is not valid.
// It is shown through PedirEmail inside the program, or through the exports CriarForm and
// FecharForm by whoever loads the program; both keep the one current dialog in a module-level
// reference, which the close action uses as well.

#include "ufrmPadrao.h"

#include <QtGlobal>
#include <cstdint>

class QLabel;
class QLineEdit;

namespace lumaro {

class TfrmDialEmail : public TfrmPadrao
{
    Q_OBJECT
public:
    // The modal result of every way out of the dialog: cancelled.
    static constexpr int mrCancel = 2;

    explicit TfrmDialEmail(QWidget *pai = nullptr);

    QLabel *pnlTitu = nullptr;          // heading band
    QToolButton *sbtnMini = nullptr;    // "_" at the heading's right; does nothing
    QLineEdit *edtDado = nullptr;

    // Warns about a text without an at sign; otherwise FecharForm.
    void actFecharExecute() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void montarFaixa();    // heading band with the "_" button
    void montarEdicao();
};

// Shows the dialog modally over the active main window and returns the address typed, without
// leading or trailing blanks and control codes; empty when none was typed.
QString PedirEmail();

// The dialog in the module-level reference, or null.
TfrmDialEmail *DialogoEmailAtual();

} // namespace lumaro

// The program's exports; nothing else of it is visible to a loaded library.
extern "C" {
// Creates the dialog, owned by the application, shows it modally and returns its modal result
// (always mrCancel). The dialog lives on, so that FecharForm can take its text.
Q_DECL_EXPORT int32_t CriarForm();
// Closes the current dialog and returns its text, not trimmed, as zero-terminated Windows-1252
// bytes that stay valid until the next call. An empty text when there is no dialog.
Q_DECL_EXPORT const char *FecharForm();
}
