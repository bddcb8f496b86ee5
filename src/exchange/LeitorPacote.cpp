/*
 * Reads a binary data packet into a PacoteDados in one forward pass over the bytes. Every read
 * goes through Leitor, a cursor whose pegar checks each length against what is left and throws
 * through invalido, so damaged input ends as an Erro rather than an out-of-range read. The order
 * is fixed: the header, then the field descriptors (recursing into nested tables), then the
 * packet's parameters, then the rows through LeitorLinhas. After that, no bytes may remain. Last,
 * the CHANGE_LOG parameter, or the row order when there is none, tells which row each modified row
 * replaced, and inherited "not changed" values are filled in to give the current records.
 */
#include "PacoteDados.h"

#include "FormatoPacote.h"
#include "Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Reading a packet: the header, the field descriptors, the parameters, the rows, and the change
// log applied to give the current records.

namespace lumaro {

using namespace formatoPacote;

namespace {

// Every value, and every row, costs tens of bytes in memory for its few bits in the packet. A
// package carries one request; a million is far beyond any real dataset and keeps a hostile
// packet to a couple of hundred megabytes.
constexpr qint64 kMaximoValores = qint64(1) << 20;
// Deeper nesting than this is not something a real dataset does; stops hostile packets from recursing.
constexpr int kProfundidadeMaxima = 16;

// Tries UTF-8 first and falls back to Windows-1252 only when UTF-8 decoding yielded a replacement
// character. Parameter names, by contrast, always go through deWin1252.
QString nomeDeBytes(const QByteArray &b)
{
    // Older writers store names in the ANSI code page, newer ones in UTF-8.
    QString utf8 = QString::fromUtf8(b);
    if (!utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    return deWin1252(b);
}

// What is being read, for the error message; only turned into text when something is wrong.
struct Oque
{
    // Keeps a pointer to the name, not a copy, so the QString must outlive every Oque built on it.
    // The message is only formatted when texto is called on an error path.
    Oque(const char *modelo, const QString *nome = nullptr) : modelo(modelo), nome(nome) {}
    QString texto() const { return nome ? QString::fromUtf8(modelo).arg(*nome) : QString::fromUtf8(modelo); }
    const char *modelo;
    const QString *nome;
};

// Holds a raw pointer into the QByteArray it was given, so that array must stay alive and
// unmodified for as long as the Leitor is used.
class Leitor
{
public:
    explicit Leitor(const QByteArray &dados)
        : m_p(reinterpret_cast<const uchar *>(dados.constData())), m_n(dados.size())
    {}

    qsizetype pos() const { return m_pos; }
    qsizetype tamanho() const { return m_n; }
    qsizetype restante() const { return m_n - m_pos; }
    // Does no bounds check. A position past the end makes restante negative, so the next pegar of
    // any length, even zero, throws.
    void irPara(qsizetype pos) { m_pos = pos; }
    // Copies the bytes from inicio, a position taken earlier with pos(), up to the current
    // position.
    QByteArray desde(qsizetype inicio) const
    {
        return QByteArray(reinterpret_cast<const char *>(m_p + inicio), m_pos - inicio);
    }

    // The only method that advances the cursor: it returns a pointer to k bytes and moves past
    // them. k is a qint64 so callers can pass products such as a 32-bit count times 18 without
    // overflow before the check. A zero k is allowed and returns the current position.
    const uchar *pegar(qint64 k, const Oque &oque)
    {
        if (k < 0 || k > restante())
            invalido(QStringLiteral("%1 precisa de %2 bytes na posição %3, mas o pacote termina em %4")
                         .arg(oque.texto())
                         .arg(k)
                         .arg(m_pos)
                         .arg(m_n));
        const uchar *p = m_p + m_pos;
        m_pos += k;
        return p;
    }
    QByteArray bytes(qint64 k, const Oque &oque)
    {
        const uchar *p = pegar(k, oque);
        return QByteArray(reinterpret_cast<const char *>(p), k);
    }
    quint8 u8(const Oque &oque) { return *pegar(1, oque); }
    // Little-endian: the first byte is the low one, so bytes 34 12 give 0x1234.
    quint16 u16(const Oque &oque)
    {
        const uchar *p = pegar(2, oque);
        return quint16(p[0] | (p[1] << 8));
    }
    quint32 u32(const Oque &oque)
    {
        const uchar *p = pegar(4, oque);
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    }

private:
    const uchar *m_p;
    qsizetype m_n;
    qsizetype m_pos = 0;
};

// 80-bit x87 extended: sign and 15-bit exponent, then a 64-bit mantissa with an explicit integer bit.
double estendidoLE(const uchar *p)
{
    const quint64 mantissa = inteiroLE(p, 8);
    const int se = int(inteiroLE(p + 8, 2));
    const bool negativo = se & 0x8000;
    const int exp = se & 0x7FFF;
    double v;
    // All-ones exponent: the value is infinity when the mantissa, with its integer bit shifted
    // out, is zero, and NaN otherwise.
    if (exp == 0x7FFF)
        v = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else
        v = std::ldexp(double(mantissa), exp - 16383 - 63);
    return negativo ? -v : v;
}

// Any other subtype, the empty one included, is a plain Blob.
TipoCampo tipoDeBlob(const QString &subtipo)
{
    if (subtipo == u"Text" || subtipo == u"Formatted" || subtipo == u"HMemo")
        return TipoCampo::Memo;
    if (subtipo == u"WideText")
        return TipoCampo::MemoUnicode;
    if (subtipo == u"Graphics")
        return TipoCampo::Grafico;
    return TipoCampo::Blob;
}

// Maps a descriptor to a TipoCampo, using the size word to check width for fixed types and as the
// prefix width for variable ones. Arrays are Desconhecido here, but their values are still read
// raw because valor tests the array flag itself. Bcd, FmtBcd, Single and fixed Bytes accept any
// size word.
TipoCampo tipoDe(quint16 tam, quint16 tword, const QString &subtipo)
{
    if (tword & kArranjo)
        return TipoCampo::Desconhecido;
    const bool variavel = tword & kVariavel;
    const int base = tword & kMascaraBase;
    if (!variavel) {
        switch (base) {
        case bInt:
            return tam == 8                          ? TipoCampo::Inteiro64
                : (tam == 1 || tam == 2 || tam == 4) ? TipoCampo::Inteiro
                                                     : TipoCampo::Desconhecido;
        case bUInt:
            return tam == 8                          ? TipoCampo::SemSinal64
                : (tam == 1 || tam == 2 || tam == 4) ? TipoCampo::SemSinal
                                                     : TipoCampo::Desconhecido;
        case bBool:
            return (tam == 1 || tam == 2 || tam == 4) ? TipoCampo::Logico : TipoCampo::Desconhecido;
        case bFloat:
            return (tam == 8 || tam == 10) ? TipoCampo::Real : TipoCampo::Desconhecido;
        case bSingle:
            return TipoCampo::Real32;
        case bBcd:
            return TipoCampo::Bcd;
        case bFmtBcd:
            return TipoCampo::FmtBcd;
        case bDate:
            return tam == 4 ? TipoCampo::Data : TipoCampo::Desconhecido;
        case bTime:
            return tam == 4 ? TipoCampo::Hora : TipoCampo::Desconhecido;
        case bTimestamp:
            return tam == 8 ? TipoCampo::DataHora : TipoCampo::Desconhecido;
        case bDateTime:
            return tam == 16 ? TipoCampo::DataHoraSql : TipoCampo::Desconhecido;
        case bDateTimeOffset:
            return tam == 20 ? TipoCampo::DataHoraFuso : TipoCampo::Desconhecido;
        case bBytes:
            return TipoCampo::Bytes;
        case bTabela:
            return (tword & kEmbutida) ? TipoCampo::TabelaAninhada : TipoCampo::Desconhecido;
        default:
            return TipoCampo::Desconhecido;
        }
    }
    switch (base) {
    case bZString:
        return (tam == 1 || tam == 2) ? TipoCampo::Texto : TipoCampo::Desconhecido;
    case bUnicode:
        return (tam == 1 || tam == 2) ? TipoCampo::TextoUnicode : TipoCampo::Desconhecido;
    // A 4-byte length prefix marks a blob, whose kind comes from the SUBTYPE parameter.
    case bBytes:
        if (tam == 4)
            return tipoDeBlob(subtipo);
        return (tam == 1 || tam == 2) ? TipoCampo::BytesVariaveis : TipoCampo::Desconhecido;
    default:
        return TipoCampo::Desconhecido;
    }
}

// A parameter is a 1-byte name length, the name, a size word, a type word and a value. bruto keeps
// everything after the type word, including an array's count or a variable value's length prefix.
ParametroPacote lerParametro(Leitor &l)
{
    ParametroPacote p;
    const quint8 n = l.u8("o nome de um parâmetro");
    p.nome = deWin1252(l.bytes(n, "o nome de um parâmetro"));
    const Oque oque{"o parâmetro '%1'", &p.nome};
    p.palavraTamanho = l.u16(oque);
    p.palavraTipo = l.u16(oque);
    const qsizetype inicio = l.pos();
    if (p.palavraTipo & kArranjo) {
        if (p.palavraTipo & kVariavel)
            invalido(QStringLiteral("%1 é um arranjo de tamanho variável").arg(oque.texto()));
        // An array is a 4-byte count followed by count elements of larguraFixa bytes each; for
        // example, 3 BCDs take 4 + 3·18 bytes.
        const quint32 qtd = l.u32(oque);
        const int largura = larguraFixa(p.palavraTamanho, p.palavraTipo);
        if (largura <= 0 && qtd > 0)
            invalido(QStringLiteral("%1 tem elementos de tamanho zero").arg(oque.texto()));
        l.pegar(qint64(qtd) * largura, oque);
    } else if (p.palavraTipo & kVariavel) {
        const int prefixo = p.palavraTamanho;
        if (prefixo != 1 && prefixo != 2 && prefixo != 4)
            invalido(QStringLiteral("%1 tem prefixo de comprimento de %2 bytes").arg(oque.texto()).arg(prefixo));
        quint32 comprimento = prefixo == 1 ? l.u8(oque) : prefixo == 2 ? l.u16(oque) : l.u32(oque);
        // A deferred blob carries no bytes, so only the 4 length bytes end up in bruto.
        if (prefixo == 4 && (comprimento & kBlobAdiado))
            comprimento = 0;
        l.pegar(comprimento, oque);
    } else {
        l.pegar(larguraFixa(p.palavraTamanho, p.palavraTipo), oque);
    }
    p.bruto = l.desde(inicio);
    return p;
}

QList<ParametroPacote> lerParametros(Leitor &l)
{
    QList<ParametroPacote> lista;
    // A 16-bit count, so at most 65535 parameters per list.
    const quint16 qtd = l.u16("a quantidade de parâmetros");
    for (int i = 0; i < qtd; ++i)
        lista.append(lerParametro(l));
    return lista;
}

// Returns the first match as a pointer into lista; it becomes dangling if lista is changed
// afterwards.
const ParametroPacote *acharParametro(const QList<ParametroPacote> &lista, QStringView nome)
{
    for (const ParametroPacote &p : lista)
        if (p.nome == nome)
            return &p;
    return nullptr;
}

// A field's name, type words, attributes and parameters.
CampoPacote lerDescritor(Leitor &l)
{
    // The name comes through nomeDeBytes, so it may be UTF-8 or Windows-1252. An empty name is
    // refused with the position where the descriptor started.
    CampoPacote c;
    const qsizetype posicao = l.pos();
    const quint8 n = l.u8("o nome de um campo");
    if (n == 0)
        invalido(QStringLiteral("campo sem nome na posição %1").arg(posicao));
    c.nome = nomeDeBytes(l.bytes(n, "o nome de um campo"));
    const Oque oque{"a definição do campo '%1'", &c.nome};
    c.palavraTamanho = l.u16(oque);
    c.palavraTipo = l.u16(oque);
    c.atributos = l.u16(oque);
    c.parametros = lerParametros(l);
    return c;
}

// The parameters that say more about the field: its subtype, its full name, width and decimals.
void aplicarParametros(CampoPacote &c)
{
    // Must run before definirTipo, because the blob kind comes from the SUBTYPE set here.
    // Parameters with other names are ignored. A non-empty FIELDNAME replaces the name, so later
    // error messages show the new name. WIDTH and DECIMALS must convert to an integer from 0 to
    // 65535.
    for (const ParametroPacote &p : std::as_const(c.parametros)) {
        if (p.nome == u"SUBTYPE" || p.nome == u"FIELDNAME") {
            const QVariant v = p.valor();
            if (v.typeId() != QMetaType::QString)
                invalido(QStringLiteral("o parâmetro %1 do campo '%2' não é um texto").arg(p.nome, c.nome));
            if (p.nome == u"SUBTYPE")
                c.subtipo = v.toString();
            else if (!v.toString().isEmpty())
                c.nome = v.toString();
        } else if (p.nome == u"WIDTH" || p.nome == u"DECIMALS") {
            bool ok = false;
            const qint64 v = p.valor().toLongLong(&ok);
            if (!ok || v < 0 || v > 0xFFFF)
                invalido(QStringLiteral("o parâmetro %1 do campo '%2' é inválido").arg(p.nome, c.nome));
            (p.nome == u"WIDTH" ? c.tamanho : c.decimais) = int(v);
        }
    }
}

// The composite codes abort the read. Any other unknown code only gives Desconhecido, and its
// values are kept as raw bytes.
void definirTipo(CampoPacote &c)
{
    const int base = c.palavraTipo & kMascaraBase;
    if (base == bAdt || base == bArray || base == bRef)
        invalido(QStringLiteral("o campo '%1' é de um tipo composto que este programa não lê (código %2)")
                     .arg(c.nome)
                     .arg(base));
    c.tipo = tipoDe(c.palavraTamanho, c.palavraTipo, c.subtipo);
}

// tamanho in the field's own unit; nested tables are measured by their children instead.
void ajustarTamanho(CampoPacote &c)
{
    // Texto, blobs and BCDs keep WIDTH as read. Unicode text halves it from bytes to characters
    // (WIDTH 40 gives 20). Every other type takes the size word, for example 4 for a 32-bit
    // Inteiro.
    switch (c.tipo) {
    case TipoCampo::Texto:
    case TipoCampo::BytesVariaveis:
    case TipoCampo::Memo:
    case TipoCampo::MemoUnicode:
    case TipoCampo::Grafico:
    case TipoCampo::Blob:
    case TipoCampo::Bcd:
    case TipoCampo::FmtBcd:
        break;   // WIDTH, when there is one, is already in tamanho
    case TipoCampo::TextoUnicode:
        c.tamanho /= 2;
        break;
    case TipoCampo::TabelaAninhada:
        c.tamanho = 0;
        break;
    default:
        c.tamanho = c.palavraTamanho;
        break;
    }
}

// orcamento is the number of descriptors this level may still consume, its own fields plus all
// their nested ones. The header's column count starts it at the top, and a nested table's size
// word starts it for its children.
QList<CampoPacote> lerCampos(Leitor &l, int orcamento, int profundidade)
{
    if (profundidade > kProfundidadeMaxima)
        invalido(QStringLiteral("tabelas aninhadas em mais de %1 níveis").arg(kProfundidadeMaxima));
    QList<CampoPacote> campos;
    // The loop stops when the fields of this level reach the budget, which shrinks by each nested
    // table's children. For example, with 5 columns and a second field that is a table of 2
    // children, the budget drops to 3, so the top level ends with 3 fields and 5 descriptors in
    // all.
    while (campos.size() < orcamento) {
        CampoPacote c = lerDescritor(l);
        aplicarParametros(c);
        definirTipo(c);
        if (c.tipo == TipoCampo::TabelaAninhada) {
            const int filhos = c.palavraTamanho;
            // The header counts the descriptors of every level; the children come out of this level's share.
            if (qint64(orcamento) - filhos < campos.size() + 1)
                invalido(QStringLiteral("o campo '%1' declara mais campos aninhados do que o pacote tem").arg(c.nome));
            orcamento -= filhos;
            c.filhos = lerCampos(l, filhos, profundidade + 1);
            // A nested table's own parameter list follows its child descriptors.
            c.parametrosFilhos = lerParametros(l);
        }
        // Runs after the children are read, so a nested table ends with tamanho 0.
        ajustarTamanho(c);
        campos.append(std::move(c));
    }
    return campos;
}

// Byte 0 is the digit count, byte 1 holds the decimal places in its low six bits and the sign in
// its top bit, and digits follow as nibbles, high nibble first. Any nibble above 9 reads as 0. For
// example, precision 5, 2 places and nibbles 01 23 4x give "01234", then "12.34". With precision
// 2, 3 places and digits "45", the result is "0.045".
QString decimalDeBcd(const uchar *p)
{
    const int precisao = qMin<int>(p[0], 32); // 16 bytes of nibbles hold 32 digits
    const int casas = p[1] & 0x3F;
    const bool negativo = p[1] & 0x80;
    QString digitos;
    for (int i = 0; i < precisao; ++i) {
        // Digit 31 is in byte 17, the last of the 18 bytes larguraFixa reserves.
        const uchar b = p[2 + i / 2];
        const int d = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        digitos.append(QChar(u'0' + (d > 9 ? 0 : d)));
    }
    QString inteira = casas < precisao ? digitos.left(precisao - casas) : QString();
    const QString fracao = casas ? digitos.right(qMin(casas, precisao)).rightJustified(casas, u'0') : QString();
    while (inteira.size() > 1 && inteira.startsWith(u'0'))
        inteira.remove(0, 1);
    if (inteira.isEmpty())
        inteira = QStringLiteral("0");
    const QString s = fracao.isEmpty() ? inteira : inteira + u'.' + fracao;
    return negativo ? u'-' + s : s;
}

// Decodes only the bytes before the first NUL, as Windows-1252.
QString textoAteNul(const QByteArray &b)
{
    // The platform's strings are zero-terminated: a lone NUL is how it stores an empty string.
    const qsizetype fim = b.indexOf('\0');
    return deWin1252(fim < 0 ? b : b.left(fim));
}

// For example, day 1 gives Julian day 1721426.
QDate dataDeDias(qint64 dias)
{
    return QDate::fromJulianDay(dias + kDeslocamentoJuliano);
}

// Years 1 to 9999, as the platform's dates and the database's timestamps go: anything else is
// damage, and would only fail later, far from the packet.
QDate dataPossivel(const QDate &data, const CampoPacote &c)
{
    if (!data.isValid() || data.year() < 1 || data.year() > 9999)
        invalido(QStringLiteral("data-hora inválida no campo '%1'").arg(c.nome));
    return data;
}

// Reads rows for every nesting level through the one shared Leitor. m_valores counts rows and
// values across the whole packet, so nested tables draw on the same limit as the top level.
class LeitorLinhas
{
public:
    explicit LeitorLinhas(Leitor &l) : m_l(l) {}

    // A row is a status byte, then two bits of null mark per field, four to a byte with the lowest
    // bits first, then the values. For 5 fields that is 2 mark bytes, with field 4 in the low two
    // bits of the second byte. Only fields marked Valor consume value bytes.
    LinhaPacote linha(const QList<CampoPacote> &campos, int profundidade)
    {
        LinhaPacote r;
        r.estado = m_l.u8("o estado de um registro");
        const int n = int(campos.size());
        // Charges the row itself plus one per field before anything is read.
        gastar(n + 1);
        const uchar *marcas = m_l.pegar((n + 3) / 4, "as marcas de nulo de um registro");
        r.valores.reserve(n);
        r.marcas.reserve(n);
        for (int i = 0; i < n; ++i) {
            const quint8 m = (marcas[i / 4] >> ((i % 4) * 2)) & 3;
            if (m == 3)
                invalido(QStringLiteral("marcas de nulo inválidas no campo '%1' (posição %2)")
                             .arg(campos[i].nome)
                             .arg(m_l.pos()));
            if (m != LinhaPacote::Valor) {
                r.valores.append(QVariant());
                r.marcas.append(m);
                continue;
            }
            bool nulo = false;
            r.valores.append(valor(campos[i], profundidade, nulo));
            // A deferred blob or a NULL nested table is marked Nulo even though its mark said
            // Valor.
            r.marcas.append(nulo ? LinhaPacote::Nulo : LinhaPacote::Valor);
        }
        return r;
    }

    QList<LinhaPacote> linhas(const QList<CampoPacote> &campos, quint32 qtd, int profundidade)
    {
        // Every row takes at least its status byte and its null marks, so the count cannot exceed this.
        const qint64 minimo = 1 + (campos.size() + 3) / 4;
        // Division instead of multiplication keeps this free of overflow. For example, with 9
        // fields a row needs at least 1 + 3 bytes, so 100 bytes left allow at most 25 rows.
        if (qtd > m_l.restante() / minimo)
            invalido(QStringLiteral("%1 registros anunciados na posição %2, mas restam apenas %3 bytes")
                         .arg(qtd)
                         .arg(m_l.pos())
                         .arg(m_l.restante()));
        // Refused before anything is built: a row with no fields still costs its place in memory.
        if (qint64(qtd) * (campos.size() + 1) > kMaximoValores - m_valores)
            excesso();
        QList<LinhaPacote> r;
        r.reserve(qtd);
        for (quint32 i = 0; i < qtd; ++i)
            r.append(linha(campos, profundidade));
        return r;
    }

private:
    // Adds to the packet-wide total and throws as soon as it passes kMaximoValores.
    void gastar(qint64 valores)
    {
        m_valores += valores;
        if (m_valores > kMaximoValores)
            excesso();
    }
    [[noreturn]] static void excesso()
    {
        invalido(QStringLiteral("mais de %1 valores, além do que um pacote de dados traz").arg(kMaximoValores));
    }

    // The array flag is tested before the variable flag, so a field carrying both is read as a
    // fixed-width array.
    QVariant valor(const CampoPacote &c, int profundidade, bool &nulo)
    {
        if (c.tipo == TipoCampo::TabelaAninhada)
            return tabela(c, profundidade, nulo);
        if (c.palavraTipo & kArranjo)
            return arranjo(c);
        if (c.palavraTipo & kVariavel)
            return variavel(c, nulo);
        return fixo(c);
    }

    // A count and that many child rows; a count with the deferred bit is a NULL table.
    QVariant tabela(const CampoPacote &c, int profundidade, bool &nulo)
    {
        // The children are read with linhas, so they get the same count and budget checks one
        // level deeper. Only each child row's values are kept; its status byte and marks are
        // dropped.
        const quint32 qtd = m_l.u32(Oque{"o valor do campo '%1'", &c.nome});
        if (qtd & kBlobAdiado) {
            nulo = true;
            return {};
        }
        QVariantList linhasFilhas;
        for (const LinhaPacote &f : linhas(c.filhos, qtd, profundidade + 1))
            linhasFilhas.append(QVariant(f.valores));
        return linhasFilhas;
    }

    // Kept as stored, its count first, so that it is written back unchanged.
    QVariant arranjo(const CampoPacote &c)
    {
        // For example, 3 elements of a 4-byte integer read 12 bytes and give a 16-byte value
        // starting 03 00 00 00. A zero width reads no bytes.
        const quint32 qtd = m_l.u32(Oque{"o valor do campo '%1'", &c.nome});
        const int largura = larguraFixa(c.palavraTamanho, c.palavraTipo);
        QByteArray b = m_l.bytes(qint64(qtd) * largura, Oque{"o valor do campo '%1'", &c.nome});
        QByteArray contagem(4, 0);
        for (int i = 0; i < 4; ++i)
            contagem[i] = char(qtd >> (8 * i));
        return contagem + b;
    }

    // A length of 1, 2 or 4 bytes (the descriptor's size word) and the bytes.
    QVariant variavel(const CampoPacote &c, bool &nulo)
    {
        // Only a 4-byte prefix can carry the deferred bit. Text is cut at the first NUL; memos
        // keep every byte. A trailing odd byte of UTF-16 data is dropped by the halved size. Other
        // types return the raw bytes.
        const Oque oque{"o valor do campo '%1'", &c.nome};
        const int prefixo = c.palavraTamanho;
        if (prefixo != 1 && prefixo != 2 && prefixo != 4)
            invalido(QStringLiteral("o campo '%1' tem prefixo de comprimento de %2 bytes").arg(c.nome).arg(prefixo));
        const quint32 comprimento = prefixo == 1 ? m_l.u8(oque) : prefixo == 2 ? m_l.u16(oque) : m_l.u32(oque);
        if (prefixo == 4 && (comprimento & kBlobAdiado)) {
            nulo = true; // a blob the provider never fetched
            return {};
        }
        const QByteArray b = m_l.bytes(comprimento, oque);
        switch (c.tipo) {
        case TipoCampo::Texto:
            return textoAteNul(b);
        case TipoCampo::TextoUnicode:
            return unicodeAteNul(b);
        case TipoCampo::Memo:
            return deWin1252(b);
        case TipoCampo::MemoUnicode: {
            QString s(b.size() / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < s.size(); ++i)
                s[i] = QChar(char16_t(uchar(b[2 * i]) | (uchar(b[2 * i + 1]) << 8)));
            return s;
        }
        default:
            return b;
        }
    }

    // Consumes larguraFixa bytes, not the size word: 18 for any BCD and 8 for a Single. Only the
    // first 4 of a Single's 8 bytes are used.
    QVariant fixo(const CampoPacote &c)
    {
        const int largura = larguraFixa(c.palavraTamanho, c.palavraTipo);
        const uchar *p = m_l.pegar(largura, Oque{"o valor do campo '%1'", &c.nome});
        switch (c.tipo) {
        case TipoCampo::Inteiro:
            // Sign-extended from the stored width: the single byte FF gives -1.
            return int(comSinal(inteiroLE(p, largura), largura));
        case TipoCampo::Inteiro64:
            return qint64(inteiroLE(p, 8));
        case TipoCampo::SemSinal:
            return uint(inteiroLE(p, largura));
        case TipoCampo::SemSinal64:
            return quint64(inteiroLE(p, 8));
        case TipoCampo::Logico:
            return inteiroLE(p, largura) != 0;
        case TipoCampo::Real:
            return largura == 10 ? estendidoLE(p) : doubleLE(p);
        case TipoCampo::Real32: {
            const quint32 bits = quint32(inteiroLE(p, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return double(f);
        }
        case TipoCampo::Bcd:
        case TipoCampo::FmtBcd:
            return decimalDeBcd(p);
        case TipoCampo::Data:
            return dataPossivel(dataDeDias(comSinal(inteiroLE(p, 4), 4)), c);
        case TipoCampo::Hora:
            return hora(c, p);
        case TipoCampo::DataHora:
            return dataHora(c, p);
        case TipoCampo::DataHoraSql:
        case TipoCampo::DataHoraFuso:
            return dataHoraSql(c, p);
        default:
            return QByteArray(reinterpret_cast<const char *>(p), largura);
        }
    }

    // Milliseconds since midnight.
    static QVariant hora(const CampoPacote &c, const uchar *p)
    {
        const qint64 ms = comSinal(inteiroLE(p, 4), 4);
        if (ms < 0 || ms >= kMsPorDia)
            invalido(QStringLiteral("hora fora do dia (%1 ms) no campo '%2'").arg(ms).arg(c.nome));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }

    // A double of milliseconds since day 1.
    static QVariant dataHora(const CampoPacote &c, const uchar *p)
    {
        const double d = doubleLE(p);
        // Beyond a few million years the value is garbage, and Qt cannot hold it anyway.
        if (!std::isfinite(d) || std::fabs(d) > 1e17)
            invalido(QStringLiteral("data-hora inválida no campo '%1'").arg(c.nome));
        const qint64 ms = std::llround(d);
        // Floor division, so a negative count falls on the previous day. For example, -1 ms gives
        // day -1 at 23:59:59.999, which dataPossivel then refuses as before year 1.
        qint64 dias = ms / kMsPorDia;
        qint64 resto = ms % kMsPorDia;
        if (resto < 0) {
            resto += kMsPorDia;
            --dias;
        }
        return QDateTime(dataPossivel(dataDeDias(dias), c), QTime::fromMSecsSinceStartOfDay(int(resto)));
    }

    // Year, month, day, hour, minute, second as 16-bit words and 32-bit milliseconds; with a
    // time zone, its hours and minutes follow.
    static QVariant dataHoraSql(const CampoPacote &c, const uchar *p)
    {
        // Milliseconds above 999 are clamped to 999 instead of rejected. An impossible day or
        // month gives an invalid QDate, which dataPossivel refuses.
        const int ano = int(comSinal(inteiroLE(p, 2), 2));
        const QDate data(ano, int(inteiroLE(p + 2, 2)), int(inteiroLE(p + 4, 2)));
        const QTime hora(int(inteiroLE(p + 6, 2)), int(inteiroLE(p + 8, 2)), int(inteiroLE(p + 10, 2)),
                         int(qMin<quint64>(inteiroLE(p + 12, 4), 999)));
        if (!hora.isValid())
            invalido(QStringLiteral("data-hora inválida no campo '%1'").arg(c.nome));
        dataPossivel(data, c);
        // Without an offset, the result uses Qt's default, local time; bytes 16 onward are not
        // read.
        if (c.tipo == TipoCampo::DataHoraSql)
            return QDateTime(data, hora);
        // Hours and minutes are each signed and added, so 5 and 30 give 19800 seconds.
        const int fuso = int(comSinal(inteiroLE(p + 16, 2), 2)) * 3600 + int(comSinal(inteiroLE(p + 18, 2), 2)) * 60;
        if (fuso < -14 * 3600 || fuso > 14 * 3600)
            invalido(QStringLiteral("fuso horário inválido no campo '%1'").arg(c.nome));
        return QDateTime(data, hora, Qt::OffsetFromUTC, fuso);
    }

    Leitor &m_l;
    qint64 m_valores = 0;
};

// For each row, the row it replaced (0-based), or -1: from the change log's (row, replaced,
// action) triples when there is one.
std::vector<qint64> substituidasDoLog(const QList<LinhaPacote> &linhas, const ParametroPacote &log)
{
    const qsizetype n = linhas.size();
    std::vector<qint64> anterior(static_cast<size_t>(n), -1);
    const QByteArray &b = log.bruto;
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    const bool forma =
        (log.palavraTipo & (kArranjo | kVariavel | kMascaraBase)) == (kArranjo | bUInt) && log.palavraTamanho == 4;
    // The fallback 1 is no multiple of 3, so a log shorter than its count word is refused by the
    // next check.
    const quint64 qtd = forma && b.size() >= 4 ? inteiroLE(p, 4) : 1;
    if (!forma || qtd % 3 != 0 || quint64(b.size()) != 4 + qtd * 4)
        invalido(QStringLiteral("registro de alterações (CHANGE_LOG) malformado"));
    for (quint64 e = 0; e < qtd; e += 3) {
        const quint64 linha = inteiroLE(p + 4 + e * 4, 4);
        const quint64 substituida = inteiroLE(p + 8 + e * 4, 4);
        const quint64 acao = inteiroLE(p + 12 + e * 4, 4);
        if (linha < 1 || linha > quint64(n))
            invalido(QStringLiteral("o registro de alterações aponta o registro %1 de %2").arg(linha).arg(n));
        if (acao & kModificado) {
            if (substituida < 1 || substituida > quint64(n) || substituida == linha)
                invalido(QStringLiteral("o registro de alterações aponta o registro %1 de %2").arg(substituida).arg(n));
            anterior[linha - 1] = qint64(substituida - 1);
        }
    }
    return anterior;
}

// A delta packet has no log: a modified row follows its original directly.
std::vector<qint64> substituidasSemLog(const QList<LinhaPacote> &linhas)
{
    const qsizetype n = linhas.size();
    std::vector<qint64> anterior(static_cast<size_t>(n), -1);
    for (qsizetype r = 1; r < n; ++r)
        if (linhas[r - 1].estado & kOriginal)
            anterior[r] = r - 1;
    return anterior;
}

// Every "not changed" value of the visible rows taken from the version it replaced. A value no
// version ever had stays NULL. Each chain is walked once per field, so a long or looping log
// cannot make this slow.
void resolverNaoAlterados(const QList<LinhaPacote> &linhas, const std::vector<qint64> &anterior,
                          const QList<qsizetype> &visiveis, QList<QVariantList> &registros)
{
    const qsizetype n = linhas.size();
    // Every top-level row was read against the same field list, so the first row's mark count
    // holds for all.
    const qsizetype campos = n ? linhas[0].marcas.size() : 0;
    std::vector<qint64> fonte(static_cast<size_t>(n)); // the row whose value this row shows; -1 for NULL
    std::vector<quint8> visto(static_cast<size_t>(n)); // 0 not yet, 1 on the chain being walked, 2 resolved
    std::vector<qint64> caminho;
    for (qsizetype i = 0; i < campos; ++i) {
        std::fill(visto.begin(), visto.end(), quint8(0));
        for (qsizetype k = 0; k < visiveis.size(); ++k) {
            const qsizetype r = visiveis[k];
            if (linhas[r].marcas[i] != LinhaPacote::NaoAlterado)
                continue;
            caminho.clear();
            qint64 x = r, resultado = -1;
            for (;;) {
                if (visto[x] == 2) {
                    resultado = fonte[x];
                    break;
                }
                const quint8 marca = linhas[x].marcas[i];
                if (visto[x] == 1 || marca == LinhaPacote::Nulo)
                    break; // a loop in the log, or a version that was NULL
                if (marca == LinhaPacote::Valor) {
                    resultado = x;
                    break;
                }
                visto[x] = 1;
                caminho.push_back(x);
                if (anterior[x] < 0)
                    break; // never assigned
                x = anterior[x];
            }
            for (qint64 y : caminho) {
                fonte[y] = resultado;
                visto[y] = 2;
            }
            // With no source, the field keeps the empty QVariant that linha stored for it.
            if (resultado >= 0)
                registros[k][i] = linhas[resultado].valores[i];
        }
    }
}

// The current records: the visible rows, with the change log applied.
QList<QVariantList> registrosAtuais(const QList<LinhaPacote> &linhas, const ParametroPacote *log)
{
    const std::vector<qint64> anterior = log ? substituidasDoLog(linhas, *log) : substituidasSemLog(linhas);
    QList<QVariantList> registros;
    QList<qsizetype> visiveis;
    for (qsizetype r = 0; r < linhas.size(); ++r) {
        if (!(linhas[r].estado & kInvisivel)) {
            registros.append(linhas[r].valores);
            visiveis.append(r);
        }
    }
    resolverNaoAlterados(linhas, anterior, visiveis, registros);
    return registros;
}

// The fields of the 24-byte header that the read needs afterwards.
struct Cabecalho
{
    quint16 versaoPrincipal = 0;
    quint16 versaoSecundaria = 0;
    quint16 colunas = 0; // field descriptors of every level
    quint32 qtdLinhas = 0;
    quint32 propriedades = 0;
    quint16 inicioDados = 0;
};

// The 24 fixed bytes; leaves the reader where the field descriptors start.
Cabecalho lerCabecalho(Leitor &l)
{
    if (l.tamanho() < qsizetype(kTamanhoCabecalho))
        invalido(QStringLiteral("%1 bytes não bastam para o cabeçalho").arg(l.tamanho()));
    const Oque cabecalho{"o cabeçalho"};
    const quint32 magico = l.u32(cabecalho);
    if (magico != kMagico && magico != kMagicoAntigo)
        invalido(QStringLiteral("assinatura %1 não é de um pacote binário").arg(magico, 8, 16, QChar(u'0')));
    Cabecalho h;
    h.versaoPrincipal = l.u16(cabecalho);
    h.versaoSecundaria = l.u16(cabecalho);
    if (h.versaoPrincipal > 3 || h.versaoSecundaria > 3)
        invalido(QStringLiteral("versão %1.%2 desconhecida").arg(h.versaoPrincipal).arg(h.versaoSecundaria));
    const quint32 tamanhoCabecalho = l.u32(cabecalho);
    h.colunas = l.u16(cabecalho);
    h.qtdLinhas = l.u32(cabecalho);
    h.propriedades = l.u32(cabecalho);
    h.inicioDados = l.u16(cabecalho);
    if (tamanhoCabecalho < kTamanhoCabecalho || tamanhoCabecalho > quint32(l.tamanho()))
        invalido(QStringLiteral("tamanho de cabeçalho %1 inválido").arg(tamanhoCabecalho));
    if (h.propriedades & 0x8000)
        invalido(QStringLiteral("o pacote está em XML, não no formato binário"));
    if (!(h.propriedades & 1))
        invalido(QStringLiteral("o pacote não traz as definições dos campos"));
    if (h.colunas == 0)
        invalido(QStringLiteral("o pacote não define nenhum campo"));
    l.irPara(tamanhoCabecalho);
    return h;
}

} // namespace

// The parts are read in the order the packet stores them.
PacoteDados PacoteDados::ler(const QByteArray &dados)
{
    Leitor l(dados);
    const Cabecalho h = lerCabecalho(l);
    PacoteDados p;
    p.m_versaoPrincipal = h.versaoPrincipal;
    p.m_versaoSecundaria = h.versaoSecundaria;

    p.campos = lerCampos(l, h.colunas, 0);
    p.parametros = lerParametros(l);
    // Only when property bit 2 is set does the header's data start have to match the end of the
    // definitions.
    if ((h.propriedades & 2) && h.inicioDados != l.pos())
        invalido(
            QStringLiteral("o cabeçalho diz que os registros começam na posição %1, mas as definições terminam em %2")
                .arg(h.inicioDados)
                .arg(l.pos()));

    LeitorLinhas leitorLinhas(l);
    p.m_linhas = leitorLinhas.linhas(p.campos, h.qtdLinhas, 0);
    // Trailing bytes are refused, so a wrong row count or field width fails here instead of
    // passing silently.
    if (l.restante() != 0)
        invalido(QStringLiteral("%1 bytes sobrando depois do último registro").arg(l.restante()));

    // The log is used before removeIf because log points into p.parametros. The first CHANGE_LOG
    // is the one applied, and every parameter of that name is removed from the result.
    const ParametroPacote *log = acharParametro(p.parametros, u"CHANGE_LOG");
    p.registros = registrosAtuais(p.m_linhas, log);
    p.parametros.removeIf([](const ParametroPacote &x) { return x.nome == u"CHANGE_LOG"; });
    return p;
}

// Reads the whole file into memory. Errors from ler are rethrown with the file path appended;
// exceptions of other types pass through unchanged.
PacoteDados PacoteDados::lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não foi possível abrir o pacote de dados %1: %2").arg(caminho, f.errorString()));
    try {
        return ler(f.readAll());
    } catch (const Erro &e) {
        throw Erro(e.texto() + QStringLiteral(" (arquivo %1)").arg(caminho));
    }
}

} // namespace lumaro
