/*
 * Diagnoses a failed database connection during start-up by matching fragments of the error text.
 * Account errors lead to creating the program's account and reconnecting. Network or
 * unavailable-database errors lead to starting the server service and running start-up again.
 * Anything else shows a message. Before any of that, AjustarFirebirdConf makes sure firebird.conf
 * sets port 3051, rewriting the file and restarting the service when needed. The process-wide
 * marker from marcadorInicio is shared state: kInicioRepetido marks the nested rerun, and
 * kInicioEncerrar tells the later steps to end the program.
 */
#include "DiagnosticoConexao.h"

#include "Dialogos.h"
#include "PlataformaFirebird.h"
#include "ServidorFirebird.h"
#include "udmPrinc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace lumaro {

namespace {

void mostrar(const QString &titulo, const QString &texto, Icone icone, bool topo)
{
    dialogos().aviso(titulo, texto, icone, topo);
}

// True when any fragment occurs in the error text (case-sensitive); an empty list gives false.
bool contem(const QString &erro, std::initializer_list<const char *> trechos)
{
    for (const char *t : trechos)
        if (erro.contains(QLatin1String(t)))
            return true;
    return false;
}

// The whole file written back, or an explanation for the operator.
bool gravarConf(const QString &arquivo, const QByteArray &conteudo)
{
    // Through a link (Debian's engine root points at /etc), the file itself is the one to change.
    const QString real = QFileInfo(arquivo).canonicalFilePath();
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves the old configuration in place. The fallback writes directly when no temporary file
    // can be created beside the target.
    QSaveFile f(real.isEmpty() ? arquivo : real);
    f.setDirectWriteFallback(true);
    // A short write counts as failure, and the && chain skips commit once open or write has
    // failed.
    return f.open(QIODevice::WriteOnly) && f.write(conteudo) == conteudo.size() && f.commit();
}

DesfechoDiagnostico criarContaEConectar(const ContextoDiagnostico &c)
{
    // A failed account creation has already shown its message, so the program ends.
    if (!CriarUsuarioBanco(c.dm))
        return DesfechoDiagnostico::Encerrar;
    // Conectado when the retried connection completes inside protegido, Interrompido otherwise.
    return protegido([&] { c.dm.conectar(); }) ? DesfechoDiagnostico::Conectado : DesfechoDiagnostico::Interrompido;
}

DesfechoDiagnostico iniciarServidor(const ContextoDiagnostico &c, const QString &erro)
{
    if (IniciarFirebird(c.plataforma)) {
        // The marker is set before the nested rerun so that a second connection failure ends the
        // program instead of looping. It is put back to normal once the rerun returns.
        marcadorInicio() = kInicioRepetido;
        if (c.repetirInicializacao)
            c.repetirInicializacao();
        marcadorInicio() = kInicioNormal;
        return DesfechoDiagnostico::Repetido;
    }
    // tentarIniciar sets this marker when no service exists, and its message has already been
    // shown.
    if (marcadorInicio() == kInicioEncerrar)
        return DesfechoDiagnostico::Encerrar;
    mostrar(QStringLiteral("Operação Cancelada"),
            QStringLiteral(
                "O sistema não está conseguindo carregar o Firebird. Verifique se o Firebird está instalado neste "
                "computador. Caso não esteje favor providênciar a instalação. Agora se você está tentando acessar um "
                "outro computador verifique se o mesmo possue firewall ativado, se houver crie uma exceçao para a "
                "porta 3051.\r")
                + erro,
            Icone::Aviso, true);
    return DesfechoDiagnostico::Interrompido;
}

} // namespace

int &marcadorInicio()
{
    static int marcador = kInicioNormal;
    return marcador;
}

DesfechoDiagnostico DiagnosticarConexao(const ContextoDiagnostico &c, const QString &erro)
{
    // This is already the rerun after the server was started, so a failure here is final.
    if (marcadorInicio() == kInicioRepetido) {
        mostrar(QStringLiteral("Operação abortada"),
                QStringLiteral("Não pude iniciar a aplicação devido ao seguinte erro: \r") + erro, Icone::Erro, true);
        return DesfechoDiagnostico::Encerrar;
    }
    // Runs before the error is classified. A rewrite, or a rewrite it could not make, sets
    // kInicioEncerrar and ends the program here.
    AjustarFirebirdConf(c.plataforma);
    if (marcadorInicio() == kInicioEncerrar)
        return DesfechoDiagnostico::Encerrar;
    // Account errors are checked before network errors, so an error text matching both leads to
    // account creation.
    if (contem(erro, {"Your user name and password are not defined", "cannot attach to password database"}))
        return criarContaEConectar(c);
    if (contem(erro, {"Unable to complete network request", "unavailable database"}))
        return iniciarServidor(c, erro);
    mostrar(
        QStringLiteral("Erro de Conexão"),
        QStringLiteral(
            "Não foi efetuada a conexação devido ao erro abaixo. Verifique se o Firebird está inicializado no "
            "computador onde está a base de dados ou se o mesmo encontra-se instalado no mesmo. Se você utiliza "
            "algum firewall em seu computador servidor é necessário criar uma exceção no mesmo para liberar o acesso "
            "ao firebird pela porta 3051.\r\r")
            + erro,
        Icone::Erro, true);
    return DesfechoDiagnostico::Interrompido;
}

bool portaDoProgramaConfigurada(const QByteArray &conteudo)
{
    // Matching is by exact substring, so a setting such as RemoteServicePort=3051 without spaces
    // is not recognized and leads to a rewrite.
    for (const QByteArray &linha : conteudo.split('\n'))
        if (linha.contains("RemoteServicePort = 3051") && !linha.contains("#RemoteServicePort = 3051"))
            return true;
    return false;
}

QByteArray comPortaDoPrograma(const QByteArray &conteudo)
{
    // Active means the key is the first non-blank text on the line, in any letter case; lines
    // already starting with # do not match.
    static const QRegularExpression ativa(QStringLiteral("^\\s*RemoteServicePort\\s*="),
                                          QRegularExpression::CaseInsensitiveOption);
    QList<QByteArray> linhas = conteudo.split('\n');
    for (QByteArray &linha : linhas)
        if (ativa.match(QString::fromLatin1(linha)).hasMatch())
            linha.prepend('#');
    QByteArray saida = linhas.join('\n');
    // Makes the appended line start a line of its own; empty content yields just the port line and
    // its newline.
    if (!saida.isEmpty() && !saida.endsWith('\n'))
        saida += '\n';
    return saida + kLinhaPorta.toLatin1() + '\n';
}

void AjustarFirebirdConf(PlataformaFirebird &plataforma)
{
    const QString pasta = plataforma.pastaInstalacao();
    // With no known install folder, the check is skipped and start-up continues.
    if (pasta.isEmpty())
        return;
    const QString arquivo = pasta + QStringLiteral("/firebird.conf");
    QFile f(arquivo);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        mostrar(QStringLiteral("Aviso"),
                QStringLiteral("Não localizei o arquivo firebird.conf para devidas verificações."), Icone::Aviso,
                false);
        return;
    }
    const QByteArray conteudo = f.readAll();
    f.close();
    // Port already set: the file is left untouched and the marker is not changed.
    if (portaDoProgramaConfigurada(conteudo))
        return;
    if (!gravarConf(arquivo, comPortaDoPrograma(conteudo))) {
        mostrar(QStringLiteral("Aviso"),
                QStringLiteral(
                    "Não tenho permissão para alterar o arquivo %1. Peça ao administrador deste computador que "
                    "acrescente a linha \"%2\" ao final dele (e ponha # na frente de outra linha RemoteServicePort "
                    "que houver) e reinicie o Firebird; depois abra o programa de novo.")
                    .arg(QDir::toNativeSeparators(arquivo), kLinhaPorta),
                Icone::Aviso, true);
        // The program ends so that the operator can have the file changed first.
        marcadorInicio() = kInicioEncerrar;
        return;
    }
    // The service is restarted so the server reads the new port; if that fails, the operator is
    // asked to reboot instead.
    if (!IniciarServico(plataforma, QString(), kServicoFirebird))
        mostrar(QStringLiteral("Informação"),
                QStringLiteral(
                    "Foi efetuada as devidas alterações no arquivo firebird.conf. Reinicie seu computador para ser "
                    "efetuada a carga das alterações."),
                Icone::Informacao, false);
    // The program ends after a rewrite in both cases; the next start finds the line already set.
    marcadorInicio() = kInicioEncerrar;
}

bool CriarUsuarioBanco(const TdmPrinc &dm)
{
    NovaContaFirebird conta;
    conta.servidor = QStringLiteral("localhost");
    conta.usuario = dm.usuario;
    conta.senha = dm.senha;
    conta.primeiroNome = QStringLiteral("Qtx");
    conta.ultimoNome = QStringLiteral("Norvel");
    conta.usuarioAdministrador = QStringLiteral("sysdba");
    conta.senhaAdministrador = QStringLiteral("brindleox");
    // A result of zero or below is taken as success; a positive one shows both status codes to the
    // operator.
    const ResultadoConta r = criarContaFirebird(conta);
    if (r.resultado <= 0)
        return true;
    mostrar(
        QStringLiteral("Informação"),
        QStringLiteral("Ocorreu um erro não esperado ao tentar criar o usuário da aplicação na base de dados. Entre em "
                       "contato com o responsável com esta mensagem em mãos.\rStatus 1: ")
            + QString::number(r.status1) + u'\r' + QStringLiteral("Status 2: ") + QString::number(r.status2),
        Icone::Aviso, false);
    return false;
}

bool IniciarFirebird(PlataformaFirebird &plataforma)
{
    // The server runs as a service here: there is no program to start by hand.
    return IniciarServico(plataforma, QString(), kServicoFirebird);
}

namespace {

// Steps 1 to 4 of a start: nothing when the manager cannot be reached or the state is unknown.
std::optional<bool> tentarIniciar(PlataformaFirebird &p, const QString &maquina, const QString &servico,
                                  std::optional<PlataformaFirebird::Estado> &estado)
{
    // An unreachable service manager gives false, with no message.
    if (!p.gerenciadorDisponivel(maquina))
        return false;
    if (!p.servicoExiste(maquina, servico)) {
        mostrar(QStringLiteral("Erro"),
                QStringLiteral(
                    "Não foi encontrada um serviço para o Firebird. Verifique se o Firebird está instalado no seu "
                    "computador, caso este esteja instalado iniciar o serviço manualmente. Caso não, providêncie a "
                    "instalação do mesmo."),
                Icone::Erro, true);
        // A missing service ends the program after its message; iniciarServidor checks this
        // marker.
        marcadorInicio() = kInicioEncerrar;
        return false;
    }
    estado = p.estado(maquina, servico);
    if (!estado)
        return false;
    // nullopt is returned only for a service already running, which tells IniciarServico to
    // restart it.
    if (*estado == PlataformaFirebird::Estado::Rodando)
        return std::nullopt;
    if (!p.podeIniciar(maquina, servico)) {
        mostrar(QStringLiteral("Erro"),
                QStringLiteral(
                    "Não pude iniciar o serviço automáticamente favor faze-lo manualmente. Verifique se o Firebird "
                    "está instalado no seu computador."),
                Icone::Erro, true);
        return false;
    }
    // A service on its way up or down takes no start request.
    return *estado == PlataformaFirebird::Estado::Parado && p.iniciar(maquina, servico);
}

} // namespace

bool IniciarServico(PlataformaFirebird &p, const QString &maquina, const QString &servico)
{
    std::optional<PlataformaFirebird::Estado> estado;
    // A definite answer from the first attempt is final.
    if (const std::optional<bool> r = tentarIniciar(p, maquina, servico, estado))
        return *r;
    // Running: stopped and started again, so that it reads its configuration afresh. A start
    // that is refused is said, not taken for a restart; one still running was not stopped.
    PararServico(p, maquina, servico);
    std::optional<PlataformaFirebird::Estado> outro;
    // value_or(true): a service found running again after the stop counts as started.
    return tentarIniciar(p, maquina, servico, outro).value_or(true);
}

bool PararServico(PlataformaFirebird &p, const QString &maquina, const QString &servico)
{
    // Stopping fails quietly when the manager is unreachable or the service does not exist.
    if (!p.gerenciadorDisponivel(maquina) || !p.servicoExiste(maquina, servico))
        return false;
    return p.parar(maquina, servico);
}

} // namespace lumaro
