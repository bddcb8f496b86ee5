/*
 * A frameless about box of fixed size, filled by a single image label of the same size. Any key
 * that types a character, or Escape, Return or Enter, closes it, and so does releasing a mouse
 * button over the image; MostrarSobre shows it modally.
 */
#include "ufrmSobre.h"

#include "Artes.h"

#include <QKeyEvent>
#include <QLabel>

namespace lumaro {

TfrmSobre::TfrmSobre(QWidget *pai) : QDialog(pai)
{
    setObjectName(QStringLiteral("frmSobre"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(535, 349);
    Img = new QLabel(this);
    Img->setObjectName(QStringLiteral("Img"));
    Img->setPixmap(artes::quadroSobre());
    Img->setGeometry(0, 0, 535, 349);
    Img->installEventFilter(this);
}

void TfrmSobre::keyPressEvent(QKeyEvent *e)
{
    // Keys that type a sign close the box; arrows, shifts and function keys do not.
    const bool sinal =
        !e->text().isEmpty() || e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (sinal)
        close();
    e->accept();
}

// The image covers the whole box, so it receives every click; the filter installed on it closes
// the box and consumes the release.
bool TfrmSobre::eventFilter(QObject *o, QEvent *e)
{
    if (o == Img && e->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void MostrarSobre(QWidget *pai)
{
    // Created on the stack without WA_DeleteOnClose, so it is destroyed when exec returns.
    TfrmSobre f(pai);
    f.exec();
}

} // namespace lumaro
