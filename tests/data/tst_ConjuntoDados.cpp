/*
 * Tests ConjuntoDados, the client-side dataset, against the same table read through plain Conexao
 * queries. The fixture creates one table with a column of each type the layer reads and inserts
 * six rows, one of them all NULL. The tests check fetched values with blobs read or loaded on
 * demand, refreshing in place, calculated fields filled by aoCalcular, and client-side ordering
 * compared with a stable sort of the raw values.
 */
#include "BaseTemporaria.h"
#include "BancoFirebird.h"
#include "ConjuntoDados.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <bit>
#include <gtest/gtest.h>
#include <numeric>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// A table of every column type the layer reads, with NULLs, accents, negatives and ties. The
// statement's own rows (linha()) are the oracle the dataset's rows are compared with.
struct Conjunto : ::testing::Test
{
    BaseTemporaria base;
    Conexao con;

    void SetUp() override
    {
        con.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
        con.executarImediato(QStringLiteral(
            "create table TIPOS (ID integer not null primary key, PEQUENO smallint, GRANDE bigint, "
            "DEC2 numeric(9,2), DEC4 numeric(18,4), REAL_ double precision, FLT float, DIA date, HORA time, "
            "QUANDO timestamp, FIXO char(5), NOME varchar(30), MEMO blob sub_type text, BIN blob sub_type binary, "
            "SIM boolean)"));
        // The 14 nulls fill every column after ID, so row 3 is NULL everywhere but its key.
        const QVariantList nulos(14);
        // Ties are deliberate: PEQUENO 7 and -3 twice each, GRANDE 9000000000 twice, DEC2 12.34
        // twice, QUANDO repeated. Names differ only in case or accent. REAL_ holds both 0.0 and
        // -0.0. Row 6 leaves its blob and boolean NULL.
        const QList<QVariantList> linhas = {
            {1, 7, Q_INT64_C(9000000000), 12.34, -0.0001, 2.5, 1.25, QDate(2024, 2, 29), QTime(23, 59, 58, 999),
             QDateTime(QDate(2024, 12, 9), QTime(8, 5, 59, 120)), QStringLiteral("SP"), QStringLiteral("Álvaro"),
             QStringLiteral("Observação “longa” €"), QByteArray("\x00\xFF\x81", 3), true},
            {2, -3, Q_INT64_C(-1), -12.34, 0.0, -2.5, -0.5, QDate(1858, 11, 17), QTime(0, 0),
             QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QStringLiteral("ÇÃ"), QStringLiteral("avenida"), QString(),
             QByteArray(), false},
            QVariantList{3} + nulos,
            {4, 7, Q_INT64_C(5), 0.0, 1.5, 0.0, 0.0, QDate(2024, 2, 29), QTime(12, 0),
             QDateTime(QDate(2024, 12, 9), QTime(8, 5, 59, 120)), QStringLiteral("SP"), QStringLiteral("Zebra"),
             QString(QChar(0x81)), QByteArray(70000, 'x'), true},
            {5, -3, Q_INT64_C(9000000000), 12.34, -7.25, -0.0, 3.0, QDate(2000, 1, 1), QTime(0, 0, 1),
             QDateTime(QDate(2024, 12, 9), QTime(8, 6)), QStringLiteral("sp"), QStringLiteral("álvaro"),
             QStringLiteral(""), QByteArray("b"), false},
            {6, 100, Q_INT64_C(0), 99.99, 2.0, 1e300, 2.0, QDate(2024, 3, 1), QTime(6, 30),
             QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QStringLiteral("SP"), QStringLiteral("Álvaro"),
             QStringLiteral("x"), QVariant(), QVariant()},
        };
        for (const QVariantList &l : linhas)
            con.executar(QStringLiteral("insert into TIPOS values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), l);
    }

    // Ordering by ID makes the row at position p the one with ID p + 1, which later tests rely on.
    static QString sql() { return QStringLiteral("select * from TIPOS order by ID"); }
};

} // namespace

TEST_F(Conjunto, LinhasBuscadasTrazemOsValoresDaPropriaConsulta)
{
    // Each pass builds a new dataset, so the two blob-reading modes are compared with the same
    // oracle.
    for (const bool sobDemanda : {false, true}) {
        SCOPED_TRACE(sobDemanda ? "binaries on demand" : "binaries read");
        const QList<QVariantList> esperado = con.consultar(sql());
        ConjuntoDados ds(QStringLiteral("cdsTipos"), &con);
        ds.definirSql(sql());
        ds.definirBinariosSobDemanda(sobDemanda);
        ds.abrir();
        ASSERT_EQ(ds.quantidade(), esperado.size());
        ASSERT_EQ(ds.campos().size(), esperado[0].size());
        for (int pos = 0; pos < ds.quantidade(); ++pos) {
            for (int c = 0; c < ds.campos().size(); ++c) {
                const QVariant v = ds.valorEm(pos, c), e = esperado[pos][c];
                SCOPED_TRACE(QStringLiteral("row %1, %2").arg(pos).arg(ds.campos()[c]->nome).toStdString());
                ASSERT_EQ(v.isNull(), e.isNull()) << v.toString().toStdString();
                if (e.isNull())
                    continue;
                // Doubles are compared by bit pattern, so 0.0 and -0.0, which compare equal, must
                // still match exactly.
                if (e.typeId() == QMetaType::Double)
                    EXPECT_EQ(std::bit_cast<qint64>(v.toDouble()), std::bit_cast<qint64>(e.toDouble()));
                else
                    EXPECT_EQ(v, e) << v.toString().toStdString() << " / " << e.toString().toStdString();
            }
        }
    }
}

TEST_F(Conjunto, AtualizarFicaNaMesmaLinhaERolaUmaVez)
{
    ConjuntoDados ds(QStringLiteral("cdsTipos"), &con);
    ds.definirSql(sql());
    // The key field lets the refresh find the same row again after re-reading.
    ds.definirCamposChave({QStringLiteral("ID")});
    ds.abrir();
    QList<int> rolagens;
    ds.depoisRolar = [&](ConjuntoDados &d) { rolagens << d.valor(QStringLiteral("ID")).toInt(); };
    for (const int id : {1, 4, 6}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(ds.localizar(QStringLiteral("ID"), {id}));
        // Cleared after localizar so its own scroll is not counted. The refresh must fire
        // depoisRolar exactly once, on the same ID.
        rolagens.clear();
        ds.atualizar();
        EXPECT_EQ(ds.valor(QStringLiteral("ID")).toInt(), id);
        EXPECT_EQ(rolagens, QList<int>{id});
    }
}

TEST_F(Conjunto, CalculadosDeCadaLinhaBuscada)
{
    ConjuntoDados ds(QStringLiteral("cdsTipos"), &con);
    ds.definirSql(sql());
    ds.adicionarCalculado(QStringLiteral("ROTULO"), TipoColuna::Texto, 40);
    ds.adicionarCalculado(QStringLiteral("DOBRO"), TipoColuna::Inteiro, 0);
    // The handler runs for each fetched row. DOBRO is left NULL when PEQUENO is NULL. ROTULO joins
    // NOME and the padded CHAR(5) FIXO, as in "Álvaro/SP   ".
    ds.aoCalcular = [](ConjuntoDados &d) {
        const Campo &p = d.campo(QStringLiteral("PEQUENO"));
        if (!p.nulo())
            d.definir(QStringLiteral("DOBRO"), p.inteiro() * 2);
        d.definir(QStringLiteral("ROTULO"),
                  d.campo(QStringLiteral("NOME")).texto() + u'/' + d.campo(QStringLiteral("FIXO")).texto());
        // A handler may also change a fetched field; the row keeps what it set.
        if (d.campo(QStringLiteral("ID")).inteiro() == 4)
            d.definir(QStringLiteral("NOME"), QStringLiteral("Zé"));
    };
    ds.abrir();
    ASSERT_EQ(ds.quantidade(), 6);
    const int rotulo = ds.campo(QStringLiteral("ROTULO")).indice(), dobro = ds.campo(QStringLiteral("DOBRO")).indice(),
              nome = ds.campo(QStringLiteral("NOME")).indice(), memo = ds.campo(QStringLiteral("MEMO")).indice();
    EXPECT_EQ(ds.valorEm(0, rotulo).toString(), QStringLiteral("Álvaro/SP   "));
    EXPECT_EQ(ds.valorEm(0, dobro).toInt(), 14);
    EXPECT_EQ(ds.valorEm(1, dobro).toInt(), -6);
    // Row ID 3 has NULL NOME and FIXO, which read as empty text, leaving only the "/".
    EXPECT_EQ(ds.valorEm(2, rotulo).toString(), QStringLiteral("/"));
    EXPECT_TRUE(ds.valorEm(2, dobro).isNull());
    // The handler builds ROTULO before it renames NOME, so row ID 4 keeps "Zebra" in ROTULO but
    // shows "Zé" in NOME.
    EXPECT_EQ(ds.valorEm(3, nome).toString(), QStringLiteral("Zé"));
    EXPECT_EQ(ds.valorEm(3, rotulo).toString(), QStringLiteral("Zebra/SP   "));
    EXPECT_EQ(ds.valorEm(3, memo).toString(), QString(QChar(0x81)));
    EXPECT_EQ(ds.valorEm(4, nome).toString(), QStringLiteral("álvaro"));
    EXPECT_EQ(ds.valorEm(5, dobro).toInt(), 200);
}

// Every order is checked against a plain stable sort of the fetched values: NULL first, texts as
// the operator reads them (Portuguese), numbers, dates and times by value, ties in the order the
// rows had before (fetch order after an open).
TEST_F(Conjunto, OrdemDoClienteIgualAUmaOrdenacaoDosValores)
{
    QCollator colacao(QLocale(QLocale::Portuguese, QLocale::Brazil));
    colacao.setNumericMode(false);
    // Returns -1, 0 or 1. NULL sorts before any value. Text goes through the Brazilian Portuguese
    // collator with numeric mode off. Everything else uses QVariant::compare.
    auto comparar = [&](const QVariant &a, const QVariant &b) {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
        if (a.typeId() == QMetaType::QString)
            return colacao.compare(a.toString(), b.toString());
        return QVariant::compare(a, b) < 0 ? -1 : (QVariant::compare(a, b) > 0 ? 1 : 0);
    };
    const QList<QVariantList> linhas = con.consultar(sql());
    ConjuntoDados ds(QStringLiteral("cdsTipos"), &con);
    ds.definirSql(sql());
    ds.abrir();
    const char *ordens[] = {"NOME",  "FIXO", "NOME;PEQUENO", "PEQUENO;NOME", "GRANDE", "DEC2;ID", "DEC4",
                            "REAL_", "FLT",  "DIA;HORA",     "HORA",         "QUANDO", "SIM",     "FIXO;QUANDO;DEC4"};
    // Starts as the identity and is never reset: each stable sort begins from the previous order,
    // the same as the dataset, whose ties keep the order it had before.
    std::vector<int> esperado(size_t(linhas.size()));
    std::iota(esperado.begin(), esperado.end(), 0);
    for (const char *ordem : ordens) {
        SCOPED_TRACE(ordem);
        QList<int> campos;
        for (const QString &n : QString::fromLatin1(ordem).split(u';'))
            campos << ds.campo(n).indice();
        std::stable_sort(esperado.begin(), esperado.end(), [&](int a, int b) {
            for (int c : campos)
                if (const int r = comparar(linhas[a][c], linhas[b][c]))
                    return r < 0;
            return false;
        });
        ds.definirCamposIndice(QString::fromLatin1(ordem));
        std::vector<int> obtido;
        for (int pos = 0; pos < ds.quantidade(); ++pos)
            obtido.push_back(ds.valorEm(pos, 0).toInt() - 1);
        EXPECT_EQ(obtido, esperado);
    }
}
