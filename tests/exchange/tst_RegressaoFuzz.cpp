// Every input that once broke a fuzz target, replayed against the property the target checks.
#include "fuzz/Verificacoes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumaro;

namespace {

// Lists the regression inputs for one fuzz target as every regular file in that target's folder
// under the source tree, sorted by name so that failures come in a stable order. A missing folder
// gives an empty list, which each test then rejects.
QStringList entradas(const char *alvo)
{
    const QDir d(QStringLiteral(LUMARO_SOURCE_DIR "/tests/exchange/fuzz/regressao/") + QLatin1String(alvo));
    QStringList r;
    for (const QString &f : d.entryList(QDir::Files, QDir::Name))
        r << d.filePath(f);
    return r;
}

QByteArray ler(const QString &caminho)
{
    QFile f(caminho);
    // A file that cannot be opened is recorded as a test failure. It still returns readAll's empty
    // result, so the check then runs on empty input.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
    return f.readAll();
}

} // namespace

TEST(RegressaoFuzz, PacotesReescritosSeLeemDeNovo)
{
    const QStringList arquivos = entradas("fuzz_pacote");
    ASSERT_FALSE(arquivos.isEmpty());
    for (const QString &a : arquivos) {
        SCOPED_TRACE(a.toStdString());
        // The check returns a description of what went wrong. Comparing it as a std::string with
        // an empty one makes gtest print that description whenever it is not empty.
        EXPECT_EQ(fuzz::falhaAoReescrever(ler(a)).toStdString(), std::string());
    }
}

TEST(RegressaoFuzz, ExtracoesNaoDeixamNadaForaNemPelaMetade)
{
    const QStringList arquivos = entradas("fuzz_extracao");
    ASSERT_FALSE(arquivos.isEmpty());
    for (const QString &a : arquivos) {
        SCOPED_TRACE(a.toStdString());
        // Each input gets a fresh temporary folder, so files left by one extraction cannot affect
        // the next.
        QTemporaryDir base;
        ASSERT_TRUE(QFile::copy(a, base.filePath(QStringLiteral("entrada.PrefGraf"))));
        EXPECT_EQ(fuzz::falhaAoExtrair(base.path()).toStdString(), std::string());
    }
}
