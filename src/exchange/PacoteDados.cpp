/*
 * Holds a data packet in memory as a list of field definitions plus records, each record a
 * QVariantList indexed by field position. Every read or write by field name goes through
 * indiceCampo, a linear case-insensitive scan, and throws Erro when the name is missing.
 * ParametroPacote keeps a parameter's raw bytes together with its type and size words, and decodes
 * them only when valor() is called. Its three factories build those raw bytes for text, 32-bit
 * signed and 16-bit unsigned values.
 */
#include "PacoteDados.h"

#include "FormatoPacote.h"
#include "Win1252.h"

// The packet's types in memory: names of the field kinds, parameter values, ready-made fields and
// the records by field name. Reading is in LeitorPacote.cpp, writing in EscritorPacote.cpp.

namespace lumaro {

using namespace formatoPacote;

QString nomeTipoCampo(TipoCampo tipo)
{
    switch (tipo) {
    case TipoCampo::Desconhecido:
        return QStringLiteral("Desconhecido");
    case TipoCampo::Inteiro:
        return QStringLiteral("Inteiro");
    case TipoCampo::Inteiro64:
        return QStringLiteral("Inteiro64");
    case TipoCampo::SemSinal:
        return QStringLiteral("SemSinal");
    case TipoCampo::SemSinal64:
        return QStringLiteral("SemSinal64");
    case TipoCampo::Logico:
        return QStringLiteral("Logico");
    case TipoCampo::Real:
        return QStringLiteral("Real");
    case TipoCampo::Real32:
        return QStringLiteral("Real32");
    case TipoCampo::Bcd:
        return QStringLiteral("Bcd");
    case TipoCampo::FmtBcd:
        return QStringLiteral("FmtBcd");
    case TipoCampo::Data:
        return QStringLiteral("Data");
    case TipoCampo::Hora:
        return QStringLiteral("Hora");
    case TipoCampo::DataHora:
        return QStringLiteral("DataHora");
    case TipoCampo::DataHoraSql:
        return QStringLiteral("DataHoraSql");
    case TipoCampo::DataHoraFuso:
        return QStringLiteral("DataHoraFuso");
    case TipoCampo::Texto:
        return QStringLiteral("Texto");
    case TipoCampo::TextoUnicode:
        return QStringLiteral("TextoUnicode");
    case TipoCampo::Bytes:
        return QStringLiteral("Bytes");
    case TipoCampo::BytesVariaveis:
        return QStringLiteral("BytesVariaveis");
    case TipoCampo::Memo:
        return QStringLiteral("Memo");
    case TipoCampo::MemoUnicode:
        return QStringLiteral("MemoUnicode");
    case TipoCampo::Grafico:
        return QStringLiteral("Grafico");
    case TipoCampo::Blob:
        return QStringLiteral("Blob");
    case TipoCampo::TabelaAninhada:
        return QStringLiteral("TabelaAninhada");
    }
    // Reached only for a value outside the listed enumerators, such as an arbitrary number cast
    // into TipoCampo.
    return QStringLiteral("Desconhecido");
}

// Decodes bruto by the layout flags in palavraTipo, tested in this order: array, then variable
// length, then fixed scalar. A length that does not fit the layout gives an invalid QVariant
// rather than an exception.
QVariant ParametroPacote::valor() const
{
    const uchar *p = reinterpret_cast<const uchar *>(bruto.constData());
    const qsizetype n = bruto.size();
    const int base = palavraTipo & kMascaraBase;
    // Signed ints and unsigned or bool values of 1 to 8 bytes become numbers. A float becomes a
    // double only at width 8, and anything else comes back as its raw bytes.
    auto escalar = [&](const uchar *q, int largura) -> QVariant {
        if (base == bInt && largura >= 1 && largura <= 8)
            return comSinal(inteiroLE(q, largura), largura);
        if ((base == bUInt || base == bBool) && largura >= 1 && largura <= 8)
            return inteiroLE(q, largura);
        if (base == bFloat && largura == 8)
            return doubleLE(q);
        return QByteArray(reinterpret_cast<const char *>(q), largura);
    };
    if (palavraTipo & kArranjo) {
        if (n < 4)
            return {};
        const quint32 qtd = quint32(inteiroLE(p, 4));
        const int largura = larguraFixa(palavraTamanho, palavraTipo);
        // The count must account for every byte after it: 3 elements of width 4 need n == 16, and
        // a single spare byte rejects the whole array.
        if (largura <= 0 || qint64(qtd) * largura != n - 4)
            return {};
        QVariantList lista;
        lista.reserve(qtd);
        for (quint32 i = 0; i < qtd; ++i)
            lista.append(escalar(p + 4 + qint64(i) * largura, largura));
        return lista;
    }
    if (palavraTipo & kVariavel) {
        // Here palavraTamanho is the width of the length prefix, not of the value; the prefix
        // bytes are skipped and the rest is taken as the value.
        const int prefixo = palavraTamanho;
        if (prefixo < 1 || prefixo > 4 || n < prefixo)
            return {};
        QByteArray dados = bruto.mid(prefixo);
        if (base == bZString) {
            // At most one trailing NUL is dropped before deWin1252.
            if (dados.endsWith('\0'))
                dados.chop(1);
            return deWin1252(dados);
        }
        if (base == bUnicode)
            return unicodeAteNul(dados);
        return dados;
    }
    // A fixed scalar must be exactly palavraTamanho bytes, or the width that larguraFixa gives for
    // the type.
    if (n != palavraTamanho && n != larguraFixa(palavraTamanho, palavraTipo))
        return {};
    return escalar(p, int(n));
}

ParametroPacote ParametroPacote::texto(const QString &nome, const QString &valor)
{
    // Text parameters carry their closing NUL, or the loader rejects them.
    const QByteArray b = paraWin1252(valor) + '\0';
    // The 2-byte length prefix caps the payload, closing NUL included, at 65535 bytes. For
    // example, "abc" gives 4 payload bytes and 6 bytes in bruto.
    if (b.size() > 0xFFFF)
        throw Erro(QStringLiteral("Parâmetro %1 longo demais").arg(nome));
    ParametroPacote p{nome, 2, quint16(bZString | kVariavel), {}};
    p.bruto = brutoInteiro(2, b.size()) + b;
    return p;
}

ParametroPacote ParametroPacote::inteiro(const QString &nome, qint32 valor)
{
    // A fixed 4-byte bInt scalar, which valor() decodes back through its signed branch.
    return ParametroPacote{nome, 4, bInt, brutoInteiro(4, valor)};
}

ParametroPacote ParametroPacote::semSinal16(const QString &nome, quint16 valor)
{
    return ParametroPacote{nome, 2, bUInt, brutoInteiro(2, valor)};
}

CampoPacote CampoPacote::inteiro(const QString &nome)
{
    CampoPacote c;
    c.nome = nome;
    c.tipo = TipoCampo::Inteiro;
    c.tamanho = 4;
    return c;
}

CampoPacote CampoPacote::texto(const QString &nome, int largura)
{
    CampoPacote c;
    c.nome = nome;
    c.tipo = TipoCampo::Texto;
    c.tamanho = largura;
    return c;
}

CampoPacote CampoPacote::dataHora(const QString &nome)
{
    CampoPacote c;
    c.nome = nome;
    c.tipo = TipoCampo::DataHora;
    c.tamanho = 8;
    return c;
}

// Memo and graphic fields keep the default tamanho and are told apart by subtipo.
CampoPacote CampoPacote::memo(const QString &nome)
{
    CampoPacote c;
    c.nome = nome;
    c.tipo = TipoCampo::Memo;
    c.subtipo = QStringLiteral("Text");
    return c;
}

CampoPacote CampoPacote::grafico(const QString &nome)
{
    CampoPacote c;
    c.nome = nome;
    c.tipo = TipoCampo::Grafico;
    c.subtipo = QStringLiteral("Graphics");
    return c;
}

PacoteDados::PacoteDados(QList<CampoPacote> campos, const QString &nome) : nome(nome), campos(std::move(campos)) {}

// When names differ only in case, the first match wins; returns -1 when the name is absent.
int PacoteDados::indiceCampo(const QString &nomeCampo) const
{
    for (qsizetype i = 0; i < campos.size(); ++i)
        if (campos[i].nome.compare(nomeCampo, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The message is prefixed with the packet's name when it has one, e.g. "cdsRetorno: Field 'X' not
// found".
int PacoteDados::indiceObrigatorio(const QString &nomeCampo) const
{
    const int i = indiceCampo(nomeCampo);
    if (i < 0) {
        // Worded as the data-access platform words it, since the operator sees it as such.
        const QString texto = QStringLiteral("Field '%1' not found").arg(nomeCampo);
        throw Erro(nome.isEmpty() ? texto : nome + QStringLiteral(": ") + texto);
    }
    return i;
}

const CampoPacote &PacoteDados::campo(const QString &nomeCampo) const
{
    // The reference points into campos and stays valid only while the field list is unchanged.
    return campos[indiceObrigatorio(nomeCampo)];
}

QVariant PacoteDados::valor(const QString &nomeCampo, int registro) const
{
    const int i = indiceObrigatorio(nomeCampo);
    // An unknown field throws, but a record index out of range, or a record shorter than campos,
    // just yields an invalid QVariant.
    if (registro < 0 || registro >= registros.size())
        return {};
    const QVariantList &r = registros[registro];
    return i < r.size() ? r[i] : QVariant();
}

void PacoteDados::definirValor(const QString &nomeCampo, const QVariant &v, int registro)
{
    const int i = indiceObrigatorio(nomeCampo);
    if (registro < 0 || registro >= registros.size())
        throw Erro(QStringLiteral("Registro %1 inexistente no pacote de dados").arg(registro));
    QVariantList &r = registros[registro];
    // Records may be shorter than campos, so they are padded with null values until index i
    // exists.
    while (r.size() < campos.size())
        r.append(QVariant());
    r[i] = v;
}

int PacoteDados::adicionarRegistro()
{
    QVariantList r;
    // Holds one null value per field, so the new record is already full length; the call returns
    // its index.
    r.resize(campos.size());
    registros.append(r);
    return int(registros.size() - 1);
}

} // namespace lumaro
