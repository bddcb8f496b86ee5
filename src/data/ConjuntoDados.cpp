/*
 * Keeps the rows of a query, or rows loaded or entered by hand, in memory as compact byte records,
 * and lets the caller browse, sort, search and edit them before writing the changes back through
 * Firebird. ConjuntoDados::carregar creates the Campo objects from the statement's columns and
 * encodes each fetched row straight from the Comando message through Escrita. Rows are stored once
 * in m_linhas, and m_ordem lists the visible ones in display order. Campo reads and writes go
 * through valorAtual and m_buffer. gravar and excluir record changes in m_log, and
 * aplicarAtualizacoes turns that log into insert, update and delete statements.
 */
#include "ConjuntoDados.h"

#include "FormatoData.h"
#include "Win1252.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace lumaro {

namespace {

// Compact row encoding: a table of (count + 1) offsets, then the values. An offset with the top
// bit set marks NULL. A list of a hundred thousand requests stays within a few tens of megabytes.
constexpr quint32 kNulo = 0x80000000u;

// The first byte of a stored binary value says whether an IdBlob or the blob's own bytes follow
// it.
enum : char { kBlobBytes = 0, kBlobId = 1 };

// These are the types stored as Windows-1252 bytes and compared by collation, which is why the
// masking and case-insensitive matching below use this test.
bool ehTexto(TipoColuna t)
{
    return t == TipoColuna::Texto || t == TipoColuna::TextoFixo || t == TipoColuna::Memo;
}

// Uses the same format that Campo::converter parses, so a date shown as text reads back as the
// same date.
QString textoData(const QDate &d)
{
    return d.toString(formatoData::data);
}
QString textoHora(const QTime &t)
{
    return t.toString(formatoData::hora);
}

// Applies an edit mask such as "99.999.999/9999-99;0;_" to the characters of a stored value.
QString aplicarMascara(const QString &mascara, const QString &valor)
{
    // Only the part before the first ';' is the pattern. For "99.999;0;_" with value "12345", the
    // result is "12.345".
    QString m = mascara.section(QLatin1Char(';'), 0, 0);
    QString saida;
    int j = 0;
    for (int i = 0; i < m.size(); ++i) {
        const QChar c = m[i];
        // A backslash makes the next mask character a literal, so "\9" prints a 9 and takes no
        // character from the value.
        if (c == u'\\' && i + 1 < m.size()) {
            saida += m[++i];
            continue;
        }
        if (c == u'!' || c == u'>' || c == u'<')
            continue;
        // Each placeholder takes the next character of the value, and a space when the value has
        // run out. Characters beyond the mask's placeholders are dropped.
        if (QStringLiteral("90#LlAaCc").contains(c)) {
            if (j < valor.size())
                saida += valor[j++];
            else
                saida += u' ';
        } else {
            saida += c;
        }
    }
    return saida;
}

// Silences a handler for the guard's life; it is back whatever happens in between.
template <class F>
class Silenciado
{
public:
    // Moves the handler into m_guardado and leaves nullptr in its place, so F must accept nullptr.
    // The destructor puts the saved handler back, overwriting anything assigned to it in the
    // meantime.
    explicit Silenciado(F &handler) : m_handler(handler), m_guardado(std::exchange(handler, nullptr)) {}
    ~Silenciado() { m_handler = std::move(m_guardado); }
    Silenciado(const Silenciado &) = delete;
    Silenciado &operator=(const Silenciado &) = delete;

private:
    F &m_handler;
    F m_guardado;
};

} // namespace

// Writes one row in that encoding, field after field, into a buffer kept from row to row; the row
// itself is then copied out at its exact size.
class ConjuntoDados::Escrita
{
public:
    // Lays out the offset table, four bytes per field plus one end offset, with no values yet.
    // Stale offsets from the previous row are overwritten before they are read.
    void comecar(int campos)
    {
        m_campos = campos;
        m_proximo = 0;
        m_dados.resize((campos + 1) * 4);
    }
    // A NULL field takes no value bytes. Its offset is the current end of the values with the top
    // bit set, so the next field starts at the same place.
    void nulo() { escreverOffset(m_proximo++, valores() | kNulo); }
    // Records the field's start offset and grows the values area. The returned pointer is valid
    // only until the next write, because resize may move the buffer.
    char *valor(qsizetype tamanho)
    {
        escreverOffset(m_proximo++, valores());
        const qsizetype antes = m_dados.size();
        m_dados.resize(antes + tamanho);
        return m_dados.data() + antes;
    }
    void valor(const void *p, qsizetype tamanho)
    {
        // A zero-length value still gets its offset, and memcpy is not called with a possibly null
        // source.
        if (tamanho)
            std::memcpy(valor(tamanho), p, size_t(tamanho));
        else
            valor(0);
    }
    // Copies the value in host byte order. decodificar and lerValor read it back with memcpy, so
    // unaligned offsets are fine.
    template <class T>
    void numero(T x)
    {
        valor(&x, sizeof x);
    }
    // Twelve bytes: an 8-byte Julian day followed by 4 bytes of milliseconds since midnight. For
    // example, 10:00 is stored as 36000000.
    void dataHora(qint64 diaJuliano, qint32 milissegundos)
    {
        char *p = valor(12);
        std::memcpy(p, &diaJuliano, 8);
        std::memcpy(p + 8, &milissegundos, 4);
    }
    // A binary is either its blob's id, read when asked for, or its bytes; one byte says which.
    void idBlob(const IdBlob &b)
    {
        // One tag byte followed by the two quint32 words of the id.
        char *p = valor(1 + qsizetype(sizeof b));
        p[0] = kBlobId;
        std::memcpy(p + 1, &b, sizeof b);
    }
    void bytesBlob(const QByteArray &b)
    {
        char *p = valor(1 + b.size());
        p[0] = kBlobBytes;
        if (!b.isEmpty())
            std::memcpy(p + 1, b.constData(), size_t(b.size()));
    }
    // Back to field `campo`, dropping what was written from there on.
    void voltarPara(int campo)
    {
        // Takes field campo's offset with the NULL bit masked off and cuts the values there. With
        // 3 fields (a 16-byte header), a 4-byte field 0 and an 8-byte field 1, voltarPara(1) reads
        // offset 4 and resizes to 20 bytes.
        quint32 off;
        std::memcpy(&off, m_dados.constData() + campo * 4, 4);
        m_dados.resize((m_campos + 1) * 4 + (off & ~kNulo));
        m_proximo = campo;
    }
    // The row so far with the fields not written yet NULL: complete, to be read, written on.
    const char *provisoria()
    {
        // Writes NULL offsets for the remaining fields and then restores m_proximo, so later
        // writes replace those NULLs. Since NULLs add no bytes, the values continue from the same
        // end.
        const int proximo = m_proximo;
        while (m_proximo < m_campos)
            nulo();
        // Sets the end offset so the last written field has a length. The pointer returned below
        // becomes invalid once anything more is written.
        escreverOffset(m_campos, valores());
        m_proximo = proximo;
        return m_dados.constData();
    }
    QByteArray terminar()
    {
        while (m_proximo < m_campos)
            nulo();
        // The end offset at index m_campos lets bruto compute the last field's length as end minus
        // start. For example, 2 fields holding int 7 and NULL give offsets 0, 4|kNulo, 4 and 16
        // bytes in total.
        escreverOffset(m_campos, valores());
        return QByteArray(m_dados.constData(), m_dados.size());
    }

private:
    // The length of the values area, which is the offset the next field will start at.
    quint32 valores() const { return quint32(m_dados.size() - (m_campos + 1) * 4); }
    void escreverOffset(int i, quint32 off) { std::memcpy(m_dados.data() + i * 4, &off, 4); }

    QByteArray m_dados;
    int m_campos = 0;
    int m_proximo = 0;
};

// While a row's calculated fields are worked out, the fields read and write that row; the
// dataset's state and record are back whatever the handler does.
class ConjuntoDados::Calculo
{
public:
    // On a record of values (a post, a packet's row): the handler reads and writes them.
    Calculo(ConjuntoDados &ds, QVariantList &valores)
        : m_ds(ds), m_valores(valores), m_estado(ds.m_estado), m_linha(ds.m_linhaEmCalculo)
    {
        // The caller's list becomes m_buffer, which Campo::valor and Campo::definir use while the
        // state is Calculando. The swap in the destructor hands back the handler's changes and
        // restores the previous buffer, such as an edit in progress.
        std::swap(m_valores, m_ds.m_buffer);
        m_ds.m_estado = EstadoDs::Calculando;
        // A record of values is read only from the buffer, never from a row's bytes. The saved
        // m_linha lets calculations nest and unwind.
        m_ds.m_linhaEmCalculo = nullptr;
    }
    // On a row just encoded: its fetched fields are read from the bytes; what the handler sets
    // goes to valores, one NULL place per field.
    Calculo(ConjuntoDados &ds, const char *linha, QVariantList &valores) : Calculo(ds, valores)
    {
        // Fetched fields are now decoded from these bytes by valorAtual, unless Campo::definir has
        // marked them as set.
        m_ds.m_linhaEmCalculo = linha;
    }
    ~Calculo()
    {
        m_ds.m_linhaEmCalculo = m_linha;
        m_ds.m_estado = m_estado;
        std::swap(m_valores, m_ds.m_buffer);
    }
    Calculo(const Calculo &) = delete;
    Calculo &operator=(const Calculo &) = delete;

private:
    ConjuntoDados &m_ds;
    QVariantList &m_valores;
    const EstadoDs m_estado;
    const char *const m_linha;
};

// ---------------------------------------------------------------------------------------------
// Campo

QVariant Campo::valor() const
{
    // valorAtual chooses the source: the row being calculated, the edit buffer, or the stored
    // current row.
    return m_ds->valorAtual(m_indice);
}

bool Campo::nulo() const
{
    // Goes through valor(), so for a binary field kept as a blob id this reads the blob from the
    // database.
    return valor().isNull();
}

QString Campo::texto() const
{
    return textoDe(valor());
}

QString Campo::textoDe(const QVariant &v) const
{
    // NULL gives an empty string for every type.
    if (v.isNull())
        return QString();
    switch (tipo) {
    case TipoColuna::Data:
        return textoData(v.toDate());
    case TipoColuna::Hora:
        return textoHora(v.toTime());
    case TipoColuna::DataHora: {
        const QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight is shown as its date only. 0:00 on a given day prints as
        // that date, while 0:01 on that day also shows the time.
        return dt.time() == QTime(0, 0) ? textoData(dt.date()) : textoData(dt.date()) + u' ' + textoHora(dt.time());
    }
    case TipoColuna::Binario:
        // Binary bytes are shown as Windows-1252 text.
        return deWin1252(v.toByteArray());
    case TipoColuna::Logico:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QString Campo::textoExibicao() const
{
    return exibicaoDe(valor());
}

QString Campo::exibicaoDe(const QVariant &v) const
{
    if (v.isNull())
        return QString();
    // The display format applies only to date and time types, and always in the Brazilian
    // Portuguese locale whatever the machine's locale is. For other types the format is ignored.
    if (!formatoExibicao.isEmpty()) {
        static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        switch (tipo) {
        case TipoColuna::DataHora:
            return br.toString(v.toDateTime(), formatoExibicao);
        case TipoColuna::Data:
            return br.toString(v.toDate(), formatoExibicao);
        case TipoColuna::Hora:
            return br.toString(v.toTime(), formatoExibicao);
        default:
            break;
        }
    }
    // The mask applies only to text types. For Memo and Binario a mask takes precedence over the
    // placeholders below.
    if (!mascara.isEmpty() && ehTexto(tipo))
        return aplicarMascara(mascara, v.toString());
    if (tipo == TipoColuna::Memo)
        return QStringLiteral("(MEMO)");
    if (tipo == TipoColuna::Binario)
        return QStringLiteral("(BLOB)");
    return textoDe(v);
}

// Brings a value from the user or the database to the one representation each type is stored as,
// and throws Erro quoting the input when it cannot.
QVariant Campo::converter(const QVariant &v) const
{
    if (v.isNull())
        return QVariant();
    const bool ehTextoEntrada = v.typeId() == QMetaType::QString;
    const QString s = ehTextoEntrada ? v.toString().trimmed() : QString();
    // Blank or whitespace-only text entered into a number, date, time or boolean field becomes
    // NULL rather than an error.
    if (ehTextoEntrada && s.isEmpty() && !ehTexto(tipo) && tipo != TipoColuna::Binario)
        return QVariant();
    bool ok = true;
    switch (tipo) {
    case TipoColuna::Texto:
    case TipoColuna::TextoFixo:
    case TipoColuna::Memo:
        // Raw Windows-1252 bytes, as a Comando set to texto bruto returns them, become a QString
        // here.
        if (v.typeId() == QMetaType::QByteArray)
            return deWin1252(v.toByteArray());
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return QVariant(v.toDateTime().toString(formatoData::dataHora));
        return v.toString();
    case TipoColuna::Inteiro:
    case TipoColuna::Pequeno: {
        // Text is parsed after trimming, so " 12 " is accepted, while "1.5" fails and throws.
        const int x = ehTextoEntrada ? s.toInt(&ok) : v.toInt(&ok);
        if (!ok)
            throw Erro(QStringLiteral("'%1' não é um número inteiro válido").arg(v.toString()));
        return x;
    }
    case TipoColuna::Grande: {
        const qint64 x = ehTextoEntrada ? s.toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok)
            throw Erro(QStringLiteral("'%1' não é um número inteiro válido").arg(v.toString()));
        return x;
    }
    case TipoColuna::Decimal:
    case TipoColuna::Real: {
        QString t = s;
        // Accepts either decimal separator for typed text: "1,5" and "1.5" both give 1.5.
        t.replace(u',', u'.');
        const double x = ehTextoEntrada ? t.toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            throw Erro(QStringLiteral("'%1' não é um número válido").arg(v.toString()));
        return x;
    }
    case TipoColuna::Data: {
        QDate d = ehTextoEntrada ? QDate::fromString(s, formatoData::data) : v.toDate();
        if (!d.isValid())
            throw Erro(QStringLiteral("'%1' não é uma data válida").arg(v.toString()));
        return d;
    }
    case TipoColuna::Hora: {
        QTime t = ehTextoEntrada ? QTime::fromString(s, formatoData::hora) : v.toTime();
        // Time text is tried first with seconds and then without them.
        if (!t.isValid() && ehTextoEntrada)
            t = QTime::fromString(s, formatoData::horaMinutos);
        if (!t.isValid())
            throw Erro(QStringLiteral("'%1' não é uma hora válida").arg(v.toString()));
        return t;
    }
    case TipoColuna::DataHora: {
        QDateTime dt;
        // Three formats are tried in turn: full date-time, date-time without seconds, and a plain
        // date at midnight.
        if (ehTextoEntrada) {
            dt = QDateTime::fromString(s, formatoData::dataHora);
            if (!dt.isValid())
                dt = QDateTime::fromString(s, formatoData::dataHoraMinutos);
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(s, formatoData::data), QTime(0, 0));
        } else if (v.typeId() == QMetaType::QDate) {
            dt = QDateTime(v.toDate(), QTime(0, 0));
        } else {
            dt = v.toDateTime();
        }
        if (!dt.isValid())
            throw Erro(QStringLiteral("'%1' não é uma data e hora válida").arg(v.toString()));
        return dt;
    }
    case TipoColuna::Binario:
        // A deferred blob id passes through unchanged so that the blob is still read only when
        // asked for.
        if (v.canConvert<IdBlob>() && v.typeId() == qMetaTypeId<IdBlob>())
            return v;
        // Text put into a binary field is stored as its Windows-1252 bytes.
        if (v.typeId() == QMetaType::QString)
            return paraWin1252(v.toString());
        return v.toByteArray();
    case TipoColuna::Logico:
        return v.toBool();
    }
    return v;
}

void Campo::definir(const QVariant &v)
{
    ConjuntoDados &ds = *m_ds;
    // While calculating, any field may be set without edit mode, and the value goes into the
    // swapped-in list.
    if (ds.m_estado == EstadoDs::Calculando) {
        ds.m_buffer[m_indice] = converter(v);
        // A fetched field set while calculating is no longer read from the row's bytes.
        if (ds.m_linhaEmCalculo && !calculado) {
            ds.m_mudadosNoCalculo[size_t(m_indice)] = true;
            ds.m_guardadoMudouNoCalculo = true;
        }
        return;
    }
    // Outside a calculation the dataset must be in edit or insert mode, and calculated fields are
    // read-only.
    ds.exigirEdicao();
    if (calculado)
        throw Erro(QStringLiteral("Field '%1' cannot be modified").arg(nome));
    const QVariant novo = converter(v);
    const QVariant anterior = ds.m_buffer[m_indice];
    ds.m_buffer[m_indice] = novo;
    // The new value is already in the buffer when aoValidar runs, so the handler sees it through
    // valor(). aoMudar runs only after validation succeeds.
    if (aoValidar) {
        try {
            aoValidar(*this);
        } catch (...) {
            // The handler may have thrown the record away (cancel) or changed it: put the old
            // value back only when the record is still being edited as before.
            if (ds.editando() && m_indice < ds.m_buffer.size() && ds.m_buffer[m_indice] == novo)
                ds.m_buffer[m_indice] = anterior;
            throw;
        }
    }
    if (aoMudar)
        aoMudar(*this);
}

// ---------------------------------------------------------------------------------------------
// ConjuntoDados

ConjuntoDados::ConjuntoDados(const QString &nome, Conexao *conexao, QObject *pai) : QObject(pai), m_con(conexao)
{
    // The object name prefixes every error message the dataset throws.
    setObjectName(nome);
}

ConjuntoDados::~ConjuntoDados()
{
    // The dataset owns the Campo objects. They live until criarCampos recreates them or the
    // dataset is destroyed.
    qDeleteAll(m_campos);
}

void ConjuntoDados::definirSql(const QString &sql)
{
    // Takes effect at the next open. An open dataset is closed first, which drops any unapplied
    // changes.
    if (ativo())
        fechar();
    m_sql = sql;
}

void ConjuntoDados::definirParametro(const QString &nome, const QVariant &valor)
{
    // Parameters are kept under upper-case names, so setting or reading them here ignores letter
    // case.
    m_parametros[nome.toUpper()] = valor;
}

QVariant ConjuntoDados::parametro(const QString &nome) const
{
    return m_parametros.value(nome.toUpper());
}

DefinicaoCampo &ConjuntoDados::definicao(const QString &campo)
{
    // operator[] creates an empty definition when none exists. Definitions are applied only in
    // criarCampos, so they must be set before the dataset opens.
    return m_definicoes[campo.toUpper()];
}

void ConjuntoDados::adicionarCalculado(const QString &nome, TipoColuna tipo, int tamanho)
{
    // Calculated fields are appended after the fetched columns each time the fields are created.
    Coluna c;
    c.nome = nome;
    c.tipo = tipo;
    c.tamanho = tamanho;
    m_calculados << c;
}

void ConjuntoDados::adicionarCampo(const QString &nome, TipoColuna tipo, int tamanho, bool obrigatorio)
{
    Coluna c;
    c.nome = nome;
    c.tipo = tipo;
    c.tamanho = tamanho;
    c.anulavel = !obrigatorio;
    // Any field added this way makes the dataset in-memory. After that, carregar ignores the SQL
    // and creates an empty dataset from these fields.
    m_camposMemoria << c;
    m_emMemoria = true;
}

void ConjuntoDados::aplicarDefinicao(Campo &c)
{
    auto it = m_definicoes.find(c.nome.toUpper());
    if (it == m_definicoes.end())
        return;
    // Looked up by the field's upper-case name, the same way definicao stores it.
    const DefinicaoCampo &d = it->second;
    // What the definition leaves unset stays as the column gave it.
    const auto tomar = [](auto &propriedade, const auto &definida) {
        if (definida)
            propriedade = *definida;
    };
    tomar(c.rotulo, d.rotulo);
    tomar(c.obrigatorio, d.obrigatorio);
    tomar(c.visivel, d.visivel);
    tomar(c.formatoExibicao, d.formatoExibicao);
    tomar(c.mascara, d.mascara);
    tomar(c.larguraExibicao, d.larguraExibicao);
    tomar(c.alinhamento, d.alinhamento);
    // Handlers replace the field's own only when the definition has them.
    if (d.aoValidar)
        c.aoValidar = d.aoValidar;
    if (d.aoMudar)
        c.aoMudar = d.aoMudar;
}

void ConjuntoDados::criarCampos(const QList<Coluna> &colunas)
{
    // Field objects are recreated on each open, so Campo pointers and indexes from an earlier open
    // must not be kept.
    qDeleteAll(m_campos);
    m_campos.clear();
    m_porNome.clear();
    m_tabela.clear();
    // As a provider does: the table of the first column is the one written.
    for (const Coluna &c : colunas)
        if (!c.tabela.isEmpty()) {
            m_tabela = c.tabela;
            break;
        }
    auto novo = [&](const Coluna &col, bool calculado) {
        auto *f = new Campo;
        f->m_ds = this;
        // A field's index is its position in the encoded row: columns 0 to n-1 in statement order,
        // then the calculated fields.
        f->m_indice = int(m_campos.size());
        f->nome = col.nome;
        f->tipo = col.tipo;
        f->tamanho = col.tamanho;
        f->calculado = calculado;
        f->campoOrigem = col.campo.isEmpty() ? col.nome : col.campo;
        // A column is writable only if it comes from the first named table, or from an in-memory
        // dataset. A column from a joined table or an expression stays read-only.
        f->gravavel =
            !calculado && !m_somenteLeitura && (m_emMemoria || (!m_tabela.isEmpty() && col.tabela == m_tabela));
        // Only the written table's NOT NULL columns are required; joined display columns are not.
        f->obrigatorio = f->gravavel && !col.anulavel;
        f->chave = m_camposChave.contains(col.nome, Qt::CaseInsensitive);
        // Numbers are right-aligned by default. aplicarDefinicao runs afterwards, so a definition
        // can override this.
        if (f->tipo == TipoColuna::Inteiro || f->tipo == TipoColuna::Pequeno || f->tipo == TipoColuna::Grande
            || f->tipo == TipoColuna::Real || f->tipo == TipoColuna::Decimal)
            f->alinhamento = Qt::AlignRight;
        aplicarDefinicao(*f);
        // Names are stored in capitals, which is what acharCampo looks up first.
        m_porNome.insert(f->nome.toUpper(), f->m_indice);
        m_campos << f;
    };
    for (const Coluna &c : colunas)
        novo(c, false);
    for (const Coluna &c : m_calculados)
        novo(c, true);
}

Campo *ConjuntoDados::acharCampo(const QString &nome) const
{
    // Names are kept in capitals, and are mostly asked for so: no new string then.
    auto it = m_porNome.constFind(nome);
    if (it == m_porNome.constEnd())
        it = m_porNome.constFind(nome.toUpper());
    // Returns nullptr for an unknown name. campo() is the throwing variant.
    return it == m_porNome.constEnd() ? nullptr : m_campos[*it];
}

Campo &ConjuntoDados::campo(const QString &nome) const
{
    Campo *c = acharCampo(nome);
    if (!c)
        throw Erro(QStringLiteral("%1: Field '%2' not found").arg(objectName(), nome));
    return *c;
}

// --- encoding ----------------------------------------------------------------------------------

QByteArray ConjuntoDados::codificar(const QVariantList &valores) const
{
    // Fields past the end of valores are encoded as NULL, so a short list is accepted.
    const int n = int(m_campos.size());
    Escrita e;
    e.comecar(n);
    for (int i = 0; i < n; ++i)
        codificarValor(e, i, i < valores.size() ? valores[i] : QVariant());
    return e.terminar();
}

// Sizes written per type: 4 bytes for Inteiro, Pequeno and Hora, 8 for Grande, Real, Decimal and
// Data, 12 for DataHora, 1 for Logico, one byte per character for texts, and a tag byte plus bytes
// or id for binaries.
void ConjuntoDados::codificarValor(Escrita &e, int campo, const QVariant &v) const
{
    if (v.isNull()) {
        e.nulo();
        return;
    }
    switch (m_campos[campo]->tipo) {
    case TipoColuna::Texto:
    case TipoColuna::TextoFixo:
    case TipoColuna::Memo:
        // QByteArray text is taken to be Windows-1252 bytes already and is copied as it is.
        if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            e.valor(b.constData(), b.size());
        } else {
            // One byte a character, written in place (as paraWin1252 would give them).
            const QString t = v.toString();
            char *p = e.valor(t.size());
            for (qsizetype i = 0; i < t.size(); ++i) {
                const int b = byteWin1252(t[i]);
                // A character with no Windows-1252 byte is stored as '?', so it does not survive a
                // round trip.
                p[i] = b < 0 ? '?' : char(b);
            }
        }
        break;
    case TipoColuna::Inteiro:
    case TipoColuna::Pequeno:
        // Pequeno is stored in the same 4 bytes as Inteiro, so decodificar and reordenar read both
        // the same way.
        e.numero(qint32(v.toInt()));
        break;
    case TipoColuna::Grande:
        e.numero(qint64(v.toLongLong()));
        break;
    case TipoColuna::Real:
    case TipoColuna::Decimal:
        e.numero(v.toDouble());
        break;
    case TipoColuna::Data:
        e.numero(qint64(v.toDate().toJulianDay()));
        break;
    case TipoColuna::Hora:
        e.numero(qint32(v.toTime().msecsSinceStartOfDay()));
        break;
    case TipoColuna::DataHora: {
        const QDateTime dt = v.toDateTime();
        e.dataHora(dt.date().toJulianDay(), dt.time().msecsSinceStartOfDay());
        break;
    }
    case TipoColuna::Binario:
        if (v.typeId() == qMetaTypeId<IdBlob>())
            e.idBlob(v.value<IdBlob>());
        else
            e.bytesBlob(v.toByteArray());
        break;
    case TipoColuna::Logico:
        e.numero(char(v.toBool() ? 1 : 0));
        break;
    }
}

// A fetched column straight from the statement's message into the row, no QVariant on the way:
// the same bytes codificarValor writes for the value linha() would give.
void ConjuntoDados::codificarColuna(Escrita &e, int campo, Comando &cmd) const
{
    if (cmd.nulo(campo)) {
        e.nulo();
        return;
    }
    switch (m_campos[campo]->tipo) {
    case TipoColuna::Texto:
    case TipoColuna::TextoFixo: {
        const QByteArrayView b = cmd.bytes(campo);
        e.valor(b.data(), b.size());
        break;
    }
    case TipoColuna::Memo: {
        // Memo text is read from its blob as each row is fetched, while a binary can wait as an
        // id.
        const QByteArray b = cmd.lerBlob(campo);
        e.valor(b.constData(), b.size());
        break;
    }
    case TipoColuna::Inteiro:
    case TipoColuna::Pequeno:
        e.numero(qint32(cmd.inteiro(campo)));
        break;
    case TipoColuna::Grande:
        e.numero(qint64(cmd.inteiro(campo)));
        break;
    case TipoColuna::Real:
    case TipoColuna::Decimal:
        e.numero(cmd.real(campo));
        break;
    case TipoColuna::Data:
        e.numero(qint64(cmd.diaJuliano(campo)));
        break;
    case TipoColuna::Hora:
        e.numero(qint32(cmd.milissegundos(campo)));
        break;
    case TipoColuna::DataHora:
        e.dataHora(cmd.diaJuliano(campo), qint32(cmd.milissegundos(campo)));
        break;
    case TipoColuna::Binario:
        // This flag must match what carregar passed to definirLerBinarios so that the message and
        // the encoding agree.
        if (m_binariosSobDemanda)
            e.idBlob(cmd.idBlob(campo));
        else
            e.bytesBlob(cmd.lerBlob(campo));
        break;
    case TipoColuna::Logico:
        e.numero(char(cmd.logico(campo) ? 1 : 0));
        break;
    }
}

// Returns false for NULL. Otherwise p points at the field's bytes and len is the next offset minus
// this one. The next offset is masked because a following NULL field still holds a valid start.
bool ConjuntoDados::bruto(const char *dados, int campo, const char *&p, int &len) const
{
    quint32 off, prox;
    std::memcpy(&off, dados + campo * 4, 4);
    if (off & kNulo)
        return false;
    std::memcpy(&prox, dados + (campo + 1) * 4, 4);
    prox &= ~kNulo;
    p = dados + (m_campos.size() + 1) * 4 + off;
    len = int(prox - off);
    return true;
}

// Reverses codificarValor for one field. Texts come back as QString and deferred binaries as an
// IdBlob QVariant.
QVariant ConjuntoDados::decodificar(const char *dados, int i) const
{
    const char *p;
    int len;
    if (!bruto(dados, i, p, len))
        return QVariant();
    switch (m_campos[i]->tipo) {
    case TipoColuna::Texto:
    case TipoColuna::TextoFixo:
    case TipoColuna::Memo:
        return deWin1252(p, len);
    case TipoColuna::Inteiro:
    case TipoColuna::Pequeno: {
        qint32 x;
        std::memcpy(&x, p, 4);
        return x;
    }
    case TipoColuna::Grande: {
        qint64 x;
        std::memcpy(&x, p, 8);
        return x;
    }
    case TipoColuna::Real:
    case TipoColuna::Decimal: {
        double x;
        std::memcpy(&x, p, 8);
        return x;
    }
    case TipoColuna::Data: {
        qint64 x;
        std::memcpy(&x, p, 8);
        return QDate::fromJulianDay(x);
    }
    case TipoColuna::Hora: {
        qint32 x;
        std::memcpy(&x, p, 4);
        return QTime::fromMSecsSinceStartOfDay(x);
    }
    case TipoColuna::DataHora: {
        qint64 d;
        qint32 t;
        std::memcpy(&d, p, 8);
        std::memcpy(&t, p + 8, 4);
        return QDateTime(QDate::fromJulianDay(d), QTime::fromMSecsSinceStartOfDay(t));
    }
    case TipoColuna::Binario:
        if (len > 0 && p[0] == kBlobId) {
            IdBlob b;
            std::memcpy(&b, p + 1, sizeof b);
            return QVariant::fromValue(b);
        }
        // Skips the tag byte: the blob's bytes are everything after it.
        return QByteArray(p + 1, len - 1);
    case TipoColuna::Logico:
        return bool(p[0]);
    }
    return QVariant();
}

QVariantList ConjuntoDados::decodificarTudo(const char *dados) const
{
    QVariantList v;
    const int n = int(m_campos.size());
    v.reserve(n);
    for (int i = 0; i < n; ++i)
        v << decodificar(dados, i);
    return v;
}

// The precedence is: a fetched field of the row being calculated that the handler has not set,
// then the buffer while editing, inserting or calculating, then the current stored row. An
// inactive dataset throws, and an active one with no current row gives NULL.
QVariant ConjuntoDados::valorAtual(int campo) const
{
    QVariant v;
    if (m_linhaEmCalculo && !m_campos[campo]->calculado && !m_mudadosNoCalculo[size_t(campo)]) {
        v = decodificar(m_linhaEmCalculo, campo);
    } else if (m_estado == EstadoDs::Editando || m_estado == EstadoDs::Inserindo || m_estado == EstadoDs::Calculando) {
        v = m_buffer.value(campo);
        // A buffer can hold raw text bytes, such as a record from carregarLinhas. Campo callers
        // always get QString.
        if (v.typeId() == QMetaType::QByteArray && ehTexto(m_campos[campo]->tipo))
            v = deWin1252(v.toByteArray());
    } else if (m_atual >= 0) {
        v = decodificar(dadosDe(guardadaEm(m_atual)), campo);
    } else if (m_estado == EstadoDs::Inativo) {
        throw Erro(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    }
    // A deferred blob is read from the connection on every access and is not cached back into the
    // row.
    if (v.typeId() == qMetaTypeId<IdBlob>() && m_con)
        v = m_con->lerBlob(v.value<IdBlob>());
    return v;
}

QVariant ConjuntoDados::valorGuardado(Guardada linha, int campo) const
{
    QVariant v = decodificar(dadosDe(linha), campo);
    if (v.typeId() == qMetaTypeId<IdBlob>() && m_con)
        v = m_con->lerBlob(v.value<IdBlob>());
    return v;
}

QVariant ConjuntoDados::valorEm(int posicao, int campo) const
{
    // Out-of-range positions give NULL rather than throwing.
    if (posicao < 0 || posicao >= quantidade())
        return QVariant();
    // The row being edited shows the buffer's value, with no blob read and no text decoding.
    if (posicao == m_atual && editando())
        return m_buffer.value(campo);
    return valorGuardado(guardadaEm(posicao), campo);
}

QString ConjuntoDados::textoExibicaoEm(int posicao, int campo) const
{
    // The current row goes through the field itself, so an edit in progress is what gets
    // displayed.
    if (posicao == m_atual)
        return m_campos[campo]->textoExibicao();
    return m_campos[campo]->exibicaoDe(valorEm(posicao, campo));
}

void ConjuntoDados::calcular(QVariantList &valores)
{
    // Does nothing when there is no handler or no calculated field, leaving those places as the
    // caller filled them.
    if (!aoCalcular || m_calculados.isEmpty())
        return;
    const Calculo calculo(*this, valores);
    aoCalcular(*this);
}

// The calculated fields of a row being fetched, written after its fetched ones.
void ConjuntoDados::calcularNaLinha(Escrita &e, int nColunas, QVariantList &calculados)
{
    const int n = int(m_campos.size());
    // Only the calculated places start each row empty; the others were touched only if a
    // handler set a fetched field, and then everything starts again.
    if (calculados.size() != n || m_guardadoMudouNoCalculo || m_mudadosNoCalculo.size() != size_t(n)) {
        calculados.fill(QVariant(), n);
        m_mudadosNoCalculo.assign(size_t(n), false);
        m_guardadoMudouNoCalculo = false;
    } else {
        for (int i = nColunas; i < n; ++i)
            calculados[i].clear();
    }
    // The provisional row has NULLs for the calculated fields. The handler reads fetched fields
    // from these bytes and never from a QVariant list.
    const char *linha = e.provisoria();
    {
        const Calculo calculo(*this, linha, calculados);
        aoCalcular(*this);
    }
    if (m_guardadoMudouNoCalculo) {
        // The handler changed a fetched field: the whole row again, from its values.
        QVariantList valores = decodificarTudo(linha);
        for (int i = 0; i < n; ++i)
            if (m_campos[i]->calculado || m_mudadosNoCalculo[size_t(i)])
                valores[i] = calculados[i];
        e.comecar(n);
        for (int i = 0; i < n; ++i)
            codificarValor(e, i, valores[i]);
        return;
    }
    // The provisional NULLs are cut off, and the calculated values are written after the fetched
    // columns, whose bytes stay as fetched.
    e.voltarPara(nColunas);
    for (int i = nColunas; i < n; ++i)
        codificarValor(e, i, calculados[i]);
}

ConjuntoDados::Guardada ConjuntoDados::guardar(QByteArray dados)
{
    // A row's index in m_linhas is its lasting identity (Guardada). Deleted or cancelled rows keep
    // their storage and only leave m_ordem.
    m_linhas.push_back({std::move(dados)});
    return Guardada(int(m_linhas.size()) - 1);
}

void ConjuntoDados::ordemDeBusca()
{
    // The visible order becomes every stored row in storage order, before any sort.
    m_ordem.resize(m_linhas.size());
    for (size_t i = 0; i < m_ordem.size(); ++i)
        m_ordem[i] = Guardada(int(i));
}

// --- opening -----------------------------------------------------------------------------------

void ConjuntoDados::criar()
{
    // An in-memory dataset starts active with no rows, and the fields come from adicionarCampo.
    fechar();
    criarCampos(m_camposMemoria);
    m_estado = EstadoDs::Navegando;
    moverPara(-1, false);
    emit dadosMudaram();
    emit estadoMudou();
}

void ConjuntoDados::carregarLinhas(const QList<QVariantList> &linhas)
{
    // Rows are appended to those already stored, so the dataset must be active.
    exigirAtivo();
    for (QVariantList v : linhas) {
        // Each incoming list is padded or cut to the field count and converted per field. A value
        // that does not convert makes converter throw, and rows stored before it stay.
        v.resize(m_campos.size());
        for (int i = 0; i < v.size(); ++i)
            v[i] = m_campos[i]->converter(v[i]);
        calcular(v);
        guardar(codificar(v));
    }
    ordemDeBusca();
    reordenar();
    moverPara(vazio() ? -1 : 0, false);
    emit dadosMudaram();
    // Scrolls once at the end rather than once per row.
    if (depoisRolar)
        depoisRolar(*this);
}

void ConjuntoDados::abrir()
{
    carregar(true);
}

void ConjuntoDados::abrirSemLinhas()
{
    carregar(false);
}

void ConjuntoDados::carregar(bool comLinhas)
{
    // Opening an already active dataset is a no-op. Call fechar or atualizar to reload.
    if (ativo())
        return;
    if (m_emMemoria) {
        criar();
        return;
    }
    if (!m_con)
        throw Erro(QStringLiteral("%1: Missing SQLConnection property").arg(objectName()));
    if (m_sql.trimmed().isEmpty())
        throw Erro(QStringLiteral("%1: SQL statement not specified").arg(objectName()));
    Comando cmd(*m_con, m_sql);
    for (const QString &p : cmd.nomesParametros())
        if (!p.isEmpty())
            cmd.definir(p, m_parametros.value(p));
    cmd.definirLerBinarios(!m_binariosSobDemanda);
    // Text comes back as bytes so that codificarColuna can copy CHAR and VARCHAR values without
    // converting them.
    cmd.definirTextoBruto(true);
    criarCampos(cmd.colunas());
    m_linhas.clear();
    m_log.clear();
    m_originais.clear();
    cmd.abrir();
    const int n = int(m_campos.size());
    const int nColunas = int(cmd.colunas().size());
    // The calculation runs per row only when a handler exists and calculated fields follow the
    // columns.
    const bool calcula = aoCalcular && nColunas < n;
    Escrita e;
    QVariantList calculados;
    // With comLinhas false, the statement is opened only for its columns and no row is read.
    while (comLinhas && cmd.proximaBruta()) {
        e.comecar(n);
        for (int i = 0; i < nColunas; ++i)
            codificarColuna(e, i, cmd);
        if (calcula)
            calcularNaLinha(e, nColunas, calculados);
        guardar(e.terminar());
    }
    cmd.fechar();
    ordemDeBusca();
    // The state is set before reordenar and moverPara so that handlers called afterwards see an
    // open dataset.
    m_estado = EstadoDs::Navegando;
    reordenar();
    moverPara(vazio() ? -1 : 0, false);
    emit dadosMudaram();
    emit estadoMudou();
    if (depoisAbrir)
        depoisAbrir(*this);
    if (depoisRolar)
        depoisRolar(*this);
}

void ConjuntoDados::fechar()
{
    if (!ativo())
        return;
    // Storage, order, change log and edit buffer are all dropped, and any changes not yet applied
    // are lost. The Campo objects remain until the next open.
    m_estado = EstadoDs::Inativo;
    m_linhas.clear();
    m_ordem.clear();
    m_log.clear();
    m_originais.clear();
    m_buffer.clear();
    m_atual = -1;
    m_fim = m_inicio = true;
    emit dadosMudaram();
    emit estadoMudou();
    if (depoisFechar)
        depoisFechar(*this);
}

void ConjuntoDados::atualizar()
{
    exigirAtivo();
    // An in-memory dataset has nothing to reload.
    if (m_emMemoria)
        return;
    if (editando())
        gravar();
    QVariantList chave;
    const int posAntes = m_atual;
    // The current row's key values are remembered so the row can be found again after the reload.
    if (m_atual >= 0)
        for (const QString &k : m_camposChave)
            chave << valor(k);
    {
        // A refresh is no close for whoever listens, and it scrolls once, at the end, on the row
        // it comes back to.
        const Silenciado semRolar(depoisRolar);
        const Silenciado semFechar(depoisFechar);
        fechar();
        abrir();
        bool achou = false;
        // The key is used only when every part is non-NULL. Otherwise, or when nothing matches,
        // the old position is kept, clamped to the new row count.
        if (!chave.isEmpty() && !chave.contains(QVariant()))
            achou = localizar(m_camposChave.join(u';'), chave);
        if (!achou && posAntes >= 0 && !vazio())
            moverPara(qMin(posAntes, quantidade() - 1), false);
    }
    if (depoisRolar)
        depoisRolar(*this);
}

void ConjuntoDados::exigirAtivo() const
{
    if (!ativo())
        throw Erro(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
}

// --- moving ------------------------------------------------------------------------------------

void ConjuntoDados::moverPara(int posicao, bool avisar)
{
    const int antes = m_atual;
    if (vazio()) {
        m_atual = -1;
        m_fim = m_inicio = true;
    } else {
        // Clamps into range: with 5 rows, moverPara(9) lands on row 4. An empty dataset always
        // ends at -1 with both end flags set.
        m_atual = std::clamp(posicao, 0, quantidade() - 1);
    }
    // posicaoMudou is emitted whenever the row changes. depoisRolar runs only when avisar is true.
    if (avisar && antes != m_atual) {
        emit posicaoMudou(m_atual);
        if (depoisRolar)
            depoisRolar(*this);
    } else if (antes != m_atual) {
        emit posicaoMudou(m_atual);
    }
}

void ConjuntoDados::irPara(int posicao)
{
    exigirAtivo();
    if (editando())
        gravar();
    // The end flags come from the requested position before clamping. irPara(10) on 5 rows sets
    // m_fim and lands on row 4, and irPara(-1) sets m_inicio.
    m_fim = posicao >= quantidade();
    m_inicio = posicao < 0;
    moverPara(posicao, true);
}

void ConjuntoDados::primeiro()
{
    irPara(0);
    // Set after irPara because primeiro always counts as the start, even when the position did not
    // change.
    m_inicio = true;
    m_fim = vazio();
}

void ConjuntoDados::ultimo()
{
    irPara(quantidade() - 1);
    m_fim = true;
    m_inicio = vazio();
}

void ConjuntoDados::proximo()
{
    exigirAtivo();
    // At the last row nothing moves. A pending edit is saved and m_fim is set, which ends a
    // forward loop.
    if (m_atual + 1 >= quantidade()) {
        if (editando())
            gravar();
        m_fim = true;
        return;
    }
    irPara(m_atual + 1);
}

void ConjuntoDados::anterior()
{
    exigirAtivo();
    if (m_atual <= 0) {
        if (editando())
            gravar();
        m_inicio = true;
        return;
    }
    irPara(m_atual - 1);
}

bool ConjuntoDados::localizar(const QString &campos, const QVariantList &valores, bool semCaixa)
{
    exigirAtivo();
    QList<int> idx;
    // Fields are separated by ';' and must match the values in number. Each value goes through the
    // field's converter, so text "5" matches integer 5.
    for (const QString &n : campos.split(u';', Qt::SkipEmptyParts))
        idx << campo(n.trimmed()).indice();
    if (idx.size() != valores.size())
        throw Erro(QStringLiteral("%1: wrong number of values to locate").arg(objectName()));
    QVariantList alvo;
    for (int k = 0; k < idx.size(); ++k)
        alvo << m_campos[idx[k]]->converter(valores[k]);
    // A linear scan in display order that stops at the first match. A NULL target matches only
    // NULL.
    for (int pos = 0; pos < quantidade(); ++pos) {
        const QByteArray &dados = dadosDe(guardadaEm(pos));
        bool igual = true;
        for (int k = 0; k < idx.size() && igual; ++k) {
            const QVariant v = decodificar(dados, idx[k]);
            // semCaixa affects text fields only. Other types are compared by QVariant equality.
            if (semCaixa && ehTexto(m_campos[idx[k]]->tipo))
                igual = v.toString().compare(alvo[k].toString(), Qt::CaseInsensitive) == 0
                    && v.isNull() == alvo[k].isNull();
            else
                igual = (v.isNull() && alvo[k].isNull()) || (!v.isNull() && !alvo[k].isNull() && v == alvo[k]);
        }
        if (igual) {
            if (editando())
                gravar();
            moverPara(pos, true);
            m_fim = m_inicio = false;
            return true;
        }
    }
    return false;
}

// --- order ---------------------------------------------------------------------------------------

namespace {

// Texts sort as the operator reads them (Portuguese, accents beside their letters), whatever the
// machine's locale; the incremental search compares with the same rule so that both agree.
const QCollator &colacao()
{
    static const QCollator c = [] {
        QCollator x(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Numeric mode is off, so "10" sorts before "9", character by character.
        x.setNumericMode(false);
        return x;
    }();
    return c;
}

// The search ignores letter case only, which keeps its comparisons in the order of the sort.
const QCollator &colacaoBusca()
{
    static const QCollator c = [] {
        QCollator x(QLocale(QLocale::Portuguese, QLocale::Brazil));
        x.setCaseSensitivity(Qt::CaseInsensitive);
        return x;
    }();
    return c;
}

int compararValores(const QVariant &a, const QVariant &b, TipoColuna tipo)
{
    const bool na = a.isNull(), nb = b.isNull();
    // NULL sorts before any value, and two NULLs are equal.
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    switch (tipo) {
    case TipoColuna::Texto:
    case TipoColuna::TextoFixo:
    case TipoColuna::Memo:
        return colacao().compare(a.toString(), b.toString());
    case TipoColuna::Inteiro:
    case TipoColuna::Pequeno:
    case TipoColuna::Grande: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TipoColuna::Real:
    case TipoColuna::Decimal: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TipoColuna::Data:
        return a.toDate() < b.toDate() ? -1 : (a.toDate() > b.toDate() ? 1 : 0);
    case TipoColuna::Hora:
        return a.toTime() < b.toTime() ? -1 : (a.toTime() > b.toTime() ? 1 : 0);
    case TipoColuna::DataHora:
        return a.toDateTime() < b.toDateTime() ? -1 : (a.toDateTime() > b.toDateTime() ? 1 : 0);
    case TipoColuna::Logico:
        return int(a.toBool()) - int(b.toBool());
    case TipoColuna::Binario:
        // Binary values all compare equal, which leaves their order to the stable sort.
        return 0;
    }
    return 0;
}
} // namespace

void ConjuntoDados::definirCamposIndice(const QString &campos)
{
    QList<int> idx;
    for (const QString &n : campos.split(u';', Qt::SkipEmptyParts)) {
        // On an open dataset an unknown name throws. On a closed one it is skipped, and reordenar
        // looks the names up again after the next open.
        const Campo *c = ativo() ? &campo(n.trimmed()) : acharCampo(n.trimmed());
        if (c && c->ehBlob())
            throw Erro(QStringLiteral("%1: Cannot index on a blob field '%2'").arg(objectName(), c->nome));
        if (c)
            idx << c->indice();
    }
    m_camposIndice = campos;
    m_camposOrdem = idx;
    if (!ativo())
        return;
    if (editando())
        gravar();
    // The current row is followed by its identity, so it stays current wherever the sort puts it.
    const Guardada atual = m_atual >= 0 ? guardadaEm(m_atual) : kNenhuma;
    reordenar();
    if (atual != kNenhuma) {
        const auto it = std::find(m_ordem.begin(), m_ordem.end(), atual);
        m_atual = int(it - m_ordem.begin());
    }
    emit dadosMudaram();
}

namespace {

// One row's key on one field of the order: NULL first, then a whole number that orders as the
// value does, so that the sort itself compares integers only.
struct ChaveOrdem
{
    // temValor false means NULL. x is meaningless then and is left at zero.
    bool temValor;
    qint64 x;
};

int compararChaves(const ChaveOrdem &a, const ChaveOrdem &b)
{
    if (a.temValor != b.temValor)
        return a.temValor ? 1 : -1;
    return a.x < b.x ? -1 : (a.x > b.x ? 1 : 0);
}

// A double's bits turned into an integer of the same order (zero of either sign is one value).
qint64 ordemDeReal(double d)
{
    // Turns -0.0 into +0.0 so both give the same key.
    if (d == 0)
        d = 0;
    qint64 b;
    std::memcpy(&b, &d, sizeof b);
    // Positive doubles' bits already order as their values do. Negative ones are flipped in all
    // but the sign bit, which makes more negative values smaller integers while still below every
    // positive.
    return b < 0 ? b ^ std::numeric_limits<qint64>::max() : b;
}

template <class T>
T lerValor(const char *p)
{
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

} // namespace

void ConjuntoDados::reordenar()
{
    // Field indexes are resolved again after every open: fields are recreated then.
    m_camposOrdem.clear();
    for (const QString &n : m_camposIndice.split(u';', Qt::SkipEmptyParts))
        if (const Campo *c = acharCampo(n.trimmed()))
            m_camposOrdem << c->indice();
    if (m_camposOrdem.isEmpty()) {
        // Without index fields, rows go back to storage order, which is fetch order followed by
        // inserts.
        std::sort(m_ordem.begin(), m_ordem.end());
        return;
    }
    // The keys are read once from the rows' bytes. Texts are collated once per distinct text:
    // their ranks in the collation order are the keys.
    const size_t nChaves = size_t(m_camposOrdem.size());
    // The keys are one flat array indexed by storage identity times nChaves plus the key's place.
    // It is sized for every stored row, but only rows in m_ordem are filled.
    std::vector<ChaveOrdem> chaves(m_linhas.size() * nChaves);
    for (size_t k = 0; k < nChaves; ++k) {
        const int campo = m_camposOrdem[int(k)];
        const TipoColuna tipo = m_campos[campo]->tipo;
        QHash<QByteArray, qint64> textos;   // distinct text -> its place in distintos
        std::vector<QByteArray> distintos;
        for (Guardada l : m_ordem) {
            ChaveOrdem &c = chaves[size_t(l) * nChaves + k];
            const char *p;
            int len;
            c.temValor = bruto(dadosDe(l).constData(), campo, p, len);
            c.x = 0;
            if (!c.temValor)
                continue;
            switch (tipo) {
            case TipoColuna::Texto:
            case TipoColuna::TextoFixo:
            case TipoColuna::Memo: {
                // The row's bytes stay where they are for as long as this sort runs.
                const QByteArray texto = QByteArray::fromRawData(p, len);
                auto it = textos.constFind(texto);
                if (it == textos.cend()) {
                    // Each distinct byte string gets the index of its first appearance, which is
                    // later swapped for its rank.
                    it = textos.insert(texto, qint64(distintos.size()));
                    distintos.push_back(texto);
                }
                c.x = *it;
                break;
            }
            case TipoColuna::Inteiro:
            case TipoColuna::Pequeno:
            case TipoColuna::Hora:
                c.x = lerValor<qint32>(p);
                break;
            case TipoColuna::Grande:
            case TipoColuna::Data:
                c.x = lerValor<qint64>(p);
                break;
            case TipoColuna::Real:
            case TipoColuna::Decimal:
                c.x = ordemDeReal(lerValor<double>(p));
                break;
            case TipoColuna::DataHora:
                // Day and time are folded into one key: day * 86400000 + ms. For example, day
                // 2460000 at 01:00 gives 212544003600000.
                c.x = lerValor<qint64>(p) * 86400000 + lerValor<qint32>(p + 8);
                break;
            case TipoColuna::Logico:
                c.x = p[0] ? 1 : 0;
                break;
            case TipoColuna::Binario:
                break;
            }
        }
        if (distintos.empty())
            continue;
        // Each distinct text's collation key, once; then the ranks, equal for texts that collate
        // as equal.
        std::vector<QCollatorSortKey> chavesTexto;
        chavesTexto.reserve(distintos.size());
        // For rows "Éder", "Ana", "Éder", distintos is ["Éder","Ana"]. The sort puts Ana first,
        // giving ranks Éder 1 and Ana 0, so the rows get keys 1, 0, 1.
        for (const QByteArray &t : distintos)
            chavesTexto.push_back(colacao().sortKey(deWin1252(t)));
        std::vector<int> ordemTextos(distintos.size());
        for (size_t i = 0; i < ordemTextos.size(); ++i)
            ordemTextos[i] = int(i);
        std::sort(ordemTextos.begin(), ordemTextos.end(),
                  [&](int a, int b) { return chavesTexto[size_t(a)].compare(chavesTexto[size_t(b)]) < 0; });
        std::vector<qint64> postos(distintos.size());
        qint64 posto = 0;
        for (size_t i = 0; i < ordemTextos.size(); ++i) {
            // The rank goes up only when two neighbouring texts collate differently, so texts the
            // collation treats as equal tie.
            if (i > 0 && chavesTexto[size_t(ordemTextos[i - 1])].compare(chavesTexto[size_t(ordemTextos[i])]) != 0)
                ++posto;
            postos[size_t(ordemTextos[i])] = posto;
        }
        for (Guardada l : m_ordem) {
            ChaveOrdem &c = chaves[size_t(l) * nChaves + k];
            if (c.temValor)
                c.x = postos[size_t(c.x)];
        }
    }
    // The stable sort keeps rows with equal keys in their current relative order.
    std::stable_sort(m_ordem.begin(), m_ordem.end(), [&](Guardada a, Guardada b) {
        const ChaveOrdem *ka = &chaves[size_t(a) * nChaves], *kb = &chaves[size_t(b) * nChaves];
        for (size_t i = 0; i < nChaves; ++i)
            if (const int r = compararChaves(ka[i], kb[i]))
                return r < 0;
        return false;
    });
}

void ConjuntoDados::procurarProximo(const QVariant &valor)
{
    exigirAtivo();
    // Works only with an index set, and searches on its first field only.
    if (m_camposOrdem.isEmpty())
        return;
    const Campo &c = *m_campos[m_camposOrdem.first()];
    const QVariant alvo = c.converter(valor);
    const bool texto = ehTexto(c.tipo);
    // The rows are in index order: the first row at or after the value.
    int lo = 0, hi = quantidade();
    while (lo < hi) {
        const int meio = (lo + hi) / 2;
        const QVariant v = decodificar(dadosDe(guardadaEm(meio)), c.indice());
        int r;
        if (texto && !v.isNull() && !alvo.isNull()) {
            // The whole value, as the sort compared it: a value that starts with what was typed
            // comes at or after it ("Cu" finds "Cupom"), while cutting the value to the typed
            // length would put "Abade" before "Á" and "Ábaco" after it.
            r = colacaoBusca().compare(v.toString(), alvo.toString());
        } else {
            r = compararValores(v, alvo, c.tipo);
        }
        if (r < 0)
            lo = meio + 1;
        else
            hi = meio;
    }
    if (editando())
        gravar();
    // A value past every row lands on the last row.
    moverPara(qMin(lo, quantidade() - 1), true);
}

// --- editing -------------------------------------------------------------------------------------

void ConjuntoDados::exigirEdicao() const
{
    if (!editando())
        throw Erro(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
}

QVariant ConjuntoDados::valorAntigo(const QString &nome) const
{
    const Campo &c = campo(nome);
    // An insert or an empty position has no old value.
    if (m_estado == EstadoDs::Inserindo || m_atual < 0)
        return QVariant();
    const Guardada linha = guardadaEm(m_atual);
    const auto it = m_originais.find(linha);
    // m_originais holds the row as it was before its first edit since the last apply, so repeated
    // edits still report the database values.
    if (it != m_originais.end())
        return it->second.value(c.indice());
    // A row whose insert is still pending has no database value.
    for (const Alteracao &a : m_log)
        if (a.linha == linha && a.tipo == TipoAtualizacao::Inclusao)
            return QVariant();
    return valorGuardado(linha, c.indice());
}

void ConjuntoDados::inserir()
{
    exigirAtivo();
    if (m_somenteLeitura)
        throw Erro(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    if (editando())
        gravar();
    m_buffer = QVariantList();
    // One NULL per field, and no row is stored until gravar. depoisInserir may fill defaults with
    // Campo::definir.
    m_buffer.resize(m_campos.size());
    m_bufferOriginal = m_buffer;
    m_linhaEditada = kNenhuma;
    m_estado = EstadoDs::Inserindo;
    emit estadoMudou();
    if (depoisInserir)
        depoisInserir(*this);
}

void ConjuntoDados::editar()
{
    exigirAtivo();
    if (editando())
        return;
    // Editing an empty dataset starts an insert instead.
    if (vazio()) {
        inserir();
        return;
    }
    if (m_somenteLeitura)
        throw Erro(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    m_linhaEditada = guardadaEm(m_atual);
    // The buffer starts as the stored row. The copy in m_bufferOriginal is what the change log
    // records if this is the row's first edit.
    m_buffer = decodificarTudo(dadosDe(m_linhaEditada));
    m_bufferOriginal = m_buffer;
    m_estado = EstadoDs::Editando;
    emit estadoMudou();
}

void ConjuntoDados::cancelar()
{
    if (!editando())
        return;
    descartarRegistro();
}

void ConjuntoDados::descartarRegistro()
{
    m_estado = EstadoDs::Navegando;
    m_buffer.clear();
    m_linhaEditada = kNenhuma;
    emit estadoMudou();
    // linhaMudou lets views redraw the current row as stored, now that the buffer is gone.
    if (m_atual >= 0)
        emit linhaMudou(m_atual);
}

void ConjuntoDados::verificarObrigatoriosInternos()
{
    for (const Campo *c : m_campos) {
        if (c->calculado || !c->obrigatorio)
            continue;
        // Calculated fields are skipped. Only fields that criarCampos marked obrigatorio are
        // checked, or those set so by a definition.
        const QVariant &v = m_buffer[c->indice()];
        if (v.isNull())
            throw Erro(QStringLiteral("Field '%1' must have a value").arg(c->nomeExibicao()));
    }
}

void ConjuntoDados::verificarChaveDuplicada()
{
    if (m_camposChave.isEmpty())
        return;
    QList<int> idx;
    for (const QString &k : m_camposChave)
        if (const Campo *c = acharCampo(k))
            idx << c->indice();
    if (idx.isEmpty())
        return;
    // Only the rows the dataset still shows: a cancelled insert or a deleted row keeps its
    // storage but no longer holds the key.
    for (Guardada l : m_ordem) {
        // The row being edited is not compared with itself.
        if (l == m_linhaEditada)
            continue;
        bool igual = true;
        for (int c : idx) {
            const QVariant v = decodificar(dadosDe(l), c);
            // A NULL on either side means no match, so keys with a NULL part never count as
            // duplicates.
            if (v.isNull() || m_buffer[c].isNull() || compararValores(v, m_buffer[c], m_campos[c]->tipo) != 0) {
                igual = false;
                break;
            }
        }
        if (igual)
            throw Erro(QStringLiteral("Key violation."));
    }
}

void ConjuntoDados::gravar()
{
    exigirEdicao();
    // The handler may cancel the record, and then nothing is saved and no error is raised.
    if (antesGravar)
        antesGravar(*this);
    if (!editando())
        return; // the handler cancelled the record
    try {
        verificarObrigatoriosInternos();
        verificarChaveDuplicada();
    } catch (const Erro &e) {
        // Without an erroGravacao handler the validation error is rethrown. Abortar turns it into
        // Abortar.
        AcaoErroGravacao acao = AcaoErroGravacao::Falhar;
        if (erroGravacao)
            erroGravacao(*this, e, acao);
        if (acao == AcaoErroGravacao::Abortar)
            throw Abortar();
        throw;
    }
    // Calculated fields are refreshed from the final values before encoding.
    calcular(m_buffer);
    QByteArray dados = codificar(m_buffer);
    Guardada linha;
    if (m_estado == EstadoDs::Inserindo) {
        linha = guardar(std::move(dados));
        m_ordem.push_back(linha);
        m_log.push_back({m_proximoId++, TipoAtualizacao::Inclusao, linha, {}});
    } else {
        linha = m_linhaEditada;
        // try_emplace keeps the values from the first edit, so the log always compares against the
        // database values.
        const QVariantList &originais = m_originais.try_emplace(linha, m_bufferOriginal).first->second;
        dadosDe(linha) = std::move(dados);
        const bool jaNoLog =
            std::any_of(m_log.begin(), m_log.end(), [&](const Alteracao &a) { return a.linha == linha; });
        // A row already in the log as an insert or edit needs no new entry, because aplicarUma
        // reads its current bytes anyway.
        if (!jaNoLog)
            m_log.push_back({m_proximoId++, TipoAtualizacao::Alteracao, linha, originais});
    }
    m_estado = EstadoDs::Navegando;
    m_buffer.clear();
    m_linhaEditada = kNenhuma;
    if (!m_camposOrdem.isEmpty())
        reordenar();
    // The saved row's identity gives its place after the resort.
    const auto it = std::find(m_ordem.begin(), m_ordem.end(), linha);
    m_atual = int(it - m_ordem.begin());
    m_fim = m_inicio = false;
    emit dadosMudaram();
    emit estadoMudou();
    if (depoisGravar)
        depoisGravar(*this);
}

void ConjuntoDados::excluir()
{
    exigirAtivo();
    if (editando()) {
        // Deleting a record still being inserted only cancels it. An edit in progress is cancelled
        // before the stored row is deleted.
        if (m_estado == EstadoDs::Inserindo) {
            cancelar();
            return;
        }
        cancelar();
    }
    if (vazio())
        throw Erro(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    const Guardada linha = guardadaEm(m_atual);
    const auto pendente =
        std::find_if(m_log.begin(), m_log.end(), [&](const Alteracao &a) { return a.linha == linha; });
    // A pending insert that is deleted leaves the log, so the database never sees it.
    if (pendente != m_log.end() && pendente->tipo == TipoAtualizacao::Inclusao) {
        m_log.erase(pendente);
    } else {
        const auto original = m_originais.find(linha);
        // A deleted row logs its database values, from m_originais when edited, and this replaces
        // any pending edit entry.
        QVariantList antigos = original != m_originais.end() ? original->second : decodificarTudo(dadosDe(linha));
        if (pendente != m_log.end())
            m_log.erase(pendente);
        m_log.push_back({m_proximoId++, TipoAtualizacao::Exclusao, linha, antigos});
    }
    m_ordem.erase(m_ordem.begin() + m_atual);
    // The same position now shows the following row. Deleting the last row moves to the new last.
    moverPara(m_atual, true);
    emit dadosMudaram();
    if (depoisGravar)
        depoisGravar(*this);
}

void ConjuntoDados::cancelarAtualizacoes()
{
    if (editando())
        cancelar();
    // Back to the rows as fetched.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        const Alteracao &a = *it;
        if (a.tipo == TipoAtualizacao::Inclusao) {
            m_ordem.erase(std::remove(m_ordem.begin(), m_ordem.end(), a.linha), m_ordem.end());
        } else if (a.tipo == TipoAtualizacao::Alteracao) {
            dadosDe(a.linha) = codificar(a.antigos);
        } else {
            dadosDe(a.linha) = codificar(a.antigos);
            m_ordem.push_back(a.linha);
        }
    }
    m_log.clear();
    m_originais.clear();
    reordenar();
    moverPara(qMin(m_atual, quantidade() - 1), false);
    emit dadosMudaram();
}

void ConjuntoDados::aplicarUma(const Alteracao &a)
{
    // Only a dataset with a written table can produce statements.
    if (m_tabela.isEmpty() || m_emMemoria)
        return; // nothing to write to: an in-memory dataset keeps its rows
    // Insert and update values come from the row's current bytes, and key values always come from
    // antigos.
    const QVariantList novos = a.tipo == TipoAtualizacao::Exclusao ? QVariantList() : decodificarTudo(dadosDe(a.linha));
    QStringList colunas;
    QVariantList valores;
    auto condicaoChave = [&](QStringList &onde, QVariantList &params) {
        // The WHERE clause uses the writable key fields with their old values. If none exist, a
        // plain Erro is thrown, which is not ErroBanco.
        for (const Campo *c : m_campos)
            if (c->chave && c->gravavel) {
                onde << c->campoOrigem + QStringLiteral(" = ?");
                params << a.antigos.value(c->indice());
            }
        if (onde.isEmpty())
            throw Erro(QStringLiteral("Unable to find record. No key specified"));
    };
    QString sql;
    if (a.tipo == TipoAtualizacao::Inclusao) {
        QStringList marcas;
        for (const Campo *c : m_campos) {
            // Only writable non-NULL fields are inserted, so NULL columns take the table's
            // defaults.
            if (!c->gravavel || novos[c->indice()].isNull())
                continue;
            colunas << c->campoOrigem;
            marcas << QStringLiteral("?");
            valores << novos[c->indice()];
        }
        sql = QStringLiteral("insert into %1 (%2) values (%3)")
                  .arg(m_tabela, colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
        if (colunas.isEmpty())
            return;
    } else if (a.tipo == TipoAtualizacao::Alteracao) {
        for (const Campo *c : m_campos) {
            if (!c->gravavel)
                continue;
            const QVariant &antes = a.antigos.value(c->indice());
            const QVariant &depois = novos[c->indice()];
            // A value unchanged and no NULL change is left out. For example, NOME changed from "A"
            // to "B" with key ID gives "update T set NOME = ? where ID = ?" with params ["B", old
            // ID].
            if (antes.isNull() == depois.isNull() && antes == depois)
                continue;
            colunas << c->campoOrigem + QStringLiteral(" = ?");
            valores << depois;
        }
        // An update that changes no writable column runs no statement.
        if (colunas.isEmpty())
            return;
        QStringList onde;
        condicaoChave(onde, valores);
        sql = QStringLiteral("update %1 set %2 where %3")
                  .arg(m_tabela, colunas.join(QStringLiteral(", ")), onde.join(QStringLiteral(" and ")));
    } else {
        QStringList onde;
        condicaoChave(onde, valores);
        sql = QStringLiteral("delete from %1 where %2").arg(m_tabela, onde.join(QStringLiteral(" and ")));
    }
    Comando cmd(*m_con, sql);
    for (int i = 0; i < valores.size(); ++i)
        cmd.definir(i, valores[i]);
    cmd.executar();
    // An update or delete that touched no row is treated as a conflict. It is raised as ErroBanco
    // with no codes so reconciliation handles it like a server error.
    if (a.tipo != TipoAtualizacao::Inclusao && cmd.linhasAfetadas() == 0)
        throw ErroBanco(QStringLiteral("Record not found or changed by another user"), {}, 0);
}

int ConjuntoDados::aplicarAtualizacoes(int maxErros)
{
    int erros = 0;
    size_t i = 0;
    while (i < m_log.size()) {
        // A copy, because the reconciliation handler may change m_log.
        const Alteracao a = m_log[i];
        try {
            aplicarUma(a);
        } catch (const ErroBanco &e) {
            ++erros;
            // Without a handler, each failure is skipped and counted.
            AcaoConciliacao acao = erroConciliacao ? erroConciliacao(*this, e, a.tipo) : AcaoConciliacao::Pular;
            // The handler may have applied changes itself (a repair that saves again).
            const auto it = std::find_if(m_log.begin(), m_log.end(), [&](const Alteracao &x) { return x.id == a.id; });
            if (acao == AcaoConciliacao::Corrigido || acao == AcaoConciliacao::Cancelar) {
                if (it != m_log.end()) {
                    if (acao == AcaoConciliacao::Cancelar) {
                        // put the row back as it was
                        if (a.tipo == TipoAtualizacao::Inclusao)
                            m_ordem.erase(std::remove(m_ordem.begin(), m_ordem.end(), a.linha), m_ordem.end());
                        else
                            dadosDe(a.linha) = codificar(a.antigos);
                        emit dadosMudaram();
                    }
                    m_log.erase(it);
                }
                if (acao == AcaoConciliacao::Corrigido)
                    --erros;
                // Corrigido and Cancelar take the entry out of the log and start again from the
                // first entry, because positions may have shifted. A corrected entry does not
                // count as an error.
                i = 0;
                continue;
            }
            // Abortar, or more errors than maxErros, stops with the failed entry and all later
            // ones still in the log. With maxErros 0, the first skipped error returns 1.
            if (acao == AcaoConciliacao::Abortar || erros > maxErros)
                return erros;
            ++i;
            continue;
        }
        // Found by id, because the log may have changed underneath. A row that was written loses
        // its saved originals, so its next edit records fresh ones.
        const auto it = std::find_if(m_log.begin(), m_log.end(), [&](const Alteracao &x) { return x.id == a.id; });
        if (it != m_log.end()) {
            m_originais.erase(it->linha);
            m_log.erase(it);
        }
    }
    return erros;
}

} // namespace lumaro
