/*
 * Tests GerarArquivoRetorno, which writes the request selected in cdsSoliGera as a zipped return
 * package under the program folder's Aidfs/Retorno. The fixture seeds one municipality and two
 * companies, pedido adds a request with an observation of type 'P', irPara reopens the request
 * list on that request, and lerPacote unzips the .Graf archive and parses its single .Aidf member.
 * The tests check the package's name and fields, which observation goes into it, that datasets are
 * closed after success and after failure, and which file errors count as failures.
 */
#include "ArquivoZip.h"
#include "BaseTemporaria.h"
#include "DialogosRoteirizados.h"
#include "PacoteDados.h"
#include "uRetorno.h"
#include "udmPrinc.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

struct Retorno : ::testing::Test
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();
    QTemporaryDir programa;
    // Written into DATA_HORA_FINALIZA by pedido and expected back unchanged as the package's
    // FINALIZADAEM.
    const QDateTime finalizada{QDate(2024, 12, 9), QTime(15, 30, 12)};

    void SetUp() override
    {
        m.grafica();
        // pedido's insert refers to these ids: municipality 3, responsible company 1 and
        // requesting company 2. Their CNPJs are what the first test expects in CNPJ_PREF,
        // CNPJ_RESP and CNPJ_SOLI.
        dm.executarGeral(
            QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME) values (3, '46395000000139', 'P')"));
        dm.executarGeral(QStringLiteral(
            "insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (1, '11222333000181', 'R')"));
        dm.executarGeral(
            QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (2, '12345678909', 'S')"));
    }
    void pedido(qint64 numero, const QString &status)
    {
        dm.executarGeral(
            QStringLiteral(
                "insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, ID_GRAFICA, MODELO_NF, "
                "TIPO_NF, NUME_INICIAL, NUME_FINAL, STATUS, DATA_HORA_FINALIZA, ID_SOLIC_AIDF_EMISSOR) "
                "values (?, 3, 1, 2, 1, 'M', 'T', 1, 50, ?, ?, 777)"),
            {numero, status, finalizada});
        // Same request and municipality, type 'P'. The package's OBSERVACAO is expected to ignore
        // it and take only type 'G'.
        dm.executarGeral(QStringLiteral("insert into OBSER_SOLI_AIDF values (?, 3, 'P', 'da prefeitura')"), {numero});
    }
    void irPara(qint64 numero)
    {
        // Closing and reopening runs the query again, so requests inserted since the last open can
        // be located. A failed ASSERT here leaves only this helper, not the calling test.
        dm.cdsSoliGera.fechar();
        dm.cdsSoliGera.abrir();
        ASSERT_TRUE(dm.cdsSoliGera.localizar(QStringLiteral("NUMERO_AIDF_PREF"), {numero}));
    }
    // The print shop's observation of a request, opened as the answer opens it.
    void abrirObservacao(qint64 numero)
    {
        dm.cdsObse.definirParametro(QStringLiteral("numero"), numero);
        dm.cdsObse.definirParametro(QStringLiteral("id_pref"), 3);
        dm.cdsObse.definirParametro(QStringLiteral("tipo_obs"), QStringLiteral("G"));
        dm.cdsObse.abrir();
    }
    PacoteDados lerPacote(const QString &caminho)
    {
        const auto membros = ArquivoZip::membros(caminho + QStringLiteral(".Graf"));
        // A resend must replace the .Aidf member rather than add a second one. EXPECT is used
        // because gtest's ASSERT needs a void function.
        EXPECT_EQ(membros.size(), 1);
        // The member is named after the package: 000001234GrafRe.Graf holds 000001234GrafRe.Aidf.
        return PacoteDados::ler(ArquivoZip::lerMembro(caminho + QStringLiteral(".Graf"),
                                                      QFileInfo(caminho).fileName() + QStringLiteral(".Aidf")));
    }
};

} // namespace

TEST_F(Retorno, PacoteDoPedidoAceitoComOitoCamposESemObservacaoDaGrafica)
{
    pedido(1234, QStringLiteral("5"));
    irPara(1234);
    QString numero, caminho;
    // numero and caminho are outputs. The number is padded to nine digits, so 1234 gives
    // 000001234, and caminho has no extension.
    ASSERT_TRUE(GerarArquivoRetorno(dm, programa.path(), numero, caminho));
    EXPECT_EQ(numero, QStringLiteral("000001234"));
    EXPECT_EQ(caminho, programa.path() + QStringLiteral("/Aidfs/Retorno/000001234GrafRe"));
    // Only the archive is left; the .Aidf packet written beside it has been removed.
    EXPECT_EQ(QDir(programa.filePath(QStringLiteral("Aidfs/Retorno"))).entryList(QDir::Files),
              QStringList{QStringLiteral("000001234GrafRe.Graf")});
    const PacoteDados p = lerPacote(caminho);
    QStringList nomes;
    for (const auto &c : p.campos)
        nomes << c.nome;
    EXPECT_EQ(nomes,
              (QStringList{"NUMERO_AIDF", "CNPJ_PREF", "CNPJ_RESP", "CNPJ_SOLI", "FINALIZADAEM", "OBSERVACAO",
                           "ID_SOLI_AIDF_EMISSOR", "STATUS"}));
    EXPECT_EQ(p.valor(QStringLiteral("NUMERO_AIDF")).toInt(), 1234);
    EXPECT_EQ(p.valor(QStringLiteral("CNPJ_PREF")).toString(), QStringLiteral("46395000000139"));
    EXPECT_EQ(p.valor(QStringLiteral("CNPJ_RESP")).toString(), QStringLiteral("11222333000181"));
    EXPECT_EQ(p.valor(QStringLiteral("CNPJ_SOLI")).toString(), QStringLiteral("12345678909"));
    EXPECT_EQ(p.valor(QStringLiteral("FINALIZADAEM")).toDateTime(), finalizada);
    EXPECT_TRUE(p.valor(QStringLiteral("OBSERVACAO")).isNull());   // the "P" one never goes back
    EXPECT_EQ(p.valor(QStringLiteral("ID_SOLI_AIDF_EMISSOR")).toInt(), 777);
    EXPECT_EQ(p.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("5"));
    // Datasets opened to build the package are closed again after success.
    EXPECT_FALSE(dm.cdsRetorno.ativo());
    EXPECT_FALSE(dm.cdsSoliRece.ativo());
}

TEST_F(Retorno, ReenvioSubstituiOMembroEUsaAObservacaoNaoGravada)
{
    // Ten digits is longer than the padding, so the number is kept as it is.
    pedido(1234567890, QStringLiteral("3"));
    dm.executarGeral(QStringLiteral("insert into OBSER_SOLI_AIDF values (1234567890, 3, 'G', 'primeira')"));
    irPara(1234567890);
    QString numero, caminho;
    ASSERT_TRUE(GerarArquivoRetorno(dm, programa.path(), numero, caminho));
    EXPECT_EQ(numero, QStringLiteral("1234567890"));
    EXPECT_EQ(lerPacote(caminho).valor(QStringLiteral("OBSERVACAO")).toString(), QStringLiteral("primeira"));

    // The caller leaves the observation open with a change it did not save.
    abrirObservacao(1234567890);
    // An edit that is never posted. The package carries "SEGUNDA", but the stored row checked
    // below still holds "primeira".
    dm.cdsObse.editar();
    dm.cdsObse.definir(QStringLiteral("OBSERVACAO"), QStringLiteral("SEGUNDA"));
    ASSERT_TRUE(GerarArquivoRetorno(dm, programa.path(), numero, caminho));
    const PacoteDados p = lerPacote(caminho);
    EXPECT_EQ(p.valor(QStringLiteral("OBSERVACAO")).toString(), QStringLiteral("SEGUNDA"));
    EXPECT_EQ(p.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("3"));
    EXPECT_FALSE(dm.cdsObse.ativo());
    EXPECT_EQ(m.consultarFora(QStringLiteral("select OBSERVACAO from OBSER_SOLI_AIDF where TIPO_OBSERVACAO = 'G'"))
                  .at(0)
                  .at(0)
                  .toString(),
              QStringLiteral("primeira"));
}

TEST_F(Retorno, ObservacaoDeUmPacoteQueFalhouNaoVaiNoDoPedidoSeguinte)
{
    pedido(10, QStringLiteral("5"));
    pedido(11, QStringLiteral("5"));
    abrirObservacao(10);
    // A pending, unposted observation that belongs only to request 10.
    dm.cdsObse.inserir();
    dm.cdsObse.definir(QStringLiteral("OBSERVACAO"), QStringLiteral("SO DO PEDIDO 10"));
    // Request 10's package fails before it reads the observation: the database refuses to read
    // the request.
    irPara(10);
    // Saved so it can be restored after the failure. Pointing at a missing table makes reading the
    // request throw Erro.
    const QString sqlPedido = dm.cdsSoliRece.sql();
    dm.cdsSoliRece.fechar();
    dm.cdsSoliRece.definirSql(QStringLiteral("select * from TABELA_QUE_NAO_HA"));
    QString numero, caminho;
    EXPECT_THROW(GerarArquivoRetorno(dm, programa.path(), numero, caminho), Erro);
    // The failure still closes cdsObse, which discards the pending row for request 10.
    EXPECT_FALSE(dm.cdsObse.ativo());
    dm.cdsSoliRece.definirSql(sqlPedido);

    // The operator moves on to request 11 in the same list.
    ASSERT_TRUE(dm.cdsSoliGera.localizar(QStringLiteral("NUMERO_AIDF_PREF"), {11}));
    ASSERT_TRUE(GerarArquivoRetorno(dm, programa.path(), numero, caminho));
    EXPECT_TRUE(lerPacote(caminho).valor(QStringLiteral("OBSERVACAO")).isNull());
}

TEST_F(Retorno, PastaQueNaoPodeSerCriadaEhErro)
{
    pedido(7, QStringLiteral("5"));
    irPara(7);
    // A file where the folder should be.
    QFile f(programa.filePath(QStringLiteral("Aidfs")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QString numero, caminho;
    EXPECT_THROW(GerarArquivoRetorno(dm, programa.path(), numero, caminho), Erro);
    EXPECT_FALSE(dm.cdsRetorno.ativo());
}

// The package is written even when its temporary packet file cannot be deleted afterwards (here
// a mount point, which no one may delete): that is no failure of the operation.
TEST_F(Retorno, PacoteQueNaoPodeSerApagadoNaoEhErro)
{
    pedido(7, QStringLiteral("5"));
    irPara(7);
    const QString pasta = programa.filePath(QStringLiteral("Aidfs/Retorno"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    // The packet file the call writes for request 7 before zipping it.
    const QString dados = pasta + QStringLiteral("/000000007GrafRe.Aidf");
    const QString fora = programa.filePath(QStringLiteral("fora.Aidf"));
    for (const QString &f : {dados, fora}) {
        QFile arquivo(f);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    }
    // Bind-mounting fora over dados makes dados undeletable. This needs root; without it the test
    // is skipped.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), fora, dados}) != 0)
        GTEST_SKIP() << "sem permissão para montar um arquivo: o teste precisa de root";
    // Created only after a successful mount. Its destructor unmounts when the test body ends.
    struct Desmontar
    {
        QString alvo;
        ~Desmontar() { QProcess::execute(QStringLiteral("umount"), {alvo}); }
    } desmontar{dados};

    QString numero, caminho;
    bool gerou = false;
    // Must return true without throwing, although the packet file stays behind.
    EXPECT_NO_THROW(gerou = GerarArquivoRetorno(dm, programa.path(), numero, caminho));
    EXPECT_TRUE(gerou);
    EXPECT_EQ(lerPacote(caminho).valor(QStringLiteral("STATUS")).toString(), QStringLiteral("5"));
    EXPECT_FALSE(dm.cdsRetorno.ativo());
}
