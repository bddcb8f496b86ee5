/*
 * Sends messages with ClienteSmtp to a local ServidorSmtp and checks what the server received: the
 * MIME tree, ASCII-only headers, the text encodings, and an attachment zip that reads back intact.
 * The failure cases cover refused logins and recipients, a missing attachment, line breaks in
 * addresses, a closed port, a silent server and TLS without the test authority. Each one expects a
 * Portuguese error text, with the server's reply appended after a CR when there is one. The last
 * test checks that events keep flowing during a send and that a second send started meanwhile is
 * refused.
 */
#include "ArquivoZip.h"
#include "ClienteSmtp.h"
#include "ImpressaoQt.h"
#include "ServidorSmtp.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// A loopback port nobody listens on: bound by us, then released.
int portaLivre()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // sin_port is left at zero, so bind lets the system choose the port. getsockname then reads
    // back the port it chose.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool ok = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0;
    close(s);
    // 0 means no port could be found. The caller asserts a positive port.
    return ok ? ntohs(a.sin_port) : 0;
}

// The content is 20 text bytes, 3000 filler bytes and 3 trailing bytes, 3023 in all. The explicit
// length 3 keeps the embedded zero byte, which a bare C string would cut off.
const QByteArray kConteudoPacote =
    QByteArray("registro de retorno ") + QByteArray(3000, '\x7f') + QByteArray("\x00\x01\xff", 3);

struct Smtp : ::testing::Test
{
    QTemporaryDir pasta;
    // pasta is declared first, so filePath is taken inside a temporary directory that already
    // exists.
    QString anexo = pasta.filePath(QStringLiteral("000001234GrafRe.Graf"));

    // Each test gets a fresh zip holding one member, written at the attachment path.
    void SetUp() override { ArquivoZip::adicionar(anexo, QStringLiteral("000001234GrafRe.Aidf"), kConteudoPacote); }

    MensagemEmail mensagem(const QString &para = QStringLiteral("prefeitura@cidade.sp.gov.br")) const
    {
        MensagemEmail m;
        // The accented subject forces the client to encode the header.
        m.assunto =
            QStringLiteral("Aceitação/Finalização de Autorização de Impressão de Documentos Fiscais. Gráfica São João");
        m.remetente = QStringLiteral("grafica@exemplo.com.br");
        m.destinatarios = QStringList{para};
        // The read receipt goes to the same recipients, which the Disposition-Notification-To
        // header checks.
        m.confirmacaoLeitura = m.destinatarios;
        m.linhasHtml = QStringList{QStringLiteral("<HTML><BODY><DIV>Número:&nbsp; <STRONG>000001234</STRONG></DIV>"),
                                   QStringLiteral("<DIV>Solicitante: <STRONG>Açaí & Cia</STRONG></DIV></BODY></HTML>")};
        m.textoSimples = QStringLiteral("O arquivo com a A.I.D.F. é o outro arquivo anexo a este.");
        m.anexo = anexo;
        return m;
    }
    static ClienteSmtp cliente(const ServidorSmtp &s)
    {
        ClienteSmtp c;
        c.host = QStringLiteral("127.0.0.1");
        c.porta = s.porta();
        c.usuario = s.opcoes().usuario;
        c.senha = s.opcoes().senha;
        // The timeout is in seconds, as the timeout message of the silent-server test shows.
        c.tempoLimite = 5;
        return c;
    }
    // The error text of a send that must fail.
    QString falha(const ClienteSmtp &c, const MensagemEmail &m)
    {
        try {
            c.enviar(m);
        } catch (const ErroSmtp &e) {
            return e.texto();
        }
        // Without an ErroSmtp the test fails here and the caller gets an empty text.
        ADD_FAILURE() << "o envio não falhou";
        return {};
    }
};

} // namespace

TEST_F(Smtp, MensagemChegaComArvoreCabecalhosTextosEAnexoQueAbreComASenha)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    cliente(servidor).enviar(mensagem());

    const QList<EmailRecebido> recebidos = servidor.mensagens(1);
    ASSERT_EQ(recebidos.size(), 1);
    const EmailRecebido &e = recebidos[0];
    EXPECT_EQ(e.remetente, QStringLiteral("grafica@exemplo.com.br"));
    EXPECT_EQ(e.destinatarios, QStringList{QStringLiteral("prefeitura@cidade.sp.gov.br")});
    EXPECT_EQ(e.login, QStringLiteral("grafica@exemplo.com.br"));

    const QJsonObject &l = e.leitura;
    // The order is the part tree flattened: an alternative part holding plain text and HTML, then
    // the zip, all inside a mixed part.
    EXPECT_EQ(l[QStringLiteral("arvore")].toArray().toVariantList(),
              (QVariantList{"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "application/zip"}));
    EXPECT_TRUE(l[QStringLiteral("defeitos")].toArray().isEmpty());
    EXPECT_EQ(e.cabecalho("Subject"), mensagem().assunto);
    EXPECT_EQ(e.cabecalho("From"), QStringLiteral("grafica@exemplo.com.br"));
    // Sender repeats the sender address as a quoted display name before the bracketed address.
    EXPECT_EQ(e.cabecalho("Sender"), QStringLiteral("\"grafica@exemplo.com.br\" <grafica@exemplo.com.br>"));
    EXPECT_EQ(e.cabecalho("To"), QStringLiteral("prefeitura@cidade.sp.gov.br"));
    EXPECT_EQ(e.cabecalho("Disposition-Notification-To"), QStringLiteral("prefeitura@cidade.sp.gov.br"));
    EXPECT_TRUE(l[QStringLiteral("data_valida")].toBool());
    EXPECT_TRUE(e.cabecalho("Message-ID").endsWith(QStringLiteral("@exemplo.com.br>")));
    // Headers travel as ASCII: the accented subject only as encoded words.
    const QString crus = l[QStringLiteral("cabecalhos_crus")].toString();
    EXPECT_FALSE(crus.contains(QStringLiteral("Aceitação")));
    // Every header character must be below 0x80.
    for (QChar ch : crus)
        ASSERT_LT(ch.unicode(), 0x80);

    EXPECT_EQ(e.texto("plain").trimmed(), QStringLiteral("O arquivo com a A.I.D.F. é o outro arquivo anexo a este."));
    // The HTML part is the message's HTML lines joined with CRLF.
    EXPECT_EQ(e.texto("html").trimmed(), mensagem().linhasHtml.join(QStringLiteral("\r\n")));
    const QJsonObject html = l[QStringLiteral("textos")].toObject()[QStringLiteral("html")].toObject();
    EXPECT_EQ(html[QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(html[QStringLiteral("codificacao")].toString(), QStringLiteral("quoted-printable"));

    const QJsonObject anexo = l[QStringLiteral("anexos")].toArray().at(0).toObject();
    EXPECT_EQ(anexo[QStringLiteral("nome")].toString(), QStringLiteral("000001234GrafRe.Graf"));
    QFile original(this->anexo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The attachment arrives byte for byte. Reopening the received copy shows that the zip member
    // still reads back intact.
    EXPECT_EQ(e.anexo(), original.readAll());
    const QString copia = pasta.filePath(QStringLiteral("recebido.Graf"));
    QFile f(copia);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(e.anexo());
    f.close();
    EXPECT_EQ(ArquivoZip::lerMembro(copia, QStringLiteral("000001234GrafRe.Aidf")), kConteudoPacote);
}

TEST_F(Smtp, SemAnexoSaiSoOTexto)
{
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    MensagemEmail m = mensagem();
    // Without an attachment the application/zip part is gone, but the mixed wrapper stays.
    m.anexo.clear();
    cliente(servidor).enviar(m);
    const QList<EmailRecebido> r = servidor.mensagens(1);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].leitura[QStringLiteral("arvore")].toArray().toVariantList(),
              (QVariantList{"multipart/mixed", "multipart/alternative", "text/plain", "text/html"}));
}

TEST_F(Smtp, FalhasDizemEmPortuguesOQueHouveSeguidoDaRespostaDoServidor)
{
    ServidorSmtp::Opcoes o;
    // These addresses make the server refuse the recipient at RCPT with its own 550 lines.
    o.naoQualificados << QStringLiteral("fulano@intranet");
    o.desconhecidos << QStringLiteral("ninguem@cidade.sp.gov.br");
    ServidorSmtp servidor(o);
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();

    struct Caso
    {
        const char *nome;
        std::function<void(ClienteSmtp &, MensagemEmail &)> preparar;
        QString inicio;
        QString resposta;   // the server's own line; empty: none expected
    };
    const QList<Caso> casos = {
        {"senha errada", [](ClienteSmtp &c, MensagemEmail &) { c.senha = QStringLiteral("errada"); },
         QStringLiteral("O servidor de e-mail recusou o usuário ou a senha da conta de envio."),
         QStringLiteral("535 5.7.8 Authentication credentials invalid")},
        {"sem login", [](ClienteSmtp &c, MensagemEmail &) { c.usuario.clear(); },
         QStringLiteral("O servidor de e-mail exige autenticação"),
         QStringLiteral("530 5.7.0 Authentication required")},
        {"não qualificado",
         [](ClienteSmtp &, MensagemEmail &m) { m.destinatarios = {QStringLiteral("fulano@intranet")}; },
         QStringLiteral("O servidor de e-mail recusou o destinatário fulano@intranet."),
         QStringLiteral("550 5.1.2 <fulano@intranet>: Recipient address rejected: need fully-qualified address")},
        {"desconhecido",
         [](ClienteSmtp &, MensagemEmail &m) { m.destinatarios = {QStringLiteral("ninguem@cidade.sp.gov.br")}; },
         QStringLiteral("O servidor de e-mail recusou o destinatário ninguem@cidade.sp.gov.br."),
         QStringLiteral(
             "550 5.1.1 <ninguem@cidade.sp.gov.br>: Recipient address rejected: User unknown in virtual mailbox table")},
        {"anexo sumiu", [](ClienteSmtp &, MensagemEmail &m) { m.anexo += QStringLiteral(".naoexiste"); },
         QStringLiteral("O arquivo anexo"), QString()},
        // A quoted local part passes the syntax check with a line feed in it.
        {"comandos no destinatário",
         [](ClienteSmtp &, MensagemEmail &m) {
             m.destinatarios = {QStringLiteral("\"\nRCPT TO:<espiao@fora.com>\n\"@cidade.sp.gov.br")};
         },
         QStringLiteral("Um endereço de e-mail desta mensagem tem uma quebra de linha"), QString()},
        {"cabeçalho no remetente",
         [](ClienteSmtp &, MensagemEmail &m) {
             // A CRLF followed by a header line in the sender gets the same refusal as a line feed
             // in a recipient.
             m.remetente = QStringLiteral("grafica@exemplo.com.br\r\nBcc: x@y.com");
         },
         QStringLiteral("Um endereço de e-mail desta mensagem tem uma quebra de linha"), QString()},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        ClienteSmtp c = cliente(servidor);
        MensagemEmail m = mensagem();
        caso.preparar(c, m);
        const QString texto = falha(c, m);
        EXPECT_TRUE(texto.startsWith(caso.inicio)) << texto.toStdString();
        // Failures the client detects itself carry no server line, so a CR in the text would mean
        // a server reply was appended.
        if (caso.resposta.isEmpty())
            EXPECT_FALSE(texto.contains(u'\r')) << texto.toStdString();
        else
            EXPECT_TRUE(texto.endsWith(u'\r' + caso.resposta)) << texto.toStdString();
    }
    // No case delivered a message.
    EXPECT_TRUE(servidor.mensagens().isEmpty());
}

TEST_F(Smtp, ServidorForaDoArOuMudoTerminaComAvisoSemPrenderOPrograma)
{
    const int livre = portaLivre();
    ASSERT_GT(livre, 0);
    ClienteSmtp c;
    c.host = QStringLiteral("127.0.0.1");
    c.porta = livre;
    c.tempoLimite = 2;
    // Nothing listens on the released port, so the connection is refused and the message names
    // that port.
    EXPECT_TRUE(
        falha(c, mensagem())
            .startsWith(QStringLiteral("O servidor de e-mail \"127.0.0.1\" recusou a conexão na porta %1").arg(livre)));

    ServidorSmtp::Opcoes o;
    // The silent server accepts the connection and never replies, so the 1-second limit is what
    // ends the send.
    o.mudo = true;
    ServidorSmtp mudo(o);
    ASSERT_TRUE(mudo.iniciou()) << mudo.erroInicio().toStdString();
    c.porta = mudo.porta();
    c.tempoLimite = 1;
    EXPECT_EQ(falha(c, mensagem()),
              QStringLiteral("O servidor de e-mail \"127.0.0.1\" não respondeu dentro de 1 segundos."));
}

TEST_F(Smtp, StartTlsComAAutoridadeConfiguradaECertificadoNaoConfirmadoSemEla)
{
    ServidorSmtp::Opcoes o;
    o.tls = ServidorSmtp::Tls::StartTls;
    ServidorSmtp servidor(o);   // takes AUTH only once the connection is encrypted
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();

    ClienteSmtp c = cliente(servidor);
    // The server's certificate is not trusted without the test authority, so the TLS step is
    // refused before any login.
    const QString semAutoridade = falha(c, mensagem());
    EXPECT_TRUE(semAutoridade.startsWith(
        QStringLiteral("A conexão segura (TLS) com o servidor de e-mail \"127.0.0.1\" foi recusada")))
        << semAutoridade.toStdString();

    c.certificadosExtra = CertificadosTeste::instancia().ca;
    c.enviar(mensagem());
    const QList<EmailRecebido> r = servidor.mensagens(1);
    ASSERT_EQ(r.size(), 1);
    EXPECT_TRUE(r[0].tls);
    // The login is the default user from the server's options, taken by cliente() from the same
    // server.
    EXPECT_EQ(r[0].login, o.usuario);
    EXPECT_EQ(r[0].cabecalho("Subject"), mensagem().assunto);
}

TEST_F(Smtp, TlsDesdeOInicioNaPorta465)
{
    ServidorSmtp::Opcoes o;
    o.tls = ServidorSmtp::Tls::Implicito;
    // Binding a port below 1024 may need privileges, so the test is skipped when the server cannot
    // start.
    o.porta = ClienteSmtp::kPortaTlsImplicito;
    ServidorSmtp servidor(o);
    if (!servidor.iniciou())
        GTEST_SKIP() << "a porta 465 não pôde ser aberta aqui: " << servidor.erroInicio().toStdString();
    ClienteSmtp c = cliente(servidor);
    c.certificadosExtra = CertificadosTeste::instancia().ca;
    c.enviar(mensagem());
    const QList<EmailRecebido> r = servidor.mensagens(1);
    ASSERT_EQ(r.size(), 1);
    EXPECT_TRUE(r[0].tls);
}

TEST_F(Smtp, AJanelaSeguePintandoDuranteOEnvioEUmSegundoEnvioNaoComeca)
{
    ServidorSmtp::Opcoes o;
    // The server delays its replies, so the send lasts long enough for the timer to fire several
    // times.
    o.atraso = 0.3;
    ServidorSmtp servidor(o);
    ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
    const ClienteSmtp c = cliente(servidor);

    int batidas = 0;
    QString segundo;
    QTimer relogio;
    relogio.setInterval(10);
    // On the fifth tick the first send is still running, so enviando() is true and a second send
    // is refused at once with its own text.
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        ++batidas;
        if (batidas == 5) {
            EXPECT_TRUE(ClienteSmtp::enviando());
            segundo = falha(c, mensagem());
        }
    });
    relogio.start();
    c.enviar(mensagem());
    relogio.stop();

    // More than five ticks show that the timer kept firing while enviar ran. Only one message
    // reached the server.
    EXPECT_GT(batidas, 5);
    EXPECT_EQ(segundo, QStringLiteral("Já há um e-mail sendo enviado. Aguarde o fim desse envio."));
    EXPECT_FALSE(ClienteSmtp::enviando());
    EXPECT_EQ(servidor.mensagens(1).size(), 1);
}
