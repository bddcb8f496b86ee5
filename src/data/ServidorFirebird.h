#pragma once

// What the program asks of the Firebird installation itself, outside any database: the
// configuration root the client library reads, and an account on a server.

#include <QString>

namespace lumaro {

// The folder Firebird takes its configuration from (firebird.conf), without a trailing separator;
// with Lumaro's own root in use (MotorEmbutido.h), the installed one that root includes.
QString raizConfiguracaoFirebird();

// Before the client library is first used: an ordinary user who cannot use the machine's lock
// folder (/tmp/firebird, the server's) gets one of their own for the embedded engine, instead of
// failing to open any database, or creating the machine's folder as theirs and so stopping the
// server from starting.
void escolherPastaDeTravas();
// The own lock folder, made if missing: true when it is a folder (not a link) of this user's,
// closed to everybody else. Its name is known in advance, so another user may have made it first.
bool pastaDeTravasPropria(const QString &pasta);

// An account to create on a server, with the administrator's credentials.
struct NovaContaFirebird
{
    QString servidor;        // "localhost", "host/porta"
    QString usuario;
    QString senha;
    QString primeiroNome;
    QString ultimoNome;
    QString usuarioAdministrador;
    QString senhaAdministrador;
};

// The first two entries of the status vector of the account's creation; `resultado` is what
// the call returned (0: created).
struct ResultadoConta
{
    long resultado = 0;
    long status1 = 0;
    long status2 = 0;
};

ResultadoConta criarContaFirebird(const NovaContaFirebird &conta);

} // namespace lumaro
