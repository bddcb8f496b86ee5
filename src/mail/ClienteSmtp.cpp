#include "ClienteSmtp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QPointer>
#include <QThreadPool>

#include <curl/curl.h>

#include <algorithm>
#include <future>
#include <memory>

namespace lumaro {

namespace {

bool g_enviando = false;

void iniciarBiblioteca()
{
    static const bool iniciada = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!iniciada)
        throw ErroSmtp(QStringLiteral("A biblioteca de envio de e-mail não pôde ser iniciada."), {});
}

// What the transfer leaves behind: libcurl's own text and the server's first refusal.
struct Relato
{
    char erro[CURL_ERROR_SIZE] = {};
    QByteArray respostaServidor;   // first 4xx/5xx line; the last one is always "221 Bye"
};

int aoDepurar(CURL *, curl_infotype tipo, char *dados, size_t tamanho, void *contexto)
{
    auto *relato = static_cast<Relato *>(contexto);
    if (tipo != CURLINFO_HEADER_IN || !relato->respostaServidor.isEmpty())
        return 0;
    for (const QByteArray &linha : QByteArray(dados, qsizetype(tamanho)).split('\n')) {
        const QByteArray l = linha.trimmed();
        if (!l.isEmpty() && (l[0] == '4' || l[0] == '5')) {
            relato->respostaServidor = l;
            break;
        }
    }
    return 0;
}

struct ApagarCurl
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
using Curl = std::unique_ptr<CURL, ApagarCurl>;
using Lista = std::unique_ptr<curl_slist, ApagarCurl>;
using Mime = std::unique_ptr<curl_mime, ApagarCurl>;

void acrescentar(Lista &lista, const QByteArray &item)
{
    curl_slist *nova = curl_slist_append(lista.get(), item.constData());
    if (!nova)
        throw std::bad_alloc();
    lista.release();
    lista.reset(nova);
}

void parteTexto(curl_mime *mime, const QString &texto, const char *tipo)
{
    const QByteArray bytes = texto.toUtf8();
    curl_mimepart *p = curl_mime_addpart(mime);
    curl_mime_data(p, bytes.constData(), size_t(bytes.size()));
    curl_mime_type(p, tipo);
    curl_mime_encoder(p, "quoted-printable");
}

// multipart/mixed [multipart/alternative [plain, html], attachment]: every mail program shows
// the text and offers the file, whichever of the two texts it prefers.
Mime montarCorpo(CURL *c, const MensagemEmail &m, Lista &cabecalhosAlternativa)
{
    Mime mime(curl_mime_init(c));
    curl_mime *alternativa = curl_mime_init(c);
    parteTexto(alternativa, m.textoSimples, "text/plain; charset=UTF-8");
    parteTexto(alternativa, m.linhasHtml.join(QStringLiteral("\r\n")), "text/html; charset=UTF-8");
    curl_mimepart *p = curl_mime_addpart(mime.get());
    curl_mime_subparts(p, alternativa);
    curl_mime_type(p, "multipart/alternative");
    acrescentar(cabecalhosAlternativa, "Content-Disposition: inline");
    curl_mime_headers(p, cabecalhosAlternativa.get(), 0);
    if (!m.anexo.isEmpty()) {
        p = curl_mime_addpart(mime.get());
        curl_mime_filedata(p, QFile::encodeName(m.anexo).constData());
        curl_mime_filename(p, QFileInfo(m.anexo).fileName().toUtf8().constData());
        curl_mime_type(p, "application/zip");
        curl_mime_encoder(p, "base64");
    }
    return mime;
}

QByteArray nomeDestaMaquina()
{
    static const QRegularExpression valido(QStringLiteral("^[A-Za-z0-9.-]+$"));
    const QString nome = QSysInfo::machineHostName();
    return valido.match(nome).hasMatch() ? nome.toLatin1() : QByteArray("localhost");
}

QByteArray endereco(const ClienteSmtp &s)
{
    const bool implicito = s.porta == ClienteSmtp::kPortaTlsImplicito;
    QString host = s.host;
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    return (implicito ? "smtps://" : "smtp://") + host.toUtf8() + ':' + QByteArray::number(s.porta) + '/'
        + nomeDestaMaquina();
}

// One worker for the program's life: starting a thread for each message cost up to two
// milliseconds on a loaded machine, as much as a whole transfer to a server nearby.
QThreadPool *trabalhador()
{
    static QPointer<QThreadPool> fila;
    if (!fila) {
        fila = new QThreadPool(QCoreApplication::instance());
        fila->setMaxThreadCount(1);
        fila->setExpiryTimeout(-1);
    }
    return fila;
}

// The window keeps painting and moving while the server takes its time: the transfer runs on
// the worker, this thread waits in an event loop.
CURLcode executarSemBloquear(CURL *c)
{
    if (!QCoreApplication::instance())
        return curl_easy_perform(c);
    std::promise<CURLcode> promessa;
    std::future<CURLcode> resultado = promessa.get_future();
    QEventLoop laco;
    trabalhador()->start([&] {
        const CURLcode r = curl_easy_perform(c);
        // Posted before the result is set: once it is, the loop may be gone.
        QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
        promessa.set_value(r);
    });
    if (resultado.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        laco.exec();
    // The loop may also have ended because the program is quitting: the transfer still owns c.
    return resultado.get();
}

QString sentenca(const ClienteSmtp &s, const MensagemEmail &m, CURLcode codigo, const Relato &r)
{
    const QString servidor = s.host;
    const QByteArray erro(r.erro);
    switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("O servidor de e-mail \"%1\" não foi encontrado. Verifique o nome do servidor SMTP "
                              "nos parâmetros e a conexão com a internet.")
            .arg(servidor);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("O servidor de e-mail \"%1\" recusou a conexão na porta %2, ou não pôde ser alcançado.")
            .arg(servidor)
            .arg(s.porta);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("O servidor de e-mail \"%1\" não respondeu dentro de %2 segundos.")
            .arg(servidor)
            .arg(s.tempoLimite);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("O servidor de e-mail recusou o usuário ou a senha da conta de envio.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("A conexão segura (TLS) com o servidor de e-mail \"%1\" foi recusada: o certificado do "
                              "servidor não pôde ser confirmado.")
            .arg(servidor);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return QStringLiteral("Não foi possível estabelecer uma conexão segura (TLS) com o servidor de e-mail \"%1\".")
            .arg(servidor);
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("O arquivo de certificados \"%1\" não pôde ser lido.")
            .arg(QDir::toNativeSeparators(s.certificadosExtra));
    default:
        break;
    }
    if (erro.startsWith("RCPT failed"))
        return QStringLiteral("O servidor de e-mail recusou o destinatário %1.")
            .arg(m.destinatarios.join(QStringLiteral(", ")));
    if (erro.startsWith("MAIL failed: 530"))
        return QStringLiteral("O servidor de e-mail exige autenticação, e a conta de envio não foi aceita.");
    if (erro.startsWith("MAIL failed"))
        return QStringLiteral("O servidor de e-mail recusou o remetente %1.").arg(m.remetente);
    if (!r.respostaServidor.isEmpty())
        return QStringLiteral("O servidor de e-mail recusou a mensagem.");
    return QStringLiteral("O e-mail não pôde ser enviado ao servidor \"%1\" (%2).")
        .arg(servidor, QString::fromUtf8(erro.isEmpty() ? curl_easy_strerror(codigo) : erro.constData()));
}

void configurar(CURL *c, const ClienteSmtp &s, Relato &relato)
{
    curl_easy_setopt(c, CURLOPT_URL, endereco(s).constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, relato.erro);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, aoDepurar);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &relato);
    // AUTH is only for servers that ask; the password goes over TLS whenever the server offers it.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!s.usuario.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, s.usuario.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, s.senha.toUtf8().constData());
    }
    if (!s.certificadosExtra.isEmpty()) {
        // The system's authorities stay trusted through their folder.
        curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(s.certificadosExtra).constData());
        if (QFileInfo(QStringLiteral("/etc/ssl/certs")).isDir())
            curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    const long limite = qMax(1, s.tempoLimite);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limite);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, limite);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limite);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limite * 10);
}

struct Enviando
{
    Enviando() { g_enviando = true; }
    ~Enviando() { g_enviando = false; }
};

// Addresses travel in SMTP commands and header lines, where a line break ends the command and
// starts another one in the signed-in session. A quoted local part that passes the syntax check
// may hold one, and the recipient's address comes from the municipality's package.
bool temCaractereDeControle(const QString &endereco)
{
    return std::any_of(endereco.begin(), endereco.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f'; });
}

void exigirEnderecosDeUmaLinha(const MensagemEmail &m)
{
    const QStringList enderecos = QStringList{m.remetente} + m.destinatarios + m.confirmacaoLeitura;
    if (std::any_of(enderecos.begin(), enderecos.end(), temCaractereDeControle))
        throw ErroSmtp(QStringLiteral("Um endereço de e-mail desta mensagem tem uma quebra de linha ou outro caractere "
                                      "de controle, e por isso ela não foi enviada."),
                       {});
}

} // namespace

bool ClienteSmtp::enviando()
{
    return g_enviando;
}

void ClienteSmtp::enviar(const MensagemEmail &m) const
{
    if (g_enviando)
        throw ErroSmtp(QStringLiteral("Já há um e-mail sendo enviado. Aguarde o fim desse envio."), {});
    exigirEnderecosDeUmaLinha(m);
    if (!m.anexo.isEmpty() && !QFileInfo(m.anexo).isReadable())
        throw ErroSmtp(
            QStringLiteral("O arquivo anexo \"%1\" não pôde ser lido.").arg(QDir::toNativeSeparators(m.anexo)), {});
    iniciarBiblioteca();

    Relato relato;   // before the handle: its cleanup may still report
    Curl c(curl_easy_init());
    if (!c)
        throw std::bad_alloc();
    configurar(c.get(), *this, relato);

    curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, ('<' + m.remetente.toUtf8() + '>').constData());
    Lista destinos, cabecalhos, cabecalhosAlternativa;
    for (const QString &d : m.destinatarios)
        acrescentar(destinos, '<' + d.toUtf8() + '>');
    curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, destinos.get());
    for (const QByteArray &linha : m.cabecalhos())
        acrescentar(cabecalhos, linha);
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, cabecalhos.get());
    Mime corpo = montarCorpo(c.get(), m, cabecalhosAlternativa);
    curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, corpo.get());

    CURLcode resultado;
    {
        Enviando marca;
        resultado = executarSemBloquear(c.get());
    }
    if (resultado != CURLE_OK)
        throw ErroSmtp(sentenca(*this, m, resultado, relato), QString::fromUtf8(relato.respostaServidor));
}

} // namespace lumaro
