/*
 * Serializes a PacoteDados into the binary packet layout: a zeroed header block, the field
 * descriptors (recursing into nested tables) with their parameters, the packet's parameters, then
 * the rows, and finally the real header copied over the zeroed block. Escritor is the
 * little-endian byte sink that every step appends to. palavrasDe and parametrosDe derive each
 * descriptor's size and type words and its WIDTH, DECIMALS, SUBTYPE and FIELDNAME parameters from
 * the field. EscritorLinhas converts each QVariant by field type, checks ranges and widths, and
 * throws Erro through valorInvalido on the first bad value. gravarArquivo writes the finished
 * bytes to a file.
 */
#include "PacoteDados.h"

#include "FormatoPacote.h"
#include "Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

// Writing a packet: the field descriptors with the parameters they need, the packet's
// parameters, the rows, and the header written last, once the offsets are known.

namespace lumaro {

using namespace formatoPacote;

namespace {

// Throws every time, so callers can treat it as the end of the path.
[[noreturn]] void valorInvalido(const QString &campo, const QString &motivo)
{
    throw Erro(QStringLiteral("Valor inválido para o campo %1: %2").arg(campo, motivo));
}

// Lets callers drop surplus digits only when all of them are zeros, for example the "00" in a
// fraction "5000" cut to two places.
bool temDigitoNaoZero(QStringView s)
{
    for (QChar c : s)
        if (c >= u'1' && c <= u'9')
            return true;
    return false;
}

// Appends in little-endian order. u16 writes the low byte first and u32 the low half first, so
// u32(0x01020304) appends 04 03 02 01.
class Escritor
{
public:
    QByteArray b;
    void u8(quint32 v) { b.append(char(v & 0xFF)); }
    void u16(quint32 v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(v);
        u16(v >> 16);
    }
    // Writes the low n bytes of v, lowest first. Higher bytes are dropped, so a negative value
    // cast to quint64 comes out in two's complement at width n.
    void inteiro(quint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            u8(quint32(v >> (8 * i)));
    }
    void real(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        inteiro(bits, 8);
    }
    void bytes(const QByteArray &x) { b.append(x); }
    // The length takes prefixo bytes ahead of the data. Only the length is narrowed to that width;
    // the data is appended whole.
    void prefixado(const QByteArray &x, int prefixo)
    {
        inteiro(quint64(x.size()), prefixo);
        b.append(x);
    }
};

// Builds a 10-byte extended real: an 8-byte mantissa with an explicit top bit, then the sign and a
// 15-bit exponent biased by 16383. For 1.0, frexp gives m=0.5 and e=1, so the mantissa is
// 0x8000000000000000 and se is 0x3FFF. Zero keeps an all-zero mantissa and exponent, with only the
// sign bit for -0.0.
QByteArray estendido(double d)
{
    QByteArray r(10, 0);
    quint64 mantissa = 0;
    int se = 0;
    if (std::isnan(d)) {
        se = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(d)) {
        se = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (d != 0) {
        int e;
        const double m = std::frexp(std::fabs(d), &e);   // m in [0.5, 1)
        mantissa = quint64(std::ldexp(m, 64));
        se = e - 1 + 16383;
    }
    if (std::signbit(d))
        se |= 0x8000;
    for (int i = 0; i < 8; ++i)
        r[i] = char(mantissa >> (8 * i));
    r[8] = char(se);
    r[9] = char(se >> 8);
    return r;
}

// Writes each UTF-16 code unit low byte first. A character outside the BMP becomes its two
// surrogate units.
QByteArray utf16le(const QString &s)
{
    QByteArray r;
    r.reserve(s.size() * 2);
    for (QChar c : s) {
        r.append(char(c.unicode() & 0xFF));
        r.append(char(c.unicode() >> 8));
    }
    return r;
}

// A width of 255 or more needs a 2-byte length prefix; below that, one byte is enough.
int prefixoDe(int largura)
{
    return largura >= 255 ? 2 : 1;
}

// A precision of 0 means the maximum of 32 digits.
int precisaoBcd(const CampoPacote &c)
{
    return c.tamanho > 0 ? c.tamanho : 32;
}

QString subtipoEfetivo(const CampoPacote &c)
{
    switch (c.tipo) {
    case TipoCampo::Memo:
        // A memo keeps only the Formatted and HMemo subtypes; any other value is written as Text.
        return (c.subtipo == u"Formatted" || c.subtipo == u"HMemo") ? c.subtipo : QStringLiteral("Text");
    case TipoCampo::MemoUnicode:
        return QStringLiteral("WideText");
    case TipoCampo::Grafico:
        return QStringLiteral("Graphics");
    default:
        return c.subtipo;
    }
}

// A nested table counts as one descriptor plus all of its children, recursively. Two plain fields
// plus a table of three give 1+1+(1+3)=6.
int contarDescritores(const QList<CampoPacote> &campos)
{
    int n = 0;
    for (const CampoPacote &c : campos)
        n += 1 + (c.tipo == TipoCampo::TabelaAninhada ? contarDescritores(c.filhos) : 0);
    return n;
}

// Looks only at top-level fields. An unknown type whose base is above bBytes also counts as a
// newer type.
bool usaTipoNovo(const QList<CampoPacote> &campos)
{
    for (const CampoPacote &c : campos) {
        switch (c.tipo) {
        case TipoCampo::TabelaAninhada:
        case TipoCampo::DataHoraSql:
        case TipoCampo::DataHoraFuso:
        case TipoCampo::FmtBcd:
        case TipoCampo::Real32:
            return true;
        case TipoCampo::Desconhecido:
            if ((c.palavraTipo & kMascaraBase) > bBytes)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

struct Palavras
{
    quint16 tamanho;
    quint16 tipo;
};

Palavras palavrasDe(const CampoPacote &c)
{
    // A size of 0 takes the default. Any other size must be one of the valid ones, otherwise it is
    // refused with the size as given.
    auto exigirTamanho = [&](std::initializer_list<int> validos, int padrao) {
        const int t = c.tamanho ? c.tamanho : padrao;
        for (int v : validos)
            if (v == t)
                return quint16(t);
        throw Erro(QStringLiteral("O campo %1 (%2) não pode ter tamanho %3")
                       .arg(c.nome, nomeTipoCampo(c.tipo))
                       .arg(c.tamanho));
    };
    auto exigirLargura = [&](int maximo) {
        if (c.tamanho <= 0 || c.tamanho > maximo)
            throw Erro(QStringLiteral("O campo %1 (%2) precisa de uma largura entre 1 e %3")
                           .arg(c.nome, nomeTipoCampo(c.tipo))
                           .arg(maximo));
    };
    switch (c.tipo) {
    case TipoCampo::Inteiro:
        return {exigirTamanho({1, 2, 4}, 4), bInt};
    case TipoCampo::Inteiro64:
        return {8, bInt};
    case TipoCampo::SemSinal:
        return {exigirTamanho({1, 2, 4}, 4), bUInt};
    case TipoCampo::SemSinal64:
        return {8, bUInt};
    case TipoCampo::Logico:
        return {exigirTamanho({1, 2, 4}, 2), bBool};
    case TipoCampo::Real:
        return {exigirTamanho({8, 10}, 8), bFloat};
    case TipoCampo::Real32:
        return {4, bSingle};
    case TipoCampo::Bcd:
    case TipoCampo::FmtBcd:
        if (precisaoBcd(c) > 32 || c.decimais > precisaoBcd(c))
            throw Erro(QStringLiteral("O campo %1 tem precisão ou casas decimais inválidas").arg(c.nome));
        // Two bytes of precision and sign/places, then one nibble per digit: precision 32 gives
        // 2+16=18, and precision 5 gives 2+3=5.
        return {quint16(2 + (precisaoBcd(c) + 1) / 2), quint16(c.tipo == TipoCampo::Bcd ? bBcd : bFmtBcd)};
    case TipoCampo::Data:
        return {4, bDate};
    case TipoCampo::Hora:
        return {4, bTime};
    case TipoCampo::DataHora:
        return {8, bTimestamp};
    case TipoCampo::DataHoraSql:
        return {16, bDateTime};
    case TipoCampo::DataHoraFuso:
        return {20, bDateTimeOffset};
    case TipoCampo::Texto:
        exigirLargura(0xFFFF);
        // The size word of a variable text holds the width of its length prefix, not the width of
        // the text.
        return {quint16(prefixoDe(c.tamanho)), quint16(bZString | kVariavel)};
    case TipoCampo::TextoUnicode:
        exigirLargura(0x7FFF);
        // The prefix is chosen by byte width: 128 characters are 256 bytes, so the prefix takes 2
        // bytes.
        return {quint16(prefixoDe(c.tamanho * 2)), quint16(bUnicode | kVariavel)};
    case TipoCampo::Bytes:
        exigirLargura(0xFFFF);
        return {quint16(c.tamanho), bBytes};
    case TipoCampo::BytesVariaveis:
        exigirLargura(0xFFFF);
        return {quint16(prefixoDe(c.tamanho)), quint16(bBytes | kVariavel)};
    case TipoCampo::Memo:
    case TipoCampo::MemoUnicode:
    case TipoCampo::Grafico:
    case TipoCampo::Blob:
        return {4, quint16(bBytes | kVariavel)};
    case TipoCampo::TabelaAninhada:
        // A nested table's size word is its descriptor count, children included.
        return {quint16(contarDescritores(c.filhos)), quint16(bTabela | kPseudo | kEmbutida)};
    case TipoCampo::Desconhecido:
        // An unknown type is written back with the words it was read with.
        return {c.palavraTamanho, c.palavraTipo};
    }
    return {c.palavraTamanho, c.palavraTipo};
}

// Whether a parameter of this kind stores v as the same number when read back: a plain signed
// or unsigned integer wide enough. A text, a float or a narrower integer would not.
bool guardaInteiro(const ParametroPacote &p, qint64 v)
{
    const int base = p.palavraTipo & kMascaraBase;
    // Variable-length and array kinds, and sizes outside 1 to 8, never hold a plain integer.
    if ((p.palavraTipo & (kVariavel | kArranjo)) || p.palavraTamanho < 1 || p.palavraTamanho > 8
        || (base != bInt && base != bUInt))
        return false;
    // An 8-byte signed word holds any qint64. An 8-byte unsigned word holds only values that are
    // not negative.
    if (p.palavraTamanho == 8)
        return base == bInt || v >= 0;
    const int bits = 8 * p.palavraTamanho;
    if (base == bUInt)
        return v >= 0 && v < (qint64(1) << bits);
    // A 1-byte signed word holds -128 to 127, so 200 is refused, while a 2-byte unsigned word
    // holds 0 to 65535.
    return v >= -(qint64(1) << (bits - 1)) && v < (qint64(1) << (bits - 1));
}

ParametroPacote comValor(const ParametroPacote &modelo, qint64 v)
{
    ParametroPacote p = modelo;
    // When the original type word cannot hold v, the parameter becomes a 2-byte unsigned one, and
    // v is encoded at that width.
    if (!guardaInteiro(p, v))
        p = ParametroPacote::semSinal16(modelo.nome, 0);
    p.bruto = brutoInteiro(p.palavraTamanho, v);
    return p;
}

// Keeps the existing parameters in their order but recomputes WIDTH, DECIMALS, SUBTYPE and
// FIELDNAME from the field. It drops any of these that no longer apply, and every repeat after the
// first. Whatever is still needed is appended at the end.
QList<ParametroPacote> parametrosDe(const CampoPacote &c)
{
    const QString subtipo = subtipoEfetivo(c);
    bool temLargura = false;
    qint64 largura = 0;
    switch (c.tipo) {
    case TipoCampo::Texto:
    case TipoCampo::BytesVariaveis:
        temLargura = true;
        largura = c.tamanho;
        break;
    case TipoCampo::TextoUnicode:
        temLargura = true;
        largura = qint64(c.tamanho) * 2;
        break;
    case TipoCampo::Bcd:
    case TipoCampo::FmtBcd:
        temLargura = true;
        largura = precisaoBcd(c);
        break;
    case TipoCampo::Memo:
    case TipoCampo::MemoUnicode:
    case TipoCampo::Grafico:
    case TipoCampo::Blob:
        // A blob carries WIDTH only when the field gives a positive size.
        temLargura = c.tamanho > 0;
        largura = c.tamanho;
        break;
    default:
        break;
    }
    const bool temDecimais = c.tipo == TipoCampo::Bcd || c.tipo == TipoCampo::FmtBcd;
    // Measured in Win1252 bytes, the same unit escreverCampos uses when it truncates the name to
    // 31.
    const bool nomeLongo = paraWin1252(c.nome).size() > 31;

    QList<ParametroPacote> r;
    bool pusLargura = false, pusDecimais = false, pusSubtipo = false, pusNome = false;
    for (const ParametroPacote &p : c.parametros) {
        if (p.nome == u"WIDTH") {
            if (temLargura && !pusLargura)
                r.append(comValor(p, largura));
            pusLargura = true;
        } else if (p.nome == u"DECIMALS") {
            if (temDecimais && !pusDecimais)
                r.append(comValor(p, c.decimais));
            pusDecimais = true;
        } else if (p.nome == u"SUBTYPE") {
            if (!subtipo.isEmpty() && !pusSubtipo)
                r.append(ParametroPacote::texto(p.nome, subtipo));
            pusSubtipo = true;
        } else if (p.nome == u"FIELDNAME") {
            if (nomeLongo && !pusNome)
                r.append(ParametroPacote::texto(p.nome, c.nome));
            pusNome = true;
        } else {
            r.append(p);
        }
    }
    if (!subtipo.isEmpty() && !pusSubtipo)
        r.append(ParametroPacote::texto(QStringLiteral("SUBTYPE"), subtipo));
    if (temLargura && !pusLargura)
        r.append(ParametroPacote::semSinal16(QStringLiteral("WIDTH"), quint16(largura)));
    if (temDecimais && !pusDecimais)
        r.append(ParametroPacote::semSinal16(QStringLiteral("DECIMALS"), quint16(c.decimais)));
    if (nomeLongo && !pusNome)
        r.append(ParametroPacote::texto(QStringLiteral("FIELDNAME"), c.nome));
    return r;
}

void escreverParametros(Escritor &e, const QList<ParametroPacote> &lista)
{
    if (lista.size() > 0xFFFF)
        throw Erro(QStringLiteral("Parâmetros demais num pacote de dados"));
    // Layout: a 16-bit count, then for each parameter a name-length byte, the name, the size and
    // type words, and its raw value bytes.
    e.u16(quint32(lista.size()));
    for (const ParametroPacote &p : lista) {
        const QByteArray nome = paraWin1252(p.nome);
        if (nome.size() > 255)
            throw Erro(QStringLiteral("Nome de parâmetro longo demais: %1").arg(p.nome));
        e.u8(quint32(nome.size()));
        e.bytes(nome);
        e.u16(p.palavraTamanho);
        e.u16(p.palavraTipo);
        e.bytes(p.bruto);
    }
}

void escreverCampos(Escritor &e, const QList<CampoPacote> &campos)
{
    for (const CampoPacote &c : campos) {
        QByteArray nome = paraWin1252(c.nome);
        if (nome.isEmpty())
            throw Erro(QStringLiteral("Um campo do pacote de dados não tem nome"));
        // The loader keeps 31 bytes of the name; the full name goes in FIELDNAME.
        if (nome.size() > 31)
            nome.truncate(31);
        const Palavras w = palavrasDe(c);
        // Descriptor layout: name length and name, size word, type word, attribute word, then its
        // parameters. A nested table follows with its own child descriptors and then the
        // children's parameters.
        e.u8(quint32(nome.size()));
        e.bytes(nome);
        e.u16(w.tamanho);
        e.u16(w.tipo);
        e.u16(c.atributos);
        escreverParametros(e, parametrosDe(c));
        if (c.tipo == TipoCampo::TabelaAninhada) {
            if (c.filhos.isEmpty())
                throw Erro(QStringLiteral("A tabela aninhada %1 não tem campos").arg(c.nome));
            escreverCampos(e, c.filhos);
            escreverParametros(e, c.parametrosFilhos);
        }
    }
}

QByteArray bcdDe(const CampoPacote &c, const QVariant &v)
{
    // A string is parsed as given. A number is first formatted with exactly the field's decimal
    // places, so 1.005 with two places comes out as "1.00" or "1.01" depending on the binary
    // value.
    QString s =
        v.typeId() == QMetaType::QString ? v.toString().trimmed() : QString::number(v.toDouble(), 'f', c.decimais);
    bool negativo = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negativo = s.startsWith(u'-');
        s.remove(0, 1);
    }
    const qsizetype ponto = s.indexOf(u'.');
    QString inteira = ponto < 0 ? s : s.left(ponto);
    QString fracao = ponto < 0 ? QString() : s.mid(ponto + 1);
    // Only the ASCII digits 0 to 9 are accepted. A second '.' or an empty string with a sign is
    // rejected because '.' and '-' are not digits.
    for (QChar ch : inteira + fracao)
        if (!ch.isDigit() || ch.unicode() > u'9')
            valorInvalido(c.nome, QStringLiteral("\"%1\" não é um número decimal").arg(v.toString()));
    const int casas = c.decimais;
    // Extra fraction digits may be dropped only when they are zeros. With two places, "1.250" is
    // accepted as "1.25" and "1.251" is refused.
    if (fracao.size() > casas) {
        if (temDigitoNaoZero(QStringView(fracao).mid(casas)))
            valorInvalido(c.nome, QStringLiteral("mais de %1 casas decimais").arg(casas));
        fracao.truncate(casas);
    }
    fracao = fracao.leftJustified(casas, u'0');
    // At least one integer digit is kept, so "000" becomes "0".
    while (inteira.size() > 1 && inteira.startsWith(u'0'))
        inteira.remove(0, 1);
    const int precisao = precisaoBcd(c);
    QString digitos = inteira + fracao;
    // Precision 4 with two places turns "123.45" into "12345": the surplus leading "1" is not
    // zero, so the value is refused.
    if (digitos.size() > precisao) {
        const qsizetype sobra = digitos.size() - precisao;
        if (temDigitoNaoZero(QStringView(digitos).left(sobra)))
            valorInvalido(c.nome, QStringLiteral("mais de %1 dígitos").arg(precisao));
        digitos.remove(0, sobra);
    }
    digitos = digitos.rightJustified(precisao, u'0');
    // 18 bytes: precision, sign bit with decimal places, then 16 bytes of digits packed two per
    // byte, high nibble first. Precision 4 with two places and "12.5" gives 04 02 12 50, followed
    // by zeros.
    QByteArray r(18, 0);
    r[0] = char(precisao);
    r[1] = char((negativo ? 0x80 : 0) | (casas & 0x3F));
    for (int i = 0; i < precisao; ++i) {
        const int d = digitos[i].unicode() - u'0';
        r[2 + i / 2] = char(uchar(r[2 + i / 2]) | (i % 2 == 0 ? d << 4 : d));
    }
    return r;
}

class EscritorLinhas
{
public:
    explicit EscritorLinhas(Escritor &e) : m_e(e) {}

    // Row layout: a state byte, two null-mark bits per field (four fields per byte), then the
    // values of the fields that are not null. Null fields take no value bytes.
    void linha(const QList<CampoPacote> &campos, const QVariantList &valores, quint8 estado)
    {
        if (valores.size() != campos.size())
            throw Erro(QStringLiteral("Registro com %1 valores para %2 campos").arg(valores.size()).arg(campos.size()));
        m_e.u8(estado);
        // Five fields need two mark bytes, and field 4 uses the low two bits of the second byte.
        QByteArray marcas((campos.size() + 3) / 4, 0);
        for (qsizetype i = 0; i < campos.size(); ++i)
            if (valores[i].isNull())
                marcas[i / 4] = char(uchar(marcas[i / 4]) | (LinhaPacote::Nulo << ((i % 4) * 2)));
        m_e.bytes(marcas);
        for (qsizetype i = 0; i < campos.size(); ++i)
            if (!valores[i].isNull())
                valor(campos[i], valores[i]);
    }

private:
    qint64 inteiro(const CampoPacote &c, const QVariant &v, qint64 minimo, qint64 maximo)
    {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok || n < minimo || n > maximo)
            valorInvalido(
                c.nome,
                QStringLiteral("\"%1\" não é um inteiro entre %2 e %3").arg(v.toString()).arg(minimo).arg(maximo));
        return n;
    }

    // A date-time is accepted for a date, and only its date is used.
    QDate data(const CampoPacote &c, const QVariant &v)
    {
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (!d.isValid())
            valorInvalido(c.nome, QStringLiteral("\"%1\" não é uma data").arg(v.toString()));
        return d;
    }

    QDateTime dataHora(const CampoPacote &c, const QVariant &v)
    {
        // A plain date is taken as midnight of that day.
        const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (!dt.isValid())
            valorInvalido(c.nome, QStringLiteral("\"%1\" não é uma data-hora").arg(v.toString()));
        return dt;
    }

    QByteArray bytesDe(const QVariant &v)
    {
        return v.typeId() == QMetaType::QString ? paraWin1252(v.toString()) : v.toByteArray();
    }

    void blob(const CampoPacote &c, const QByteArray &b)
    {
        // Sizes from kBlobAdiado upward are refused; anything smaller goes with a 4-byte length.
        if (b.size() >= qsizetype(kBlobAdiado))
            valorInvalido(c.nome, QStringLiteral("grande demais"));
        m_e.prefixado(b, 4);
    }

    // 16 bytes: year, month, day, hour, minute and second as 16-bit words, then milliseconds as 32
    // bits. This is the size palavrasDe gives DataHoraSql.
    void sqlDataHora(const QDateTime &dt)
    {
        const QDate d = dt.date();
        const QTime t = dt.time();
        m_e.inteiro(quint64(d.year()), 2);
        m_e.u16(quint32(d.month()));
        m_e.u16(quint32(d.day()));
        m_e.u16(quint32(t.hour()));
        m_e.u16(quint32(t.minute()));
        m_e.u16(quint32(t.second()));
        m_e.u32(quint32(t.msec()));
    }

    void valor(const CampoPacote &c, const QVariant &v)
    {
        switch (c.tipo) {
        case TipoCampo::Inteiro:
        case TipoCampo::Inteiro64:
        case TipoCampo::SemSinal:
        case TipoCampo::SemSinal64:
        case TipoCampo::Logico:
            numeroInteiro(c, v);
            return;
        case TipoCampo::Real:
        case TipoCampo::Real32:
            real(c, v);
            return;
        case TipoCampo::Bcd:
        case TipoCampo::FmtBcd:
            m_e.bytes(bcdDe(c, v));
            return;
        case TipoCampo::Data:
        case TipoCampo::Hora:
        case TipoCampo::DataHora:
        case TipoCampo::DataHoraSql:
        case TipoCampo::DataHoraFuso:
            momento(c, v);
            return;
        case TipoCampo::Texto:
        case TipoCampo::TextoUnicode:
        case TipoCampo::Bytes:
        case TipoCampo::BytesVariaveis:
            comLargura(c, v);
            return;
        case TipoCampo::Memo:
            blob(c, bytesDe(v));
            return;
        case TipoCampo::MemoUnicode:
            blob(c, utf16le(v.toString()));
            return;
        case TipoCampo::Grafico:
        case TipoCampo::Blob:
            blob(c, v.toByteArray());
            return;
        case TipoCampo::TabelaAninhada: {
            const QVariantList linhas = v.toList();
            // A 32-bit row count, then each child row in the same layout as a top-level row, with
            // state 0.
            m_e.u32(quint32(linhas.size()));
            for (const QVariant &l : linhas)
                linha(c.filhos, l.toList(), 0);
            return;
        }
        case TipoCampo::Desconhecido:
            desconhecido(c, v);
            return;
        }
    }

    void numeroInteiro(const CampoPacote &c, const QVariant &v)
    {
        switch (c.tipo) {
        case TipoCampo::Inteiro: {
            const int n = c.tamanho ? c.tamanho : 4;
            // Width n gives -2^(8n-1) to 2^(8n-1)-1, for example -32768 to 32767 when n is 2.
            const qint64 limite = qint64(1) << (n * 8 - 1);
            m_e.inteiro(quint64(inteiro(c, v, -limite, limite - 1)), n);
            return;
        }
        case TipoCampo::Inteiro64:
            m_e.inteiro(quint64(inteiro(c, v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())),
                        8);
            return;
        case TipoCampo::SemSinal: {
            const int n = c.tamanho ? c.tamanho : 4;
            // Width 4 allows 0 to 4294967295. The qint64 bound still holds for n=4, because widths
            // are limited to 1, 2 or 4.
            m_e.inteiro(quint64(inteiro(c, v, 0, (qint64(1) << (n * 8)) - 1)), n);
            return;
        }
        case TipoCampo::SemSinal64: {
            bool ok = false;
            // Parsed apart from the others because values above qint64's maximum would fail
            // toLongLong.
            const quint64 n = v.toULongLong(&ok);
            if (!ok)
                valorInvalido(c.nome, QStringLiteral("\"%1\" não é um inteiro sem sinal").arg(v.toString()));
            m_e.inteiro(n, 8);
            return;
        }
        default:   // Logico
            // true is written as 1 and false as 0, in the field's width (2 bytes by default).
            m_e.inteiro(v.toBool() ? 1 : 0, c.tamanho ? c.tamanho : 2);
            return;
        }
    }

    // A double in 8 bytes, an extended in 10, a float in 4 padded to 8.
    void real(const CampoPacote &c, const QVariant &v)
    {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            valorInvalido(c.nome, QStringLiteral("\"%1\" não é um número").arg(v.toString()));
        if (c.tipo == TipoCampo::Real32) {
            const float f = float(d);
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            m_e.u32(bits);
            // Four zero bytes bring the single up to the 8 bytes the value takes in a row.
            m_e.u32(0);
        } else if (c.tamanho == 10) {
            m_e.bytes(estendido(d));
        } else {
            m_e.real(d);
        }
    }

    void momento(const CampoPacote &c, const QVariant &v)
    {
        switch (c.tipo) {
        case TipoCampo::Data: {
            // Days counted from kDeslocamentoJuliano, stored as a signed 32-bit value.
            const qint64 dias = data(c, v).toJulianDay() - kDeslocamentoJuliano;
            if (dias < std::numeric_limits<qint32>::min() || dias > std::numeric_limits<qint32>::max())
                valorInvalido(c.nome, QStringLiteral("data fora do alcance"));
            m_e.inteiro(quint64(dias), 4);
            return;
        }
        case TipoCampo::Hora: {
            const QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
            if (!t.isValid())
                valorInvalido(c.nome, QStringLiteral("\"%1\" não é uma hora").arg(v.toString()));
            // Milliseconds since midnight, so 12:00 is 43200000.
            m_e.u32(quint32(t.msecsSinceStartOfDay()));
            return;
        }
        case TipoCampo::DataHora: {
            // The wall-clock date and time as they are: the packet has no time zone.
            const QDateTime dt = dataHora(c, v);
            const qint64 dias = dt.date().toJulianDay() - kDeslocamentoJuliano;
            // Milliseconds as a double: day 1 at 12:00 is kMsPorDia + 43200000.
            m_e.real(double(dias) * double(kMsPorDia) + double(dt.time().msecsSinceStartOfDay()));
            return;
        }
        case TipoCampo::DataHoraSql:
            sqlDataHora(dataHora(c, v));
            return;
        default: {   // DataHoraFuso
            const QDateTime dt = dataHora(c, v);
            sqlDataHora(dt);
            // The offset is split into signed hours and minutes, both truncated toward zero:
            // -12600 seconds gives -3 and -30.
            const int fuso = dt.offsetFromUtc();
            m_e.inteiro(quint64(qint64(fuso / 3600)), 2);
            m_e.inteiro(quint64(qint64((fuso % 3600) / 60)), 2);
            return;
        }
        }
    }

    // Texts and byte strings no longer than the field's width.
    void comLargura(const CampoPacote &c, const QVariant &v)
    {
        switch (c.tipo) {
        case TipoCampo::Texto: {
            // The width is checked against Win1252 bytes, not against characters.
            QByteArray b = paraWin1252(v.toString());
            if (b.size() > c.tamanho)
                valorInvalido(c.nome,
                              QStringLiteral("%1 caracteres, mais do que os %2 do campo").arg(b.size()).arg(c.tamanho));
            if (b.isEmpty())
                b = QByteArray(1, '\0');   // the platform stores an empty string as a lone NUL
            m_e.prefixado(b, prefixoDe(c.tamanho));
            return;
        }
        case TipoCampo::TextoUnicode: {
            const QString s = v.toString();
            // Length is counted in UTF-16 units, so a character outside the BMP counts as two.
            if (s.size() > c.tamanho)
                valorInvalido(c.nome,
                              QStringLiteral("%1 caracteres, mais do que os %2 do campo").arg(s.size()).arg(c.tamanho));
            m_e.prefixado(s.isEmpty() ? QByteArray(2, '\0') : utf16le(s), prefixoDe(c.tamanho * 2));
            return;
        }
        case TipoCampo::Bytes: {
            const QByteArray b = v.toByteArray();
            if (b.size() > c.tamanho)
                valorInvalido(c.nome,
                              QStringLiteral("%1 bytes, mais do que os %2 do campo").arg(b.size()).arg(c.tamanho));
            // Fixed bytes take no prefix; shorter values are padded with zeros up to the width.
            m_e.bytes(b.leftJustified(c.tamanho, '\0'));
            return;
        }
        default: {   // BytesVariaveis
            const QByteArray b = v.toByteArray();
            if (b.size() > c.tamanho)
                valorInvalido(c.nome,
                              QStringLiteral("%1 bytes, mais do que os %2 do campo").arg(b.size()).arg(c.tamanho));
            m_e.prefixado(b, prefixoDe(c.tamanho));
            return;
        }
        }
    }

    // A type this program does not know goes back as the bytes it was read as.
    void desconhecido(const CampoPacote &c, const QVariant &v)
    {
        const QByteArray b = v.toByteArray();
        // An array is written as its raw bytes. A variable kind gets a length prefix of
        // palavraTamanho bytes. A fixed kind must be exactly as wide as larguraFixa says.
        if (c.palavraTipo & kArranjo) {
            m_e.bytes(b);
        } else if (c.palavraTipo & kVariavel) {
            m_e.prefixado(b, c.palavraTamanho);
        } else {
            if (b.size() != larguraFixa(c.palavraTamanho, c.palavraTipo))
                valorInvalido(c.nome,
                              QStringLiteral("%1 bytes em vez de %2")
                                  .arg(b.size())
                                  .arg(larguraFixa(c.palavraTamanho, c.palavraTipo)));
            m_e.bytes(b);
        }
    }

    Escritor &m_e;
};

// One insert entry per row, as the platform logs an append: (row, 0, insert).
ParametroPacote logDeInsercoes(qsizetype linhas)
{
    // An array of 4-byte unsigned values: the value count, then a (row, 0, kInserido) triple for
    // each row. Two rows give 6, 1, 0, kInserido, 2, 0, kInserido.
    ParametroPacote log{QStringLiteral("CHANGE_LOG"), 4, quint16(bUInt | kArranjo), {}};
    Escritor l;
    l.u32(quint32(linhas * 3));
    for (qsizetype i = 0; i < linhas; ++i) {
        l.u32(quint32(i + 1));
        l.u32(0);
        l.u32(kInserido);
    }
    log.bruto = l.b;
    return log;
}

QByteArray cabecalho(const QList<CampoPacote> &campos, int colunas, qsizetype registros, qsizetype inicioDados)
{
    Escritor h;
    h.u32(kMagico);
    // Version 2 is used when any top-level field needs a newer type, otherwise version 1.
    h.u16(usaTipoNovo(campos) ? 2 : 1);
    h.u16(0);
    h.u32(kTamanhoCabecalho);
    h.u16(quint32(colunas));
    h.u32(quint32(registros));
    // The data offset is a 16-bit field: past that the header only says "metadata included".
    const bool cabe = inicioDados <= 0xFFFF;
    h.u32(cabe ? 3 : 1);
    h.u16(cabe ? quint32(inicioDados) : 0);
    return h.b;
}

} // namespace

QByteArray PacoteDados::escrever(Forma forma) const
{
    if (campos.isEmpty())
        throw Erro(QStringLiteral("Um pacote de dados precisa de pelo menos um campo"));
    const int colunas = contarDescritores(campos);
    if (colunas > 0xFFFF)
        throw Erro(QStringLiteral("Campos demais num pacote de dados"));

    Escritor e;
    e.b.reserve(4096);
    // A zeroed placeholder, overwritten at the end when the data offset is known.
    e.bytes(QByteArray(int(kTamanhoCabecalho), '\0'));
    escreverCampos(e, campos);

    QList<ParametroPacote> params;
    // A change log is written only for a pending insert with at least one row. Any CHANGE_LOG
    // among the stored parameters is always dropped, whatever the form.
    const bool pendente = forma == Forma::InsercaoPendente && !registros.isEmpty();
    if (pendente)
        params.append(logDeInsercoes(registros.size()));
    for (const ParametroPacote &x : parametros)
        if (x.nome != u"CHANGE_LOG")
            params.append(x);
    escreverParametros(e, params);

    // Rows start right after the packet's parameters, and the header records this offset.
    const qsizetype inicioDados = e.b.size();
    EscritorLinhas linhas(e);
    for (const QVariantList &r : registros)
        linhas.linha(campos, r, pendente ? kInserido : 0);

    const QByteArray h = cabecalho(campos, colunas, registros.size(), inicioDados);
    std::memcpy(e.b.data(), h.constData(), kTamanhoCabecalho);
    return e.b;
}

void PacoteDados::gravarArquivo(const QString &caminho, Forma forma) const
{
    // All bytes are built before the file is opened, so a value that throws leaves an existing
    // file untouched.
    const QByteArray dados = escrever(forma);
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size() || !f.flush())
        throw Erro(QStringLiteral("Não foi possível gravar o pacote de dados %1: %2").arg(caminho, f.errorString()));
}

} // namespace lumaro
