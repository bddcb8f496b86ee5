#include "FirebirdTeste.h"

#include "Processos.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumaro::teste {

namespace {

const QString kMotor = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");

bool escrever(const QString &arquivo, const QByteArray &conteudo)
{
    QFile f(arquivo);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(conteudo) == conteudo.size();
}

} // namespace

// True only when a TCP connection to the loopback port succeeds; the socket is closed either way.
bool portaAtende(int porta)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (s >= 0)
        ::close(s);
    return ok;
}

ServidorFirebirdTeste &ServidorFirebirdTeste::instancia()
{
    // A function-local static: built on the first call and destroyed at program exit, when its
    // destructor stops the server.
    static ServidorFirebirdTeste servidor;
    return servidor;
}

ServidorFirebirdTeste::ServidorFirebirdTeste()
{
    const QString r = raiz();
    QDir d(r);
    // lock is passed to child processes as FIREBIRD_LOCK, and log receives the server's output.
    for (const char *pasta : {"intl", "lock", "log"})
        d.mkpath(QLatin1String(pasta));
    // Copies, not links: the engine refuses a character-set library reached through a link.
    for (const char *f : {"intl/libfbintl.so", "intl/fbintl.conf"})
        QFile::copy(kMotor + u'/' + QLatin1String(f), r + u'/' + QLatin1String(f));
    QFile::link(QStringLiteral("/etc/firebird/3.0/plugins.conf"), r + QStringLiteral("/plugins.conf"));
    // firebird.conf binds the server to loopback and places the security database under the root.
    // databases.conf gives that database an alias with remote access turned off.
    const bool ok =
        escrever(r + QStringLiteral("/firebird.conf"),
                 QStringLiteral(
                     "RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %2/security3.fdb\n")
                     .arg(kPorta)
                     .arg(r)
                     .toUtf8())
        && escrever(r + QStringLiteral("/databases.conf"),
                    QStringLiteral("security.db = %1/security3.fdb\n{\n\tRemoteAccess = false\n}\n").arg(r).toUtf8());
    if (!ok) {
        m_erro = QStringLiteral("não consegui montar a raiz de configuração em %1").arg(r);
        return;
    }
    // Sets FIREBIRD in this process's own environment as well, not only in the one ambiente()
    // builds for child processes.
    qputenv("FIREBIRD", QFile::encodeName(r));
    // The result is ignored here; a failure leaves its message in m_erro.
    criarSeguranca(QStringLiteral("brindleox"));
}

ServidorFirebirdTeste::~ServidorFirebirdTeste()
{
    parar();
}

QProcessEnvironment ServidorFirebirdTeste::ambiente() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("FIREBIRD"), raiz());
    e.insert(QStringLiteral("FIREBIRD_LOCK"), raiz() + QStringLiteral("/lock"));
    return e;
}

QString ServidorFirebirdTeste::endereco(const QString &arquivo) const
{
    return QStringLiteral("localhost/%1:%2").arg(kPorta).arg(arquivo);
}

bool ServidorFirebirdTeste::executarIsql(const QByteArray &script)
{
    QProcess isql;
    naoHerdarArquivos(isql);
    isql.setProcessEnvironment(ambiente());
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // The script goes in through stdin, and closing the write channel ends the input so isql can
    // finish. Merged output becomes the error text if it fails or exceeds 60 seconds.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")});
    isql.write(script);
    isql.closeWriteChannel();
    const bool ok = isql.waitForFinished(60000) && isql.exitCode() == 0;
    if (!ok)
        m_erro = QStringLiteral("isql-fb: ") + QString::fromLocal8Bit(isql.readAll());
    return ok;
}

bool ServidorFirebirdTeste::criarSeguranca(const QString &senhaSysdba)
{
    // Stops the server before the security database is deleted and recreated.
    parar();
    const QString seguranca = raiz() + QStringLiteral("/security3.fdb");
    QFile::remove(seguranca);
    return executarIsql(
        QStringLiteral("create database '%1' user 'SYSDBA';\ncreate user SYSDBA password '%2';\ncommit;\n")
            .arg(seguranca, senhaSysdba)
            .toUtf8());
}

bool ServidorFirebirdTeste::iniciar(int porta)
{
    // An already running process counts as success, without checking the port.
    if (ativo())
        return true;
    naoHerdarArquivos(m_processo);
    m_processo.setProcessEnvironment(ambiente());
    m_processo.setStandardOutputFile(raiz() + QStringLiteral("/log/saida.txt"), QIODevice::Append);
    m_processo.setStandardErrorFile(raiz() + QStringLiteral("/log/saida.txt"), QIODevice::Append);
    m_processo.start(QStringLiteral("/usr/sbin/firebird"), {});
    if (!m_processo.waitForStarted(5000))
        return false;
    const QDeadlineTimer prazo(10000);
    // Polls every 20 ms for up to 10 seconds, and stops early if the process dies. On timeout the
    // server is stopped and false returned.
    while (!prazo.hasExpired() && ativo()) {
        if (portaAtende(porta))
            return true;
        QThread::msleep(20);
    }
    parar();
    return false;
}

void ServidorFirebirdTeste::parar()
{
    if (!ativo())
        return;
    // The server often ignores TERM once it has closed its port: KILL after three seconds.
    m_processo.terminate();
    if (!m_processo.waitForFinished(3000)) {
        m_processo.kill();
        m_processo.waitForFinished(3000);
    }
    // Every stop that found the server running returns the log's ownership afterwards.
    devolverLog();
}

void ServidorFirebirdTeste::devolverLog()
{
    // Run as root, the server writes the machine's log and may create it as root's: give it
    // back to the packaged server's account, which must go on writing it.
    const passwd *conta = ::getpwnam("firebird");
    // Ownership changes only when running as root, the account exists and the file is there; a
    // failing chown is ignored.
    const QByteArray log = "/var/log/firebird/firebird3.0.log";
    if (::geteuid() == 0 && conta && QFile::exists(QString::fromLatin1(log)))
        (void)::chown(log.constData(), conta->pw_uid, conta->pw_gid);
}

} // namespace lumaro::teste
