#include "MapiXdgEmail.h"

#include "Processos.h"
#include "Win1252.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <new>

namespace lumaro::MapiXdgEmail {

namespace {

// Exit codes of xdg-email.
constexpr int kSaidaArquivoFaltando = 2;
constexpr int kSaidaSemMetodo = 3;

QString texto(const char *bytes)
{
    return bytes ? deWin1252(bytes, qsizetype(std::strlen(bytes))) : QString();
}

// xdg-email turns every LF of the body into CRLF; a CRLF given to it would arrive as CR CR LF.
QString linhasComLf(QString corpo)
{
    corpo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    corpo.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return corpo;
}

QString endereco(const MapiRecipDesc &d)
{
    const QString e = texto(d.lpszAddress);
    return e.isEmpty() ? texto(d.lpszName) : e;
}

// Copies and blind copies go as options, main recipients gather in principais. A recipient
// without any text is left out: xdg-email refuses an empty option, and the composer lets the
// user fill it in.
quint32 destinatarios(const MapiMessage &m, QStringList &argumentos, QStringList &principais)
{
    for (quint32 i = 0; i < m.nRecipCount; ++i) {
        const MapiRecipDesc &d = m.lpRecips[i];
        const QString e = endereco(d);
        switch (d.ulRecipClass) {
        case MAPI_TO:
            if (!e.isEmpty())
                principais << e;
            break;
        case MAPI_CC:
        case MAPI_BCC:
            if (!e.isEmpty())
                argumentos << (d.ulRecipClass == MAPI_CC ? QStringLiteral("--cc") : QStringLiteral("--bcc")) << e;
            break;
        default:
            return MAPI_E_BAD_RECIPTYPE;
        }
    }
    return SUCCESS_SUCCESS;
}

// The composer reads the file after xdg-email has returned, so the path must not depend on our
// working folder.
quint32 anexos(const MapiMessage &m, QStringList &argumentos)
{
    for (quint32 i = 0; i < m.nFileCount; ++i) {
        const QFileInfo arquivo(texto(m.lpFiles[i].lpszPathName));
        if (arquivo.filePath().isEmpty() || !arquivo.isFile())
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        argumentos << QStringLiteral("--attach") << arquivo.absoluteFilePath();
    }
    return SUCCESS_SUCCESS;
}

void opcaoDeTexto(QStringList &argumentos, const QString &opcao, const QString &valor)
{
    if (!valor.isEmpty())
        argumentos << opcao << valor;
}

quint32 codigoDaSaida(int saida)
{
    switch (saida) {
    case 0:
        return SUCCESS_SUCCESS;
    case kSaidaArquivoFaltando:
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    case kSaidaSemMetodo:
        return MAPI_USER_ABORT;
    default:
        return MAPI_E_FAILURE;
    }
}

// stderr goes to ours: it is the only place that tells why xdg-email gave up.
quint32 executar(const QStringList &argumentos, std::chrono::milliseconds limite)
{
    const QString programa = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (programa.isEmpty())
        return MAPI_USER_ABORT;
    QProcess processo;
    processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processo.setStandardInputFile(QProcess::nullDevice());
    processo.setStandardOutputFile(QProcess::nullDevice());
    // The mail program it starts may outlive us: it must not hold the database's files.
    naoHerdarArquivos(processo);
    processo.start(programa, argumentos);
    if (!processo.waitForStarted())
        return MAPI_USER_ABORT;
    if (!processo.waitForFinished(int(limite.count()))) {
        processo.kill();
        processo.waitForFinished();
        return MAPI_E_FAILURE;
    }
    if (processo.exitStatus() != QProcess::NormalExit)
        return MAPI_E_FAILURE;
    return codigoDaSaida(processo.exitCode());
}

// Name and address are both the given text, in one block so that one free releases it all.
quint32 resolverNome(quintptr, quintptr, const char *nome, quint32, quint32, MapiRecipDesc **resolvido)
{
    if (!resolvido)
        return MAPI_E_FAILURE;
    const std::size_t tamanho = nome ? std::strlen(nome) : 0;
    char *bloco = static_cast<char *>(std::malloc(sizeof(MapiRecipDesc) + tamanho + 1));
    if (!bloco)
        return MAPI_E_FAILURE;
    char *textoCopiado = bloco + sizeof(MapiRecipDesc);
    if (tamanho)
        std::memcpy(textoCopiado, nome, tamanho);
    textoCopiado[tamanho] = '\0';
    auto *d = new (bloco) MapiRecipDesc;
    d->ulRecipClass = MAPI_TO;
    d->lpszName = textoCopiado;
    d->lpszAddress = textoCopiado;
    *resolvido = d;
    return SUCCESS_SUCCESS;
}

quint32 liberarBuffer(void *memoria)
{
    std::free(memoria);
    return SUCCESS_SUCCESS;
}

// The flags are left aside: the composer always shows (there is no logon and no sending
// without MAPI_DIALOG), and the parent window means nothing to another process.
quint32 enviarCorreio(quintptr, quintptr, MapiMessage *mensagem, quint32, quint32)
{
    return mensagem ? enviar(*mensagem) : MAPI_E_FAILURE;
}

} // namespace

quint32 enviar(const MapiMessage &mensagem, std::chrono::milliseconds limite)
{
    // The originator has no place here: xdg-email takes no sender.
    QStringList argumentos{QStringLiteral("--utf8")};
    QStringList principais;
    if (const quint32 rc = destinatarios(mensagem, argumentos, principais))
        return rc;
    opcaoDeTexto(argumentos, QStringLiteral("--subject"), texto(mensagem.lpszSubject));
    opcaoDeTexto(argumentos, QStringLiteral("--body"), linhasComLf(texto(mensagem.lpszNoteText)));
    if (const quint32 rc = anexos(mensagem, argumentos))
        return rc;
    return executar(argumentos + principais, limite);
}

const TabelaMapi &tabela()
{
    static const TabelaMapi t{resolverNome, enviarCorreio, liberarBuffer};
    return t;
}

} // namespace lumaro::MapiXdgEmail
