#pragma once

#include "PacoteDados.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>
#include <QString>
#include <QStringList>

// What the exchange tests share: paths, running programs, the reference decoder as an oracle.
namespace apoio {

// The external reference corpus (setting LUMARO_EXTERNO): packet fixtures and the reference decoder.
// Empty when it is there; otherwise why the tests that need it are skipped.
QString faltaCorpusExterno();
inline bool temCorpusExterno()
{
    return faltaCorpusExterno().isEmpty();
}
QString pastaFixtures();
QStringList fixtures();   // every .cds of the shared fixtures, full paths
QString ferramenta();     // build/bin/lumaro-pacote

QByteArray ler(const QString &caminho);
void gravar(const QString &caminho, const QByteArray &dados);

struct Execucao
{
    int codigo = -1;
    QByteArray saida;
    QByteArray erro;
};
// semVariaveis: environment variables the program runs without.
Execucao executar(const QString &programa, const QStringList &args, const QString &pasta = {},
                  const QStringList &semVariaveis = {});

// The reference decoder's reading of each file, keyed by file name (see oraculo_cds.py).
QJsonObject oraculo(const QStringList &arquivos);
// Runs another sub-command of oraculo_cds.py; fails the test when it does.
void oraculoGerar(const QStringList &args);

// Checks one of our values against the oracle's representation; returns an empty text when equal.
QString diferenca(const lumaro::CampoPacote &campo, const QVariant &nosso, const QJsonObject &oraculo);

// The print shop of the tests' packages.
inline const QString kCnpjGrafica = QStringLiteral("12345678000195");
// Every field of an AIDF package from a municipality, for request `numero`.
QVariantMap pacotePadrao(int numero, const QString &cnpjPref = QStringLiteral("46395000000139"));
// Writes X.PrefGraf holding X.Aidf; fields named in omitir are left out of the packet itself. A
// text longer than its field's width, or given for a field of another kind, is declared in a text
// field wide enough.
// nomeBruto, when given, is the member's stored name instead: bytes without the UTF-8 flag.
void criarPacote(const QString &arquivo, const QVariantMap &valores, const QStringList &omitir = {},
                 const QByteArray &nomeBruto = {});
// The values with some of them changed.
QVariantMap com(QVariantMap base, const QVariantMap &mudancas);

// A small real JPEG image.
QByteArray jpeg(int largura, int altura, unsigned rgb);

} // namespace apoio

// Skips the rest of the test, saying why, when the external reference corpus is missing.
#define LUMARO_EXIGIR_EXTERNO()                                                                                        \
    do {                                                                                                               \
        const QString falta_ = apoio::faltaCorpusExterno();                                                            \
        if (!falta_.isEmpty())                                                                                         \
            GTEST_SKIP() << falta_.toStdString();                                                                      \
    } while (0)
