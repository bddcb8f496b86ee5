/*
 * Checks the Windows-1252 conversions both ways and the console dialog's one-line transcript.
 * DialogosConsole writes to a FILE*, so the output can be captured in a memory stream and read
 * back as text.
 */
#include "Win1252.h"

#include <gtest/gtest.h>

using namespace lumaro;

TEST(Win1252, IdaEVoltaDeTodoByteDefinido)
{
    // Starts at 1, so byte zero is never tried. Each other single byte must decode to a character
    // that encodes back to the same byte.
    for (int b = 1; b < 256; ++b) {
        const QByteArray um(1, char(b));
        const QString c = deWin1252(um);
        ASSERT_EQ(paraWin1252(c), um) << b;
    }
}

TEST(Win1252, CaracteresForaDaPaginaViramInterrogacao)
{
    bool ok = true;
    // A character outside the code page becomes "?" and clears ok. The others still convert: "€"
    // becomes 0x80.
    EXPECT_EQ(paraWin1252(QStringLiteral("a中€"), &ok), QByteArray("a?\x80"));
    EXPECT_FALSE(ok);
    // ok is reset to true by a call whose characters all fit.
    EXPECT_EQ(paraWin1252(QStringLiteral("ÇÃO—"), &ok), QByteArray("\xC7\xC3O\x97"));
    EXPECT_TRUE(ok);
}

#include "DialogosConsole.h"

#include <cstdio>

TEST(DialogosConsole, UmaLinhaPorMensagemComAResposta)
{
    char *buf = nullptr;
    size_t tamanho = 0;
    // open_memstream sets buf and tamanho only on flush or close, so fclose must come before the
    // text is read.
    FILE *saida = open_memstream(&buf, &tamanho);
    DialogosConsole nao(false, saida);
    // The answer given is Nao. In the transcript the carriage return in the text turns into a
    // space and the answer follows in brackets.
    EXPECT_EQ(nao.mostrar({QStringLiteral("Pergunta"), QStringLiteral("Receber de novo?\rSim ou não"), Icone::Pergunta,
                           true, Sim | Nao, Nao}),
              Nao);
    DialogosConsole sim(true, saida);
    EXPECT_EQ(
        sim.mostrar({QStringLiteral("Pergunta"), QStringLiteral("De novo?"), Icone::Pergunta, true, Sim | Nao, Nao}),
        Sim);
    // With only Ok the line has no bracketed answer, and the leading space of the title is
    // dropped.
    EXPECT_EQ(sim.mostrar({QStringLiteral(" Erro"), QStringLiteral("Falhou"), Icone::Erro, false, Ok, Ok}), Ok);
    std::fclose(saida);
    EXPECT_EQ(QString::fromLocal8Bit(buf, qsizetype(tamanho)),
              QStringLiteral("Pergunta: Receber de novo? Sim ou não [Não]\nPergunta: De novo? [Sim]\nErro: Falhou\n"));
    std::free(buf);
}
