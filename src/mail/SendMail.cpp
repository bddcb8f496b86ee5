#include "SendMail.h"

#include "TabelaMapi.h"
#include "Win1252.h"

#include <QApplication>
#include <QMainWindow>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace lumaro {

namespace {

// Each name, address, path and file name lives in a buffer of this size: 256 bytes of text and
// the terminating zero, as the mail clients were always given them.
constexpr std::size_t kTamanhoBuffer = 257;

// The buffers of one Send, all released when it ends.
class Buffers
{
public:
    char *copiar(const char *bytes)
    {
        auto buffer = std::make_unique<char[]>(kTamanhoBuffer);   // zeroed
        if (bytes)
            std::memcpy(buffer.get(), bytes, strnlen(bytes, kTamanhoBuffer - 1));
        m_buffers.push_back(std::move(buffer));
        return m_buffers.back().get();
    }
    char *copiar(const QString &texto) { return copiar(paraWin1252(texto).constData()); }

private:
    std::vector<std::unique_ptr<char[]>> m_buffers;
};

// A missing table, or a table without the call, is a workstation without Simple MAPI.
quint32 resolverNome(const TabelaMapi *tabela, const QByteArray &nome, quint32 flags, MapiRecipDesc **resolvido)
{
    if (!tabela || !tabela->resolverNome)
        return MAPI_USER_ABORT;
    return tabela->resolverNome(0, 0, nome.constData(), flags, 0, resolvido);
}

quint32 enviarCorreio(const TabelaMapi *tabela, quintptr janelaPai, MapiMessage *mensagem, quint32 flags)
{
    if (!tabela || !tabela->enviarCorreio)
        return MAPI_USER_ABORT;
    return tabela->enviarCorreio(0, janelaPai, mensagem, flags, 0);
}

void liberarBuffer(const TabelaMapi *tabela, void *memoria)
{
    if (tabela && tabela->liberarBuffer)
        tabela->liberarBuffer(memoria);
}

// The application's main window, else the active one; 0 when there is none.
quintptr janelaPrincipal()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return quintptr(w->winId());
    const QWidget *ativa = QApplication::activeWindow();
    return ativa ? quintptr(ativa->window()->winId()) : 0;
}

// What follows the last path separator, or the drive colon of a path such as "C:pacote.Graf".
QString nomeDoArquivo(const QString &caminho)
{
    qsizetype corte = qMax(caminho.lastIndexOf(QLatin1Char('/')), caminho.lastIndexOf(QLatin1Char('\\')));
    if (corte < 0 && caminho.size() >= 2 && caminho.at(1) == QLatin1Char(':') && caminho.at(0).isLetter())
        corte = 1;
    return caminho.mid(corte + 1);
}

struct Destinatario
{
    quint32 classe;
    QString texto;
};

Destinatario classificar(const QString &entrada)
{
    if (entrada.left(3).toUpper() == QLatin1String("CC:"))
        return {MAPI_CC, entrada.mid(3)};
    if (entrada.left(4).toUpper() == QLatin1String("BCC:"))
        return {MAPI_BCC, entrada.mid(4)};
    return {MAPI_TO, entrada};
}

MapiRecipDesc originador(const QString &nome, const QString &endereco, Buffers &buffers)
{
    MapiRecipDesc d;
    d.ulRecipClass = MAPI_ORIG;
    d.lpszName = buffers.copiar(nome.isEmpty() ? endereco : nome);
    d.lpszAddress = buffers.copiar(endereco);
    return d;
}

std::vector<MapiFileDesc> arquivos(const QStringList &caminhos, Buffers &buffers)
{
    std::vector<MapiFileDesc> descritores;
    for (const QString &caminho : caminhos) {
        MapiFileDesc d;
        d.nPosition = kPosicaoForaDoTexto;
        d.lpszPathName = buffers.copiar(caminho);
        d.lpszFileName = buffers.copiar(nomeDoArquivo(caminho));
        descritores.push_back(d);
    }
    return descritores;
}

// Resolved quietly first; a name the mail client does not know, or knows more than once, is
// resolved again with its dialog. A name that stays unresolved goes with its class only, and the
// mail client has the last word on it.
MapiRecipDesc destinatario(const QString &entrada, const TabelaMapi *tabela, Buffers &buffers)
{
    const Destinatario dest = classificar(entrada);
    MapiRecipDesc d;
    d.ulRecipClass = dest.classe;
    const QByteArray nome = paraWin1252(dest.texto);
    MapiRecipDesc *resolvido = nullptr;
    quint32 rc = resolverNome(tabela, nome, 0, &resolvido);
    if (rc == MAPI_E_UNKNOWN_RECIPIENT || rc == MAPI_E_AMBIGUOUS_RECIPIENT)
        rc = resolverNome(tabela, nome, MAPI_DIALOG, &resolvido);
    if (rc != SUCCESS_SUCCESS || !resolvido)
        return d;
    const bool semEndereco = !resolvido->lpszAddress || !*resolvido->lpszAddress;
    d.lpszName = buffers.copiar(resolvido->lpszName);
    d.lpszAddress = buffers.copiar(semEndereco ? resolvido->lpszName : resolvido->lpszAddress);
    d.ulEIDSize = resolvido->ulEIDSize;
    liberarBuffer(tabela, resolvido);
    return d;
}

template <typename T>
T *inicio(std::vector<T> &v)
{
    return v.empty() ? nullptr : v.data();
}

} // namespace

TSendMail::TSendMail(QObject *owner) : QObject(owner) {}

quint32 TSendMail::Send()
{
    const TabelaMapi *tabela = tabelaMapi();
    Buffers buffers;
    MapiMessage mensagem;

    MapiRecipDesc remetente;
    if (!SenderAddress.isEmpty()) {
        remetente = originador(SenderName, SenderAddress, buffers);
        mensagem.lpOriginator = &remetente;
    }
    QByteArray assunto = paraWin1252(Subject);
    QByteArray texto = paraWin1252(Body);
    mensagem.lpszSubject = assunto.data();
    mensagem.lpszNoteText = texto.data();

    std::vector<MapiFileDesc> anexos = arquivos(Attachments, buffers);
    mensagem.nFileCount = quint32(anexos.size());
    mensagem.lpFiles = inicio(anexos);

    std::vector<MapiRecipDesc> destinatarios;
    for (const QString &entrada : std::as_const(Recipients))
        destinatarios.push_back(destinatario(entrada, tabela, buffers));
    mensagem.nRecipCount = quint32(destinatarios.size());
    mensagem.lpRecips = inicio(destinatarios);

    const quint32 flags = EditDialog ? MAPI_LOGON_UI | MAPI_DIALOG : MAPI_LOGON_UI;
    m_lastError = enviarCorreio(tabela, janelaPrincipal(), &mensagem, flags);
    return m_lastError;
}

QString TSendMail::ErrorText(quint32 code)
{
    // Indexed by code; 7 has no text of its own.
    static const std::array<const char *, 27> kTextos = {
        nullptr,
        "Usuário cancelou a requisição",
        "Falha Geral MAPI",
        "Flha no logon",
        "Disco cheio",
        "Memória insuficiente",
        "Acesso negado",
        nullptr,
        "Muitas sessões",
        "Muitos arquivos aberto",
        "Há muitos recipientes",
        "Arquivo anexo não encontrado",
        "Falha ao anexar arquivo",
        "Falha ao escrever arquivo anexado",
        "Recipiente desconhecido",
        "Inválido tipo de recipiente",
        "Sem Mensagem",
        "Mensagem inválida",
        "Texto muito longo",
        "Sessão inválida",
        "Tipo não suportado",
        "Recipiente duplicado",
        "Mensagem em usi",
        "Falha na rede",
        "Registros editados inválidos",
        "Recipiente inválido",
        "Não suportado",
    };
    if (code < kTextos.size() && kTextos[code])
        return QString::fromUtf8(kTextos[code]);
    return QStringLiteral("Código de Erro desconhecido: ") + QString::number(code);
}

} // namespace lumaro
