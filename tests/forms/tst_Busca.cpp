/*
 * Tests BuscarCidade and BuscarBairro, which return the identifier of a matching CIDADE or BAIRRO
 * row and insert one when none matches. Each test has its own ModuloTeste, whose dm the lookups
 * use, and a DialogosRoteirizados that records in mostradas every message shown, so a test can
 * expect none. Stored rows are read back with consultarFora. The cases cover blanks trimmed for
 * the lookup, letter case, values cut to the column width, identifiers stored ahead of the
 * generator and a blank name refused by the required-field rule. They also check that the lookups
 * leave cdsCida and cdsBair closed.
 */
#include "Apoio.h"
#include "uBusca.h"
#include "udmPrinc.h"

#include <functional>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// dm refers into m, so m must be declared before it, as members initialise in declaration order.
struct Busca : ::testing::Test
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();

    // Rows come in identifier order, so a newly inserted row comes last when its identifier is the
    // highest.
    QList<QVariantList> cidades()
    {
        return m.consultarFora(QStringLiteral("select ID_CIDADE, NOME, UF from CIDADE order by ID_CIDADE"));
    }
};

} // namespace

// A name matches only in the same state and with the same letter case, after the blanks around it
// are ignored. Each miss inserts exactly one row.
TEST_F(Busca, CidadeProcuradaSemBrancosPorNomeEEstado)
{
    // The only existing city before the lookups; every case compares its result with this
    // identifier.
    const int campinas = m.cidade(QStringLiteral("CAMPINAS"), QStringLiteral("SP"));
    struct Caso
    {
        const char *nome;
        const char *uf;
        bool existente;
    };
    const Caso casos[] = {
        {"CAMPINAS", "SP", true},
        {"  CAMPINAS ", "SP", true},
        {"CAMPINAS", "MG", false},
        {"Campinas", "SP", false},           // letter case counts
        {" SANTA BÁRBARA D'OESTE ", "SP", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const int antes = cidades().size();
        const int id = BuscarCidade(dm, QString::fromUtf8(c.nome), QString::fromLatin1(c.uf));
        EXPECT_EQ(id == campinas, c.existente);
        const auto depois = cidades();
        // Example: the MG, lower-case and SANTA BÁRBARA cases each miss, so the count goes 1 → 2 →
        // 3 → 4, while the two CAMPINAS/SP cases leave it unchanged.
        ASSERT_EQ(depois.size(), antes + (c.existente ? 0 : 1));
        if (!c.existente) {
            // Stored as given, blanks included, under the identifier returned.
            EXPECT_EQ(depois.last().value(0).toInt(), id);
            EXPECT_EQ(depois.last().value(1).toString(), QString::fromUtf8(c.nome));
            EXPECT_EQ(depois.last().value(2).toString(), QString::fromLatin1(c.uf));
        }
        // Each lookup must leave the client data set closed, whether it found the row or inserted
        // one.
        EXPECT_FALSE(dm.cdsCida.ativo());
    }
    // No message at any point, including for the inserted rows.
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
}

// A value wider than its column (CIDADE.NOME, BAIRRO.NOME 30, UF 2) is cut as it would be stored,
// for the lookup too: no server error, and the second lookup finds the row the first inserted.
TEST_F(Busca, ValoresMaisLargosQueAColunaSaoCortados)
{
    const QString longo = QStringLiteral("Vila Longa do Bom Jesus da Serra Alta");   // 37 characters
    struct Caso
    {
        const char *descricao;
        std::function<int()> buscar;
        const char *sql;
        QVariantList esperado;
    };
    const Caso casos[] = {
        {"estado de três letras",
         [&] { return BuscarCidade(dm, QStringLiteral("Itu"), QStringLiteral("SPX")); },
         "select NOME, UF from CIDADE where ID_CIDADE = ?",
         {QStringLiteral("Itu"), QStringLiteral("SP")}},
        {"nome de cidade longo",
         [&] { return BuscarCidade(dm, longo, QStringLiteral("MG")); },
         "select NOME, UF from CIDADE where ID_CIDADE = ?",
         {longo.left(30), QStringLiteral("MG")}},
        {"nome de bairro longo",
         [&] { return BuscarBairro(dm, longo); },
         "select NOME from BAIRRO where ID_BAIRRO = ?",
         {longo.left(30)}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.descricao);
        int id = 0;
        // The first call must not throw. The second, with the same arguments, must find the cut
        // row and return its identifier instead of inserting again.
        ASSERT_NO_THROW(id = c.buscar());
        EXPECT_EQ(c.buscar(), id);
        const auto linha = m.consultarFora(QString::fromLatin1(c.sql), {id});
        ASSERT_EQ(linha.size(), 1);
        // Example: longo has 37 characters and is stored as its first 30. "SPX" is stored as "SP",
        // and the name "Itu" is kept as given.
        EXPECT_EQ(linha.first(), c.esperado);
    }
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
}

TEST_F(Busca, BairroValeParaQualquerCidade)
{
    // Both spellings give one row and CENTRO gives a second, so the table ends with exactly 2 rows
    // and no city is involved.
    const int id = BuscarBairro(dm, QStringLiteral("JARDIM D'ÁVILA"));
    EXPECT_EQ(BuscarBairro(dm, QStringLiteral(" JARDIM D'ÁVILA  ")), id);
    EXPECT_NE(BuscarBairro(dm, QStringLiteral("CENTRO")), id);
    EXPECT_EQ(m.consultarFora(QStringLiteral("select count(*) from BAIRRO")).at(0).at(0).toInt(), 2);
    EXPECT_FALSE(dm.cdsBair.ativo());
}

TEST_F(Busca, IdentificadorAtrasadoDevolveONumeroGravado)
{
    // A row stored by another way under the number IDS would give next.
    dm.executarGeral(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (1, 'OUTRA', 'SP')"));
    dm.executarGeral(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (5, 'MAIS UMA', 'SP')"));
    int id = 0;
    // Caught here so that a throw reports the texts of the messages shown, not just the exception.
    try {
        id = BuscarCidade(dm, QStringLiteral("NOVA"), QStringLiteral("RJ"));
    } catch (...) {
        ADD_FAILURE() << dialogos.textos().join(u'|').toStdString();
    }
    EXPECT_EQ(id, 6);
    EXPECT_EQ(
        m.consultarFora(QStringLiteral("select NOME from CIDADE where ID_CIDADE = 6")).value(0).value(0).toString(),
        QStringLiteral("NOVA"));
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
}

TEST_F(Busca, NomeVazioERecusadoPelaRegraDeObrigatorios)
{
    // Three blanks become empty after trimming. The rule shows one message, then Abortar is
    // thrown, no row is inserted and cdsCida is left closed.
    EXPECT_THROW(BuscarCidade(dm, QStringLiteral("   "), QStringLiteral("SP")), Abortar);
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_TRUE(dialogos.mostradas[0].texto.startsWith(QStringLiteral("O campo Cidade no cadastro de CIDADE")))
        << dialogos.mostradas[0].texto.toStdString();
    EXPECT_FALSE(dm.cdsCida.ativo());
    EXPECT_TRUE(cidades().isEmpty());
}
