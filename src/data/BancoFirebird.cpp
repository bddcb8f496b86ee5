/*
 * Wraps the Firebird object API for the program. Conexao owns one attachment and at most one
 * explicit transaction, and Comando prepares one statement on it, binds parameters, runs it or
 * walks a cursor, and turns rows into QVariant values. Every API call goes through chamar, so
 * callers only ever see ErroBanco with the server's gds codes and SQLCODE. Without an explicit
 * transaction, each call (or each open cursor, until Comando::fechar) gets its own transaction,
 * committed on success and rolled back on failure. Text crosses as Windows-1252 both ways, and the
 * output layout is cached at prepare time, so reading a row only copies from known offsets.
 */
#include "BancoFirebird.h"

#include "Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>

using namespace Firebird;

namespace lumaro {

namespace {

IMaster *mestre()
{
    // A function-local static is initialised once, on the first call, and is then shared by every
    // caller.
    static IMaster *m = fb_get_master_interface();
    return m;
}

// Owns one IStatus for the length of a call.
struct Status
{
    // Each Status gets a fresh IStatus, and the ThrowStatusWrapper makes any call that receives
    // ptr() throw FbException instead of leaving the error for the caller to check.
    IStatus *st = mestre()->getStatus();
    ThrowStatusWrapper w{st};
    // Disposes of the status on every way out of the scope, including an exception thrown through
    // the wrapper.
    ~Status() { w.dispose(); }
    ThrowStatusWrapper *operator->() { return &w; }
    ThrowStatusWrapper *ptr() { return &w; }
};

// Day zero of ISC_DATE: 1858-11-18 is stored as 1.
const QDate kEpocaFirebird(1858, 11, 17);
// Columns in this character set are returned as QByteArray, and QByteArray parameters are sent in
// it.
constexpr unsigned CS_BINARY = 1; // OCTETS

QString textoStatus(const IStatus *status)
{
    // formatStatus writes at most sizeof buf bytes, so a longer message is cut rather than
    // overflowing.
    char buf[4096];
    mestre()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus *>(status));
    // The engine adds the system's own texts (strerror) in the locale's encoding, often UTF-8.
    QString t = deUtf8OuWin1252(QByteArray(buf)).trimmed();
    // Firebird puts every argument on its own line starting with "-".
    t.replace(QLatin1String("\n-"), QLatin1String("\n"));
    return t;
}

[[noreturn]] void lancar(const FbException &e)
{
    // lancarErroFirebird always throws, which keeps the noreturn promise.
    lancarErroFirebird(e.getStatus());
}

template <typename F>
auto chamar(F &&f) -> decltype(f())
{
    try {
        // Only FbException is converted; any other exception passes through unchanged. For a
        // non-void F, the catch ends in a noreturn call, so no path leaves without a value.
        return f();
    } catch (const FbException &e) {
        lancar(e);
    }
}

QByteArray montarDpb(const QString &usuario, const QString &senha, bool criar, int pagina)
{
    // One status serves every builder call; a failure throws, and Descartar still disposes of the
    // builder.
    Status s;
    struct Descartar
    {
        IXpbBuilder *b;
        ~Descartar() { b->dispose(); }
    } dpb{mestre()->getUtilInterface()->getXpbBuilder(s.ptr(), IXpbBuilder::DPB, nullptr, 0)};
    dpb.b->insertString(s.ptr(), isc_dpb_user_name, usuario.toUtf8().constData());
    dpb.b->insertString(s.ptr(), isc_dpb_password, senha.toUtf8().constData());
    // The connection character set makes the server convert text to and from Windows-1252, which
    // matches the paraWin1252 and deWin1252 calls used for all text here.
    dpb.b->insertString(s.ptr(), isc_dpb_lc_ctype, "WIN1252");
    // These items apply only when the database is created: its default charset, dialect 3 and the
    // page size.
    if (criar) {
        dpb.b->insertString(s.ptr(), isc_dpb_set_db_charset, "WIN1252");
        dpb.b->insertInt(s.ptr(), isc_dpb_sql_dialect, 3);
        dpb.b->insertInt(s.ptr(), isc_dpb_page_size, pagina);
    }
    // The bytes are copied out before dpb leaves scope and disposes of the builder that owns them.
    return QByteArray(reinterpret_cast<const char *>(dpb.b->getBuffer(s.ptr())), int(dpb.b->getBufferLength(s.ptr())));
}

QByteArray caminhoBanco(const QString &banco)
{
    // The file name may hold accents; Firebird takes the path as the system's bytes.
    return banco.toLocal8Bit();
}

TipoColuna tipoDe(unsigned tipo, int subTipo, int escala)
{
    // The low bit of a Firebird type is the nullable flag. Clearing it lets one case serve both
    // forms, so SQL_LONG|1 is handled as SQL_LONG.
    switch (tipo & ~1u) {
    case SQL_VARYING:
        return TipoColuna::Texto;
    case SQL_TEXT:
        return TipoColuna::TextoFixo;
    case SQL_SHORT:
        // A non-zero scale marks a fixed-point value stored as an integer, for example
        // NUMERIC(9,2) as SQL_LONG with scale -2.
        return escala ? TipoColuna::Decimal : TipoColuna::Pequeno;
    case SQL_LONG:
        return escala ? TipoColuna::Decimal : TipoColuna::Inteiro;
    case SQL_INT64:
        return escala ? TipoColuna::Decimal : TipoColuna::Grande;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return TipoColuna::Real;
    case SQL_TYPE_DATE:
        return TipoColuna::Data;
    case SQL_TYPE_TIME:
        return TipoColuna::Hora;
    case SQL_TIMESTAMP:
        return TipoColuna::DataHora;
    case SQL_BLOB:
        // Sub-type 1 is a text blob; every other sub-type is treated as binary.
        return subTipo == 1 ? TipoColuna::Memo : TipoColuna::Binario;
    case SQL_BOOLEAN:
        return TipoColuna::Logico;
    default:
        // Types not listed are reported as Texto.
        return TipoColuna::Texto;
    }
}

// Finds the "?" and ":nome" parameters of a statement, skipping quoted text and comments.
QString converterParametros(const QString &sql, QStringList &nomes)
{
    QString saida;
    saida.reserve(sql.size());
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A quoted run is copied unchanged, so "?" or ":x" inside a literal or quoted name is not
        // a parameter. An unterminated quote runs to the end, and a doubled quote simply closes
        // one run and opens the next.
        if (c == u'\'' || c == u'"') {
            const int fim = sql.indexOf(c, i + 1);
            const int ate = fim < 0 ? n - 1 : fim;
            saida += sql.mid(i, ate - i + 1);
            i = ate;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            int fim = sql.indexOf(u'\n', i);
            if (fim < 0)
                fim = n - 1;
            saida += sql.mid(i, fim - i + 1);
            i = fim;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int fim = sql.indexOf(QLatin1String("*/"), i + 2);
            fim = fim < 0 ? n - 1 : fim + 1;
            saida += sql.mid(i, fim - i + 1);
            i = fim;
        } else if (c == u'?') {
            // A positional parameter gets an empty name, so definir by name never matches it.
            nomes << QString();
            saida += c;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            nomes << sql.mid(i + 1, j - i - 1).toUpper();
            saida += u'?';
            // j stops on the first character after the name, so the loop's ++i resumes there.
            i = j - 1;
        } else {
            saida += c;
        }
    }
    return saida;
}

// Text for the database: a character Windows-1252 cannot hold is the server's own error, never a
// silent '?' in the stored data.
QByteArray textoParaBanco(const QString &texto)
{
    bool ok = true;
    QByteArray bytes = paraWin1252(texto, &ok);
    // The error is given the same form as the server's conversion error: its gds codes, its text
    // and SQLCODE -802. mensagem and ocupado then treat it like one that came from the server.
    if (!ok)
        throw ErroBanco(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                       "Cannot transliterate character between character sets"),
                        {gds::arith_except, 335544565L}, -802);
    return bytes;
}

ISC_DATE dataFb(const QDate &d)
{
    // Days counted from the epoch: 1858-11-27 gives 10.
    return ISC_DATE(kEpocaFirebird.daysTo(d));
}
ISC_TIME horaFb(const QTime &t)
{
    // ISC_TIME counts tenths of a millisecond: 12:00:00 is 43,200,000 ms and becomes 432,000,000.
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}
QDate dataDeFb(ISC_DATE d)
{
    return kEpocaFirebird.addDays(d);
}
QTime horaDeFb(ISC_TIME t)
{
    // Dividing by 10 drops the sub-millisecond digit the server may hold.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// A scaled integer as a double, divided step by step as it always was, so that every path gives
// the same bits.
double comEscala(qint64 x, int escala)
{
    double f = double(x);
    // Divides -escala times: 12345 with scale -2 becomes 1234.5, then 123.45.
    for (int k = 0; k < -escala; ++k)
        f /= 10.0;
    return f;
}

template <class T>
T lerEm(const unsigned char *p)
{
    T x;
    // memcpy reads a value at any offset of the message buffer without needing alignment.
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Puts Windows-1252 text into a variant, reusing the string it already holds when nobody else
// shares it: a long fetch then allocates nothing per value.
void textoEm(QVariant &v, const char *t, qsizetype len)
{
    if (v.typeId() == QMetaType::QString)
        deWin1252(t, len, *static_cast<QString *>(v.data()));
    else
        v = deWin1252(t, len);
}

} // namespace

QString ErroBanco::mensagem() const
{
    // Checked in table order and the first code found wins, so the order of the entries decides
    // the text when several codes are present.
    static const struct
    {
        long codigo;
        const char *texto;
    } kSignificados[] = {
        {gds::login, "A base de dados não aceitou o usuário ou a senha do programa."},
        {gds::network_error, "Não foi possível conectar ao servidor da base de dados."},
        {gds::unavailable, "O servidor da base de dados não está disponível."},
        {gds::io_error, "Não foi possível abrir ou gravar o arquivo da base de dados."},
        {isc_bad_db_format, "O arquivo indicado não é uma base de dados Firebird."},
        {gds::lock_conflict, "O registro está sendo alterado por outro usuário. Tente de novo."},
        {gds::deadlock, "O registro está sendo alterado por outro usuário. Tente de novo."},
        {gds::update_conflict, "O registro está sendo alterado por outro usuário. Tente de novo."},
        {gds::unique_key_violation, "Já existe um registro com esta chave na base de dados."},
        {gds::no_dup, "Já existe um registro com este valor na base de dados."},
        {gds::foreign_key, "O registro está ligado a outros registros da base de dados."},
        {gds::not_valid, "A base de dados não aceitou o valor de um campo."},
        {gds::arith_except,
         "Um valor é grande demais para o seu campo ou tem caracteres que a base de dados não guarda."},
        {isc_no_priv, "O usuário do programa não tem permissão para esta operação na base de dados."},
        {isc_dsql_error, "A base de dados recusou um comando."},
    };
    // Without the server's codes the text is the program's own.
    if (m_codigos.empty())
        return texto();
    // Used when none of the codes is in the table.
    QString significado = QStringLiteral("A base de dados informou um erro.");
    for (const auto &s : kSignificados)
        if (tem(s.codigo)) {
            significado = QString::fromUtf8(s.texto);
            break;
        }
    return significado + QStringLiteral("\rMensagem do Firebird: ") + texto();
}

bool ErroBanco::tem(long codigo) const
{
    for (long c : m_codigos)
        if (c == codigo)
            return true;
    return false;
}

bool ErroBanco::ocupado() const
{
    // True for the codes that mean another user holds the file or the record, as opposed to a
    // rejected command.
    return tem(gds::already_opened) || tem(gds::lock_conflict) || tem(gds::lock_timeout) || tem(gds::deadlock)
        || tem(gds::update_conflict);
}

void lancarErroFirebird(const void *statusPtr)
{
    const IStatus *status = static_cast<const IStatus *>(statusPtr);
    std::vector<long> codigos;
    const intptr_t *v = const_cast<IStatus *>(status)->getErrors();
    // The status vector is a series of (type, value) pairs ended by isc_arg_end.
    while (v && *v != isc_arg_end) {
        const intptr_t tipo = *v++;
        const intptr_t valor = *v++;
        // Only isc_arg_gds values are error codes; string and number arguments are skipped.
        if (tipo == isc_arg_gds)
            codigos.push_back(long(valor));
        else if (tipo == isc_arg_cstring)
            ++v; // length and pointer
    }
    // The SQLCODE comes from the same vector, so the code and the text describe the same error.
    const int sqlcode = isc_sqlcode(const_cast<IStatus *>(status)->getErrors());
    throw ErroBanco(textoStatus(status), std::move(codigos), sqlcode);
}

// Runs f(transaction) in the explicit transaction, or in one of its own that is committed when f
// succeeds and rolled back when it fails.
template <typename F>
void naTransacao(Conexao &con, F &&f)
{
    bool automatica = false;
    ITransaction *tra = con.transacaoParaComando(automatica);
    try {
        // Wrapping f in chamar turns Firebird errors into ErroBanco before the rollback and the
        // rethrow.
        chamar([&] { f(tra); });
    } catch (...) {
        // Only a transaction of its own is rolled back; an explicit one is left for its owner to
        // end.
        if (automatica)
            con.encerrarAutomatica(tra, false);
        throw;
    }
    // A failed commit throws from encerrarAutomatica after rolling back.
    if (automatica)
        con.encerrarAutomatica(tra, true);
}

// ---------------------------------------------------------------------------------------------
// Conexao

Conexao::Conexao() = default;

Conexao::~Conexao()
{
    // Errors are swallowed because an exception leaving a destructor would terminate the program.
    try {
        fechar();
    } catch (...) {}
}

void Conexao::abrir(const QString &banco, const QString &usuario, const QString &senha)
{
    // Reopening first closes the current attachment, rolling back any explicit transaction it had.
    fechar();
    const QByteArray dpb = montarDpb(usuario, senha, false, 0);
    const QByteArray caminho = caminhoBanco(banco);
    chamar([&] {
        Status s;
        // The provider reference lives only inside the lambda; the attachment is the only thing
        // kept.
        ReferenciaFirebird<IProvider> prov(mestre()->getDispatcher());
        m_anexo = ReferenciaFirebird<IAttachment>(
            prov->attachDatabase(s.ptr(), caminho.constData(), unsigned(dpb.size()),
                                 reinterpret_cast<const unsigned char *>(dpb.constData())));
    });
    // Set only after the attach succeeded, since a failure throws out of chamar first.
    m_banco = banco;
}

void Conexao::criarBanco(const QString &banco, const QString &usuario, const QString &senha, int tamanhoPagina)
{
    const QByteArray dpb = montarDpb(usuario, senha, true, tamanhoPagina);
    const QByteArray caminho = caminhoBanco(banco);
    chamar([&] {
        Status s;
        ReferenciaFirebird<IProvider> prov(mestre()->getDispatcher());
        ReferenciaFirebird<IAttachment> a(
            prov->createDatabase(s.ptr(), caminho.constData(), unsigned(dpb.size()),
                                 reinterpret_cast<const unsigned char *>(dpb.constData())));
        // The new database is detached at once, so abrir is still needed before it can be used.
        a.encerrar([&](IAttachment *x) { x->detach(s.ptr()); });
    });
}

namespace {

// Ends an object with one of the calls that release it; when that call fails the object is only
// released (a transaction left so is rolled back by the server when the attachment goes).
template <class T, class F>
void encerrarSemErro(ReferenciaFirebird<T> &ref, F &&fim)
{
    try {
        Status s;
        ref.encerrar([&](T *x) { fim(x, s); });
    } catch (const FbException &) {}
    ref.liberar();
}

void desfazerSemErro(ReferenciaFirebird<ITransaction> &tra)
{
    encerrarSemErro(tra, [](ITransaction *t, Status &s) { t->rollback(s.ptr()); });
}

} // namespace

void Conexao::fechar()
{
    if (!m_anexo)
        return;
    // The explicit transaction is rolled back before the detach. Both steps swallow Firebird
    // errors, so fechar always leaves the connection closed.
    desfazerSemErro(m_transacao);
    encerrarSemErro(m_anexo, [](IAttachment *a, Status &s) { a->detach(s.ptr()); });
}

bool Conexao::aberta() const
{
    return bool(m_anexo);
}

namespace {
// Every transaction here is read-write and read-committed (record version), and it waits on lock
// conflicts instead of failing at once.
const unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                              isc_tpb_wait};
}

static void exigirAberta(const Conexao &c)
{
    if (!c.aberta())
        throw Erro(QStringLiteral("Conexão com a base de dados não está aberta."));
}

void Conexao::iniciarTransacao()
{
    exigirAberta(*this);
    // Only one explicit transaction can exist per connection.
    if (m_transacao)
        throw Erro(QStringLiteral("Já existe uma transação ativa."));
    chamar([&] {
        Status s;
        m_transacao = ReferenciaFirebird<ITransaction>(m_anexo->startTransaction(s.ptr(), sizeof kTpb, kTpb));
    });
}

void Conexao::confirmar()
{
    if (!m_transacao)
        throw Erro(QStringLiteral("Nenhuma transação ativa para confirmar."));
    chamar([&] {
        Status s;
        m_transacao.encerrar([&](ITransaction *t) { t->commit(s.ptr()); });
    });
}

void Conexao::desfazer()
{
    if (!m_transacao)
        return;
    // The transaction is over for this connection whatever the rollback answers.
    ReferenciaFirebird<ITransaction> t = std::move(m_transacao);
    chamar([&] {
        Status s;
        t.encerrar([&](ITransaction *x) { x->rollback(s.ptr()); });
    });
}

bool Conexao::emTransacao() const
{
    return bool(m_transacao);
}

// Gives back the explicit transaction with automatica false. Otherwise it starts a new one with
// automatica true, and the caller must end it with encerrarAutomatica.
ITransaction *Conexao::transacaoParaComando(bool &automatica)
{
    exigirAberta(*this);
    if (m_transacao) {
        automatica = false;
        return m_transacao.get();
    }
    automatica = true;
    return chamar([&] {
        Status s;
        return m_anexo->startTransaction(s.ptr(), sizeof kTpb, kTpb);
    });
}

void Conexao::encerrarAutomatica(ITransaction *tra, bool sucesso)
{
    // Takes ownership of the raw transaction, so every path below ends or releases it.
    ReferenciaFirebird<ITransaction> t(tra);
    if (sucesso) {
        try {
            chamar([&] {
                Status s;
                t.encerrar([&](ITransaction *x) { x->commit(s.ptr()); });
            });
            return;
        } catch (...) {
            // When the commit fails, the transaction is rolled back and the commit's error is
            // rethrown.
            desfazerSemErro(t);
            throw;
        }
    }
    desfazerSemErro(t);
}

QVariantList Conexao::executar(const QString &sql, const QVariantList &parametros)
{
    Comando c(*this, sql);
    // Values bind by position from 0; a list longer than the statement's parameters throws from
    // definir.
    for (int i = 0; i < parametros.size(); ++i)
        c.definir(i, parametros[i]);
    return c.executar();
}

QList<QVariantList> Conexao::consultar(const QString &sql, const QVariantList &parametros)
{
    Comando c(*this, sql);
    for (int i = 0; i < parametros.size(); ++i)
        c.definir(i, parametros[i]);
    QList<QVariantList> linhas;
    // Every row is read into memory, and c.fechar then commits a transaction opened just for this
    // query.
    c.abrir();
    while (c.proxima())
        linhas << c.linha();
    c.fechar();
    return linhas;
}

void Conexao::executarImediato(const QString &sql)
{
    // Unlike textoParaBanco, characters Windows-1252 cannot hold become '?' here instead of an
    // error.
    const QByteArray texto = paraWin1252(sql);
    naTransacao(*this, [&](ITransaction *tra) {
        Status s;
        m_anexo->execute(s.ptr(), tra, unsigned(texto.size()), texto.constData(), SQL_DIALECT_V6, nullptr, nullptr,
                         nullptr, nullptr);
    });
}

static QByteArray lerBlobEm(IAttachment *anexo, ITransaction *tra, ISC_QUAD id)
{
    QByteArray dados;
    Status s;
    ReferenciaFirebird<IBlob> blob(anexo->openBlob(s.ptr(), tra, &id, 0, nullptr));
    char buf[32768];
    for (;;) {
        unsigned lidos = 0;
        // Any result other than RESULT_NO_DATA appends the lidos bytes, so a segment larger than
        // the buffer arrives over several calls.
        const int r = blob->getSegment(s.ptr(), sizeof buf, buf, &lidos);
        if (r == IStatus::RESULT_NO_DATA)
            break;
        dados.append(buf, int(lidos));
    }
    blob.encerrar([&](IBlob *b) { b->close(s.ptr()); });
    return dados;
}

QByteArray Conexao::lerBlob(const IdBlob &id)
{
    ISC_QUAD q;
    // Rebuilds the ISC_QUAD from the two halves stored in IdBlob.
    q.gds_quad_high = ISC_LONG(id.alto);
    q.gds_quad_low = ISC_ULONG(id.baixo);
    QByteArray dados;
    // The blob is read in the explicit transaction, or in one of its own that is committed
    // afterwards.
    naTransacao(*this, [&](ITransaction *tra) { dados = lerBlobEm(m_anexo.get(), tra, q); });
    return dados;
}

// ---------------------------------------------------------------------------------------------
// Comando

struct Comando::Impl
{
    ReferenciaFirebird<IStatement> stmt;
    ReferenciaFirebird<IMessageMetadata> entrada;
    ReferenciaFirebird<IMessageMetadata> saida;
    ReferenciaFirebird<IResultSet> cursor;
    // The transaction of the open cursor: the connection's explicit one, or one started for it.
    ITransaction *traCursor = nullptr;
    // True when fechar must commit traCursor because the cursor started it.
    bool traAutomatica = false;
    // One output message buffer, sized from the metadata, receives every fetched row.
    QByteArray bufSaida;
    // Statement type from getType, used by ehConsulta.
    unsigned tipo = 0;
    // The output message's layout, read once: asking the metadata for every value of every row
    // costs more than the values themselves.
    struct Layout
    {
        unsigned deslocamento, deslocamentoNulo, tipo, tamanho, conjunto;
        int subTipo, escala;
    };
    std::vector<Layout> layout;

    ~Impl()
    {
        // The cursor is closed before the statement that produced it is freed.
        encerrarSemErro(cursor, [](IResultSet *c, Status &s) { c->close(s.ptr()); });
        encerrarSemErro(stmt, [](IStatement *c, Status &s) { c->free(s.ptr()); });
    }
};

Comando::Comando(Conexao &con, const QString &sql) : d(new Impl), m_con(con)
{
    exigirAberta(con);
    // Fills m_nomes with one entry per parameter, and its size fixes m_parametros below.
    const QString convertido = converterParametros(sql, m_nomes);
    const QByteArray texto = paraWin1252(convertido);
    // Prepared inside a transaction, either the explicit one or one committed right after.
    naTransacao(con, [&](ITransaction *tra) {
        Status s;
        d->stmt =
            ReferenciaFirebird<IStatement>(con.anexo()->prepare(s.ptr(), tra, unsigned(texto.size()), texto.constData(),
                                                                SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
        d->tipo = d->stmt->getType(s.ptr());
        d->entrada = ReferenciaFirebird<IMessageMetadata>(d->stmt->getInputMetadata(s.ptr()));
        d->saida = ReferenciaFirebird<IMessageMetadata>(d->stmt->getOutputMetadata(s.ptr()));
        const unsigned n = d->saida->getCount(s.ptr());
        for (unsigned i = 0; i < n; ++i) {
            Coluna c;
            c.nome = deWin1252(QByteArray(d->saida->getAlias(s.ptr(), i)));
            c.campo = deWin1252(QByteArray(d->saida->getField(s.ptr(), i)));
            c.tabela = deWin1252(QByteArray(d->saida->getRelation(s.ptr(), i)));
            const unsigned t = d->saida->getType(s.ptr(), i);
            c.escala = d->saida->getScale(s.ptr(), i);
            // t keeps the nullable bit, which tipoDe clears itself.
            c.tipo = tipoDe(t, d->saida->getSubType(s.ptr(), i), c.escala);
            c.tamanho = int(d->saida->getLength(s.ptr(), i));
            c.anulavel = d->saida->isNullable(s.ptr(), i);
            m_colunas << c;
        }
        d->bufSaida.resize(int(d->saida->getMessageLength(s.ptr())));
        d->layout.resize(n);
        for (unsigned i = 0; i < n; ++i)
            d->layout[i] = {.deslocamento = d->saida->getOffset(s.ptr(), i),
                            .deslocamentoNulo = d->saida->getNullOffset(s.ptr(), i),
                            .tipo = d->saida->getType(s.ptr(), i) & ~1u,
                            .tamanho = d->saida->getLength(s.ptr(), i),
                            .conjunto = d->saida->getCharSet(s.ptr(), i),
                            .subTipo = d->saida->getSubType(s.ptr(), i),
                            .escala = d->saida->getScale(s.ptr(), i)};
    });
    // Unset parameters stay invalid QVariants, which prepararEntrada sends as NULL.
    m_parametros.resize(m_nomes.size());
}

Comando::~Comando()
{
    try {
        fechar();
    } catch (...) {}
}

void Comando::definir(int indice, const QVariant &valor)
{
    if (indice < 0 || indice >= m_parametros.size())
        throw Erro(QStringLiteral("Parâmetro %1 não existe no comando.").arg(indice + 1));
    m_parametros[indice] = valor;
}

bool Comando::definir(const QString &nome, const QVariant &valor)
{
    // Names were stored in upper case, so this match ignores letter case. Every occurrence is set,
    // and the result is false when none exists.
    const QString n = nome.toUpper();
    bool achou = false;
    for (int i = 0; i < m_nomes.size(); ++i)
        if (m_nomes[i] == n) {
            m_parametros[i] = valor;
            achou = true;
        }
    return achou;
}

bool Comando::ehConsulta() const
{
    return d->tipo == isc_info_sql_stmt_select || d->tipo == isc_info_sql_stmt_select_for_upd;
}

// Each parameter travels in its own natural type, so that the server converts and checks it
// (a text too long for its column is the server's "string right truncation", as for any client).
ReferenciaFirebird<IMessageMetadata> Comando::prepararEntrada(QByteArray &buffer, ITransaction *tra)
{
    const int n = int(m_parametros.size());
    // With no parameters, the returned metadata is empty, and callers pass a null buffer.
    if (n == 0)
        return {};
    Status s;
    // The builder starts from the prepared input types, so a parameter left as it is keeps the
    // server's own type.
    ReferenciaFirebird<IMetadataBuilder> b(d->entrada->getBuilder(s.ptr()));
    // The encoded text is made once in this first pass, to size the field, and copied into the
    // buffer in the second.
    QList<QByteArray> textos(n);
    {
        for (int i = 0; i < n; ++i) {
            const QVariant &v = m_parametros[i];
            const unsigned tipoOriginal = d->entrada->getType(s.ptr(), unsigned(i)) & ~1u;
            if (v.isNull()) {
                // A NULL keeps the prepared type with the nullable flag added; only its indicator
                // is set below.
                b->setType(s.ptr(), unsigned(i), tipoOriginal | 1u);
                continue;
            }
            if (tipoOriginal == SQL_BLOB) {
                continue; // keeps the blob type; the identifier is written below
            }
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
                // Every integer type goes as a nullable BIGINT with scale 0, and the server
                // converts it to the column's type.
                b->setType(s.ptr(), unsigned(i), SQL_INT64 | 1u);
                b->setLength(s.ptr(), unsigned(i), 8);
                b->setScale(s.ptr(), unsigned(i), 0);
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                b->setType(s.ptr(), unsigned(i), SQL_DOUBLE | 1u);
                b->setLength(s.ptr(), unsigned(i), 8);
                b->setScale(s.ptr(), unsigned(i), 0);
                break;
            case QMetaType::Bool:
                b->setType(s.ptr(), unsigned(i), SQL_BOOLEAN | 1u);
                b->setLength(s.ptr(), unsigned(i), 1);
                break;
            case QMetaType::QDate:
                b->setType(s.ptr(), unsigned(i), SQL_TYPE_DATE | 1u);
                b->setLength(s.ptr(), unsigned(i), 4);
                break;
            case QMetaType::QTime:
                b->setType(s.ptr(), unsigned(i), SQL_TYPE_TIME | 1u);
                b->setLength(s.ptr(), unsigned(i), 4);
                break;
            case QMetaType::QDateTime:
                b->setType(s.ptr(), unsigned(i), SQL_TIMESTAMP | 1u);
                b->setLength(s.ptr(), unsigned(i), 8);
                break;
            case QMetaType::QByteArray:
                textos[i] = v.toByteArray();
                b->setType(s.ptr(), unsigned(i), SQL_VARYING | 1u);
                // A zero length is never declared; empty text still writes a length prefix of 0
                // below.
                b->setLength(s.ptr(), unsigned(i), unsigned(qMax<qsizetype>(1, textos[i].size())));
                b->setCharSet(s.ptr(), unsigned(i), CS_BINARY);
                break;
            default:
                textos[i] = textoParaBanco(v.toString());
                b->setType(s.ptr(), unsigned(i), SQL_VARYING | 1u);
                b->setLength(s.ptr(), unsigned(i), unsigned(qMax<qsizetype>(1, textos[i].size())));
                b->setCharSet(s.ptr(), unsigned(i), 53 /* WIN1252 */);
                break;
            }
        }
    }
    ReferenciaFirebird<IMessageMetadata> meta(b->getMetadata(s.ptr()));
    // The builder is no longer needed once the metadata exists.
    b.liberar();
    // The buffer is zero-filled to the new message's length before any value is written.
    buffer.fill(0, int(meta->getMessageLength(s.ptr())));
    unsigned char *base = reinterpret_cast<unsigned char *>(buffer.data());
    for (int i = 0; i < n; ++i) {
        const QVariant &v = m_parametros[i];
        const unsigned off = meta->getOffset(s.ptr(), unsigned(i));
        short *nulo = reinterpret_cast<short *>(base + meta->getNullOffset(s.ptr(), unsigned(i)));
        if (v.isNull()) {
            *nulo = -1;
            continue;
        }
        *nulo = 0;
        unsigned char *p = base + off;
        const unsigned tipo = meta->getType(s.ptr(), unsigned(i)) & ~1u;
        switch (tipo) {
        case SQL_BLOB: {
            // A blob parameter is written as a new blob in the same transaction, in 32 KB
            // segments. Its identifier is then stored in the message. Text for it is encoded as
            // strictly as any other text parameter.
            const QByteArray dados =
                v.typeId() == QMetaType::QByteArray ? v.toByteArray() : textoParaBanco(v.toString());
            ISC_QUAD id;
            ReferenciaFirebird<IBlob> blob(m_con.anexo()->createBlob(s.ptr(), tra, &id, 0, nullptr));
            for (qsizetype pos = 0; pos < dados.size(); pos += 32768) {
                const qsizetype len = qMin<qsizetype>(32768, dados.size() - pos);
                blob->putSegment(s.ptr(), unsigned(len), dados.constData() + pos);
            }
            blob.encerrar([&](IBlob *x) { x->close(s.ptr()); });
            std::memcpy(p, &id, sizeof id);
            break;
        }
        case SQL_INT64: {
            const qint64 x = v.toLongLong();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE: {
            const double x = v.toDouble();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_BOOLEAN:
            *p = v.toBool() ? 1 : 0;
            break;
        case SQL_TYPE_DATE: {
            const ISC_DATE x = dataFb(v.toDate());
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME x = horaFb(v.toTime());
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP x;
            x.timestamp_date = dataFb(dt.date());
            x.timestamp_time = horaFb(dt.time());
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case SQL_VARYING: {
            const QByteArray &t = textos[i];
            // A VARCHAR value is a 2-byte length followed by the bytes.
            const unsigned short len = static_cast<unsigned short>(t.size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + sizeof len, t.constData(), size_t(t.size()));
            break;
        }
        default:
            break;
        }
    }
    return meta;
}

void Comando::lerLinha(const unsigned char *buf, ITransaction *tra)
{
    const int n = int(d->layout.size());
    // m_linha is reused across rows, so its variants keep the storage that setValue and textoEm
    // can reuse.
    m_linha.resize(n);
    for (int i = 0; i < n; ++i) {
        const Impl::Layout &l = d->layout[size_t(i)];
        QVariant &v = m_linha[i];
        // A non-zero null indicator gives a null QVariant whatever the buffer holds.
        if (*reinterpret_cast<const short *>(buf + l.deslocamentoNulo)) {
            v = QVariant();
            continue;
        }
        const unsigned char *p = buf + l.deslocamento;
        // setValue keeps the variant's own storage when the type is the same as the last row's.
        switch (l.tipo) {
        case SQL_VARYING:
        case SQL_TEXT: {
            // VARCHAR carries its length in front; CHAR always uses the declared length, trailing
            // padding included.
            const unsigned short len =
                l.tipo == SQL_VARYING ? lerEm<unsigned short>(p) : static_cast<unsigned short>(l.tamanho);
            const char *t = reinterpret_cast<const char *>(l.tipo == SQL_VARYING ? p + sizeof len : p);
            // Binary-charset columns, and every text column when m_textoBruto is set, come back as
            // raw bytes.
            if (l.conjunto == CS_BINARY || m_textoBruto)
                v.setValue(QByteArray(t, len));
            else
                textoEm(v, t, len);
            break;
        }
        case SQL_SHORT:
            // A scaled value becomes a double: NUMERIC(4,1) stored as 125 gives 12.5.
            if (l.escala)
                v.setValue(comEscala(lerEm<short>(p), l.escala));
            else
                v.setValue(int(lerEm<short>(p)));
            break;
        case SQL_LONG:
            if (l.escala)
                v.setValue(comEscala(lerEm<ISC_LONG>(p), l.escala));
            else
                v.setValue(int(lerEm<ISC_LONG>(p)));
            break;
        case SQL_INT64:
            if (l.escala)
                v.setValue(comEscala(lerEm<qint64>(p), l.escala));
            else
                v.setValue(lerEm<qint64>(p));
            break;
        case SQL_FLOAT:
            v.setValue(double(lerEm<float>(p)));
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            v.setValue(lerEm<double>(p));
            break;
        case SQL_BOOLEAN:
            v.setValue(bool(*p));
            break;
        case SQL_TYPE_DATE:
            v.setValue(dataDeFb(lerEm<ISC_DATE>(p)));
            break;
        case SQL_TYPE_TIME:
            v.setValue(horaDeFb(lerEm<ISC_TIME>(p)));
            break;
        case SQL_TIMESTAMP: {
            const ISC_TIMESTAMP x = lerEm<ISC_TIMESTAMP>(p);
            v.setValue(QDateTime(dataDeFb(x.timestamp_date), horaDeFb(x.timestamp_time)));
            break;
        }
        case SQL_BLOB: {
            const ISC_QUAD id = lerEm<ISC_QUAD>(p);
            const bool texto = l.subTipo == 1;
            // A binary blob is not read unless m_lerBinarios is set; the IdBlob can be read later
            // with Conexao::lerBlob.
            if (!texto && !m_lerBinarios) {
                IdBlob b;
                b.alto = quint32(id.gds_quad_high);
                b.baixo = quint32(id.gds_quad_low);
                v = QVariant::fromValue(b);
            } else {
                // Text blobs are always read now, in the transaction that fetched the row.
                const QByteArray dados = lerBlobEm(m_con.anexo(), tra, id);
                v = texto ? QVariant(deWin1252(dados)) : QVariant(dados);
            }
            break;
        }
        default:
            // Types not handled here come back as NULL, as nulo also reports.
            v = QVariant();
        }
    }
}

const unsigned char *Comando::valorBruto(int coluna) const
{
    // Points into the last fetched message, so it is valid only until the next fetch. The column
    // is not range-checked.
    return reinterpret_cast<const unsigned char *>(d->bufSaida.constData()) + d->layout[size_t(coluna)].deslocamento;
}

bool Comando::nulo(int coluna) const
{
    const Impl::Layout &l = d->layout[size_t(coluna)];
    if (*reinterpret_cast<const short *>(d->bufSaida.constData() + l.deslocamentoNulo))
        return true;
    switch (l.tipo) {
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_BOOLEAN:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
    case SQL_BLOB:
        return false;
    default:
        return true; // linha() gives these as NULL too
    }
}

QByteArrayView Comando::bytes(int coluna) const
{
    const Impl::Layout &l = d->layout[size_t(coluna)];
    const unsigned char *p = valorBruto(coluna);
    // For CHAR, the view covers the full declared length, padding included.
    if (l.tipo == SQL_VARYING)
        return QByteArrayView(p + sizeof(unsigned short), lerEm<unsigned short>(p));
    return QByteArrayView(p, qsizetype(l.tamanho));
}

qint64 Comando::inteiro(int coluna) const
{
    const unsigned char *p = valorBruto(coluna);
    switch (d->layout[size_t(coluna)].tipo) {
    case SQL_SHORT:
        return lerEm<short>(p);
    case SQL_LONG:
        return lerEm<ISC_LONG>(p);
    default:
        // Any other type is read as 8 bytes. The caller must choose the reader that fits the
        // column's type.
        return lerEm<qint64>(p);
    }
}

double Comando::real(int coluna) const
{
    const Impl::Layout &l = d->layout[size_t(coluna)];
    switch (l.tipo) {
    case SQL_FLOAT:
        return double(lerEm<float>(valorBruto(coluna)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return lerEm<double>(valorBruto(coluna));
    default:
        // Scaled integers: an INT64 of 12345 with scale -2 gives 123.45, the same bits as lerLinha
        // gives.
        return comEscala(inteiro(coluna), l.escala);
    }
}

qint64 Comando::diaJuliano(int coluna) const
{
    // The epoch's Julian day is computed once; adding the stored day count gives the value's
    // Julian day.
    static const qint64 epoca = kEpocaFirebird.toJulianDay();
    // A timestamp starts with its date.
    return epoca + lerEm<ISC_DATE>(valorBruto(coluna));
}

int Comando::milissegundos(int coluna) const
{
    const unsigned char *p = valorBruto(coluna);
    // A timestamp stores its time after the date, so its offset is skipped.
    if (d->layout[size_t(coluna)].tipo == SQL_TIMESTAMP)
        p += sizeof(ISC_DATE);
    return int(lerEm<ISC_TIME>(p) / 10);
}

bool Comando::logico(int coluna) const
{
    return bool(*valorBruto(coluna));
}

IdBlob Comando::idBlob(int coluna) const
{
    const ISC_QUAD id = lerEm<ISC_QUAD>(valorBruto(coluna));
    IdBlob b;
    b.alto = quint32(id.gds_quad_high);
    b.baixo = quint32(id.gds_quad_low);
    return b;
}

QByteArray Comando::lerBlob(int coluna)
{
    const ISC_QUAD id = lerEm<ISC_QUAD>(valorBruto(coluna));
    // Uses the open cursor's transaction, so this only works between abrir and fechar.
    return chamar([&] { return lerBlobEm(m_con.anexo(), d->traCursor, id); });
}

QVariantList Comando::executar()
{
    // Closes any open cursor first, which also commits the transaction that cursor started.
    fechar();
    QVariantList saida;
    naTransacao(m_con, [&](ITransaction *tra) {
        Status s;
        QByteArray bufEntrada;
        const ReferenciaFirebird<IMessageMetadata> metaEntrada = prepararEntrada(bufEntrada, tra);
        // Output columns on a statement that is not a query come from statements such as EXECUTE
        // PROCEDURE or INSERT ... RETURNING.
        const bool temSaida = !m_colunas.isEmpty();
        if (ehConsulta()) {
            // A query run as a statement: its first row, if any.
            ReferenciaFirebird<IResultSet> rs(d->stmt->openCursor(
                s.ptr(), tra, metaEntrada.get(), metaEntrada ? bufEntrada.data() : nullptr, d->saida.get(), 0));
            // Only the first row is read; without one, the result is an empty list.
            if (rs->fetchNext(s.ptr(), d->bufSaida.data()) == IStatus::RESULT_OK) {
                lerLinha(reinterpret_cast<const unsigned char *>(d->bufSaida.constData()), tra);
                saida = m_linha;
            }
            rs.encerrar([&](IResultSet *c) { c->close(s.ptr()); });
            // A query run this way reports no affected rows.
            m_afetadas = 0;
        } else {
            d->stmt->execute(s.ptr(), tra, metaEntrada.get(), metaEntrada ? bufEntrada.data() : nullptr,
                             temSaida ? d->saida.get() : nullptr, temSaida ? d->bufSaida.data() : nullptr);
            m_afetadas = int(d->stmt->getAffectedRecords(s.ptr()));
            if (temSaida) {
                lerLinha(reinterpret_cast<const unsigned char *>(d->bufSaida.constData()), tra);
                saida = m_linha;
            }
        }
    });
    return saida;
}

void Comando::abrir()
{
    fechar();
    bool automatica = false;
    // naTransacao is not used here because a transaction of its own must outlive this call, until
    // fechar commits it.
    ITransaction *tra = m_con.transacaoParaComando(automatica);
    try {
        chamar([&] {
            Status s;
            QByteArray bufEntrada;
            const ReferenciaFirebird<IMessageMetadata> metaEntrada = prepararEntrada(bufEntrada, tra);
            d->cursor = ReferenciaFirebird<IResultSet>(d->stmt->openCursor(
                s.ptr(), tra, metaEntrada.get(), metaEntrada ? bufEntrada.data() : nullptr, d->saida.get(), 0));
        });
    } catch (...) {
        // On a failed open, a transaction started for it is rolled back; an explicit one is left
        // untouched.
        if (automatica)
            m_con.encerrarAutomatica(tra, false);
        throw;
    }
    // Recorded only after the cursor opened, so fechar never commits a transaction that failed.
    d->traCursor = tra;
    d->traAutomatica = automatica;
}

bool Comando::proxima()
{
    if (!proximaBruta())
        return false;
    // Converting the row can read text blobs, so it goes through chamar too.
    chamar([&] { lerLinha(reinterpret_cast<const unsigned char *>(d->bufSaida.constData()), d->traCursor); });
    return true;
}

bool Comando::proximaBruta()
{
    // Without an open cursor there is nothing to fetch, so the result is false.
    if (!d->cursor)
        return false;
    // Fetches without converting; the raw readers (nulo, bytes, inteiro and so on) then read the
    // buffer.
    return chamar([&] {
        Status s;
        return d->cursor->fetchNext(s.ptr(), d->bufSaida.data()) == IStatus::RESULT_OK;
    });
}

void Comando::fechar()
{
    encerrarSemErro(d->cursor, [](IResultSet *c, Status &s) { c->close(s.ptr()); });
    if (d->traAutomatica) {
        // The flag and pointer are cleared before the commit, so a failing commit is never tried
        // again by a later fechar.
        d->traAutomatica = false;
        ITransaction *t = d->traCursor;
        d->traCursor = nullptr;
        m_con.encerrarAutomatica(t, true);
    }
    // An explicit transaction is only forgotten here, never ended.
    d->traCursor = nullptr;
}

} // namespace lumaro
