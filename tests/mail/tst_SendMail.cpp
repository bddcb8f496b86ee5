/*
 * Tests TSendMail, which gathers subject, body, recipients, attachments and sender and hands them
 * to the mail client through a swappable table of Simple MAPI calls. Most tests install MapiFalso,
 * which replaces the table for its lifetime and copies every argument while each call lasts; the
 * tests then compare those copies with the expected Windows-1252 bytes, recipient classes and
 * flags, and the fixture's TearDown checks that each resolved descriptor was freed once. A last
 * group keeps the default table, which runs xdg-email; a fake one first on PATH writes the
 * arguments it received to a log, which is compared byte for byte.
 */
#include "MapiXdgEmail.h"
#include "SendMail.h"
#include "TabelaMapi.h"
#include "Win1252.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <vector>

// gtest finds this overload to print QString values in failure messages as quoted UTF-8.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace lumaro {
namespace {

std::optional<QByteArray> bytes(const char *p)
{
    // Copies a string the caller still owns into an owned buffer, keeping a null pointer apart
    // from an empty string.
    return p ? std::optional<QByteArray>(QByteArray(p)) : std::nullopt;
}

QByteArray cp(const QString &s)
{
    // Expectations use the same Windows-1252 conversion in which strings reach the MAPI calls, so
    // accented text compares byte for byte.
    return paraWin1252(s);
}

// ---------------------------------------------------------------------------------------------
// ErrorText

TEST(SendMailTextoDeErro, CadaCodigoComSeuTexto)
{
    struct Caso
    {
        quint32 codigo;
        const char *texto;
    };
    // Codes 1 to 26 each have their own text except 7, which, like 0, 27 and the largest 32-bit
    // value, gets the unknown-code message with the number in decimal.
    const Caso casos[] = {
        {1, "Usuário cancelou a requisição"},
        {2, "Falha Geral MAPI"},
        {3, "Flha no logon"},
        {4, "Disco cheio"},
        {5, "Memória insuficiente"},
        {6, "Acesso negado"},
        {8, "Muitas sessões"},
        {9, "Muitos arquivos aberto"},
        {10, "Há muitos recipientes"},
        {11, "Arquivo anexo não encontrado"},
        {12, "Falha ao anexar arquivo"},
        {13, "Falha ao escrever arquivo anexado"},
        {14, "Recipiente desconhecido"},
        {15, "Inválido tipo de recipiente"},
        {16, "Sem Mensagem"},
        {17, "Mensagem inválida"},
        {18, "Texto muito longo"},
        {19, "Sessão inválida"},
        {20, "Tipo não suportado"},
        {21, "Recipiente duplicado"},
        {22, "Mensagem em usi"},
        {23, "Falha na rede"},
        {24, "Registros editados inválidos"},
        {25, "Recipiente inválido"},
        {26, "Não suportado"},
        {0, "Código de Erro desconhecido: 0"},
        {7, "Código de Erro desconhecido: 7"},
        {27, "Código de Erro desconhecido: 27"},
        {4294967295u, "Código de Erro desconhecido: 4294967295"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(TSendMail::ErrorText(c.codigo), QString::fromUtf8(c.texto));
    }
}

// ---------------------------------------------------------------------------------------------
// Send through a fake Simple MAPI that copies what it is given while the call lasts

struct DescritorVisto
{
    quint32 reservado = 0;
    quint32 classe = 0;
    // nullopt records a null pointer, distinct from an empty string.
    std::optional<QByteArray> nome, endereco;
    quint32 tamanhoEid = 0;
    // Only whether the entry id pointer was set is kept; the bytes it points to belong to whoever
    // filled the descriptor.
    bool comEid = false;
};

// Copies a recipient descriptor while its strings are still valid, since they may be freed right
// after the call.
DescritorVisto visto(const MapiRecipDesc &d)
{
    return {d.ulReserved, d.ulRecipClass, bytes(d.lpszName), bytes(d.lpszAddress), d.ulEIDSize, d.lpEntryID != nullptr};
}

struct ArquivoVisto
{
    quint32 reservado = 0;
    quint32 flags = 0;
    quint32 posicao = 0;
    std::optional<QByteArray> caminho, nome;
    bool comTipo = false;
};

// Snapshot of one send call: session, parent window, flags and the whole message, with recipients
// and files copied out.
struct EnvioVisto
{
    quintptr sessao = 0, janelaPai = 0;
    quint32 flags = 0, reservado = 0;
    quint32 reservadoMensagem = 0, flagsMensagem = 0;
    std::optional<QByteArray> assunto, texto;
    bool comTipo = false, comData = false, comConversa = false;
    std::optional<DescritorVisto> originador;
    std::vector<DescritorVisto> destinatarios;
    std::vector<ArquivoVisto> arquivos;
    bool comListaDeArquivos = false;
};

// One name resolution, with the name copied.
struct ResolucaoVista
{
    quintptr sessao = 0, janelaPai = 0;
    QByteArray nome;
    quint32 flags = 0, reservado = 0;
};

// Installed for its lifetime. A name resolves to "Nome de <name>" with the name as address
// and an entry identifier of 4 bytes, unless respostas says otherwise.
class MapiFalso
{
public:
    // Routes the three table entries to this object's members and installs the table, keeping the
    // previous one so the destructor restores it; instances nest, as the per-case mock inside a
    // fixture test shows.
    MapiFalso()
    {
        m_tabela.resolverNome = [this](quintptr s, quintptr j, const char *n, quint32 f, quint32 r, MapiRecipDesc **d) {
            return resolver(s, j, n, f, r, d);
        };
        m_tabela.enviarCorreio = [this](quintptr s, quintptr j, MapiMessage *m, quint32 f, quint32 r) {
            return enviar(s, j, m, f, r);
        };
        m_tabela.liberarBuffer = [this](void *p) { return liberar(p); };
        m_anterior = usarTabelaMapi(&m_tabela);
    }
    ~MapiFalso() { usarTabelaMapi(m_anterior); }

    // Codes of the successive resolutions of a name; 0 once the list runs out.
    std::map<QByteArray, std::vector<quint32>> respostas;
    // Names the mail client knows without an address.
    std::set<QByteArray> semEndereco;
    // Value returned by every send call.
    quint32 codigoDeEnvio = 0;

    // Every resolution, in call order.
    std::vector<ResolucaoVista> resolucoes;
    // Holds only the latest send; each call overwrites it.
    std::optional<EnvioVisto> envio;
    int liberados = 0;
    // Frees of pointers this mock never handed out, or already freed.
    int liberacoesEstranhas = 0;
    // Descriptors handed out and not yet freed.
    std::size_t vivos() const { return m_vivos.size(); }

private:
    // One allocation holds the descriptor and the storage its name, address and entry id point
    // into, so all of them live until the descriptor is freed.
    struct Resolvido
    {
        MapiRecipDesc d;
        QByteArray nome, endereco;
        // Fixed 4-byte entry id, hence the size 4 the tests expect.
        char eid[4] = {1, 2, 3, 4};
    };

    quint32 resolver(quintptr s, quintptr j, const char *n, quint32 f, quint32 r, MapiRecipDesc **d)
    {
        const QByteArray nome(n);
        resolucoes.push_back({s, j, nome, f, r});
        // operator[] creates an empty list for names with no scripted codes, which then resolve at
        // once.
        std::vector<quint32> &codigos = respostas[nome];
        if (!codigos.empty()) {
            // Codes are consumed front first, one per call, so {14, 14} fails both the first try
            // and the retry.
            const quint32 rc = codigos.front();
            codigos.erase(codigos.begin());
            // A scripted 0 falls through to a normal resolution.
            if (rc != 0)
                return rc;
        }
        auto *x = new Resolvido;
        x->nome = "Nome de " + nome;
        x->endereco = nome;
        x->d.ulRecipClass = MAPI_TO;
        x->d.lpszName = x->nome.data();
        // Names in semEndereco come back with a null address, as from a client that knows only the
        // display name.
        x->d.lpszAddress = semEndereco.count(nome) ? nullptr : x->endereco.data();
        x->d.ulEIDSize = sizeof x->eid;
        x->d.lpEntryID = x->eid;
        m_vivos.insert(x);
        *d = &x->d;
        return 0;
    }

    quint32 enviar(quintptr s, quintptr j, MapiMessage *m, quint32 f, quint32 r)
    {
        // Everything is copied before returning, because the message buffers need not outlive the
        // call.
        EnvioVisto e;
        e.sessao = s;
        e.janelaPai = j;
        e.flags = f;
        e.reservado = r;
        e.reservadoMensagem = m->ulReserved;
        e.flagsMensagem = m->flFlags;
        e.assunto = bytes(m->lpszSubject);
        e.texto = bytes(m->lpszNoteText);
        // Only presence is recorded for type, date and conversation; the tests expect them null.
        e.comTipo = m->lpszMessageType;
        e.comData = m->lpszDateReceived;
        e.comConversa = m->lpszConversationID;
        if (m->lpOriginator)
            e.originador = visto(*m->lpOriginator);
        for (quint32 i = 0; i < m->nRecipCount; ++i)
            e.destinatarios.push_back(visto(m->lpRecips[i]));
        // Records whether a file array was passed at all, apart from its count.
        e.comListaDeArquivos = m->lpFiles;
        for (quint32 i = 0; i < m->nFileCount; ++i) {
            const MapiFileDesc &a = m->lpFiles[i];
            e.arquivos.push_back({a.ulReserved, a.flFlags, a.nPosition, bytes(a.lpszPathName), bytes(a.lpszFileName),
                                  a.lpFileType != nullptr});
        }
        envio = e;
        return codigoDeEnvio;
    }

    quint32 liberar(void *p)
    {
        // MAPIFreeBuffer is given the descriptor itself, the first member of Resolvido.
        auto *x = reinterpret_cast<Resolvido *>(p);
        // A pointer not in m_vivos is never deleted: double frees and foreign buffers are only
        // counted and get MAPI_E_FAILURE.
        if (!m_vivos.erase(x)) {
            ++liberacoesEstranhas;
            return MAPI_E_FAILURE;
        }
        delete x;
        ++liberados;
        return 0;
    }

    TabelaMapi m_tabela;
    const TabelaMapi *m_anterior = nullptr;
    std::set<Resolvido *> m_vivos;
};

// Each test gets a fresh mock installed before the TSendMail it drives; members are destroyed in
// reverse, so mail goes before the mock puts the old table back.
struct SendMailFalso : ::testing::Test
{
    MapiFalso mapi;
    TSendMail mail;

    // Every resolved descriptor goes back to the mail client, once.
    void TearDown() override
    {
        EXPECT_EQ(mapi.vivos(), 0u);
        EXPECT_EQ(mapi.liberacoesEstranhas, 0);
    }
    // Throwing stops the test instead of reading an empty optional; the returned reference is
    // overwritten by the next send.
    const EnvioVisto &enviar()
    {
        mail.Send();
        if (!mapi.envio)
            throw std::runtime_error("the message never reached the mail client");
        return *mapi.envio;
    }
};

TEST_F(SendMailFalso, PrefixoDeCopiaEDeCopiaOcultaEmQualquerCaixa)
{
    struct Caso
    {
        const char *entrada;
        quint32 classe;
        const char *texto;
    };
    // A prefix is matched in any letter case, only at the very start and only when the colon
    // follows at once; one prefix comes off and the rest is passed on untouched, blanks included.
    const Caso casos[] = {
        {"prefeitura@exemplo.com.br", MAPI_TO, "prefeitura@exemplo.com.br"},
        {"CC:a@x.com", MAPI_CC, "a@x.com"},
        {"cc:b@x.com", MAPI_CC, "b@x.com"},
        {"BCC:c@x.com", MAPI_BCC, "c@x.com"},
        {"bCc:d@x.com", MAPI_BCC, "d@x.com"},
        {"cc:  e@x.com ", MAPI_CC, "  e@x.com "},         // blanks after the colon stay
        {"CC :f@x.com", MAPI_TO, "CC :f@x.com"},           // no prefix: kept whole
        {" cc:g@x.com", MAPI_TO, " cc:g@x.com"},
        {"BC:h@x.com", MAPI_TO, "BC:h@x.com"},
        {"ccx:i@x.com", MAPI_TO, "ccx:i@x.com"},
        {"cc:cc:j@x.com", MAPI_CC, "cc:j@x.com"},          // only one prefix comes off
        {"Ação <k@x.com>", MAPI_TO, "Ação <k@x.com>"},
    };
    // All cases go in one message, so both the resolution order and the descriptor order must
    // follow the list.
    for (const Caso &c : casos)
        mail.Recipients << QString::fromUtf8(c.entrada);
    const EnvioVisto &e = enviar();

    ASSERT_EQ(mapi.resolucoes.size(), std::size(casos));
    ASSERT_EQ(e.destinatarios.size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(casos[i].entrada);
        // The mock echoes the resolved name as the address, so both must equal the text after the
        // prefix in Windows-1252.
        const QByteArray texto = cp(QString::fromUtf8(casos[i].texto));
        EXPECT_EQ(mapi.resolucoes[i].nome, texto);
        EXPECT_EQ(e.destinatarios[i].classe, casos[i].classe);
        EXPECT_EQ(e.destinatarios[i].endereco, texto);
    }
}

TEST_F(SendMailFalso, ResolvidoDaNomeEnderecoETamanhoSemIdentificador)
{
    mapi.semEndereco.insert("sem.endereco");
    mail.Recipients = QStringList{"a@x.com", "bcc:sem.endereco"};
    const EnvioVisto &e = enviar();

    ASSERT_EQ(e.destinatarios.size(), 2u);
    const DescritorVisto &a = e.destinatarios[0];
    EXPECT_EQ(a.reservado, 0u);
    EXPECT_EQ(a.classe, MAPI_TO);
    EXPECT_EQ(a.nome, QByteArray("Nome de a@x.com"));
    EXPECT_EQ(a.endereco, QByteArray("a@x.com"));
    // The entry id size of 4 is taken from the resolved descriptor, but its pointer is not passed
    // on.
    EXPECT_EQ(a.tamanhoEid, 4u);
    EXPECT_FALSE(a.comEid);
    const DescritorVisto &b = e.destinatarios[1];
    EXPECT_EQ(b.classe, MAPI_BCC);
    EXPECT_EQ(b.nome, QByteArray("Nome de sem.endereco"));
    EXPECT_EQ(b.endereco, QByteArray("Nome de sem.endereco"));   // the name stands in
    // Both resolved descriptors are freed by the end of Send.
    EXPECT_EQ(mapi.liberados, 2);
    // Resolution runs with no session, no parent window and a zero reserved word.
    for (const ResolucaoVista &r : mapi.resolucoes) {
        EXPECT_EQ(r.sessao, 0u);
        EXPECT_EQ(r.janelaPai, 0u);
        EXPECT_EQ(r.reservado, 0u);
    }
}

TEST_F(SendMailFalso, NomeDesconhecidoOuAmbiguoResolvidoDeNovoComDialogo)
{
    struct Caso
    {
        const char *caso;
        std::vector<quint32> codigos;
        std::vector<quint32> flagsEsperadas;
        bool resolvido;
    };
    // A first failure of 14 or 21 triggers exactly one retry with MAPI_DIALOG; any other failure,
    // or a failed retry, leaves the recipient unresolved with no further call.
    const std::vector<Caso> casos = {
        {"resolvido de primeira", {}, {0}, true},
        {"desconhecido", {14}, {0, MAPI_DIALOG}, true},
        {"ambiguo", {21}, {0, MAPI_DIALOG}, true},
        {"desconhecido duas vezes", {14, 14}, {0, MAPI_DIALOG}, false},
        {"ambiguo, operador cancela", {21, 1}, {0, MAPI_DIALOG}, false},
        {"cancelado", {1}, {0}, false},
        {"falha geral", {2}, {0}, false},
        {"tipo de recipiente", {15}, {0}, false},
        {"recipiente invalido", {25}, {0}, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        // A mock per case, installed over the fixture's one, so each case starts with empty
        // records and its own scripted codes.
        MapiFalso mapiDoCaso;
        mapiDoCaso.respostas["nome"] = c.codigos;
        mapiDoCaso.codigoDeEnvio = 0;
        mail.Recipients = QStringList{"cc:nome"};
        EXPECT_EQ(mail.Send(), 0u);   // a name left unresolved is no failure by itself

        std::vector<quint32> flags;
        for (const ResolucaoVista &r : mapiDoCaso.resolucoes) {
            EXPECT_EQ(r.nome, QByteArray("nome"));
            flags.push_back(r.flags);
        }
        EXPECT_EQ(flags, c.flagsEsperadas);
        ASSERT_TRUE(mapiDoCaso.envio);
        ASSERT_EQ(mapiDoCaso.envio->destinatarios.size(), 1u);
        const DescritorVisto &d = mapiDoCaso.envio->destinatarios[0];
        EXPECT_EQ(d.classe, MAPI_CC);
        if (c.resolvido) {
            EXPECT_EQ(d.nome, QByteArray("Nome de nome"));
            EXPECT_EQ(d.endereco, QByteArray("nome"));
        } else {
            // An unresolved recipient still goes in the message with its class, but with null name
            // and address and no entry id.
            EXPECT_EQ(d.nome, std::nullopt);
            EXPECT_EQ(d.endereco, std::nullopt);
            EXPECT_EQ(d.tamanhoEid, 0u);
        }
        EXPECT_FALSE(d.comEid);
        // Only a successful resolution hands out a descriptor that must be freed.
        EXPECT_EQ(mapiDoCaso.liberados, c.resolvido ? 1 : 0);
        EXPECT_EQ(mapiDoCaso.vivos(), 0u);
    }
}

TEST_F(SendMailFalso, OriginadorSoComEnderecoDoRemetente)
{
    struct Caso
    {
        const char *nome;
        const char *endereco;
        std::optional<const char *> nomeEsperado;
    };
    // An originator is sent only when there is a sender address; an empty name falls back to the
    // address, and a name without an address sends no originator.
    const Caso casos[] = {
        {"", "", std::nullopt},
        {"Gráfica São João", "", std::nullopt},
        {"", "grafica@exemplo.com.br", "grafica@exemplo.com.br"},
        {"Gráfica São João", "grafica@exemplo.com.br", "Gráfica São João"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.nome) + " / " + c.endereco);
        mail.SenderName = QString::fromUtf8(c.nome);
        mail.SenderAddress = QString::fromUtf8(c.endereco);
        const EnvioVisto &e = enviar();
        if (!c.nomeEsperado) {
            EXPECT_FALSE(e.originador);
            continue;
        }
        ASSERT_TRUE(e.originador);
        EXPECT_EQ(e.originador->classe, MAPI_ORIG);
        EXPECT_EQ(e.originador->nome, cp(QString::fromUtf8(*c.nomeEsperado)));
        EXPECT_EQ(e.originador->endereco, cp(mail.SenderAddress));
        // The originator is not resolved, so it carries no entry id.
        EXPECT_EQ(e.originador->tamanhoEid, 0u);
        EXPECT_FALSE(e.originador->comEid);
    }
}

TEST_F(SendMailFalso, AnexosForaDoTextoComONomeDoArquivo)
{
    struct Caso
    {
        const char *caminho;
        const char *nome;
    };
    // The file name is the text after the last slash or backslash, either kind counting; a drive
    // letter and colon come off only at the start, so later colons stay; a trailing separator or
    // an empty path gives an empty name.
    const Caso casos[] = {
        {"/home/grafica/Aidfs/Retorno/000001234GrafRe.Graf", "000001234GrafRe.Graf"},
        {"C:\\Lumaro\\Aidfs\\Retorno\\000001234GrafRe.Graf", "000001234GrafRe.Graf"},
        {"C:\\Lumaro/misto\\pasta/ação.zip", "ação.zip"},
        {"D:pacote.Graf", "pacote.Graf"},
        {"/tmp/hora 10:30.zip", "hora 10:30.zip"},   // a colon that is no drive stays in the name
        {"sem-pasta.zip", "sem-pasta.zip"},
        {"pasta/", ""},
        {"", ""},
    };
    for (const Caso &c : casos)
        mail.Attachments << QString::fromUtf8(c.caminho);
    const EnvioVisto &e = enviar();

    ASSERT_EQ(e.arquivos.size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(casos[i].caminho);
        const ArquivoVisto &a = e.arquivos[i];
        EXPECT_EQ(a.reservado, 0u);
        EXPECT_EQ(a.flags, 0u);
        // In Simple MAPI a position of all ones asks the client not to place the file inside the
        // note text.
        EXPECT_EQ(a.posicao, 0xFFFFFFFFu);
        EXPECT_EQ(a.caminho, cp(QString::fromUtf8(casos[i].caminho)));
        EXPECT_EQ(a.nome, cp(QString::fromUtf8(casos[i].nome)));
        EXPECT_FALSE(a.comTipo);
    }
}

TEST_F(SendMailFalso, SemAnexosNemDestinatariosAsListasVaoVazias)
{
    const EnvioVisto &e = enviar();
    EXPECT_TRUE(e.arquivos.empty());
    // With nothing to attach the file array pointer is null, not an empty array.
    EXPECT_FALSE(e.comListaDeArquivos);
    EXPECT_TRUE(e.destinatarios.empty());
    EXPECT_TRUE(mapi.resolucoes.empty());
}

TEST_F(SendMailFalso, MensagemComAssuntoTextoEFlagsDoDialogo)
{
    struct Caso
    {
        bool editar;
        quint32 flags;
        quint32 codigo;
    };
    // EditDialog adds MAPI_DIALOG to MAPI_LOGON_UI, which is there in both cases; the second case
    // also checks that a nonzero send code reaches LastError.
    const Caso casos[] = {
        {true, MAPI_LOGON_UI | MAPI_DIALOG, 0},
        {false, MAPI_LOGON_UI, 22},
    };
    // Editing in the client's dialog is on by default.
    EXPECT_TRUE(mail.EditDialog);
    mail.Subject = QStringLiteral("Retorno da A.I.D.F. nº 1234 — ação");
    mail.Body = QStringLiteral("<p>Olá</p>\r\n");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.editar);
        mail.EditDialog = c.editar;
        mapi.codigoDeEnvio = c.codigo;
        const EnvioVisto &e = enviar();
        EXPECT_EQ(mail.LastError(), c.codigo);
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_EQ(e.sessao, 0u);
        EXPECT_EQ(e.reservado, 0u);
        EXPECT_EQ(e.reservadoMensagem, 0u);
        EXPECT_EQ(e.flagsMensagem, 0u);
        EXPECT_EQ(e.assunto, cp(mail.Subject));
        // The body goes as given, CR LF included, only converted to Windows-1252.
        EXPECT_EQ(e.texto, cp(mail.Body));
        EXPECT_FALSE(e.comTipo);
        EXPECT_FALSE(e.comData);
        EXPECT_FALSE(e.comConversa);
    }
}

TEST_F(SendMailFalso, SendDevolveOCodigoEGuardaEmLastError)
{
    // The 0 after 17 shows LastError is overwritten by each send, not kept from an earlier
    // failure.
    for (quint32 codigo : {17u, 0u, 26u}) {
        mapi.codigoDeEnvio = codigo;
        EXPECT_EQ(mail.Send(), codigo);
        EXPECT_EQ(mail.LastError(), codigo);
    }
}

TEST_F(SendMailFalso, NomesEnderecosECaminhosCortadosEm256Bytes)
{
    const QString longo = QStringLiteral("ção") + QString(297, QLatin1Char('x'));   // 300 bytes in Windows-1252
    const QString justo = QString(256, QLatin1Char('j'));
    mail.SenderName = longo;
    mail.SenderAddress = justo;
    mail.Attachments = QStringList{QStringLiteral("/p/") + longo};
    mail.Recipients = QStringList{longo, justo};
    mail.Subject = longo + longo;   // subject and text go whole
    mail.Body = longo + longo + longo;
    const EnvioVisto &e = enviar();

    // 256 bytes caps the originator name, addresses, attachment path and file name; the cut
    // happens on bytes after conversion, and exactly 256 passes unchanged.
    const QByteArray cortado = cp(longo).left(256);
    ASSERT_TRUE(e.originador);
    EXPECT_EQ(e.originador->nome, cortado);
    EXPECT_EQ(e.originador->endereco, cp(justo));
    ASSERT_EQ(e.arquivos.size(), 1u);
    EXPECT_EQ(e.arquivos[0].caminho, cp(QStringLiteral("/p/") + longo).left(256));
    EXPECT_EQ(e.arquivos[0].nome, cortado);
    ASSERT_EQ(e.destinatarios.size(), 2u);
    EXPECT_EQ(mapi.resolucoes[0].nome, cp(longo));    // the name to resolve is not a descriptor buffer
    // The resolved display name is cut too, after the mock prefixed it.
    EXPECT_EQ(e.destinatarios[0].nome, ("Nome de " + cp(longo)).left(256));
    EXPECT_EQ(e.destinatarios[0].endereco, cortado);
    EXPECT_EQ(e.destinatarios[1].endereco, cp(justo));
    EXPECT_EQ(e.assunto, cp(mail.Subject));
    EXPECT_EQ(e.texto, cp(mail.Body));
}

TEST_F(SendMailFalso, JanelaPrincipalComoPaiDoEnvio)
{
    // With no window shown the parent handle is zero.
    EXPECT_EQ(enviar().janelaPai, 0u);

    QMainWindow principal;
    principal.show();
    // Once a main window is shown, its native id is passed as the parent.
    EXPECT_EQ(enviar().janelaPai, quintptr(principal.winId()));
}

TEST(SendMailSemMapi, CadaOperacaoDaCodigoUm)
{
    const TabelaMapi vazia;
    // Both a null table and one with no call entries set make Send return MAPI_USER_ABORT, though
    // there are recipients and attachments.
    for (const TabelaMapi *tabela : {static_cast<const TabelaMapi *>(nullptr), &vazia}) {
        SCOPED_TRACE(tabela ? "tabela sem chamadas" : "sem tabela");
        // The table is swapped directly here and put back after each case.
        const TabelaMapi *anterior = usarTabelaMapi(tabela);
        TSendMail mail;
        mail.Recipients = QStringList{"a@x.com", "cc:b@x.com"};
        mail.Attachments = QStringList{"/tmp/x.zip"};
        EXPECT_EQ(mail.Send(), MAPI_USER_ABORT);
        EXPECT_EQ(mail.LastError(), MAPI_USER_ABORT);
        usarTabelaMapi(anterior);
    }
}

// ---------------------------------------------------------------------------------------------
// The default table: xdg-email, here the fake one of tests/mail/falso first on PATH

// Sets environment variables for its lifetime and puts the old values back.
class AmbienteTemporario
{
public:
    ~AmbienteTemporario()
    {
        // Restores in reverse order of saving, so a variable changed twice ends with the value it
        // had before the first change.
        for (auto it = m_originais.rbegin(); it != m_originais.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void definir(const char *nome, const QByteArray &valor)
    {
        guardar(nome);
        qputenv(nome, valor);
    }
    void apagar(const char *nome)
    {
        guardar(nome);
        qunsetenv(nome);
    }

private:
    void guardar(const char *nome)
    {
        // Keeps set-but-empty apart from unset, so restoring does not turn one into the other.
        m_originais.emplace_back(nome, qEnvironmentVariableIsSet(nome) ? std::optional(qgetenv(nome)) : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_originais;
};

struct XdgEmail : ::testing::Test
{
    QTemporaryDir dir;
    AmbienteTemporario ambiente;
    // The log lives in the temporary folder; its absence means the fake xdg-email never ran.
    const QString registro = dir.filePath(QStringLiteral("argumentos"));
    TSendMail mail;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Stops unless the default, xdg-email backed table is the active one, so no mock is left
        // installed.
        ASSERT_EQ(tabelaMapi(), &MapiXdgEmail::tabela());
        // The fake folder goes first on PATH so its xdg-email is found before any other.
        ambiente.definir("PATH", QByteArray(LUMARO_SOURCE_DIR "/tests/mail/falso:") + qgetenv("PATH"));
        ambiente.definir("FAKE_XDG_LOG", QFile::encodeName(registro));
        // FAKE_XDG_RC sets the fake's exit status; one test changes it per case.
        ambiente.definir("FAKE_XDG_RC", "0");
        // One test sets FAKE_XDG_ESPERA to make the fake wait; here it starts unset.
        ambiente.apagar("FAKE_XDG_ESPERA");
    }
    // Writes a tiny file so the attachment exists on disk as a regular file.
    QString arquivo(const QString &nome)
    {
        QFile f(dir.filePath(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK");
        return f.fileName();
    }
    bool rodou() const { return QFile::exists(registro); }
    // The arguments exactly as the process got them.
    QByteArray recebido() const
    {
        QFile f(registro);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(xdg-email did not run)");
    }
    // A NUL after each argument, as in the log, so spaces, quotes and newlines inside arguments
    // compare exactly.
    static QByteArray esperado(const QStringList &argumentos)
    {
        QByteArray b;
        for (const QString &a : argumentos)
            b += a.toUtf8() + '\0';
        return b;
    }
    void rodarDeNovo() { QFile::remove(registro); }
};

TEST_F(XdgEmail, MensagemInteiraChegaComoArgumentos)
{
    const QString pacote = arquivo(QStringLiteral("000001234GrafRe.Graf"));
    const QString outro = arquivo(QStringLiteral("Relação nº 2.zip"));
    mail.Subject = QStringLiteral("Retorno da A.I.D.F. nº 1234 — ação & \"aspas\"");
    mail.Body = QStringLiteral("<p>Olá, prefeitura</p>\r\n<p>Ação concluída</p>\r\n");
    mail.Recipients = QStringList{"prefeitura@exemplo.com.br", "cc:copia@exemplo.com.br", "BCC:oculta@exemplo.com.br",
                                  "empresa@exemplo.com.br", "cc:"};
    mail.Attachments = QStringList{pacote, outro};
    mail.SenderName = QStringLiteral("Gráfica");
    mail.SenderAddress = QStringLiteral("grafica@exemplo.com.br");
    mail.EditDialog = false;

    EXPECT_EQ(mail.Send(), 0u);
    EXPECT_EQ(mail.LastError(), 0u);
    // Order is --utf8, the cc and bcc pairs, subject, body with CR LF turned into LF, attachments,
    // then plain To addresses last; the bare "cc:" adds nothing, and the sender and EditDialog do
    // not appear.
    EXPECT_EQ(recebido(),
              esperado({"--utf8", "--cc", "copia@exemplo.com.br", "--bcc", "oculta@exemplo.com.br", "--subject",
                        mail.Subject, "--body", QStringLiteral("<p>Olá, prefeitura</p>\n<p>Ação concluída</p>\n"),
                        "--attach", pacote, "--attach", outro, "prefeitura@exemplo.com.br", "empresa@exemplo.com.br"}));
}

TEST_F(XdgEmail, SemAssuntoNemTextoNaoHaOpcoesVazias)
{
    mail.Recipients = QStringList{"a@x.com"};
    EXPECT_EQ(mail.Send(), 0u);
    // Empty subject and body add no --subject or --body at all.
    EXPECT_EQ(recebido(), esperado({"--utf8", "a@x.com"}));
}

TEST_F(XdgEmail, QuebrasDeLinhaDoTextoViramLf)
{
    struct Caso
    {
        const char *corpo;
        const char *passado;
    };
    // CR LF, a lone CR and a lone LF each become one LF; LF followed by CR counts as two breaks.
    const Caso casos[] = {
        {"a\r\nb", "a\nb"},     {"a\rb", "a\nb"},     {"a\nb", "a\nb"},
        {"a\r\r\nb", "a\n\nb"}, {"a\n\rb", "a\n\nb"}, {"\r\n\r\n", "\n\n"},
    };
    mail.Recipients = QStringList{"a@x.com"};
    for (const Caso &c : casos) {
        SCOPED_TRACE(QByteArray(c.corpo).toPercentEncoding().toStdString());
        // Removes the log so each case reads only its own run.
        rodarDeNovo();
        mail.Body = QString::fromUtf8(c.corpo);
        EXPECT_EQ(mail.Send(), 0u);
        EXPECT_EQ(recebido(), esperado({"--utf8", "--body", QString::fromUtf8(c.passado), "a@x.com"}));
    }
}

TEST_F(XdgEmail, AnexoRelativoVaiComCaminhoAbsoluto)
{
    arquivo(QStringLiteral("relativo.zip"));
    const QString antes = QDir::currentPath();
    // The working directory is switched only around Send and restored right after, before the
    // checks.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString absoluto = QDir::current().absoluteFilePath(QStringLiteral("relativo.zip"));
    mail.Attachments = QStringList{"relativo.zip"};
    const quint32 rc = mail.Send();
    QDir::setCurrent(antes);

    EXPECT_EQ(rc, 0u);
    // A relative attachment is made absolute against the working directory at send time.
    EXPECT_EQ(recebido(), esperado({"--utf8", "--attach", absoluto}));
}

TEST_F(XdgEmail, CodigoDeSaidaViraCodigoMapi)
{
    struct Caso
    {
        const char *saida;
        quint32 codigo;
    };
    // Exit 0 gives success, 3 gives MAPI_USER_ABORT, 2 gives MAPI_E_ATTACHMENT_NOT_FOUND, and the
    // other statuses and deaths by signal tested here give MAPI_E_FAILURE.
    const Caso casos[] = {
        {"0", 0},
        {"3", MAPI_USER_ABORT},              // no mail client
        {"2", MAPI_E_ATTACHMENT_NOT_FOUND},
        {"1", MAPI_E_FAILURE},
        {"4", MAPI_E_FAILURE},
        {"5", MAPI_E_FAILURE},
        {"SIGKILL", MAPI_E_FAILURE},
        {"SIGINT", MAPI_E_FAILURE},          // a signal number is no exit code: 2 is not 11
        {"SIGQUIT", MAPI_E_FAILURE},         // nor is 3 a missing mail client
    };
    mail.Recipients = QStringList{"a@x.com"};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.saida);
        rodarDeNovo();
        ambiente.definir("FAKE_XDG_RC", c.saida);
        EXPECT_EQ(mail.Send(), c.codigo);
        EXPECT_EQ(mail.LastError(), c.codigo);
        // The process really ran in every case, so each code comes from its exit, not from a check
        // made beforehand.
        EXPECT_TRUE(rodou());
    }
}

TEST_F(XdgEmail, SemXdgEmailNoPathDaCodigoUm)
{
    QTemporaryDir vazio;
    // A PATH holding only an empty folder leaves no xdg-email to find; Send reports
    // MAPI_USER_ABORT and nothing runs.
    ambiente.definir("PATH", QFile::encodeName(vazio.path()));
    mail.Recipients = QStringList{"a@x.com"};
    EXPECT_EQ(mail.Send(), MAPI_USER_ABORT);
    EXPECT_FALSE(rodou());
}

TEST_F(XdgEmail, AnexoFaltandoDaOnzeSemRodarOProcesso)
{
    const QString existente = arquivo(QStringLiteral("existe.zip"));
    // A missing path, a folder or an empty path is reported before the process starts, even with
    // other attachments present.
    const QStringList faltando[] = {
        {existente, dir.filePath(QStringLiteral("nao-existe.zip"))},
        {dir.path()},   // a folder is no file to attach
        {QString()},
    };
    mail.Recipients = QStringList{"a@x.com"};
    for (const QStringList &anexos : faltando) {
        SCOPED_TRACE(anexos.join(u'|').toStdString());
        mail.Attachments = anexos;
        EXPECT_EQ(mail.Send(), MAPI_E_ATTACHMENT_NOT_FOUND);
        EXPECT_FALSE(rodou());
    }
}

TEST_F(XdgEmail, ClasseDeDestinatarioDesconhecidaNaoRodaOProcesso)
{
    char endereco[] = "a@x.com";
    MapiRecipDesc d;
    // enviar is called directly, bypassing TSendMail, to put an originator-class entry in the
    // recipient list; it is refused before any process starts.
    d.ulRecipClass = MAPI_ORIG;
    d.lpszAddress = endereco;
    MapiMessage m;
    m.nRecipCount = 1;
    m.lpRecips = &d;
    EXPECT_EQ(MapiXdgEmail::enviar(m), MAPI_E_BAD_RECIPTYPE);
    EXPECT_FALSE(rodou());
}

TEST_F(XdgEmail, ComposerQueNaoVoltaEsgotaOPrazo)
{
    // Makes the fake wait, so only the time limit given below can end the call.
    ambiente.definir("FAKE_XDG_ESPERA", "60");
    MapiMessage m;
    QElapsedTimer relogio;
    relogio.start();
    // With a 500 ms limit, expiry makes enviar return MAPI_E_FAILURE.
    EXPECT_EQ(MapiXdgEmail::enviar(m, std::chrono::milliseconds(500)), MAPI_E_FAILURE);
    // Under 10 s shows the call returned on the limit instead of waiting for the fake.
    EXPECT_LT(relogio.elapsed(), 10000);
    EXPECT_TRUE(rodou());
}

} // namespace
} // namespace lumaro
