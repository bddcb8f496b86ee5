#pragma once

// What the packet reader, the writer and the parameter values share: the format's codes and the
// little-endian numbers. FORMATO-PACOTE.md, beside this file, describes the format as a whole.

#include "Erros.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace lumaro::formatoPacote {

constexpr quint32 kMagico = 0xBDE01996u;
constexpr quint32 kMagicoAntigo = 0x0000ABCDu;
constexpr quint32 kTamanhoCabecalho = 24;

// The type word of a field or parameter: a base type in the low six bits and these flags.
constexpr quint16 kMascaraBase = 0x003F;
constexpr quint16 kVariavel = 0x0040;
constexpr quint16 kArranjo = 0x0080;
constexpr quint16 kPseudo = 0x0100;
constexpr quint16 kEmbutida = 0x0400;

enum Base : quint16 {
    bInt = 1,
    bUInt = 2,
    bBool = 3,
    bFloat = 4,
    bBcd = 5,
    bDate = 6,
    bTime = 7,
    bTimestamp = 8,
    bZString = 9,
    bUnicode = 10,
    bBytes = 11,
    bAdt = 12,
    bArray = 13,
    bTabela = 14,
    bRef = 15,
    bDateTime = 17,
    bFmtBcd = 18,
    bSingle = 27,
    bDateTimeOffset = 36,
};

// A row's status byte.
constexpr quint8 kOriginal = 0x01;
constexpr quint8 kApagado = 0x02;
constexpr quint8 kInserido = 0x04;
constexpr quint8 kModificado = 0x08;
constexpr quint8 kNaoUsado = 0x20;
constexpr quint8 kInvisivel = kOriginal | kApagado | kNaoUsado;

// The high bit of a 4-byte length: a blob the provider never fetched.
constexpr quint32 kBlobAdiado = 0x80000000u;
constexpr qint64 kMsPorDia = 86400000;
// Day 1 of the packet is 0001-01-01, whose Julian day is 1721426.
constexpr qint64 kDeslocamentoJuliano = 1721425;

[[noreturn]] inline void invalido(const QString &motivo)
{
    throw Erro(QStringLiteral("Pacote de dados inválido: %1").arg(motivo));
}

inline quint64 inteiroLE(const uchar *p, int n)
{
    quint64 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline qint64 comSinal(quint64 v, int n)
{
    if (n >= 8)
        return qint64(v);
    const quint64 bitSinal = quint64(1) << (n * 8 - 1);
    return (v & bitSinal) ? qint64(v | ~((bitSinal << 1) - 1)) : qint64(v);
}

inline double doubleLE(const uchar *p)
{
    const quint64 bits = inteiroLE(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

inline QByteArray brutoInteiro(quint16 palavraTamanho, qint64 v)
{
    QByteArray r;
    for (int i = 0; i < palavraTamanho; ++i)
        r.append(char(quint64(v) >> (8 * i)));
    return r;
}

// The bytes a fixed-size value takes, which for a few types is not what the descriptor says.
inline int larguraFixa(quint16 palavraTamanho, quint16 palavraTipo)
{
    switch (palavraTipo & kMascaraBase) {
    case bBcd:
    case bFmtBcd:
        return 18;   // the platform copies a whole TBCD prefix whatever the descriptor says
    case bSingle:
        return 8;    // a float in 8 bytes, as the platform's converter has it
    case bTabela:
        return 4;
    default:
        return palavraTamanho;
    }
}

inline QString unicodeAteNul(const QByteArray &b)
{
    QString s(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(char16_t(uchar(b[2 * i]) | (uchar(b[2 * i + 1]) << 8)));
    const qsizetype fim = s.indexOf(QChar(0));
    return fim < 0 ? s : s.left(fim);
}

} // namespace lumaro::formatoPacote
