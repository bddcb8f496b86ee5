#pragma once

// What the mail benchmarks share: the tests' loopback SMTP server, started and stopped by its
// PID, and a send written directly against libcurl to compare the program's with.

#include "MensagemEmail.h"

#include <QProcess>
#include <QTemporaryDir>

namespace bench {

inline const QString kUsuarioSmtp = QStringLiteral("grafica@exemplo.com.br");
inline const QString kSenhaSmtp = QStringLiteral("s3gr3do");

class ServidorSmtpLocal
{
public:
    // atraso: seconds before each reply to MAIL, RCPT and DATA. Throws when it does not start.
    explicit ServidorSmtpLocal(double atraso = 0);
    ~ServidorSmtpLocal();
    ServidorSmtpLocal(const ServidorSmtpLocal &) = delete;
    ServidorSmtpLocal &operator=(const ServidorSmtpLocal &) = delete;

    int porta() const { return m_porta; }
    // Sizes of the messages received, after waiting a little for `esperadas` of them.
    QList<qint64> tamanhos(int esperadas) const;

private:
    void parar();
    QTemporaryDir m_pasta;
    QProcess m_processo;
    int m_porta = 0;
};

// The message sent with plain libcurl calls: the same parts, headers and login, one connection,
// on the calling thread. Throws on failure.
void enviarComLibcurl(const lumaro::MensagemEmail &m, int porta);

} // namespace bench
