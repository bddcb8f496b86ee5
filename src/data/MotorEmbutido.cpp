#include "MotorEmbutido.h"

#include "ServidorFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <firebird/Interface.h>

namespace lumaro {

namespace {

QString g_raizPropria;

// Where the engine is installed, as Firebird reports it. Asked in a child process: asking here
// would make the client library read its root before this process has chosen it.
QString pastaInstalacao()
{
    int canal[2];
    if (::pipe(canal) != 0)
        return {};
    const pid_t filho = ::fork();
    if (filho < 0) {
        ::close(canal[0]);
        ::close(canal[1]);
        return {};
    }
    if (filho == 0) {
        ::close(canal[0]);
        Firebird::IConfigManager *c = Firebird::fb_get_master_interface()->getConfigManager();
        const char *pasta = c ? c->getInstallDirectory() : nullptr;
        if (pasta && ::write(canal[1], pasta, std::strlen(pasta)) < 0)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(canal[1]);
    QByteArray lido;
    char bloco[512];
    for (;;) {
        const ssize_t n = ::read(canal[0], bloco, sizeof bloco);
        if (n > 0)
            lido.append(bloco, int(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(canal[0]);
    int estado = 0;
    while (::waitpid(filho, &estado, 0) < 0 && errno == EINTR) {}
    return lido.isEmpty() ? QString() : QDir::cleanPath(QFile::decodeName(lido));
}

// Another process of the same user may be writing the same root: every file lands in one step.
bool gravarSeDiferente(const QString &arquivo, const QByteArray &conteudo)
{
    QFile atual(arquivo);
    if (atual.open(QIODevice::ReadOnly) && atual.readAll() == conteudo)
        return true;
    QSaveFile f(arquivo);
    return f.open(QIODevice::WriteOnly) && f.write(conteudo) == conteudo.size() && f.commit();
}

QString nomeTemporario(const QString &arquivo)
{
    return arquivo + QStringLiteral(".%1.novo").arg(::getpid());
}

bool ligar(const QString &link, const QString &alvo)
{
    if (QFileInfo(link).isSymLink() && QFile::symLinkTarget(link) == alvo)
        return true;
    const QString temporario = nomeTemporario(link);
    QFile::remove(temporario);
    return QFile::link(alvo, temporario) && std::rename(QFile::encodeName(temporario), QFile::encodeName(link)) == 0;
}

// The engine refuses a character-set library reached through a link: a copy, renewed when the
// installed one changes.
bool copiar(const QString &origem, const QString &destino)
{
    const QFileInfo o(origem), d(destino);
    if (!o.isFile())
        return false;
    if (d.isFile() && !d.isSymLink() && d.size() == o.size() && d.lastModified() == o.lastModified())
        return true;
    const QString temporario = nomeTemporario(destino);
    QFile::remove(temporario);
    QFile copia(temporario);
    if (!QFile::copy(origem, temporario) || !copia.open(QIODevice::ReadWrite)
        || !copia.setFileTime(o.lastModified(), QFileDevice::FileModificationTime))
        return false;
    copia.close();
    return std::rename(QFile::encodeName(temporario), QFile::encodeName(destino)) == 0;
}

bool montarRaiz(const QString &raiz, const QString &instalacao)
{
    if (!QDir().mkpath(raiz + QStringLiteral("/intl")))
        return false;
    QFile::setPermissions(raiz, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray conf = "# Lumaro writes this file at every start: its programs share one user's embedded databases.\n"
                      "ServerMode = SuperClassic\n";
    // The first setting of a key is the one Firebird keeps: the mode above wins over the installed one.
    const QString confInstalado = instalacao + QStringLiteral("/firebird.conf");
    if (QFileInfo::exists(confInstalado))
        conf += "include " + QFile::encodeName(confInstalado) + '\n';
    if (!gravarSeDiferente(raiz + QStringLiteral("/firebird.conf"), conf))
        return false;
    for (const char *nome : {"plugins.conf", "databases.conf"}) {
        const QString alvo = instalacao + u'/' + QLatin1String(nome);
        if (QFileInfo::exists(alvo) && !ligar(raiz + u'/' + QLatin1String(nome), alvo))
            return false;
    }
    for (const char *nome : {"intl/libfbintl.so", "intl/fbintl.conf"})
        if (!copiar(instalacao + u'/' + QLatin1String(nome), raiz + u'/' + QLatin1String(nome)))
            return false;
    return true;
}

// The client library reads FIREBIRD once, on its first use: read now, it stays for the whole
// process, and the variable goes away again so that no program started from here inherits it
// (the server's own start script above all).
bool adotarRaiz(const QString &raiz)
{
    qputenv("FIREBIRD", QFile::encodeName(raiz));
    Firebird::IConfigManager *c = Firebird::fb_get_master_interface()->getConfigManager();
    const char *lida = c ? c->getRootDirectory() : nullptr;
    qunsetenv("FIREBIRD");
    return lida && QDir::cleanPath(QFile::decodeName(lida)) == raiz;
}

} // namespace

void prepararMotorEmbutido()
{
    escolherPastaDeTravas();
    if (qEnvironmentVariableIsSet("FIREBIRD"))
        return;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString instalacao = pastaInstalacao();
    if (cache.isEmpty() || instalacao.isEmpty())
        return;
    const QString raiz = QDir::cleanPath(cache + QStringLiteral("/lumaro/firebird"));
    if (montarRaiz(raiz, instalacao) && adotarRaiz(raiz))
        g_raizPropria = raiz;
}

QString raizPropriaFirebird()
{
    return g_raizPropria;
}

} // namespace lumaro
