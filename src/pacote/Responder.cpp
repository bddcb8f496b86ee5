// aceitar, recusar, reenviar: the print shop's answer to one stored request without the window,
// with the configured mail route, for support and automation.
#include "SubComandos.h"

#include "Argumentos.h"
#include "Configuracao.h"
#include "DialogosConsole.h"
#include "PastaDados.h"
#include "uEnvioEmail.h"
#include "uResposta.h"
#include "udmPrinc.h"

#include <QCoreApplication>
#include <QLocale>

namespace lumaro::pacote {

namespace {

// Selects which of the three registered sub-commands executar carries out.
enum class Operacao { Aceitar, Recusar, Reenviar };

// What the command line asks of one answer.
struct Pedido
{
    QString base;
    bool sim = false;
    // Kept apart from observacao, because "--observacao ''" still counts as given and answers the
    // observation question with Sim.
    bool temObservacao = false;
    QString observacao;
    // Read with toLongLong; idPrefeitura is read as int.
    qint64 numero = 0;
    int idPrefeitura = 0;
};

// Exactly two operands are accepted: "aceitar 123 7" gives numero 123 and idPrefeitura 7, while
// "aceitar 123" or "aceitar x 7" is a usage error.
Pedido lerPedido(const QStringList &args)
{
    const Argumentos lidos =
        Argumentos::ler(args, {QStringLiteral("--sim")}, {QStringLiteral("--base"), QStringLiteral("--observacao")});
    Pedido a;
    a.base = lidos.base;
    a.sim = lidos.marcas.contains(QStringLiteral("--sim"));
    a.temObservacao = lidos.valores.contains(QStringLiteral("--observacao"));
    a.observacao = lidos.valores.value(QStringLiteral("--observacao"));
    if (lidos.operandos.size() != 2)
        throw ErroUso(QStringLiteral("são dois argumentos: NUMERO ID_PREFEITURA"));
    bool ok1 = false, ok2 = false;
    a.numero = lidos.operandos[0].toLongLong(&ok1);
    a.idPrefeitura = lidos.operandos[1].toInt(&ok2);
    if (!ok1 || !ok2)
        throw ErroUso(QStringLiteral("NUMERO e ID_PREFEITURA são números"));
    return a;
}

// The console's answers: --sim for the answer's own questions, --observacao for the observation
// question, and never printing (a console has no printer dialog).
class DialogosResposta : public DialogosConsole
{
public:
    DialogosResposta(bool sim, bool observacao) : DialogosConsole(sim), m_observacao(observacao) {}

protected:
    // The printing question is checked first and is always Não; the two observation questions
    // follow the presence of --observacao; every other question falls back to the console's --sim
    // answer.
    Botao responder(const Mensagem &m) const override
    {
        if (m.texto == kPerguntaImprimir)
            return Nao;
        if (m.texto == kPerguntaObservacaoAceite || m.texto == kPerguntaObservacaoRecusa)
            return m_observacao ? Sim : Nao;
        return DialogosConsole::responder(m);
    }

private:
    bool m_observacao;
};

// The returned context holds dm by reference, so the caller's dm must outlive it; email and the
// Pedido are captured by copy, so they survive this function's return.
ContextoResposta contexto(TdmPrinc &dm, const Pedido &a, const QString &pastaPrograma)
{
    ContextoEmail email;
    email.opcoes = OpcoesEmail::de(Configuracao(pastaPrograma));
    // Nobody can type a corrected address here: an invalid one is not sent.
    email.pedirEmail = [] { return QString(); };
    // Status texts are trimmed and printed one per line; the colours have no use on a terminal and
    // are ignored.
    email.atualizarStatus = [](const QString &texto, const QColor &, const QColor &) {
        escrever(texto.trimmed() + u'\n');
    };

    ContextoResposta c;
    c.pastaPrograma = pastaPrograma;
    c.enviarEmail = [&dm, email](const QString &para, const QString &assunto, const QString &status,
                                 const QStringList &corpo, const QString &anexo) {
        // Each mail goes through EnviarEmail with the options read from the configuration at the
        // time contexto ran.
        return EnviarEmail(dm, email, para, assunto, status, corpo, anexo);
    };
    c.mostrarObservacao = [&dm, a] {
        // As the observation form writes it: in capitals.
        static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        dm.cdsObse.definir(QStringLiteral("OBSERVACAO"), br.toUpper(a.observacao));
        dm.cdsObse.gravar();
    };
    return c;
}

// Parses the arguments, installs the console answers, finds the request by both keys, then runs
// the operation with a context built for dm.
int executar(Operacao operacao, const QStringList &args)
{
    const Pedido a = lerPedido(args);
    const QString pastaPrograma = pastaDeDados(QCoreApplication::applicationDirPath());
    DialogosResposta console(a.sim, a.temObservacao);
    definirDialogos(&console);
    struct Restaurar
    {
        ~Restaurar() { definirDialogos(nullptr); }
    } restaurar;

    TdmPrinc dm;
    // --base wins; otherwise the database named in the configuration beside the program is used.
    dm.banco = a.base.isEmpty() ? Configuracao(pastaPrograma).banco() : a.base;
    dm.conectar();
    dm.cdsSoliGera.abrir();
    // Both keys must match; a request that is not there is an Erro, which gives exit status 1.
    if (!dm.cdsSoliGera.localizar(QStringLiteral("NUMERO_AIDF_PREF;ID_PREFEITURA"), {a.numero, a.idPrefeitura}))
        throw Erro(QStringLiteral("A solicitação %1 da prefeitura %2 não está no banco de dados.")
                       .arg(a.numero)
                       .arg(a.idPrefeitura));

    ContextoResposta c = contexto(dm, a, pastaPrograma);
    // Stays false unless the operation reports reaching its end, so an operation that stops early,
    // or a resend that runs neither callback, gives exit status 1.
    bool chegouAoFim = false;
    switch (operacao) {
    case Operacao::Aceitar:
        chegouAoFim = FinalizarAIDF(dm, c);
        break;
    case Operacao::Recusar:
        chegouAoFim = RecusarAIDF(dm, c);
        break;
    case Operacao::Reenviar:
        // Set before ReenviarEmail, which decides through the two callbacks whether to rebuild the
        // answer as a refusal or as an acceptance.
        c.modoReenvio = true;
        ReenviarEmail(
            dm, [&] { chegouAoFim = RecusarAIDF(dm, c); }, [&] { chegouAoFim = FinalizarAIDF(dm, c); });
        break;
    }
    return chegouAoFim ? 0 : 1;
}

// One help text for the three sub-commands: %1 is the sub-command's name and %2 its description,
// read as UTF-8 because the accented literals are UTF-8.
QString ajuda(const char *nome, const char *oQueFaz)
{
    return QStringLiteral(
               "Uso: lumaro-pacote %1 [--base CAMINHO] [--sim] [--observacao TEXTO] NUMERO ID_PREFEITURA\n\n"
               "%2 As mensagens saem uma por linha, \"título: texto\"; o pacote de retorno fica em\n"
               "Aidfs/Retorno/ ao lado do programa, e os e-mails saem pelo caminho configurado\n"
               "(parâmetros do sistema e seção [EMAIL] do Lumaro.INI).\n\n"
               "  --base CAMINHO      o banco de dados; sem ela, GERAL/BD do Lumaro.INI ao lado do programa\n"
               "  --sim               responde Sim às perguntas da operação (sem ela, Não)\n"
               "  --observacao TEXTO  inclui a observação da gráfica, em maiúsculas (sem ela, nenhuma)\n\n"
               "A impressão nunca é feita. Saída 0 quando a operação foi até o fim.\n")
        .arg(QLatin1String(nome), QString::fromUtf8(oQueFaz));
}

// The three registrations differ only in their texts and in the Operacao passed to executar.
const SubComandoRegistrado aceitar(SubComando{
    QStringLiteral("aceitar"), QStringLiteral("aceita/finaliza uma solicitação e envia o retorno por e-mail"),
    ajuda("aceitar", "Aceita/finaliza a solicitação, como \"Aceitar/Finalizar\" do programa."),
    [](const QStringList &args) { return executar(Operacao::Aceitar, args); }});

const SubComandoRegistrado recusar(SubComando{
    QStringLiteral("recusar"), QStringLiteral("recusa uma solicitação e envia o retorno por e-mail"),
    ajuda("recusar", "Recusa a solicitação, como \"Recusar\" do programa."),
    [](const QStringList &args) { return executar(Operacao::Recusar, args); }});

const SubComandoRegistrado reenviar(SubComando{
    QStringLiteral("reenviar"), QStringLiteral("gera de novo o retorno de uma solicitação respondida e o reenvia"),
    ajuda("reenviar", "Gera de novo o pacote de retorno e reenvia os e-mails, como \"Reenviar Email\" do programa."),
    [](const QStringList &args) { return executar(Operacao::Reenviar, args); }});

} // namespace

} // namespace lumaro::pacote
