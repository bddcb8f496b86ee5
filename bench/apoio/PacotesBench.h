#pragma once

#include "PacoteDados.h"

#include <QByteArray>
#include <QString>

// What the receiving benchmarks share: the same packages, the same starting database.
namespace lumaro::bench {

inline const QString kCnpjGrafica = QStringLiteral("12345678000195");

// A square JPEG image with a diagonal of other colours, so that it does not compress to nothing.
QByteArray jpeg(int lado, unsigned rgb);
// Package i of a series: ten municipalities, a hundred responsible companies, 150 requesting
// ones, twenty cities and fifty neighbourhoods, so that most packages find most of their rows.
PacoteDados pacote(int i, const QByteArray &brasao, const QByteArray &assinatura);
// A new database with the print shop of the packages.
void prepararBase(const QString &banco);

} // namespace lumaro::bench
