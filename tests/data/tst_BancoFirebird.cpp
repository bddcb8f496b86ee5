/*
 * Integration tests of the Firebird layer against a freshly created database: script splitting,
 * connection character set and isolation, NULLs, types and blobs, server errors with their GDS
 * codes, transactions, Portuguese error wording, typed conversion errors, optional schema columns
 * and resources released after failed statements. Each database test gets its own BaseTemporaria
 * and opens a Conexao on it in SetUp, so no data leaks between tests.
 */
#include "BaseTemporaria.h"
#include "BancoFirebird.h"
#include "ConjuntoDados.h"
#include "CriadorBase.h"

#include <QDateTime>
#include <functional>
#include <QFile>
#include <unistd.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

struct Banco : ::testing::Test
{
    // Declared before con, so it is built first and destroyed after the connection.
    BaseTemporaria base;
    Conexao con;
    void SetUp() override { con.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco)); }
};

} // namespace

TEST(DividirScript, TerminadorTrocadoComentariosETextos)
{
    // Semicolons inside comments and quoted text do not split. "SET TERM" switches the terminator
    // to "^" and back, and the SET TERM lines themselves do not appear among the statements.
    // Comments and terminators are stripped from what is returned.
    const QStringList c = dividirScript(QStringLiteral("/* a; b */ create table A (X char(1) default ';');\n"
                                                       "-- linha; comentada\n"
                                                       "SET TERM ^ ;\n"
                                                       "create procedure P as begin x = 1; end^\n"
                                                       "SET TERM ; ^\n"
                                                       "select 1 from rdb$database;"));
    ASSERT_EQ(c.size(), 3);
    EXPECT_EQ(c[0], QStringLiteral("create table A (X char(1) default ';')"));
    EXPECT_EQ(c[1], QStringLiteral("create procedure P as begin x = 1; end"));
    EXPECT_EQ(c[2], QStringLiteral("select 1 from rdb$database"));
}

TEST_F(Banco, AnexoWin1252LeituraConfirmadaETextosComAcento)
{
    // The connection's own attachment and transaction rows, from the monitoring tables, show the
    // character set and isolation level it opened with.
    const auto r =
        con.consultar(QStringLiteral("select a.MON$CHARACTER_SET_ID, t.MON$ISOLATION_MODE from MON$ATTACHMENTS a "
                                     "join MON$TRANSACTIONS t on t.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID "
                                     "where a.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toInt(), 53);   // WIN1252
    EXPECT_EQ(r[0][1].toInt(), 2);    // read committed

    // The en dash, curly quotes and "€" all fit the code page but lie above 0x7F.
    const QString nome = QStringLiteral("SÃO JOÃO AÇÚ – “aspas” €");
    con.executar(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (?, ?, ?)"),
                 {1, nome, QStringLiteral("SP")});
    const auto c =
        con.consultar(QStringLiteral("select NOME, octet_length(NOME), UF from CIDADE where NOME = ?"), {nome});
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0][0].toString(), nome);
    // octet_length equal to the character count shows the text was stored one byte per character.
    EXPECT_EQ(c[0][1].toInt(), nome.size()); // one byte a character
}

TEST_F(Banco, NulosTiposEBlobs)
{
    con.executar(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME) values (1, 'X')"));
    con.executar(
        QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, ID_CIDADE, BRASAO) values (?, ?, ?, ?, ?)"),
        {7, QStringLiteral("12345678000195"), QStringLiteral("Pref"), QVariant(), QByteArray(70000, '\xAB')});
    auto r = con.consultar(QStringLiteral("select ID_CIDADE, BRASAO, NOMEDEPARTAMENTO from PREFEITURA"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_TRUE(r[0][0].isNull());
    EXPECT_EQ(r[0][1].toByteArray(), QByteArray(70000, '\xAB'));
    EXPECT_TRUE(r[0][2].isNull());

    // CHAR keeps its exact length; text blobs come back as text; timestamps keep milliseconds.
    const QDateTime quando(QDate(2024, 2, 29), QTime(13, 45, 30, 123));
    // The text "42" bound to a parameter cast as integer is converted by the server.
    r = con.consultar(
        QStringLiteral("select cast('S' as char(3)), cast('ação' as blob sub_type text), cast(? as timestamp), "
                       "cast(? as integer) from rdb$database"),
        {quando, QStringLiteral("42")});
    EXPECT_EQ(r[0][0].toString(), QStringLiteral("S  "));
    EXPECT_EQ(r[0][1].toString(), QStringLiteral("ação"));
    EXPECT_EQ(r[0][2].toDateTime(), quando);
    EXPECT_EQ(r[0][3].toInt(), 42);
}

TEST_F(Banco, ErrosTrazemCodigosGdsETextoDoServidor)
{
    con.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (1, 'Centro')"));
    try {
        con.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (1, 'Outro')"));
        FAIL() << "a duplicate key was accepted";
    } catch (const ErroBanco &e) {
        EXPECT_TRUE(e.tem(gds::unique_key_violation));
        EXPECT_TRUE(e.texto().contains(
            QLatin1String("violation of PRIMARY or UNIQUE KEY constraint \"PK_BAIRRO\" on table \"BAIRRO\"")))
            << e.texto().toStdString();
        // -803 is the SQLCODE the test expects for a duplicate key.
        EXPECT_EQ(e.sqlcode(), -803);
    }
    try {
        con.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (2, NULL)"));
        FAIL();
    } catch (const ErroBanco &e) {
        EXPECT_TRUE(e.tem(gds::not_valid));
        EXPECT_TRUE(e.texto().contains(QLatin1String("validation error for column \"BAIRRO\".\"NOME\"")))
            << e.texto().toStdString();
    }
    try {
        // A three-letter value for UF must be refused with an arithmetic-exception code.
        con.executar(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (?, ?, ?)"),
                     {3, QStringLiteral("X"), QStringLiteral("SPX")});
        FAIL();
    } catch (const ErroBanco &e) {
        EXPECT_TRUE(e.tem(gds::arith_except)) << e.texto().toStdString();
    }
}

TEST_F(Banco, TransacaoExplicitaDesfeitaNaoDeixaRastro)
{
    con.iniciarTransacao();
    con.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (1, 'Centro')"));
    // Inside the transaction the connection sees its own insert, while the second connection,
    // opened separately, still counts zero.
    EXPECT_EQ(con.consultar(QStringLiteral("select count(*) from BAIRRO")).at(0).at(0).toInt(), 1);
    Conexao outra;
    outra.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
    EXPECT_EQ(outra.consultar(QStringLiteral("select count(*) from BAIRRO")).at(0).at(0).toInt(), 0);
    // After the rollback the transaction must be over and the row gone.
    con.desfazer();
    EXPECT_FALSE(con.emTransacao());
    EXPECT_EQ(con.consultar(QStringLiteral("select count(*) from BAIRRO")).at(0).at(0).toInt(), 0);
}

TEST(Conexao, BaseInexistenteDaErroDeAbertura)
{
    QTemporaryDir dir;
    Conexao con;
    try {
        con.abrir(dir.filePath(QStringLiteral("NaoExiste.fdb")), QLatin1String(kUsuarioBanco),
                  QLatin1String(kSenhaBanco));
        FAIL();
    } catch (const ErroBanco &e) {
        EXPECT_TRUE(e.tem(gds::io_error));
        EXPECT_TRUE(e.texto().contains(QLatin1String("No such file or directory"))) << e.texto().toStdString();
    }
    // A failed open must leave the connection marked closed.
    EXPECT_FALSE(con.aberta());
}

// What the server says reaches the operator with a Portuguese wording first and the server's text
// after it, the system's own words (in the Brazilian locale, UTF-8) decoded as they were written.
TEST(Conexao, ErroDoServidorEmPortuguesComOTextoDoFirebirdDepois)
{
    // The current locale is saved so it can be restored. It is restored before the assertions, so
    // a failing check cannot leave later tests in pt_BR.
    const std::string antes = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr)
        << "falta a localização pt_BR.UTF-8 (scripts/instalar-dependencias.sh a gera)";
    QTemporaryDir dir;
    Conexao con;
    QString mensagem;
    try {
        con.abrir(dir.filePath(QStringLiteral("NaoExiste.fdb")), QLatin1String(kUsuarioBanco),
                  QLatin1String(kSenhaBanco));
    } catch (const ErroBanco &e) {
        // Any other exception type would escape and fail the test. If nothing is thrown, the empty
        // message fails the checks below.
        mensagem = e.mensagem();
    }
    std::setlocale(LC_ALL, antes.c_str());
    // The Portuguese wording comes first, then a carriage return and "Mensagem do Firebird:", then
    // the server's text, which must end with the system's Portuguese error string decoded intact.
    EXPECT_TRUE(
        mensagem.startsWith(QStringLiteral("Não foi possível abrir ou gravar o arquivo da base de dados.\r"
                                           "Mensagem do Firebird: I/O error during \"open\" operation for file")))
        << mensagem.toStdString();
    EXPECT_TRUE(mensagem.endsWith(QStringLiteral("Arquivo ou diretório inexistente"))) << mensagem.toStdString();
}

// A typed value that is not of the field's type: the data layer's refusal, in Portuguese.
TEST(Campo, ValorQueNaoEhDoTipoDoCampoERecusadoEmPortugues)
{
    // Each value has the wrong shape for its column type: a suffix, a fraction for a big integer,
    // two decimal separators, 31 February, hour 25 and a bare "0".
    const struct
    {
        TipoColuna tipo;
        const char *valor;
        const char *erro;
    } casos[] = {
        {TipoColuna::Inteiro, "107x", "'107x' não é um número inteiro válido"},
        {TipoColuna::Grande, "12.5", "'12.5' não é um número inteiro válido"},
        {TipoColuna::Real, "1,2,3", "'1,2,3' não é um número válido"},
        {TipoColuna::Data, "31/02/2026", "'31/02/2026' não é uma data válida"},
        {TipoColuna::Hora, "25:61", "'25:61' não é uma hora válida"},
        {TipoColuna::DataHora, "0", "'0' não é uma data e hora válida"},
    };
    for (const auto &c : casos) {
        Campo campo;
        campo.tipo = c.tipo;
        try {
            campo.converter(QString::fromUtf8(c.valor));
            ADD_FAILURE() << c.valor << " foi aceito";
        } catch (const Erro &e) {
            EXPECT_EQ(e.mensagem(), QString::fromUtf8(c.erro));
        }
    }
}

TEST(CriadorBase, SemOutlookDeixaAColunaDeFora)
{
    // OpcoesCriacao{false} builds a schema without the OUTLOOK column, and the default
    // BaseTemporaria built below has it.
    BaseTemporaria antiga(OpcoesCriacao{false});
    Conexao con;
    con.abrir(antiga.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
    // The system catalogue holds one RDB$RELATION_FIELDS row per column, so the count is 0 or 1.
    const auto sql =
        QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'PARAMETRO_SISTEMA' "
                       "and RDB$FIELD_NAME = 'OUTLOOK'");
    EXPECT_EQ(con.consultar(sql).at(0).at(0).toInt(), 0);
    BaseTemporaria nova;
    Conexao con2;
    con2.abrir(nova.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
    EXPECT_EQ(con2.consultar(sql).at(0).at(0).toInt(), 1);
}

TEST_F(Banco, CaractereForaDoWin1252EhErroDoBancoENaoViraInterrogacao)
{
    // A VARCHAR parameter and a text-blob parameter are both tried, so both conversion paths must
    // refuse the character.
    for (const QString &sql : {QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (1, ?)"),
                               QStringLiteral("select cast(? as blob sub_type text) from rdb$database")}) {
        try {
            con.consultar(sql, {QStringLiteral("Bairro 中")});
            FAIL() << sql.toStdString();
        } catch (const ErroBanco &e) {
            EXPECT_TRUE(e.tem(gds::arith_except));
            EXPECT_TRUE(e.texto().contains(QLatin1String("Cannot transliterate"))) << e.texto().toStdString();
        }
    }
    // The refused insert must leave no row behind.
    EXPECT_EQ(con.consultar(QStringLiteral("select count(*) from BAIRRO")).at(0).at(0).toInt(), 0);
}

// Every way a statement can fail gives back what the client library lent it: memory does not
// grow with the number of failures.
TEST_F(Banco, ComandosRecusadosNaoDeixamMemoriaPresa)
{
    con.executar(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (1, 'Itu', 'SP')"));
    // Three statements prepared once, each meant to fail at a different stage. Binding "doze" to
    // an integer parameter fails when the cursor opens. Dividing by ID_CIDADE - 1 divides by zero
    // on the one row, which has ID 1, so it fails at the first fetch. "SPX" in UF fails on
    // execute.
    Comando porNumero(con, QStringLiteral("select NOME from CIDADE where ID_CIDADE = ?"));
    porNumero.definir(0, QStringLiteral("doze"));
    Comando divisao(con, QStringLiteral("select 1 / (ID_CIDADE - 1) from CIDADE"));
    Comando estado(con, QStringLiteral("update CIDADE set UF = ? where ID_CIDADE = 1"));
    estado.definir(0, QStringLiteral("SPX"));
    struct Caso
    {
        const char *descricao;
        std::function<void()> falhar;
    };
    const Caso casos[] = {
        {"cursor recusado ao abrir", [&] { porNumero.abrir(); }},
        {"consulta recusada na primeira linha", [&] { divisao.executar(); }},
        {"comando recusado ao executar", [&] { estado.executar(); }},
        {"comando recusado ao preparar", [&] { Comando c(con, QStringLiteral("select NADA from CIDADE")); }},
    };
    // The client library keeps its objects in pools of its own, beyond malloc's counters: the
    // process's resident memory is what shows them.
    const auto emUso = [] {
        QFile f(QStringLiteral("/proc/self/statm"));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(0);
        // The second field of /proc/self/statm is the resident size in pages, which is multiplied
        // by the page size. If the file cannot be read, both readings are 0 and the growth is 0.
        return f.readAll().split(' ').value(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.descricao);
        // 100 warm-up failures first, so the pools reach a steady size before the first reading.
        for (int i = 0; i < 100; ++i)
            EXPECT_THROW(k.falhar(), ErroBanco);
        const qint64 antes = emUso();
        constexpr int vezes = 2000;
        for (int i = 0; i < vezes; ++i)
            ASSERT_THROW(k.falhar(), ErroBanco);
        // One metadata object left behind costs some 470 bytes a call, a result set some 100.
        EXPECT_LT((emUso() - antes) / vezes, 40) << (emUso() - antes) << " bytes depois de " << vezes << " falhas";
    }
}
