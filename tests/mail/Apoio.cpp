/*
 * Supports the mail tests by answering the program's address dialogs from a polling timer, and by
 * pointing the parameters row at a test SMTP server.
 */
#include "Apoio.h"

#include "uDialEndeEmail.h"
#include "uFuncoes.h"
#include "udmPrinc.h"

#include <QLineEdit>
#include <QTest>

namespace lumaro::teste {

RespostasEnderecos::RespostasEnderecos(QStringList textos) : restantes(std::move(textos))
{
    connect(&m_relogio, &QTimer::timeout, this, &RespostasEnderecos::verificar);
    // The 10 ms timer keeps firing inside whatever event loop is running, including the one a
    // dialog runs.
    m_relogio.start(10);
}

void RespostasEnderecos::verificar()
{
    TfrmDialEmail *d = DialogoEmailAtual();
    // Hidden dialogs and the dialog already answered are skipped, so each dialog receives exactly
    // one text however many ticks see it.
    if (!d || !d->isVisible() || d == m_ultimo)
        return;
    m_ultimo = d;
    ++abertos;
    const QString texto = restantes.isEmpty() ? QString() : restantes.takeFirst();
    QTest::keyClicks(d->edtDado, texto);
    QTest::keyClick(d->edtDado, Qt::Key_Return);
}

void parametrosDoServidor(TdmPrinc &dm, const ServidorSmtp &s, bool programaDeEmail)
{
    // The table is emptied first, so the insert leaves exactly one row.
    dm.executarGeral(QStringLiteral("delete from PARAMETRO_SISTEMA"));
    dm.executarGeral(
        QStringLiteral("insert into PARAMETRO_SISTEMA (ID_PARAMETRO, EMAIL_ENVIO, SERVIDOR_SMTP, LOGIN_EMAIL_ENVIO, "
                       "SENHA_EMAIL_ENVIO, PORTA_PARA_SMTP, OUTLOOK) values (1, ?, '127.0.0.1', ?, ?, ?, ?)"),
        {QStringLiteral("grafica@exemplo.com.br"), s.opcoes().usuario, CodificarSenha(s.opcoes().senha), s.porta(),
         programaDeEmail ? QStringLiteral("S") : QStringLiteral("N")});
}

} // namespace lumaro::teste
