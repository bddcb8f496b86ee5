/*
 * Runs the tests' Python SMTP server as a child process and sends a message to it through plain
 * libcurl. The constructor starts the server on a private temporary folder and reads the port from
 * its first output line; if no port arrives, it stops the server and throws. The destructor stops
 * the server before the folder is removed. tamanhos polls the folder passed as --pasta for .eml
 * files. enviarComLibcurl builds the message with libcurl's MIME API and returns only once the
 * transfer has ended.
 */
#include "SmtpLocal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <curl/curl.h>
#include <signal.h>
#include <sys/prctl.h>

#include <memory>
#include <stdexcept>

namespace bench {

ServidorSmtpLocal::ServidorSmtpLocal(double atraso)
{
    QStringList args{QStringLiteral(LUMARO_SOURCE_DIR "/tests/support/servidor_smtp.py"),
                     QStringLiteral("--pasta"),
                     m_pasta.path(),
                     QStringLiteral("--usuario"),
                     kUsuarioSmtp,
                     QStringLiteral("--senha"),
                     kSenhaSmtp};
    // A delay of 0 or less passes no --atraso at all.
    if (atraso > 0)
        args << QStringLiteral("--atraso") << QString::number(atraso);
    // Should this program die without unwinding (a crash, SIGKILL), the server goes too.
    m_processo.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_processo.start(QStringLiteral("/usr/bin/python3"), args);
    QByteArray saida;
    const QDeadlineTimer prazo(15000);
    // Reads until the first complete line arrives, the 15 s limit runs out or the server exits,
    // whichever comes first; each wait lasts at most 200 ms, so the deadline is checked often.
    while (!prazo.hasExpired() && !saida.contains('\n') && m_processo.state() != QProcess::NotRunning) {
        m_processo.waitForReadyRead(200);
        saida += m_processo.readAllStandardOutput();
    }
    // Expects a line such as PORTA 2525: mid(6) skips the prefix and trimmed drops the newline.
    // Any other output leaves m_porta at 0.
    if (saida.startsWith("PORTA "))
        m_porta = saida.mid(6).trimmed().toInt();
    if (m_porta <= 0) {
        const QByteArray erro = saida + m_processo.readAllStandardError();
        // A constructor that throws runs no destructor, so the process has to be stopped here.
        parar();
        throw std::runtime_error("o servidor SMTP de teste não iniciou: " + erro.toStdString());
    }
}

ServidorSmtpLocal::~ServidorSmtpLocal()
{
    parar();
}

void ServidorSmtpLocal::parar()
{
    if (m_processo.state() == QProcess::NotRunning)
        return;
    // Sends SIGTERM first, then SIGKILL if the server has not exited within 3 s.
    m_processo.terminate();
    if (!m_processo.waitForFinished(3000)) {
        m_processo.kill();
        m_processo.waitForFinished(3000);
    }
}

QList<qint64> ServidorSmtpLocal::tamanhos(int esperadas) const
{
    QDir pasta(m_pasta.path());
    QFileInfoList arquivos;
    const QDeadlineTimer prazo(5000);
    for (;;) {
        arquivos = pasta.entryInfoList({QStringLiteral("*.eml")}, QDir::Files);
        // Returns once at least esperadas files exist or 5 s have passed, checking every 20 ms; on
        // timeout the list can be shorter than esperadas.
        if (arquivos.size() >= esperadas || prazo.hasExpired())
            break;
        QThread::msleep(20);
    }
    QList<qint64> t;
    for (const QFileInfo &f : arquivos)
        t << f.size();
    return t;
}

namespace {

// One deleter for the three libcurl handle kinds, selected by overload, so each unique_ptr frees
// its handle with the matching libcurl call.
struct Apagar
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

} // namespace

void enviarComLibcurl(const lumaro::MensagemEmail &m, int porta)
{
    std::unique_ptr<CURL, Apagar> c(curl_easy_init());
    // The path after the port is the domain libcurl sends in its EHLO greeting.
    const QByteArray url = "smtp://127.0.0.1:" + QByteArray::number(porta) + "/localhost";
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    // The connection is closed after the transfer, so every call pays for its own connect and
    // login.
    curl_easy_setopt(c.get(), CURLOPT_FORBID_REUSE, 1L);
    // STARTTLS is used if the server offers it; otherwise the session continues in plain text.
    curl_easy_setopt(c.get(), CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(c.get(), CURLOPT_USERNAME, kUsuarioSmtp.toUtf8().constData());
    curl_easy_setopt(c.get(), CURLOPT_PASSWORD, kSenhaSmtp.toUtf8().constData());
    curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, ('<' + m.remetente.toUtf8() + '>').constData());
    curl_slist *destinos = nullptr, *cabecalhos = nullptr;
    for (const QString &d : m.destinatarios)
        destinos = curl_slist_append(destinos, ('<' + d.toUtf8() + '>').constData());
    std::unique_ptr<curl_slist, Apagar> d1(destinos);
    for (const QByteArray &linha : m.cabecalhos())
        cabecalhos = curl_slist_append(cabecalhos, linha.constData());
    std::unique_ptr<curl_slist, Apagar> d2(cabecalhos);
    // Passed to curl_mime_headers with ownership kept, so this list must live until
    // curl_easy_perform returns, which it does here.
    std::unique_ptr<curl_slist, Apagar> disposicao(curl_slist_append(nullptr, "Content-Disposition: inline"));
    curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, destinos);
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, cabecalhos);

    std::unique_ptr<curl_mime, Apagar> misto(curl_mime_init(c.get()));
    // Not held by a unique_ptr: curl_mime_subparts below hands it to the enclosing part, which is
    // freed together with misto.
    curl_mime *alternativa = curl_mime_init(c.get());
    const QByteArray simples = m.textoSimples.toUtf8(), html = m.linhasHtml.join(QStringLiteral("\r\n")).toUtf8();
    curl_mimepart *p = curl_mime_addpart(alternativa);
    curl_mime_data(p, simples.constData(), size_t(simples.size()));
    curl_mime_type(p, "text/plain; charset=UTF-8");
    curl_mime_encoder(p, "quoted-printable");
    // Within multipart/alternative the last part is the preferred one, so the HTML part comes
    // after the plain text.
    p = curl_mime_addpart(alternativa);
    curl_mime_data(p, html.constData(), size_t(html.size()));
    curl_mime_type(p, "text/html; charset=UTF-8");
    curl_mime_encoder(p, "quoted-printable");
    p = curl_mime_addpart(misto.get());
    curl_mime_subparts(p, alternativa);
    curl_mime_type(p, "multipart/alternative");
    curl_mime_headers(p, disposicao.get(), 0);
    if (!m.anexo.isEmpty()) {
        p = curl_mime_addpart(misto.get());
        // The attachment is read from disk when the message is sent, not at this point.
        curl_mime_filedata(p, QFile::encodeName(m.anexo).constData());
        curl_mime_filename(p, QFileInfo(m.anexo).fileName().toUtf8().constData());
        curl_mime_type(p, "application/zip");
        curl_mime_encoder(p, "base64");
    }
    curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, misto.get());

    // Runs synchronously; on failure the libcurl error text, prefixed with "libcurl: ", becomes
    // the exception message.
    const CURLcode r = curl_easy_perform(c.get());
    if (r != CURLE_OK)
        throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(r));
}

} // namespace bench
