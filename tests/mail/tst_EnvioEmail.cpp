/*
 * Tests EnviarEmail and contaDeEnvio against a local SMTP server (ServidorSmtp), a fake MAPI table
 * and a fake xdg-email placed first on PATH. The Envio fixture builds a test database module, a
 * zip attachment in a temporary folder and a ContextoEmail whose callbacks log status changes and
 * window moves into chamadas. Its enviar helper runs one send with a fixed subject, status text
 * and HTML body. Each test points the system parameters at its server with parametrosDoServidor
 * and may spoil one column with parametrosIncompletos. It then checks the return value, the
 * recorded messages, what the server or fake program received, and whether the parameters dataset
 * was left closed.
 */
#include "Apoio.h"
#include "ArquivoZip.h"
#include "BaseTemporaria.h"
#include "ClienteSmtp.h"
#include "Configuracao.h"
#include "DialogosRoteirizados.h"
#include "ImpressaoQt.h"
#include "ServidorSmtp.h"
#include "TabelaMapi.h"
#include "uEnvioEmail.h"
#include "uFuncoes.h"
#include "udmPrinc.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// The accented characters check that the subject survives encoding on each route.
const QString kAssunto = QStringLiteral("Recusa de Autorização de Impressão de Documentos Fiscais. Gráfica São João");
// Compared verbatim in the status log, spelling included.
const QString kStatus = QStringLiteral("Envinado e-mail para Prefeitura");
const QString kNaoEnviado = QStringLiteral("O arquivo gerado não foi enviado devido o erro abaixo: ");
const QString kReenvio = QStringLiteral(
    "Utilize a opção de reenvio de e-mail ou tente enviá-lo através do seu aplicativo de envio predileto.");
// A one-element body list. The plain-text routes receive it with tags removed, "&nbsp; " collapsed
// to one space and each DIV ending a line.
const QStringList kCorpo{QStringLiteral(
    "<HTML><BODY><DIV><STRONG>RECUSA DA A.I.D.F.</STRONG></DIV><DIV>Número:&nbsp; <STRONG>000001234</STRONG></DIV></BODY></HTML>")};

QString avisoInvalido(const QString &endereco)
{
    // The caller passes the address already in the form the message shows. It is quoted on the
    // local-check route, e.g. "''" for an empty address or "'o''brien@x'" with the inner quote
    // doubled, and bare on the server-rejection route.
    return QStringLiteral("O email ") + endereco + QStringLiteral(" não é válido. Favor informar o email correto");
}

struct Envio : ::testing::Test
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();
    QTemporaryDir pasta;
    // The attachment is a zip named after the document, holding one entry written in SetUp.
    QString anexo = pasta.filePath(QStringLiteral("000001234GrafRe.Graf"));
    ContextoEmail contexto;
    QStringList chamadas;   // what the notification did to the window, in order

    void SetUp() override
    {
        ArquivoZip::adicionar(anexo, QStringLiteral("000001234GrafRe.Aidf"), QByteArray("recusada"));
        // Five seconds keeps a hanging connection from stalling the suite.
        contexto.opcoes.tempoLimite = 5;
        contexto.atualizarStatus = [this](const QString &t, const QColor &p, const QColor &l) {
            chamadas << QStringLiteral("status %1 %2 %3").arg(t, p.name(), l.name());
        };
        contexto.janelaAoFundo = [this] { chamadas << QStringLiteral("ao fundo"); };
        contexto.janelaNaFrente = [this] { chamadas << QStringLiteral("na frente"); };
    }
    // Every test sends the same subject, status, body and attachment; only the recipient varies.
    bool enviar(const QString &para) { return EnviarEmail(dm, contexto, para, kAssunto, kStatus, kCorpo, anexo); }
    void parametrosIncompletos(const char *coluna, const QVariant &valor)
    {
        // Overwrites one column in every PARAMETRO_SISTEMA row. The column name is spliced into
        // the SQL, while the value is bound, so a null QVariant stores NULL.
        dm.executarGeral(QStringLiteral("update PARAMETRO_SISTEMA set %1 = ?").arg(QLatin1String(coluna)), {valor});
    }
};

} // namespace

TEST_F(Envio, ContaDosParametrosComSenhaDecodificadaEStatusEmVermelho)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    parametrosDoServidor(dm, servidor);

    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    // The SMTP route logs only the red-on-white status, with no window moves.
    EXPECT_EQ(chamadas, QStringList{QStringLiteral("status Envinado e-mail para Prefeitura #ff4a4a #ffffff")});
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    // EnviarEmail opened the parameters itself and closed them again before returning.
    EXPECT_FALSE(dm.cdsParam.ativo());

    const QList<EmailRecebido> r = servidor.mensagens(1);
    ASSERT_EQ(r.size(), 1);
    // The server takes only the right password: the stored one was unscrambled.
    EXPECT_EQ(r[0].login, servidor.opcoes().usuario);
    EXPECT_EQ(r[0].remetente, QStringLiteral("grafica@exemplo.com.br"));
    EXPECT_EQ(r[0].destinatarios, QStringList{QStringLiteral("prefeitura@cidade.sp.gov.br")});
    EXPECT_EQ(r[0].cabecalho("Subject"), kAssunto);
    // The read-receipt request goes to the recipient address.
    EXPECT_EQ(r[0].cabecalho("Disposition-Notification-To"), QStringLiteral("prefeitura@cidade.sp.gov.br"));
    EXPECT_EQ(r[0].texto("html").trimmed(), kCorpo.first());
    EXPECT_EQ(r[0].texto("plain").trimmed(),
              QStringLiteral("O arquivo com a A.I.D.F. é o outro arquivo anexo a este."));
    // leitura holds the server's JSON reading of the message; the first attachment keeps the zip's
    // file name.
    EXPECT_EQ(r[0].leitura[QStringLiteral("anexos")].toArray().at(0).toObject()[QStringLiteral("nome")].toString(),
              QStringLiteral("000001234GrafRe.Graf"));

    // Parameters someone else had open stay open.
    dm.cdsParam.abrir();
    // When the dataset was already open, the send leaves it open.
    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    EXPECT_TRUE(dm.cdsParam.ativo());
}

TEST_F(Envio, EnderecoInvalidoCorrigidoComOOperador)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    parametrosDoServidor(dm, servidor);
    const QString continua = QStringLiteral("O email continua inconsistente, deseja tentar novamente?");

    struct Caso
    {
        const char *nome;
        QString destinatario;
        QStringList digitados;
        QList<Botao> respostas;   // one per message shown, in order
        bool resultado;
        QStringList mensagens;
        QString entregueA;   // empty: nothing sent
    };
    // "vazio": the empty address is warned as "''", and the operator's upper-case entry is sent
    // lower-cased. Typing nothing gives false and no mail. "semponto@localhost" still fails the
    // check, and answering Nao to "continua" sends it exactly as typed.
    const QList<Caso> casos = {
        {"vazio, corrigido com maiusculas",
         QString(),
         {QStringLiteral("Fulano@Exemplo.COM.BR")},
         {},
         true,
         {avisoInvalido(QStringLiteral("''"))},
         QStringLiteral("fulano@exemplo.com.br")},
        {"operador nao digita nada",
         QStringLiteral("o'brien@x"),
         {QString()},
         {},
         false,
         {avisoInvalido(QStringLiteral("'o''brien@x'"))},
         QString()},
        {"tenta de novo",
         QStringLiteral("errado"),
         {QStringLiteral("ainda-errado"), QStringLiteral("ok@cidade.sp.gov.br")},
         {Ok, Sim},
         true,
         {avisoInvalido(QStringLiteral("'errado'")), continua, avisoInvalido(QStringLiteral("'ainda-errado'"))},
         QStringLiteral("ok@cidade.sp.gov.br")},
        {"desiste de corrigir e envia como digitou",
         QStringLiteral("errado"),
         {QStringLiteral("semponto@localhost")},
         {Ok, Nao},
         true,
         {avisoInvalido(QStringLiteral("'errado'")), continua},
         QStringLiteral("semponto@localhost")},
    };
    int entregues = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos.limpar();
        dialogos.respostas = c.respostas;
        // Supplies the typed addresses in order, one per address dialog, and counts the dialogs
        // opened in abertos.
        RespostasEnderecos digitar(c.digitados);
        EXPECT_EQ(enviar(c.destinatario), c.resultado);
        EXPECT_EQ(dialogos.textos(), c.mensagens);
        EXPECT_EQ(digitar.abertos, c.digitados.size());
        for (const Mensagem &msg : dialogos.mostradas)
            EXPECT_TRUE(msg.topo);
        if (!c.entregueA.isEmpty()) {
            // The server's list keeps growing across cases, so the expected count is cumulative
            // and the newest mail is last.
            const QList<EmailRecebido> r = servidor.mensagens(++entregues);
            ASSERT_EQ(r.size(), entregues);
            EXPECT_EQ(r.last().destinatarios, QStringList{c.entregueA});
        }
    }
    // The cases that send nothing left nothing on the server.
    EXPECT_EQ(servidor.mensagens().size(), entregues);
    EXPECT_FALSE(dm.cdsParam.ativo());
}

TEST_F(Envio, ServidorRecusaEnderecoNaoQualificadoEOperadorDaOutro)
{
    ServidorSmtp::Opcoes o;
    o.naoQualificados << QStringLiteral("fulano@cidade.local");
    ServidorSmtp servidor(o);
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    parametrosDoServidor(dm, servidor);
    const QString pergunta = QStringLiteral(
        "O e-mail 'fulano@cidade.local' não é válido. Você deseja enviar a mensagem para outro endereço?");
    const QString novamente = QStringLiteral("O email está novamente inconsistente, deseja tentar novamente?");

    struct Caso
    {
        const char *nome;
        QList<Botao> respostas;
        QStringList digitados;
        bool resultado;
        QStringList mensagens;
    };
    const QList<Caso> casos = {
        {"outro endereco",
         {Sim},
         {QStringLiteral("Prefeitura@Cidade.SP.gov.br")},
         true,
         {pergunta, avisoInvalido(QStringLiteral("fulano@cidade.local"))}},
        {"nao quer outro", {Nao}, {}, false, {pergunta}},
        {"nao digita", {Sim}, {QString()}, false, {pergunta, avisoInvalido(QStringLiteral("fulano@cidade.local"))}},
        {"invalido e desiste",
         {Sim, Ok, Nao},
         {QStringLiteral("x")},
         false,
         {pergunta, avisoInvalido(QStringLiteral("fulano@cidade.local")), novamente}},
        {"invalido e tenta de novo",
         {Sim, Ok, Sim},
         {QStringLiteral("y"), QStringLiteral("prefeitura@cidade.sp.gov.br")},
         true,
         {pergunta, avisoInvalido(QStringLiteral("fulano@cidade.local")), novamente,
          avisoInvalido(QStringLiteral("y"))}},
    };
    int entregues = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos.limpar();
        dialogos.respostas = c.respostas;
        RespostasEnderecos digitar(c.digitados);
        EXPECT_EQ(enviar(QStringLiteral("fulano@cidade.local")), c.resultado);
        EXPECT_EQ(dialogos.textos(), c.mensagens);
        if (c.resultado) {
            const QList<EmailRecebido> r = servidor.mensagens(++entregues);
            ASSERT_EQ(r.size(), entregues);
            EXPECT_EQ(r.last().destinatarios, QStringList{QStringLiteral("prefeitura@cidade.sp.gov.br")});
            EXPECT_EQ(r.last().cabecalho("To"), QStringLiteral("prefeitura@cidade.sp.gov.br"));
            // The read receipt still goes to the first address.
            EXPECT_EQ(r.last().cabecalho("Disposition-Notification-To"), QStringLiteral("fulano@cidade.local"));
        }
    }
    EXPECT_EQ(servidor.mensagens().size(), entregues);
}

TEST_F(Envio, FalhaAoEnviarAoEnderecoCorrigidoChegaAoChamador)
{
    ServidorSmtp::Opcoes o;
    o.naoQualificados << QStringLiteral("fulano@cidade.local");
    o.desconhecidos << QStringLiteral("ninguem@cidade.sp.gov.br");
    ServidorSmtp servidor(o);
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    parametrosDoServidor(dm, servidor);
    dialogos.respostas = {Sim};
    RespostasEnderecos digitar({QStringLiteral("ninguem@cidade.sp.gov.br")});
    // A server failure on the corrected address is not turned into a warning; ErroSmtp reaches the
    // caller.
    try {
        enviar(QStringLiteral("fulano@cidade.local"));
        // Reached only if enviar returned instead of throwing.
        ADD_FAILURE() << "o erro não chegou";
    } catch (const ErroSmtp &e) {
        EXPECT_TRUE(e.texto().contains(QStringLiteral("User unknown"))) << e.texto().toStdString();
    }
    // The question and the invalid-address warning were shown before the throw.
    EXPECT_EQ(dialogos.mostradas.size(), 2);
    // The parameters are closed even when the error propagates.
    EXPECT_FALSE(dm.cdsParam.ativo());
}

TEST_F(Envio, OutraFalhaAvisaComOErroEDevolveFalso)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    // The mute server is a second listener, used by one case to reach the time limit.
    ServidorSmtp::Opcoes o;
    o.mudo = true;
    ServidorSmtp mudo(o);
    ASSERT_TRUE(mudo.iniciou()) << mudo.erroInicio().toStdString();

    struct Caso
    {
        const char *nome;
        std::function<void()> preparar;
        QString erro;
    };
    const QList<Caso> casos = {
        {"senha errada", [&] { parametrosIncompletos("SENHA_EMAIL_ENVIO", CodificarSenha(QStringLiteral("outra"))); },
         QStringLiteral(
             "O servidor de e-mail recusou o usuário ou a senha da conta de envio.\r535 5.7.8 Authentication credentials invalid")},
        {"servidor mudo",
         [&] {
             parametrosIncompletos("PORTA_PARA_SMTP", mudo.porta());
             // A limit of 1 second keeps the case short and produces the "1 segundos" in the
             // expected text.
             contexto.opcoes.tempoLimite = 1;
         },
         QStringLiteral("O servidor de e-mail \"127.0.0.1\" não respondeu dentro de 1 segundos.")},
        {"servidor fora do ar",
         [&] {
             const int porta = servidor.porta();
             // Stopping the server and pointing the parameters at its freed port gets the
             // connection refused. The system's wording varies, so only the frame of the message
             // is checked.
             servidor.parar();
             parametrosIncompletos("PORTA_PARA_SMTP", porta);
         },
         QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Restores every column before each case, because the previous case's preparar changed
        // one.
        parametrosDoServidor(dm, servidor);
        dialogos.limpar();
        c.preparar();
        EXPECT_FALSE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
        ASSERT_EQ(dialogos.mostradas.size(), 1);
        const Mensagem &msg = dialogos.mostradas[0];
        EXPECT_EQ(msg.titulo, QStringLiteral("Aviso"));
        EXPECT_EQ(msg.icone, Icone::Aviso);
        EXPECT_TRUE(msg.topo);
        // Every such message is the fixed lead, a \r, the error, a \r, then the resend hint.
        EXPECT_TRUE(msg.texto.startsWith(kNaoEnviado + u'\r')) << msg.texto.toStdString();
        EXPECT_TRUE(msg.texto.endsWith(u'\r' + kReenvio)) << msg.texto.toStdString();
        if (!c.erro.isEmpty()) {
            EXPECT_EQ(msg.texto, kNaoEnviado + u'\r' + c.erro + u'\r' + kReenvio);
        }
        EXPECT_FALSE(dm.cdsParam.ativo());
    }
}

// Any of the five columns missing (null, empty or only blanks) switches to the reserve account.
// That account uses built-in credentials, port 25, and the host and sender from the options.
// EMAIL_ENVIO appears twice to cover both null and empty.
TEST_F(Envio, ContaDeReservaQuandoFaltaQualquerUmDosCincoValores)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    OpcoesEmail opcoes;
    opcoes.servidorReserva = QStringLiteral("smtp.provedor.com.br");
    opcoes.remetenteReserva = QStringLiteral("lumaro@provedor.com.br");

    struct Caso
    {
        const char *coluna;
        QVariant valor;
    };
    const Caso incompletos[] = {
        {"EMAIL_ENVIO", QVariant()},
        {"EMAIL_ENVIO", QStringLiteral("")},
        {"LOGIN_EMAIL_ENVIO", QStringLiteral("   ")},
        {"SENHA_EMAIL_ENVIO", QVariant()},
        {"SERVIDOR_SMTP", QStringLiteral("")},
        {"PORTA_PARA_SMTP", QVariant()},
    };
    for (const Caso &c : incompletos) {
        SCOPED_TRACE(c.coluna);
        parametrosDoServidor(dm, servidor);
        parametrosIncompletos(c.coluna, c.valor);
        // contaDeEnvio reads the dataset it is given, so the test opens and closes it around each
        // call.
        dm.cdsParam.abrir();
        const ContaEmail conta = contaDeEnvio(dm.cdsParam, opcoes);
        dm.cdsParam.fechar();
        EXPECT_TRUE(conta.reserva);
        EXPECT_EQ(conta.usuario, QStringLiteral("vantrelhomesco"));
        EXPECT_EQ(conta.senha, QStringLiteral("fenvol42"));
        EXPECT_EQ(conta.host, QStringLiteral("smtp.provedor.com.br"));
        EXPECT_EQ(conta.porta, 25);
        EXPECT_EQ(conta.remetente, QStringLiteral("lumaro@provedor.com.br"));
    }

    parametrosDoServidor(dm, servidor);
    dm.cdsParam.abrir();
    const ContaEmail completa = contaDeEnvio(dm.cdsParam, opcoes);
    EXPECT_FALSE(completa.reserva);
    // With complete parameters, the stored scrambled password comes back as the server's plain
    // one.
    EXPECT_EQ(completa.senha, servidor.opcoes().senha);
    EXPECT_EQ(completa.porta, servidor.porta());
    dm.cdsParam.fechar();

    // With no parameter row at all, the reserve account is used as well.
    dm.executarGeral(QStringLiteral("delete from PARAMETRO_SISTEMA"));
    dm.cdsParam.abrir();
    EXPECT_TRUE(contaDeEnvio(dm.cdsParam, opcoes).reserva);
}

TEST_F(Envio, ContaDeReservaUsaOServidorEORemetenteDaConfiguracao)
{
    ServidorSmtp::Opcoes o;
    o.usuario = QStringLiteral("vantrelhomesco");
    o.senha = QStringLiteral("fenvol42");
    o.porta = ContaEmail::kPortaReserva;
    ServidorSmtp servidor(o);
    // The server uses the reserve credentials on the reserve port. Binding that low port is often
    // refused, hence the skip instead of a failure.
    if (!servidor.iniciou())
        GTEST_SKIP() << "a porta 25 não pôde ser aberta aqui: " << servidor.erroInicio().toStdString();
    contexto.opcoes.servidorReserva = QStringLiteral("127.0.0.1");
    contexto.opcoes.remetenteReserva = QStringLiteral("lumaro@provedor.com.br");
    // No parameters were written in this test, so the reserve account is chosen and sent to
    // 127.0.0.1.
    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    const QList<EmailRecebido> r = servidor.mensagens(1);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].login, QStringLiteral("vantrelhomesco"));
    EXPECT_EQ(r[0].cabecalho("From"), QStringLiteral("lumaro@provedor.com.br"));
}

TEST_F(Envio, SemServidorDeReservaDizOQueConfigurar)
{
    struct Caso
    {
        const char *nome;
        QString servidor;
        QString remetente;
        QString chave;
    };
    const Caso casos[] = {
        {"sem servidor", QString(), QStringLiteral("lumaro@provedor.com.br"), QStringLiteral("SERVIDOR_RESERVA")},
        {"sem remetente", QStringLiteral("127.0.0.1"), QString(), QStringLiteral("REMETENTE_RESERVA")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos.limpar();
        contexto.opcoes.servidorReserva = c.servidor;
        contexto.opcoes.remetenteReserva = c.remetente;
        // With no parameters the reserve account is needed. Missing its server or sender fails
        // with one message naming the missing key and its [EMAIL] section.
        EXPECT_FALSE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
        ASSERT_EQ(dialogos.mostradas.size(), 1);
        const QString &t = dialogos.mostradas[0].texto;
        EXPECT_TRUE(t.startsWith(kNaoEnviado + QStringLiteral("\rOs parâmetros de e-mail estão incompletos")))
            << t.toStdString();
        EXPECT_TRUE(t.contains(c.chave)) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("[EMAIL]"))) << t.toStdString();
    }
}

namespace {

// A mail program standing in for the workstation's: keeps what it was handed.
struct ProgramaDeEmailFalso
{
    // Returned by the fake send: 0 succeeds, and a test sets a nonzero value to make the send
    // fail.
    quint32 codigo = 0;
    QString remetente, assunto, texto, destinatario, anexo;
    int envios = 0;
    TabelaMapi tabela;
    const TabelaMapi *anterior = nullptr;

    ProgramaDeEmailFalso()
    {
        // Each resolved recipient is allocated here and freed by liberarBuffer; qstrdup memory is
        // released with delete[], so the pair must stay matched.
        tabela.resolverNome = [](quintptr, quintptr, const char *nome, quint32, quint32, MapiRecipDesc **r) -> quint32 {
            auto *d = new MapiRecipDesc;
            d->lpszName = qstrdup(nome);
            d->lpszAddress = qstrdup(nome);
            *r = d;
            return 0;
        };
        tabela.liberarBuffer = [](void *p) -> quint32 {
            auto *d = static_cast<MapiRecipDesc *>(p);
            delete[] d->lpszName;
            delete[] d->lpszAddress;
            delete d;
            return 0;
        };
        // Keeps the sender, subject, body, first recipient and first file decoded from single-byte
        // text; missing originator, recipients or files leave empty strings.
        tabela.enviarCorreio = [this](quintptr, quintptr, MapiMessage *m, quint32, quint32) -> quint32 {
            ++envios;
            remetente = m->lpOriginator ? deWin1252(QByteArray(m->lpOriginator->lpszAddress)) : QString();
            assunto = deWin1252(QByteArray(m->lpszSubject));
            texto = deWin1252(QByteArray(m->lpszNoteText));
            destinatario = m->nRecipCount ? deWin1252(QByteArray(m->lpRecips[0].lpszAddress)) : QString();
            anexo = m->nFileCount ? deWin1252(QByteArray(m->lpFiles[0].lpszPathName)) : QString();
            return codigo;
        };
        // usarTabelaMapi swaps in this table and returns the one before it, which the destructor
        // puts back, so the fake lasts only as long as this object.
        anterior = usarTabelaMapi(&tabela);
    }
    ~ProgramaDeEmailFalso() { usarTabelaMapi(anterior); }
};

} // namespace

TEST_F(Envio, ProgramaDeEmailRecebeTextoSemMarcasORemetenteEOAnexo)
{
    ServidorSmtp servidor;   // only for the parameters: this route never reaches it
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    ProgramaDeEmailFalso programa;
    contexto.opcoes.remetenteReserva = QStringLiteral("lumaro@provedor.com.br");

    // The third argument selects the mail-program route; the server's empty log below confirms it
    // is never contacted.
    parametrosDoServidor(dm, servidor, true);
    dm.cdsParam.abrir();   // this route closes the parameters whoever opened them
    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    EXPECT_FALSE(dm.cdsParam.ativo());
    EXPECT_EQ(programa.remetente, QStringLiteral("grafica@exemplo.com.br"));
    EXPECT_EQ(programa.assunto, kAssunto);
    // The MAPI body has tags removed and CRLF line ends.
    EXPECT_EQ(programa.texto, QStringLiteral("RECUSA DA A.I.D.F.\r\nNúmero: 000001234\r\n"));
    EXPECT_EQ(programa.destinatario, QStringLiteral("prefeitura@cidade.sp.gov.br"));
    EXPECT_EQ(programa.anexo, anexo);
    // The window is sent to the back before the mail program is handed the message and brought to
    // the front afterwards.
    EXPECT_EQ(chamadas,
              (QStringList{QStringLiteral("status Envinado e-mail para Prefeitura #ff4a4a #ffffff"),
                           QStringLiteral("ao fundo"), QStringLiteral("na frente")}));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    EXPECT_TRUE(servidor.mensagens().isEmpty());

    // Incomplete parameters: the fallback sender.
    parametrosIncompletos("SERVIDOR_SMTP", QVariant());
    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    // With incomplete parameters the reserve sender is used as originator.
    EXPECT_EQ(programa.remetente, QStringLiteral("lumaro@provedor.com.br"));

    programa.codigo = 11;
    // The nonzero code 11 fails the send, and its text ends the message after a blank line.
    EXPECT_FALSE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    const Mensagem &msg = dialogos.mostradas[0];
    EXPECT_EQ(msg.titulo, QStringLiteral("Erro de envio"));
    EXPECT_EQ(msg.icone, Icone::Erro);
    EXPECT_TRUE(msg.topo);
    EXPECT_EQ(
        msg.texto,
        QStringLiteral("Seu e-mail não foi enviado devido ao erro abaixo. Favor anexe o arquivo ") + anexo
            + QStringLiteral(" e envie através do seu software padrão de e-mail.\r\rArquivo anexo não encontrado"));
    // The window comes back to the front even after a failure.
    EXPECT_EQ(chamadas.last(), QStringLiteral("na frente"));
}

namespace {

// The desktop's mail route with the fake xdg-email first on PATH, for the length of a test.
struct XdgEmailFalso
{
    // Saved at construction and put back by the destructor.
    QByteArray caminhoAntes = qgetenv("PATH");
    QString registro;

    explicit XdgEmailFalso(const QString &pasta) : registro(pasta + QStringLiteral("/xdg.log"))
    {
        // The fake's folder goes first on PATH so "xdg-email" resolves to it. FAKE_XDG_LOG is
        // where it writes its arguments, and FAKE_XDG_RC is its exit code.
        qputenv("PATH", QFile::encodeName(QStringLiteral(LUMARO_SOURCE_DIR "/tests/mail/falso")) + ':' + caminhoAntes);
        qputenv("FAKE_XDG_LOG", QFile::encodeName(registro));
        qputenv("FAKE_XDG_RC", "0");
    }
    ~XdgEmailFalso()
    {
        qputenv("PATH", caminhoAntes);
        // FAKE_XDG_FILHO is set by one test only but is cleared here too.
        for (const char *v : {"FAKE_XDG_LOG", "FAKE_XDG_RC", "FAKE_XDG_FILHO"})
            qunsetenv(v);
    }
    QStringList argumentos() const
    {
        QFile f(registro);
        QStringList args;
        if (!f.open(QIODevice::ReadOnly))
            return args;
        // Arguments are written NUL-terminated, so the split ends with an empty element, which is
        // then dropped.
        for (const QByteArray &a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        args.removeLast();
        return args;
    }
};

} // namespace

TEST_F(Envio, ProgramaDeEmailDaAreaDeTrabalhoPorXdgEmail)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    parametrosDoServidor(dm, servidor, true);
    XdgEmailFalso xdg(pasta.path());

    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    const QStringList args = xdg.argumentos();
    EXPECT_TRUE(args.contains(QStringLiteral("prefeitura@cidade.sp.gov.br"))) << args.join(u' ').toStdString();
    // If an option is missing, indexOf gives -1 and value(0) returns the first argument, so the
    // comparison fails instead of reading out of range.
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("--subject")) + 1), kAssunto);
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("--body")) + 1),
              QStringLiteral("RECUSA DA A.I.D.F.\nNúmero: 000001234\n"));
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("--attach")) + 1), anexo);

    // Exit code 3 makes the send fail, and the message ends with the cancelled-request text after
    // a blank line.
    qputenv("FAKE_XDG_RC", "3");   // no mail program on this desktop
    EXPECT_FALSE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_TRUE(dialogos.mostradas[0].texto.endsWith(QStringLiteral("\r\rUsuário cancelou a requisição")));
}

TEST_F(Envio, ProgramaDeEmailQueFicaAbertoNaoPrendeOBancoDeDados)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    parametrosDoServidor(dm, servidor, true);
    XdgEmailFalso xdg(pasta.path());
    const QString pidFilho = pasta.filePath(QStringLiteral("filho.pid"));
    qputenv("FAKE_XDG_FILHO", QFile::encodeName(pidFilho));
    // The fake leaves a child running and writes its pid to filho.pid. This guard kills it at
    // scope exit even when an assertion fails.
    struct PararFilho
    {
        QString pid;
        ~PararFilho()
        {
            QFile f(pid);
            if (f.open(QIODevice::ReadOnly))
                QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(f.readAll().trimmed())});
        }
    } pararFilho{pidFilho};

    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    ASSERT_TRUE(QFileInfo::exists(pidFilho));
    // With the mail program still running, another process opens the database once we closed it.
    dm.desconectar();
    QProcess outro;
    outro.start(QStringLiteral(LUMARO_BIN_DIR "/lumaro-pacote"),
                {QStringLiteral("aceitar"), QStringLiteral("--base"), m.base().caminho(), QStringLiteral("1"),
                 QStringLiteral("1")});
    ASSERT_TRUE(outro.waitForFinished(60000));
    const QString erro = QString::fromUtf8(outro.readAllStandardError());
    EXPECT_TRUE(erro.contains(QStringLiteral("não está no banco de dados"))) << erro.toStdString();
}

TEST_F(Envio, ContaComStartTlsEAutoridadeDoArquivoDeConfiguracao)
{
    ServidorSmtp::Opcoes o;
    o.tls = ServidorSmtp::Tls::StartTls;
    ServidorSmtp servidor(o);
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    parametrosDoServidor(dm, servidor);
    {
        QFile ini(pasta.filePath(QStringLiteral("Lumaro.INI")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The [EMAIL] section gives the reserve values, a CA file so the server's certificate is
        // accepted, and a non-numeric TEMPO_LIMITE.
        ini.write(
            "[GERAL]\nBD=x\n[EMAIL]\nSERVIDOR_RESERVA = smtp.provedor.com.br\nREMETENTE_RESERVA=lumaro@provedor.com.br\nCERTIFICADOS="
            + QFile::encodeName(CertificadosTeste::instancia().ca) + "\nTEMPO_LIMITE=abc\n");
    }
    // Configuracao reads Lumaro.INI from the given folder.
    contexto.opcoes = OpcoesEmail::de(Configuracao(pasta.path()));
    EXPECT_EQ(contexto.opcoes.servidorReserva, QStringLiteral("smtp.provedor.com.br"));
    EXPECT_EQ(contexto.opcoes.remetenteReserva, QStringLiteral("lumaro@provedor.com.br"));
    EXPECT_EQ(contexto.opcoes.tempoLimite, 30);   // not a number: the default

    EXPECT_TRUE(enviar(QStringLiteral("prefeitura@cidade.sp.gov.br")));
    const QList<EmailRecebido> r = servidor.mensagens(1);
    ASSERT_EQ(r.size(), 1);
    // The session was upgraded by STARTTLS before login.
    EXPECT_TRUE(r[0].tls);
    EXPECT_EQ(r[0].login, o.usuario);
    EXPECT_EQ(r[0].cabecalho("Subject"), kAssunto);
}
