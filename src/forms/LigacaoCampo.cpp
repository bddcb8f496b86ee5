/*
 * Binds one input control (line edit, combo box, check box or plain text edit) to a named field of
 * a ConjuntoDados. Every change signal of the data set reloads the control through carregar, and
 * leaving the control writes it back through gravar; a check box writes at once on a click.
 * m_alterado is set by the operator's edits and cleared after a load or a write, while
 * m_carregando keeps a load from counting as an edit. Alongside, the file turns edit masks into Qt
 * input masks and a masked display text into the value to store, and converts typed text to the
 * binding's letter case.
 */
#include "LigacaoCampo.h"

#include "ConjuntoDados.h"
#include "Dialogos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

namespace lumaro {

namespace {

const char *const kPropLigacao = "lumaroLigacao";

// The pattern characters that stand for an input position; every other character is a literal.
bool ehEntrada(QChar c)
{
    return QStringLiteral("90LlAaCc#").contains(c);
}

struct PartesMascara
{
    QString padrao;
    bool salvaLiterais = true;
    QChar branco = u'_';
};

// Splits a mask of the form "pattern;save-literals;blank". For example, "99/99;0;_" gives pattern
// "99/99", literals not saved and blank '_'. A mask without the later parts saves literals and
// uses '_' as the blank.
PartesMascara partes(const QString &mascara)
{
    PartesMascara p;
    const QStringList s = mascara.split(u';');
    p.padrao = s.value(0);
    if (s.size() > 1)
        p.salvaLiterais = s.at(1) != QLatin1String("0");
    if (s.size() > 2 && !s.at(2).isEmpty())
        p.branco = s.at(2).at(0);
    return p;
}

} // namespace

void PintarControle(QWidget *controle, const QColor &cor)
{
    // Only these three kinds take a colour. Base and Button are both set because a combo box
    // paints its face with Button.
    if (!qobject_cast<QLineEdit *>(controle) && !qobject_cast<QComboBox *>(controle)
        && !qobject_cast<QPlainTextEdit *>(controle))
        return;
    QPalette p = controle->palette();
    p.setColor(QPalette::Base, cor);
    p.setColor(QPalette::Button, cor);
    controle->setPalette(p);
}

QString mascaraQt(const QString &mascara)
{
    // The edit mask's signs and Qt's for the same thing: '9' an optional digit, '0' a required
    // one, then letters, letters or digits, any character, and a digit or sign.
    constexpr QStringView sinais = u"90LlAaCc#";
    constexpr QStringView sinaisQt = u"09AaNnXx#";
    const PartesMascara p = partes(mascara);
    QString r;
    for (int i = 0; i < p.padrao.size(); ++i) {
        const QChar c = p.padrao.at(i);
        // The two sign strings line up position by position, so the index found in one picks the
        // Qt sign in the other. For example, "(99) 9999;1;_" becomes "(00) 0000;_".
        if (const qsizetype k = sinais.indexOf(c); k >= 0) {
            r += sinaisQt[k];
        } else if (c == u'\\') {
            // An escaped character is copied together with its backslash. A trailing backslash
            // with nothing after it is dropped.
            if (i + 1 < p.padrao.size())
                r += u'\\' + QString(p.padrao.at(++i));
        } else {
            // Characters that Qt reads as mask signs or modifiers are escaped, so they stay
            // literal there too.
            if (QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\").contains(c))
                r += u'\\';
            r += c;
        }
    }
    // Only the blank character is passed on; the save-literals part has no place in a Qt mask and
    // is applied by valorMascarado instead.
    return r + u';' + p.branco;
}

QString valorMascarado(const QString &mascara, const QString &textoExibido)
{
    const PartesMascara p = partes(mascara);
    QString r;
    bool algum = false;
    int pos = 0;
    // The pattern and the displayed text are walked in step. An escaped pair in the pattern takes
    // a single display position, which is why pos advances once for it.
    for (int i = 0; i < p.padrao.size(); ++i, ++pos) {
        QChar c = p.padrao.at(i);
        bool literal = !ehEntrada(c);
        if (c == u'\\' && i + 1 < p.padrao.size()) {
            c = p.padrao.at(++i);
            literal = true;
        }
        // Display text shorter than the pattern reads as spaces, the same as blanks.
        const QChar t = pos < textoExibido.size() ? textoExibido.at(pos) : QChar(u' ');
        if (literal) {
            if (p.salvaLiterais)
                r += c;
        } else if (t != p.branco && t != u' ') {
            r += t;
            algum = true;
        }
    }
    // For example, mask "99/99;0;_" with display "12/3_" yields "123", and with literals saved it
    // yields "12/3". When no input position is filled the result is empty, so an untouched masked
    // control stores null rather than bare literals.
    return algum ? r : QString();
}

LigacaoCampo::LigacaoCampo(QWidget *controle, ConjuntoDados &ds, const QString &campo, Caixa caixa)
    : QObject(controle), m_controle(controle), m_ds(ds), m_campo(campo), m_caixa(caixa)
{
    // The binding is parented to the control, so it goes away with it. The property is what lets
    // de() find the binding from the widget alone.
    controle->setProperty("DataField", campo);
    controle->setProperty(kPropLigacao, QVariant::fromValue<QObject *>(this));
    controle->installEventFilter(this);
    if (auto *e = qobject_cast<QLineEdit *>(controle)) {
        // textEdited fires only for the operator's typing, not for setText in carregar, so this
        // needs no m_carregando check.
        connect(e, &QLineEdit::textEdited, this, [this] {
            m_alterado = true;
            converterCaixa();
        });
    } else if (auto *c = qobject_cast<QComboBox *>(controle)) {
        // The combo box and the plain text edit signal programmatic changes too, hence the
        // m_carregando guard.
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_carregando)
                m_alterado = true;
        });
    } else if (auto *b = qobject_cast<QCheckBox *>(controle)) {
        // A check box writes at once, as the operator clicks.
        connect(b, &QCheckBox::clicked, this, [this] {
            m_alterado = true;
            protegido([this] { gravar(); });
        });
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(controle)) {
        connect(m, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_carregando)
                m_alterado = true;
        });
    }
    // Any change in the data set's state, data, position or row reloads the control, and that
    // drops an unwritten edit.
    for (auto sinal : {&ConjuntoDados::estadoMudou, &ConjuntoDados::dadosMudaram})
        connect(&ds, sinal, this, &LigacaoCampo::carregar);
    connect(&ds, &ConjuntoDados::posicaoMudou, this, &LigacaoCampo::carregar);
    connect(&ds, &ConjuntoDados::linhaMudou, this, &LigacaoCampo::carregar);
}

LigacaoCampo *LigacaoCampo::de(const QWidget *controle)
{
    if (!controle)
        return nullptr;
    // Answers nullptr for a widget without a binding, since the property is then unset.
    return qobject_cast<LigacaoCampo *>(controle->property(kPropLigacao).value<QObject *>());
}

Campo *LigacaoCampo::campo() const
{
    // Null while the data set is closed, so callers need no separate check.
    return m_ds.ativo() ? m_ds.acharCampo(m_campo) : nullptr;
}

void LigacaoCampo::carregar()
{
    if (!m_controle)
        return;
    const Campo *c = campo();
    // An empty data set that is not being edited has no current record, so the control is cleared.
    const bool temRegistro = c && (m_ds.editando() || !m_ds.vazio());
    const QVariant v = temRegistro ? c->valor() : QVariant();
    const QString texto = temRegistro ? c->texto() : QString();
    m_carregando = true;
    if (auto *e = qobject_cast<QLineEdit *>(m_controle)) {
        // The mask is set only while the control has none, so a mask set on the control directly
        // is kept.
        if (c && !c->mascara.isEmpty() && e->inputMask().isEmpty())
            e->setInputMask(mascaraQt(c->mascara));
        if (c)
            e->setAlignment(c->alinhamento | Qt::AlignVCenter);
        e->setText(texto);
    } else if (auto *cb = qobject_cast<QComboBox *>(m_controle)) {
        // A text not in the list gives index -1, which leaves nothing selected.
        cb->setCurrentIndex(cb->findText(texto));
    } else if (auto *b = qobject_cast<QCheckBox *>(m_controle)) {
        b->setChecked(texto == QLatin1String("S"));
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(m_controle)) {
        QString t = texto;
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // Text is replaced only when it differs, so a reload keeps the cursor and the undo history
        // of an unchanged memo.
        if (m->toPlainText() != t)
            m->setPlainText(t);
    }
    m_carregando = false;
    // Whatever the operator had typed is now superseded by the field's value.
    m_alterado = false;
}

// The reverse of carregar. A combo box with no selection gives an empty text, a check box gives
// "S" or "N", and memo line breaks become "\r\n" as stored.
QString LigacaoCampo::textoDoControle() const
{
    if (auto *e = qobject_cast<QLineEdit *>(m_controle)) {
        const Campo *c = campo();
        if (c && !c->mascara.isEmpty())
            return valorMascarado(c->mascara, e->displayText());
        return e->text();
    }
    if (auto *cb = qobject_cast<QComboBox *>(m_controle))
        return cb->currentIndex() < 0 ? QString() : cb->currentText();
    if (auto *b = qobject_cast<QCheckBox *>(m_controle))
        return b->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    if (auto *m = qobject_cast<QPlainTextEdit *>(m_controle)) {
        QString t = m->toPlainText();
        t.replace(u'\n', QLatin1String("\r\n"));
        return t;
    }
    return QString();
}

void LigacaoCampo::gravar()
{
    Campo *c = campo();
    // Writes only an edit made by the operator, into an existing field of a data set in edit mode.
    // Empty text stores null.
    if (!m_alterado || !m_controle || !c || !m_ds.editando())
        return;
    const QString t = textoDoControle();
    c->definir(t.isEmpty() ? QVariant() : QVariant(t));
    // Cleared only after definir returns, so a write that throws stays pending and is tried again
    // the next time the control is left.
    m_alterado = false;
}

QString LigacaoCampo::naCaixa(const QString &texto) const
{
    // Case conversion follows Brazilian Portuguese rules.
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    switch (m_caixa) {
    case Caixa::Maiusculas:
        return br.toUpper(texto);
    case Caixa::Minusculas:
        return br.toLower(texto);
    case Caixa::Normal:
        break;
    }
    return texto;
}

void LigacaoCampo::converterCaixa()
{
    auto *e = qobject_cast<QLineEdit *>(m_controle);
    // Skipped for masked edits, whose mask governs the letters.
    if (!e || m_caixa == Caixa::Normal || !e->inputMask().isEmpty())
        return;
    const QString t = naCaixa(e->text());
    if (t == e->text())
        return;
    const int cursor = e->cursorPosition();
    // setText moves the cursor to the end, so the position is put back. It does not emit
    // textEdited, so this does not call itself again.
    e->setText(t);
    e->setCursorPosition(cursor);
}

bool LigacaoCampo::converterDigitado(QPlainTextEdit *memo, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = naCaixa(k->text());
        if (t == k->text())
            return false;
        QKeyEvent convertido(k->type(), k->key(), k->modifiers(), t, k->isAutoRepeat(), ushort(k->count()));
        // The converted copy goes to the memo and the original is filtered out. The copy passes
        // through this filter again, but its text already has the right case, so it is let
        // through.
        QCoreApplication::sendEvent(memo, &convertido);
        return true;
    }
    auto *im = static_cast<QInputMethodEvent *>(e);
    const QString t = naCaixa(im->commitString());
    if (t == im->commitString())
        return false;
    // The same for a committed input-method string: the preedit and attributes are kept, and only
    // the commit text is converted.
    QInputMethodEvent convertido(im->preeditString(), im->attributes());
    convertido.setCommitString(t, im->replacementStart(), im->replacementLength());
    QCoreApplication::sendEvent(memo, &convertido);
    return true;
}

bool LigacaoCampo::eventFilter(QObject *o, QEvent *e)
{
    if (o != m_controle)
        return false;
    switch (e->type()) {
    case QEvent::FocusIn:
        if (aoEntrar)
            aoEntrar(m_controle);
        break;
    case QEvent::FocusOut: {
        // aoSair runs before the write and before the reason check, so it sees every loss of
        // focus.
        if (aoSair)
            aoSair(m_controle);
        const auto motivo = static_cast<QFocusEvent *>(e)->reason();
        // Another window coming up (a message box) is no leaving of the field.
        if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason)
            break;
        QPointer<QWidget> controle = m_controle;
        // When the write fails, focus returns to the control. The pointer guards against the
        // control being destroyed while an error was shown.
        if (!protegido([this] { gravar(); }) && controle)
            controle->setFocus(Qt::OtherFocusReason);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::InputMethod:
        // Typed text is converted only for plain text edits with a case set. Line edits are
        // converted after the edit, in converterCaixa.
        if (auto *m = qobject_cast<QPlainTextEdit *>(m_controle); m && m_caixa != Caixa::Normal)
            return converterDigitado(m, e);
        break;
    default:
        break;
    }
    return false;
}

} // namespace lumaro
