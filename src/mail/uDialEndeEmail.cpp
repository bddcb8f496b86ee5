#include "uDialEndeEmail.h"

#include "Dialogos.h"
#include "ValidadorMinusculas.h"
#include "Win1252.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <memory>

namespace lumaro {

namespace {

constexpr int kLargura = 489;
constexpr int kAltura = 139;
constexpr int kAlturaFaixa = 22;
constexpr int kAlturaBarra = 53;
constexpr int kCanto = 20;   // the ellipse that rounds each corner

QPointer<TfrmDialEmail> g_dialogo;

// A rectangle whose corners are cut by a kCanto x kCanto ellipse.
QRegion regiaoArredondada(const QRect &r)
{
    const int raio = kCanto / 2;
    QRegion regiao = QRegion(r.adjusted(raio, 0, -raio, 0)) | QRegion(r.adjusted(0, raio, 0, -raio));
    for (const QPoint &canto :
         {r.topLeft(), QPoint(r.right() - kCanto + 1, r.top()), QPoint(r.left(), r.bottom() - kCanto + 1),
          QPoint(r.right() - kCanto + 1, r.bottom() - kCanto + 1)})
        regiao |= QRegion(QRect(canto, QSize(kCanto, kCanto)), QRegion::Ellipse);
    return regiao;
}

// Without leading and trailing blanks and control codes (every code up to the blank).
QString aparado(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto.at(inicio).unicode() <= u' ')
        ++inicio;
    while (fim > inicio && texto.at(fim - 1).unicode() <= u' ')
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QWidget *janelaPrincipalAtiva()
{
    return qobject_cast<QMainWindow *>(QApplication::activeWindow());
}

// The new dialog becomes the current one. One left behind by an earlier CriarForm goes.
TfrmDialEmail *criarDialogo(QWidget *dono)
{
    if (g_dialogo && !g_dialogo->isVisible())
        delete g_dialogo;
    g_dialogo = new TfrmDialEmail(dono);
    return g_dialogo;
}

} // namespace

TfrmDialEmail::TfrmDialEmail(QWidget *pai) : TfrmPadrao(pai)
{
    setObjectName(QStringLiteral("frmDialEmail"));
    setWindowTitle(QStringLiteral("Caminho para base de dados"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Lives on after closing: PedirEmail reads the text afterwards, and CriarForm leaves it for
    // FecharForm.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kLargura, kAltura);
    setMask(regiaoArredondada(rect()));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 191));
    setPalette(p);
    if (const QScreen *tela = QGuiApplication::primaryScreen())
        move(tela->geometry().center() - rect().center());

    montarFaixa();
    montarEdicao();
    setFocusProxy(edtDado);
}

void TfrmDialEmail::montarFaixa()
{
    pnlTitu = new QLabel(QStringLiteral("Endereço Eletrônico (e-mail)"), this);
    pnlTitu->setObjectName(QStringLiteral("pnlTitu"));
    pnlTitu->setGeometry(0, 0, kLargura, kAlturaFaixa);
    pnlTitu->setStyleSheet(QStringLiteral("QLabel { color: white; padding-left: 8px; background: qlineargradient("
                                          "x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 rgb(39, 64, 88), stop: 1 white); }"));
    QFont negrito(QStringLiteral("Tahoma"));
    negrito.setPixelSize(13);
    negrito.setBold(true);
    pnlTitu->setFont(negrito);

    sbtnMini = new QToolButton(pnlTitu);
    sbtnMini->setObjectName(QStringLiteral("sbtnMini"));
    sbtnMini->setText(QStringLiteral("_"));
    sbtnMini->setToolTip(QStringLiteral("Minimizar formulário"));
    sbtnMini->setAutoRaise(true);
    sbtnMini->setFocusPolicy(Qt::NoFocus);
    sbtnMini->setGeometry(kLargura - kAlturaFaixa - kCanto / 2, 2, kAlturaFaixa - 4, kAlturaFaixa - 4);
}

void TfrmDialEmail::montarEdicao()
{
    edtDado = new QLineEdit(this);
    edtDado->setObjectName(QStringLiteral("edtDado"));
    edtDado->setValidator(new ValidadorMinusculas(edtDado));
    edtDado->setGeometry(kCanto / 2, kAlturaFaixa + kAlturaBarra + 21, kLargura - kCanto, 21);
    // Enter leaves at once, with whatever was typed.
    connect(edtDado, &QLineEdit::returnPressed, this, &QWidget::close);
}

void TfrmDialEmail::actFecharExecute()
{
    const QString texto = edtDado->text();
    if (!aparado(texto).isEmpty() && !texto.contains(u'@')) {
        dialogos().aviso(QStringLiteral("Aviso"), QStringLiteral("Endereço eletrônico inválido! Favor verificar."),
                         Icone::Aviso);
        return;
    }
    FecharForm();
}

void TfrmDialEmail::reject()
{
    done(mrCancel);
}

void TfrmDialEmail::keyPressEvent(QKeyEvent *e)
{
    // Unlike the other dialogs this one leaves with Escape.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TfrmPadrao::keyPressEvent(e);
}

void TfrmDialEmail::resizeEvent(QResizeEvent *e)
{
    TfrmPadrao::resizeEvent(e);
    // The button bar lies below the heading band.
    pnlBarr->move(0, kAlturaFaixa);
}

QString PedirEmail()
{
    // Destroying the dialog empties the reference, a QPointer.
    const std::unique_ptr<TfrmDialEmail> dialogo(criarDialogo(janelaPrincipalAtiva()));
    dialogo->exec();
    return aparado(dialogo->edtDado->text());
}

TfrmDialEmail *DialogoEmailAtual()
{
    return g_dialogo;
}

} // namespace lumaro

int32_t CriarForm()
{
    return lumaro::criarDialogo(nullptr)->exec();
}

const char *FecharForm()
{
    static QByteArray texto;
    lumaro::TfrmDialEmail *dialogo = lumaro::DialogoEmailAtual();
    texto = dialogo ? lumaro::paraWin1252(dialogo->edtDado->text()) : QByteArray();
    if (dialogo)
        dialogo->close();
    return texto.constData();
}
