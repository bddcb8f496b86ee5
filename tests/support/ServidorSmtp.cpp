/*
 * Runs a Python SMTP server as a child process for one test and reads back what it stored. The
 * constructor turns the Opcoes into command-line flags and, when TLS is asked, has openssl make
 * certificates first. It then waits for the script's first stdout line, "PORTA n", to learn the
 * port; without that line it keeps the output as the error and stops the process. The script
 * writes each message as an .eml file beside a .json envelope of the same base name. mensagens
 * pairs those files and has leitor_email.py turn each message into the JSON that EmailRecebido's
 * accessors read.
 */
#include "ServidorSmtp.h"

#include "Processos.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace lumaro::teste {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");   // the one with aiosmtpd

// Scripts are found through LUMARO_SOURCE_DIR, fixed at build time, so the tests find them from
// any working directory.
QString script(const char *nome)
{
    return QStringLiteral(LUMARO_SOURCE_DIR "/tests/support/") + QLatin1String(nome);
}

// Waits up to 60 s. A timeout, a crash or a non-zero exit each return false and leave saida
// untouched. Only stdout is captured.
bool executar(const QString &programa, const QStringList &args, QByteArray *saida = nullptr)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (saida)
        *saida = p.readAllStandardOutput();
    return true;
}

} // namespace

// Looks the header up by exact key in the reader's "cabecalhos" object. A missing header, or a
// message the reader could not parse, gives an empty string.
QString EmailRecebido::cabecalho(const char *nome) const
{
    return leitura[QStringLiteral("cabecalhos")].toObject()[QLatin1String(nome)].toString();
}

// Reads leitura.textos[subtipo].texto, so texto("plain") gives the text/plain body. A missing
// level at any step yields an empty string.
QString EmailRecebido::texto(const char *subtipo) const
{
    return leitura[QStringLiteral("textos")]
        .toObject()[QLatin1String(subtipo)]
        .toObject()[QStringLiteral("texto")]
        .toString();
}

// Attachments arrive base64-encoded in the reader's JSON and are decoded here. An index at or past
// the end gives an empty array.
QByteArray EmailRecebido::anexo(int i) const
{
    const QJsonArray anexos = leitura[QStringLiteral("anexos")].toArray();
    return i < anexos.size()
        ? QByteArray::fromBase64(anexos[i].toObject()[QStringLiteral("dados")].toString().toLatin1())
        : QByteArray();
}

const CertificadosTeste &CertificadosTeste::instancia()
{
    // Static so the files outlive the lambda and stay on disk for every server started later in
    // the program.
    static QTemporaryDir pasta;
    static const CertificadosTeste certificados = [] {
        CertificadosTeste c;
        const QString d = pasta.path();
        c.ca = d + QStringLiteral("/ca.pem");
        c.certificado = d + QStringLiteral("/servidor.pem");
        c.chave = d + QStringLiteral("/servidor.key");
        const QString chaveCa = d + QStringLiteral("/ca.key"), pedido = d + QStringLiteral("/servidor.csr"),
                      extensoes = d + QStringLiteral("/ext.cnf");
        // Gives the server certificate the IP and DNS names clients check, and marks it as no CA.
        // The file is applied in the signing step through -extfile.
        QFile ext(extensoes);
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        ext.close();
        // Shared by both key-making requests: a new prime256v1 EC key, unencrypted (-nodes) so the
        // server script can read it without a passphrase.
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        const bool ok =
            executar(QStringLiteral("openssl"),
                     QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                         + QStringList{QStringLiteral("-keyout"), chaveCa, QStringLiteral("-out"), c.ca,
                                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                       QStringLiteral("/CN=Autoridade de teste do Lumaro"), QStringLiteral("-addext"),
                                       QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                       QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
            && executar(QStringLiteral("openssl"),
                        QStringList{QStringLiteral("req")} + ec
                            + QStringList{QStringLiteral("-keyout"), c.chave, QStringLiteral("-out"), pedido,
                                          QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
            && executar(QStringLiteral("openssl"),
                        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), pedido,
                         QStringLiteral("-CA"), c.ca, QStringLiteral("-CAkey"), chaveCa,
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), c.certificado,
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensoes});
        if (!ok)
            c = CertificadosTeste{};
        return c;
    }();
    return certificados;
}

ServidorSmtp::ServidorSmtp(const Opcoes &o) : m_opcoes(o)
{
    // The script stores received messages in m_pasta, the same folder mensagens reads.
    QStringList args{script("servidor_smtp.py"), QStringLiteral("--pasta"), m_pasta.path()};
    // With porta 0 the flag is left out and the script picks the port, which it then reports on
    // stdout.
    if (o.porta)
        args << QStringLiteral("--porta") << QString::number(o.porta);
    // Credentials are passed only when login is required, so without exigirLogin the server has no
    // account to check.
    if (o.exigirLogin)
        args << QStringLiteral("--usuario") << o.usuario << QStringLiteral("--senha") << o.senha;
    if (o.atraso > 0)
        args << QStringLiteral("--atraso") << QString::number(o.atraso);
    for (const QString &a : o.naoQualificados)
        args << QStringLiteral("--nao-qualificado") << a;
    for (const QString &a : o.desconhecidos)
        args << QStringLiteral("--desconhecido") << a;
    if (o.mudo)
        args << QStringLiteral("--mudo");
    if (o.tls != Tls::Nenhum) {
        const CertificadosTeste &c = CertificadosTeste::instancia();
        // Returns before starting any process, with m_porta still 0, so iniciou() is false and
        // erroInicio() explains why.
        if (c.ca.isEmpty()) {
            m_erro = QStringLiteral("openssl não criou os certificados de teste");
            return;
        }
        args << (o.tls == Tls::StartTls ? QStringLiteral("--starttls") : QStringLiteral("--tls")) << c.certificado
             << c.chave;
    }
    // Keeping stderr apart leaves the first stdout line parseable as the port, while stderr is
    // still kept for the error text.
    m_processo.setProcessChannelMode(QProcess::SeparateChannels);
    naoHerdarArquivos(m_processo);
    m_processo.start(kPython, args);
    QByteArray saida;
    // Polls in 200 ms slices for at most 15 s, stopping once a full line has arrived or the
    // process has exited.
    const QDeadlineTimer prazo(15000);
    while (!prazo.hasExpired() && !saida.contains('\n') && m_processo.state() != QProcess::NotRunning) {
        m_processo.waitForReadyRead(200);
        saida += m_processo.readAllStandardOutput();
    }
    // For example, "PORTA 40123\n" gives m_porta 40123. Any other first output leaves it at 0.
    if (saida.startsWith("PORTA "))
        m_porta = saida.mid(6).trimmed().toInt();
    if (m_porta <= 0) {
        m_erro = QString::fromUtf8(saida + m_processo.readAllStandardError());
        parar();
    }
}

ServidorSmtp::~ServidorSmtp()
{
    parar();
}

void ServidorSmtp::parar()
{
    // A process that never started or has already ended returns at once, so an explicit parar
    // followed by the destructor does no harm.
    if (m_processo.state() == QProcess::NotRunning)
        return;
    // TERM first; a server that does not go within three seconds is killed.
    m_processo.terminate();
    if (!m_processo.waitForFinished(3000)) {
        m_processo.kill();
        m_processo.waitForFinished(3000);
    }
}

// Re-lists the folder every 20 ms until at least esperadas .eml files exist or 10 s pass, then
// takes whatever is there. With esperadas 0 there is no wait. Files are sorted by name.
QList<EmailRecebido> ServidorSmtp::mensagens(int esperadas) const
{
    QDir pasta(m_pasta.path());
    QStringList arquivos;
    const QDeadlineTimer prazo(10000);
    for (;;) {
        arquivos = pasta.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
        if (arquivos.size() >= esperadas || prazo.hasExpired())
            break;
        QThread::msleep(20);
    }
    QList<EmailRecebido> lista;
    for (const QString &nome : arquivos) {
        EmailRecebido e;
        e.arquivo = pasta.filePath(nome);
        // completeBaseName drops only the last suffix, so for example "m1.eml" is paired with
        // "m1.json".
        QFile json(pasta.filePath(QFileInfo(nome).completeBaseName() + QStringLiteral(".json")));
        // A missing or unreadable envelope leaves the envelope fields at their defaults, but the
        // message is still listed.
        if (json.open(QIODevice::ReadOnly)) {
            const QJsonObject env = QJsonDocument::fromJson(json.readAll()).object();
            e.remetente = env[QStringLiteral("mail_from")].toString();
            for (const QJsonValue &d : env[QStringLiteral("rcpt_tos")].toArray())
                e.destinatarios << d.toString();
            e.login = env[QStringLiteral("login")].toString();
            e.tls = env[QStringLiteral("tls")].toBool();
        }
        QByteArray leitura;
        // One Python run per message. If that run fails, leitura stays empty and every accessor
        // returns empty values.
        if (executar(kPython, {script("leitor_email.py"), e.arquivo}, &leitura))
            e.leitura = QJsonDocument::fromJson(leitura).object();
        lista << e;
    }
    return lista;
}

} // namespace lumaro::teste
