#include "PlataformaFirebirdLinux.h"

#include "Processos.h"
#include "ServidorFirebird.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumaro {

namespace {

const QString kUnidade = QStringLiteral("firebird3.0");
const QString kScript = QStringLiteral("/etc/init.d/firebird3.0");
const QString kGuardiao = QStringLiteral("/usr/sbin/fbguard");
constexpr int kPortaPadrao = 3050;
constexpr int kEsperaInicioMs = 10000;

// Other machines are never managed: each public method returns false or empty for them.
bool local(const QString &maquina)
{
    return maquina.isEmpty() || maquina == u"localhost" || maquina == u"127.0.0.1";
}

// The unit counts as installed when its .service file is in any of the three usual systemd
// folders.
bool unidadeInstalada()
{
    for (const char *pasta : {"/lib/systemd/system/", "/usr/lib/systemd/system/", "/etc/systemd/system/"})
        if (QFileInfo::exists(QLatin1String(pasta) + kUnidade + QStringLiteral(".service")))
            return true;
    return false;
}

bool conecta(int porta)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

bool PlataformaFirebirdLinux::comSystemd()
{
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

// comando must hold at least the program name, since first() is taken. Stderr is merged into
// saida. After 60 s the process is killed and -1 returned.
int PlataformaFirebirdLinux::executar(const QStringList &comando, QString *saida)
{
    QProcess p;
    naoHerdarArquivos(p);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(comando.first(), comando.mid(1));
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(3000);
        return -1;
    }
    if (saida)
        *saida = QString::fromLocal8Bit(p.readAll()).trimmed();
    // A crashed or killed command yields -1, so it is never read as exit code 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString PlataformaFirebirdLinux::pastaInstalacao()
{
    // Both the guardian binary and a service definition (script or unit) must exist. Without
    // either, the empty result means no server is installed.
    if (!QFileInfo::exists(kGuardiao) || !(QFileInfo::exists(kScript) || unidadeInstalada()))
        return {};
    return raizConfiguracaoFirebird();
}

bool PlataformaFirebirdLinux::gerenciadorDisponivel(const QString &maquina)
{
    return local(maquina) && (comSystemd() || QFileInfo::exists(kScript));
}

bool PlataformaFirebirdLinux::servicoExiste(const QString &maquina, const QString &)
{
    return local(maquina) && QFileInfo::exists(kGuardiao)
        && (comSystemd() ? unidadeInstalada() : QFileInfo::exists(kScript));
}

std::optional<PlataformaFirebird::Estado> PlataformaFirebirdLinux::estado(const QString &maquina, const QString &)
{
    if (!local(maquina))
        return std::nullopt;
    if (comSystemd()) {
        QString resposta;
        // The exit code is ignored and only the trimmed text decides. A timeout leaves resposta
        // empty, which falls through to empty, as does any unlisted answer.
        executar({QStringLiteral("systemctl"), QStringLiteral("is-active"), kUnidade}, &resposta);
        if (resposta == u"active")
            return Estado::Rodando;
        if (resposta == u"inactive" || resposta == u"failed")
            return Estado::Parado;
        if (resposta == u"activating" || resposta == u"deactivating" || resposta == u"reloading")
            return Estado::Pendente;
        return std::nullopt;
    }
    // The init script's status: 0 running, 1 to 3 not running (LSB), anything else unknown.
    const int codigo = executar({kScript, QStringLiteral("status")});
    if (codigo == 0)
        return Estado::Rodando;
    // For example, status code 3 gives Parado, while the -1 of a timeout gives empty.
    if (codigo >= 1 && codigo <= 3)
        return Estado::Parado;
    return std::nullopt;
}

bool PlataformaFirebirdLinux::podeIniciar(const QString &maquina, const QString &)
{
    // Under systemd an unprivileged user is asked for the administrator's password instead.
    return local(maquina) && (::geteuid() == 0 || comSystemd());
}

bool PlataformaFirebirdLinux::iniciar(const QString &maquina, const QString &servico)
{
    if (!local(maquina))
        return false;
    const int codigo = comSystemd() ? executar({QStringLiteral("systemctl"), QStringLiteral("start"), kUnidade})
                                    : executar({kScript, QStringLiteral("start")});
    // The init script says "done." even when nothing started: only an answer counts.
    if (codigo != 0)
        return false;
    // With no installation found, the path becomes "/firebird.conf". portaConfigurada then cannot
    // open it and waits on the default port.
    const QString conf = pastaInstalacao() + QStringLiteral("/firebird.conf");
    return respondeNaPorta(portaConfigurada(conf), kEsperaInicioMs);
}

bool PlataformaFirebirdLinux::parar(const QString &maquina, const QString &servico)
{
    if (!local(maquina))
        return false;
    if (comSystemd())
        executar({QStringLiteral("systemctl"), QStringLiteral("stop"), kUnidade});
    else
        executar({kScript, QStringLiteral("stop")});
    // The stop command's exit code is ignored. A Pendente or unreadable state afterwards reports
    // failure.
    return estado(maquina, servico) == Estado::Parado;
}

bool PlataformaFirebirdLinux::respondeNaPorta(int porta, int milissegundos) const
{
    const QDeadlineTimer prazo(milissegundos);
    // The do-while tries at least once, even with a zero deadline. With 10000 ms and 50 ms pauses,
    // that is about 200 attempts plus connect time.
    do {
        if (conecta(porta))
            return true;
        QThread::msleep(50);
    } while (!prazo.hasExpired());
    return false;
}

int PlataformaFirebirdLinux::portaConfigurada(const QString &arquivoConf)
{
    // Built once, for every call. The match is anchored at the line start allowing only spaces
    // before the key, so a "#RemoteServicePort" line never matches. Case is ignored: "
    // remoteserviceport = 3051" gives 3051.
    static const QRegularExpression chave(QStringLiteral("^\\s*RemoteServicePort\\s*=\\s*(\\d+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QFile f(arquivoConf);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return kPortaPadrao;
    while (!f.atEnd()) {
        const QRegularExpressionMatch m = chave.match(QString::fromLocal8Bit(f.readLine()));
        if (m.hasMatch())
            return m.captured(1).toInt();   // the first active setting is the one the server reads
    }
    return kPortaPadrao;
}

} // namespace lumaro
