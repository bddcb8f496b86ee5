/*
 * Handles the Firebird installation outside any database. It reads the configuration root from the
 * client library's config manager. When the machine's lock folder cannot be used, it picks a
 * private one for the embedded engine. It also creates a server account with isc_add_user.
 * escolherPastaDeTravas sets FIREBIRD_LOCK through pastaDeTravasPropria, so it must run before the
 * client library is first used.
 */
#include "ServidorFirebird.h"

#include "MotorEmbutido.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <firebird/Interface.h>
#include <ibase.h>

namespace lumaro {

QString raizConfiguracaoFirebird()
{
    Firebird::IMaster *mestre = Firebird::fb_get_master_interface();
    Firebird::IConfigManager *configuracao = mestre->getConfigManager();
    // Lumaro's own root only stands in for the installed one, which is what the diagnosis mends.
    const char *raiz = !configuracao      ? nullptr
        : raizPropriaFirebird().isEmpty() ? configuracao->getRootDirectory()
                                          : configuracao->getInstallDirectory();
    // A null pointer, from a missing config manager or an unreported directory, gives an empty
    // string; cleanPath drops any trailing separator.
    return raiz ? QDir::cleanPath(QString::fromLocal8Bit(raiz)) : QString();
}

void escolherPastaDeTravas()
{
    // When FIREBIRD_LOCK is already set, or the process runs as root, the engine's own choice is
    // left untouched.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK") || ::geteuid() == 0)
        return;
    const QByteArray padrao = "/tmp/firebird";
    // If this user can write to and enter the machine's folder, it is used as is; if the folder is
    // missing, access fails and the private folder is chosen instead of creating the machine's
    // one.
    if (::access(padrao.constData(), W_OK | X_OK) == 0)
        return;
    const QString propria = QStringLiteral("/tmp/lumaro-firebird-%1").arg(::geteuid());
    // Otherwise the engine fails to open the database with its own error, which the diagnosis
    // shows: better than lock files somebody else can reach.
    if (pastaDeTravasPropria(propria))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(propria));
}

bool pastaDeTravasPropria(const QString &pasta)
{
    const QByteArray caminho = QFile::encodeName(pasta);
    // EEXIST is let through because the folder may already exist, from an earlier run or made by
    // another user; the checks below tell these apart.
    if (::mkdir(caminho.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st = {};
    // lstat is used rather than stat, so a symbolic link placed under the known name is refused
    // instead of followed.
    if (::lstat(caminho.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Any group or other permission bit is cleared by chmod to 0700 (for mode 0755, 0755 & 077 =
    // 055, so chmod runs); a failed chmod refuses the folder.
    return (st.st_mode & 077) == 0 || ::chmod(caminho.constData(), 0700) == 0;
}

ResultadoConta criarContaFirebird(const NovaContaFirebird &c)
{
    // These byte arrays must outlive isc_add_user, because USER_SEC_DATA keeps raw pointers into
    // them.
    QByteArray servidor = c.servidor.toLocal8Bit(), usuario = c.usuario.toLatin1(), senha = c.senha.toLatin1(),
               primeiro = c.primeiroNome.toLatin1(), ultimo = c.ultimoNome.toLatin1(),
               administrador = c.usuarioAdministrador.toLatin1(), senhaAdministrador = c.senhaAdministrador.toLatin1();
    USER_SEC_DATA dados{};
    dados.sec_flags = sec_server_spec | sec_password_spec | sec_first_name_spec | sec_last_name_spec
        | sec_dba_user_name_spec | sec_dba_password_spec;
    dados.protocol = sec_protocol_tcpip;
    dados.server = servidor.data();
    dados.user_name = usuario.data();
    dados.password = senha.data();
    dados.first_name = primeiro.data();
    dados.last_name = ultimo.data();
    dados.dba_user_name = administrador.data();
    dados.dba_password = senhaAdministrador.data();
    ISC_STATUS_ARRAY status{};
    ResultadoConta r;
    r.resultado = isc_add_user(status, &dados);
    r.status1 = status[0];
    r.status2 = status[1];
    return r;
}

} // namespace lumaro
