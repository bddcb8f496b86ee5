/*
 * Sends one notification mail. EnviarEmail shows the status, then corrigirDestinatario checks the
 * recipient with the operator, and contaDeEnvio reads the account from the cdsParam dataset. The
 * message then goes either to the workstation's mail program through EnviarViaMapi or to
 * enviarPorSmtp. The SMTP route builds a ClienteSmtp and a MensagemEmail from that account and
 * shows its errors to the operator as a false return. The server's not-fully-qualified refusal is
 * the exception: it leads to enviarParaOutroEndereco, whose own send error is not caught here and
 * leaves EnviarEmail.
 */
#include "uEnvioEmail.h"

#include "AberturaTemporaria.h"
#include "ClienteSmtp.h"
#include "Configuracao.h"
#include "CoresStatus.h"
#include "Dialogos.h"
#include "MensagemEmail.h"
#include "SendMail.h"
#include "uDialEndeEmail.h"
#include "uFuncoes.h"
#include "udmPrinc.h"

#include <QDir>

namespace lumaro {

namespace {

// Login of the fallback account, which contaDeEnvio uses together with the next password whenever
// any of the parameters' five mail values is missing.
const QString kUsuarioReserva = QStringLiteral("vantrelhomesco");
const QString kSenhaReserva = QStringLiteral("fenvol42");
const QString kTitAviso = QStringLiteral("Aviso");
const QString kTitPergunta = QStringLiteral("Pergunta");

// Returns the trimmed text of the field, or an empty string when the field does not exist or the
// dataset has no record, so callers treat blank and absent alike.
QString textoCampo(const ConjuntoDados &ds, const char *nome)
{
    const Campo *c = ds.acharCampo(QLatin1String(nome));
    return c && !ds.vazio() ? c->texto().trimmed() : QString();
}

// True only for an existing, non-null field on a non-empty dataset; used for the port, where any
// stored value, zero included, counts as given.
bool campoPresente(const ConjuntoDados &ds, const char *nome)
{
    const Campo *c = ds.acharCampo(QLatin1String(nome));
    return c && !ds.vazio() && !c->nulo();
}

void avisoEmailInvalido(const QString &textoEndereco)
{
    dialogos().aviso(kTitAviso,
                     QStringLiteral("O email ") + textoEndereco
                         + QStringLiteral(" não é válido. Favor informar o email correto"),
                     Icone::Aviso, true);
}

bool pergunta(const QString &texto)
{
    return dialogos().pergunta(kTitPergunta, texto, Icone::Pergunta, true);
}

// Uses the context's dialog when it is set, otherwise PedirEmail; every caller takes an empty
// result as the operator giving up.
QString pedirEmail(const ContextoEmail &c)
{
    return c.pedirEmail ? c.pedirEmail() : PedirEmail();
}

// Shows the sending error between line breaks and points the operator to resending or to their own
// mail program.
void avisoNaoEnviado(const QString &erro)
{
    dialogos().aviso(kTitAviso,
                     QStringLiteral("O arquivo gerado não foi enviado devido o erro abaixo: ") + u'\r' + erro + u'\r'
                         + QStringLiteral("Utilize a opção de reenvio de e-mail ou tente enviá-lo ")
                         + QStringLiteral("através do seu aplicativo de envio predileto."),
                     Icone::Aviso, true);
}

// Step 2: the address is corrected with the operator until it passes the check or the operator
// gives up on correcting it. False: the operator left the dialog empty.
bool corrigirDestinatario(const ContextoEmail &c, QString &destinatario)
{
    // An address that already passes the check needs no dialog at all.
    if (ValidarEmail(destinatario))
        return true;
    // Each round warns and asks again. When the operator declines another try, the inconsistent
    // address is returned as it is with true, so true does not guarantee a valid address.
    for (;;) {
        avisoEmailInvalido(EntreAspas(destinatario));
        destinatario = pedirEmail(c);
        if (destinatario.isEmpty())
            return false;
        if (ValidarEmail(destinatario)
            || !pergunta(QStringLiteral("O email continua inconsistente, deseja tentar novamente?")))
            return true;
    }
}

// Copies the chosen account, plus the deployment's extra certificates and timeout, into a fresh
// client value.
ClienteSmtp clienteDa(const ContaEmail &conta, const OpcoesEmail &opcoes)
{
    ClienteSmtp cliente;
    cliente.host = conta.host;
    cliente.porta = conta.porta;
    cliente.usuario = conta.usuario;
    cliente.senha = conta.senha;
    cliente.certificadosExtra = opcoes.certificados;
    cliente.tempoLimite = opcoes.tempoLimite;
    return cliente;
}

// Only the fallback account is checked. When it is in use but the configuration gave no server or
// no sender, the Erro reaches enviarPorSmtp's catch and is shown as the reason the file was not
// sent.
void exigirContaReserva(const ContaEmail &conta)
{
    if (!conta.reserva)
        return;
    if (conta.host.isEmpty())
        throw Erro(
            QStringLiteral("Os parâmetros de e-mail estão incompletos e não há servidor de e-mail de reserva. "
                           "Preencha e-mail, servidor SMTP, porta, usuário e senha em \"Parametros\", ou "
                           "informe SERVIDOR_RESERVA e REMETENTE_RESERVA na seção [EMAIL] do arquivo Lumaro.INI."));
    if (conta.remetente.isEmpty())
        throw Erro(
            QStringLiteral("Os parâmetros de e-mail estão incompletos e o remetente de reserva não foi informado. "
                           "Preencha os parâmetros de e-mail em \"Parametros\", ou informe REMETENTE_RESERVA na "
                           "seção [EMAIL] do arquivo Lumaro.INI."));
}

// Each address split out of the destination string also gets a read-receipt request. The HTML
// lines carry the body, and the plain-text part only points at the attachment.
MensagemEmail compor(const ContaEmail &conta, const QString &destinatario, const QString &assunto,
                     const QStringList &corpo, const QString &anexo)
{
    MensagemEmail m;
    m.assunto = assunto;
    m.remetente = conta.remetente;
    m.destinatarios = separarEnderecos(destinatario);
    m.confirmacaoLeitura = m.destinatarios;
    m.linhasHtml = corpo;
    m.textoSimples = QStringLiteral("O arquivo com a A.I.D.F. é o outro arquivo anexo a este.");
    m.anexo = anexo;
    return m;
}

// The refusal is recognised by the server's reply text alone; a differently worded reply takes the
// generic failure dialog instead.
bool recusadoPorNaoQualificado(const QString &erro)
{
    return erro.contains(QStringLiteral("Recipient address rejected: need fully-qualified address"));
}

// Step 9, the server refused the recipient as not fully qualified: another address, with the
// operator's consent. An error of the renewed send escapes.
bool enviarParaOutroEndereco(const ContextoEmail &c, const ClienteSmtp &cliente, MensagemEmail m, QString destinatario)
{
    // Asks first; declining ends with false and no further dialog.
    if (!pergunta(QStringLiteral("O e-mail ") + EntreAspas(destinatario)
                  + QStringLiteral(" não é válido. Você deseja enviar a mensagem para outro ")
                  + QStringLiteral("endereço?")))
        return false;
    for (;;) {
        // Unlike corrigirDestinatario, an address that still fails the check is never sent to. A
        // valid one replaces the whole recipient list with that single address.
        avisoEmailInvalido(destinatario);
        destinatario = pedirEmail(c);
        if (destinatario.isEmpty())
            return false;
        if (ValidarEmail(destinatario)) {
            m.destinatarios = QStringList{destinatario};
            // Runs inside enviarPorSmtp's catch block, so an error thrown here is caught by nobody
            // in this file and escapes EnviarEmail.
            cliente.enviar(m);
            return true;
        }
        if (!pergunta(QStringLiteral("O email está novamente inconsistente, deseja tentar novamente?")))
            return false;
    }
}

bool enviarPorSmtp(const ContextoEmail &c, const ContaEmail &conta, const QString &destinatario, const QString &assunto,
                   const QStringList &corpo, const QString &anexo)
{
    // The client and the message live outside the try so that the catch can resend the already
    // composed message to a corrected address.
    const ClienteSmtp cliente = clienteDa(conta, c.opcoes);
    MensagemEmail m;
    try {
        exigirContaReserva(conta);
        m = compor(conta, destinatario, assunto, corpo, anexo);
        cliente.enviar(m);
        return true;
    } catch (const Erro &e) {
        // The server's refusal gets its own path; any other Erro or standard exception is shown
        // and ends as false.
        if (recusadoPorNaoQualificado(e.texto()))
            return enviarParaOutroEndereco(c, cliente, m, destinatario);
        avisoNaoEnviado(e.texto());
    } catch (const std::exception &e) {
        avisoNaoEnviado(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace

// Gathers the four mail settings of the configuration; contaDeEnvio uses the fallback server and
// sender, and clienteDa uses the certificates and timeout.
OpcoesEmail OpcoesEmail::de(const Configuracao &configuracao)
{
    OpcoesEmail o;
    o.servidorReserva = configuracao.servidorSmtpReserva();
    o.remetenteReserva = configuracao.remetenteReserva();
    o.certificados = configuracao.certificadosEmail();
    o.tempoLimite = configuracao.tempoLimiteEmail();
    return o;
}

// It is all or nothing. For example, with SERVIDOR_SMTP blank but the other four values filled,
// completa is false and not one parameter value is used: the whole account comes from the fallback
// and is marked reserva.
ContaEmail contaDeEnvio(const ConjuntoDados &p, const OpcoesEmail &opcoes)
{
    const bool completa = !textoCampo(p, "EMAIL_ENVIO").isEmpty() && !textoCampo(p, "LOGIN_EMAIL_ENVIO").isEmpty()
        && !textoCampo(p, "SENHA_EMAIL_ENVIO").isEmpty() && !textoCampo(p, "SERVIDOR_SMTP").isEmpty()
        && campoPresente(p, "PORTA_PARA_SMTP");
    ContaEmail conta;
    if (completa) {
        conta.usuario = textoCampo(p, "LOGIN_EMAIL_ENVIO");
        // The stored password is decoded here, so ContaEmail and the client always hold it in
        // plain form.
        conta.senha = DecodificarSenha(p.valor(QStringLiteral("SENHA_EMAIL_ENVIO")).toString());
        conta.host = textoCampo(p, "SERVIDOR_SMTP");
        conta.porta = p.valor(QStringLiteral("PORTA_PARA_SMTP")).toInt();
        conta.remetente = textoCampo(p, "EMAIL_ENVIO");
    } else {
        conta.usuario = kUsuarioReserva;
        conta.senha = kSenhaReserva;
        conta.host = opcoes.servidorReserva;
        conta.porta = ContaEmail::kPortaReserva;
        conta.remetente = opcoes.remetenteReserva;
        conta.reserva = true;
    }
    return conta;
}

bool EnviarEmail(TdmPrinc &dm, const ContextoEmail &c, const QString &destinatarioInformado, const QString &assunto,
                 const QString &textoStatus, const QStringList &corpo, const QString &anexo)
{
    // The status panel is optional; without the callback, nothing is shown.
    if (c.atualizarStatus)
        c.atualizarStatus(textoStatus, status::email, status::letraClara);
    QString destinatario = destinatarioInformado;
    // Returns false before the parameters are touched when the operator leaves the address dialog
    // empty.
    if (!corrigirDestinatario(c, destinatario))
        return false;
    const AberturaTemporaria parametros(dm.cdsParam);
    const Campo *outlook = dm.cdsParam.acharCampo(QStringLiteral("OUTLOOK"));
    // Only the exact text S selects the mail program. Any other value, a missing field or an empty
    // dataset sends by SMTP.
    const bool programaDeEmail = outlook && !dm.cdsParam.vazio() && outlook->texto() == u"S";
    // The account is read even for the mail-program route, which uses only its sender address.
    const ContaEmail conta = contaDeEnvio(dm.cdsParam, c.opcoes);
    if (programaDeEmail)
        return EnviarViaMapi(dm, c, assunto, anexo, destinatario, corpo, conta.remetente);
    return enviarPorSmtp(c, conta, destinatario, assunto, corpo, anexo);
}

bool EnviarViaMapi(TdmPrinc &dm, const ContextoEmail &c, const QString &assunto, const QString &anexo,
                   const QString &destinatario, const QStringList &corpo, const QString &remetente)
{
    try {
        // Constructed before cdsParam is opened and the window sent back, so its destructor closes
        // the dataset and raises the window on every exit, normal or by exception. The dataset is
        // closed even if it was already open on entry.
        struct Restaurar
        {
            TdmPrinc &dm;
            const ContextoEmail &c;
            ~Restaurar()
            {
                protegido([this] {
                    dm.cdsParam.fechar();
                    if (c.janelaNaFrente)
                        c.janelaNaFrente();
                });
            }
        } restaurar{dm, c};
        if (!dm.cdsParam.ativo())
            dm.cdsParam.abrir();
        // Moves our window back so the mail program's window can come up over it.
        if (c.janelaAoFundo)
            c.janelaAoFundo();

        TSendMail envio;
        envio.Subject = assunto;
        // Mail programs reached this way take plain text only: the reader gets the text, not the tags.
        envio.Body = textoDeHtml(corpo.join(QString())).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        envio.SenderAddress = remetente;
        envio.SenderName = remetente;
        envio.Recipients = QStringList{destinatario};
        envio.Attachments = QStringList{anexo};
        envio.EditDialog = false;
        // Zero is success. Any other code is turned into text by TSendMail::ErrorText and shown
        // with the attachment's native path, so the operator can send it by hand.
        const quint32 codigo = envio.Send();
        if (codigo == 0)
            return true;
        dialogos().aviso(QStringLiteral("Erro de envio"),
                         QStringLiteral("Seu e-mail não foi enviado devido ao erro abaixo. Favor anexe o arquivo ")
                             + QDir::toNativeSeparators(anexo)
                             + QStringLiteral(" e envie através do seu software padrão de e-mail.")
                             + QStringLiteral("\r\r") + TSendMail::ErrorText(codigo),
                         Icone::Erro, true);
        return false;
    } catch (const Erro &e) {
        avisoNaoEnviado(e.texto());
    } catch (const std::exception &e) {
        avisoNaoEnviado(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace lumaro
