// Dorvane, the update library, loaded by the program's loader into this process against real
// databases: one made before the OUTLOOK column, one that has it.
#include "BaseTemporaria.h"
#include "CarregadorAtualizacao.h"
#include "DialogosRoteirizados.h"
#include "ImpressaoQt.h"
#include "frmPrinc.h"
#include "udmPrinc.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// The status text reported while the database is checked. Tests compare it with the two colour
// names that the fixture's callback appends.
const QString kVerificando = QStringLiteral(" Efetuando verificações na base de dados...");

// Each test gets a fresh program folder for Lumaro.INI and the library copy. dialogos records
// every dialog shown, and status records every status update.
struct Atualizacao : ::testing::Test
{
    DialogosRoteirizados dialogos;
    QTemporaryDir programa;
    QString diretorioAntes = QDir::currentPath();
    QStringList status;

    // Several tests change the working directory, which is process-wide, so it is restored before
    // the next test runs.
    void TearDown() override { QDir::setCurrent(diretorioAntes); }

    QString biblioteca() const { return programa.filePath(kArquivoAtualizacao); }
    void instalarBiblioteca(const QString &origem = QStringLiteral(LUMARO_DORVANE))
    {
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(biblioteca());
        ASSERT_TRUE(QFile::copy(origem, biblioteca()));
    }
    void configurar(const QString &banco)
    {
        QFile ini(programa.filePath(QStringLiteral("Lumaro.INI")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // A minimal configuration holding only the database path, as BD under [GERAL].
        ini.write(QStringLiteral("[GERAL]\nBD=%1\n").arg(banco).toUtf8());
    }
    void carregar(const QString &telefone = {})
    {
        ContextoAtualizacao c;
        c.pasta = programa.path();
        c.telefoneSuporte = telefone;
        // Each update is stored as the text followed by both colours' #rrggbb names, so colour
        // changes show up in comparisons.
        c.atualizarStatus = [this](const QString &t, const QColor &p, const QColor &l) {
            status << QStringLiteral("%1 %2 %3").arg(t, p.name(), l.name());
        };
        CarregarAtualizacao(c);
    }
    static bool temOutlook(ModuloTeste &m)
    {
        // Queries the system catalog. Any returned row means PARAMETRO_SISTEMA has the OUTLOOK
        // column.
        return !m.consultarFora(
                     QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'PARAMETRO_SISTEMA' "
                                    "and RDB$FIELD_NAME = 'OUTLOOK'"))
                    .isEmpty();
    }
};

} // namespace

TEST_F(Atualizacao, BaseAntigaGanhaAColunaEABibliotecaSomeDepois)
{
    OpcoesCriacao antiga;
    antiga.comOutlook = false;
    ModuloTeste m(antiga);
    // One existing row, so the test can check that adding the column keeps its data and leaves
    // OUTLOOK null.
    m.dm().executarGeral(
        QStringLiteral("insert into PARAMETRO_SISTEMA (ID_PARAMETRO, EMAIL_ENVIO) values (1, 'g@x.com.br')"));
    ASSERT_FALSE(temOutlook(m));
    configurar(m.base().caminho());
    instalarBiblioteca();
    QDir::setCurrent(programa.path());

    carregar();
    EXPECT_TRUE(temOutlook(m));
    // The existing row has no route chosen: the SMTP route, as before the column.
    const auto linhas = m.consultarFora(QStringLiteral("select EMAIL_ENVIO, OUTLOOK from PARAMETRO_SISTEMA"));
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas[0][0].toString(), QStringLiteral("g@x.com.br"));
    EXPECT_TRUE(linhas[0][1].isNull());
    // A successful update deletes the library, so the update runs only once.
    EXPECT_FALSE(QFile::exists(biblioteca()));
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    EXPECT_EQ(status,
              (QStringList{kVerificando + QStringLiteral(" #008040 #ffffff"),
                           QStringLiteral(" Aguardando... #3e3e3e #ffffff")}));

    // The next start finds no library and says nothing.
    status.clear();
    // The library is gone, so the loader produces no status at all.
    carregar();
    EXPECT_TRUE(status.isEmpty());
}

TEST_F(Atualizacao, ColunaJaPresenteNadaMudaEABibliotecaSome)
{
    ModuloTeste m;
    ASSERT_TRUE(temOutlook(m));
    configurar(m.base().caminho());
    instalarBiblioteca();
    QDir::setCurrent(programa.path());
    carregar();
    EXPECT_FALSE(QFile::exists(biblioteca()));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
}

TEST_F(Atualizacao, BaseInalcancavelAvisaEABibliotecaFicaParaAProxima)
{
    // The path points into folders that do not exist, so the database cannot be reached.
    configurar(programa.filePath(QStringLiteral("nao/existe/Dados.fdb")));
    instalarBiblioteca();
    QDir::setCurrent(programa.path());
    struct Caso
    {
        QString telefone;
        QString aviso;
    };
    // A given phone number is written into the warning. An empty one falls back to wording that
    // names the program's supplier instead.
    const Caso casos[] = {
        {QStringLiteral("(11) 4000-1234"),
         QStringLiteral(
             "A atualização da base não foi concluída com sucesso. Favor entrar em contato pelo fone (11) 4000-1234")},
        {QString(),
         QStringLiteral("A atualização da base não foi concluída com sucesso. Favor entrar em contato com o fornecedor "
                        "do programa.")},
    };
    for (const Caso &c : casos) {
        dialogos.limpar();
        carregar(c.telefone);
        ASSERT_EQ(dialogos.mostradas.size(), 1);
        EXPECT_EQ(dialogos.mostradas[0].texto, c.aviso);
        EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Aviso"));
        EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Aviso);
        EXPECT_TRUE(dialogos.mostradas[0].topo);
        // After a failure the library stays in place, so the next start tries again.
        EXPECT_TRUE(QFile::exists(biblioteca()));
    }
}

TEST_F(Atualizacao, SemConfiguracaoNoDiretorioDeTrabalhoUsaADaPastaDoPrograma)
{
    OpcoesCriacao antiga;
    antiga.comOutlook = false;
    ModuloTeste m(antiga);
    configurar(m.base().caminho());
    instalarBiblioteca();
    // An empty folder without Lumaro.INI. The column still appears, so the configuration was taken
    // from the program folder.
    QTemporaryDir casa;   // where a desktop launcher starts the program
    QDir::setCurrent(casa.path());
    carregar();
    EXPECT_TRUE(temOutlook(m));
    EXPECT_FALSE(QFile::exists(biblioteca()));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
}

TEST_F(Atualizacao, ArquivoQueNaoServeFicaESemMensagem)
{
    struct Caso
    {
        const char *nome;
        std::function<void()> instalar;
        bool carrega;
    };
    // The first case fails to load, so no status is recorded. libz loads but lacks Principal, yet
    // still yields two status lines. In both cases the file stays and no dialog appears.
    const QList<Caso> casos = {
        {"não é biblioteca",
         [&] {
             QFile f(biblioteca());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("isto não é uma biblioteca");
         },
         false},
        {"biblioteca sem Principal", [&] { instalarBiblioteca(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")); },
         true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts with no file and an empty status list, so the counts belong to that
        // case alone.
        QFile::remove(biblioteca());
        status.clear();
        c.instalar();
        carregar();
        EXPECT_TRUE(QFile::exists(biblioteca()));
        EXPECT_TRUE(dialogos.mostradas.isEmpty());
        EXPECT_EQ(status.size(), c.carrega ? 2 : 0);
    }
}

TEST_F(Atualizacao, PrincipalDuasVezesNoMesmoProcesso)
{
    OpcoesCriacao antiga;
    antiga.comOutlook = false;
    ModuloTeste m(antiga);
    configurar(m.base().caminho());
    QDir::setCurrent(programa.path());
    QLibrary lib(QStringLiteral(LUMARO_DORVANE));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    // Called directly, twice, on the same old database. The second call meets the column already
    // added and must still return true.
    const auto principal = reinterpret_cast<bool (*)()>(lib.resolve("Principal"));
    ASSERT_NE(principal, nullptr);
    EXPECT_TRUE(principal());
    EXPECT_TRUE(principal());
    EXPECT_TRUE(temOutlook(m));
    lib.unload();
}

TEST_F(Atualizacao, ErroNaAtualizacaoNaoImpedeOPassoSeguinte)
{
    BaseTemporaria base;
    configurar(base.caminho());
    TdmPrinc dm;
    TfrmPrincipal janela(dm, programa.path());
    // A throwing update must not stop initialization. Both datasets still open, and the error text
    // reaches a dialog.
    janela.operacoes.atualizarBase = [] { throw Erro(QStringLiteral("falhou no meio da atualização")); };
    janela.executarInicializacao();
    EXPECT_TRUE(dm.cdsGraf.ativo());
    EXPECT_TRUE(dm.cdsSoliGera.ativo());
    EXPECT_TRUE(dialogos.textos().contains(QStringLiteral("falhou no meio da atualização")));
    dm.desconectar();
}

TEST(BibliotecaDorvane, ExportaSoPrincipalENadaDoPrograma)
{
    QProcess nm;
    // Lists the library's defined dynamic symbols.
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(LUMARO_DORVANE)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList nossos;
    for (const QByteArray &linha : nm.readAllStandardOutput().split('\n')) {
        // For example, "0000000000001139 T Principal" splits into three fields. Only code, weak,
        // data and bss symbols are counted, so Principal must be the only one exported.
        const QList<QByteArray> partes = linha.simplified().split(' ');
        if (partes.size() == 3 && (partes[1] == "T" || partes[1] == "W" || partes[1] == "D" || partes[1] == "B"))
            nossos << QString::fromLatin1(partes[2]);
    }
    EXPECT_EQ(nossos, QStringList{QStringLiteral("Principal")});
    QProcess ldd;
    // readelf -d lists the needed libraries, which must include neither Qt widgets nor Qt GUI.
    ldd.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(LUMARO_DORVANE)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString dependencias = QString::fromLatin1(ldd.readAllStandardOutput());
    EXPECT_FALSE(dependencias.contains(QStringLiteral("Qt6Widgets")));
    EXPECT_FALSE(dependencias.contains(QStringLiteral("Qt6Gui")));
}
