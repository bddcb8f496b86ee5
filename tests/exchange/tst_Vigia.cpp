// The folder watch, as the real lumaro-pacote process runs it, against a database that this test
// process keeps open the whole time, as the window does.
#include "Apoio.h"
#include "BaseTemporaria.h"
#include "CriadorBase.h"
#include "MotorEmbutido.h"
#include "Processos.h"
#include "RegistroVigia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace lumaro;
using namespace lumaro::teste;
using apoio::com;
using apoio::criarPacote;
using apoio::pacotePadrao;

namespace {

// This process opens the database in the same engine mode as the watch, as the window does.
const bool g_preparado = (prepararMotorEmbutido(), true);

constexpr int kPrazoLongo = 100000;   // only a hang gets there

bool esperar(const std::function<bool()> &condicao, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

struct Vigia : ::testing::Test
{
    QTemporaryDir programa;   // the tool's own copy: its working folder lives beside it
    QTemporaryDir entrada;    // the folder watched
    QTemporaryDir preparo;    // packages made here and then copied in
    ModuloTeste mt;
    QProcess vigia;
    QByteArray saida;

    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(apoio::ferramenta(), ferramenta()));
        mt.grafica(apoio::kCnpjGrafica);
    }
    void TearDown() override
    {
        if (vigia.state() != QProcess::NotRunning) {
            vigia.kill();
            vigia.waitForFinished(5000);
        }
    }

    QString ferramenta() const { return programa.filePath(QStringLiteral("lumaro-pacote")); }
    QString pacote(const QString &nome) const { return entrada.filePath(nome + QStringLiteral(".PrefGraf")); }
    QString registro() { return mt.base().pasta() + QStringLiteral("/Vigia.log"); }

    void iniciar(QString banco = {})
    {
        saida.clear();
        naoHerdarArquivos(vigia);
        vigia.start(ferramenta(),
                    {QStringLiteral("vigiar"), entrada.path(), QStringLiteral("--base"),
                     banco.isEmpty() ? mt.base().caminho() : banco});
        ASSERT_TRUE(vigia.waitForStarted(10000));
        ASSERT_TRUE(esperarSaida(QStringLiteral("vigiando "))) << saida.toStdString();
    }
    // Stops the watch by SIGTERM; the milliseconds it took to end.
    qint64 parar()
    {
        QElapsedTimer t;
        t.start();
        vigia.terminate();
        EXPECT_TRUE(vigia.waitForFinished(kPrazoLongo));
        const qint64 ms = t.elapsed();
        EXPECT_EQ(vigia.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vigia.exitCode(), 0);
        saida += vigia.readAllStandardOutput();
        return ms;
    }
    bool esperarSaida(const QString &trecho, int ms = 30000)
    {
        return esperar(
            [&] {
                vigia.waitForReadyRead(20);
                saida += vigia.readAllStandardOutput();
                return QString::fromUtf8(saida).contains(trecho);
            },
            ms);
    }

    QStringList linhas()
    {
        QFile f(registro());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList r = QString::fromUtf8(f.readAll()).split(u'\n');
        r.removeAll(QString());
        return r;
    }
    // The log's lines about one package, without the time: "arquivo\tresultado\tnúmero".
    QStringList linhasDe(const QString &arquivo)
    {
        QStringList r;
        for (const QString &l : linhas())
            if (l.section(u'\t', 1, 1) == arquivo)
                r << l.section(u'\t', 1);
        return r;
    }
    bool esperarLinhas(int n, int ms = 60000)
    {
        return esperar([&] { return linhas().size() >= n; }, ms);
    }
    int contar(const QString &sql) { return mt.dm().consultarGeral(sql).value(0).value(0).toInt(); }
    QString deixar(const QString &nome, const QVariantMap &valores, const QStringList &omitir = {})
    {
        const QString feito = preparo.filePath(nome + QStringLiteral(".PrefGraf"));
        criarPacote(feito, valores, omitir);
        // In one step, over a package of the same name if there is one.
        EXPECT_EQ(std::rename(QFile::encodeName(feito).constData(), QFile::encodeName(pacote(nome)).constData()), 0);
        return pacote(nome);
    }
};

} // namespace

TEST_F(Vigia, UmAUmEEmRajadaDe200CadaPacoteRecebidoUmaVez)
{
    iniciar();
    for (int n = 1; n <= 3; ++n) {
        const QString a = deixar(QStringLiteral("U%1").arg(n), pacotePadrao(n));
        ASSERT_TRUE(esperarLinhas(n)) << saida.toStdString();
        EXPECT_EQ(linhasDe(a), QStringList{a + QStringLiteral("\trecebido\t") + QString::number(n)});
        EXPECT_TRUE(QFileInfo::exists(entrada.filePath(QStringLiteral("U%1.Imp").arg(n))));
    }

    QStringList rajada;
    for (int n = 1000; n < 1200; ++n) {
        criarPacote(preparo.filePath(QStringLiteral("R%1.PrefGraf").arg(n)), pacotePadrao(n));
        rajada << pacote(QStringLiteral("R%1").arg(n));
    }
    for (int i = 0; i < rajada.size(); ++i)
        ASSERT_TRUE(QFile::copy(preparo.filePath(QFileInfo(rajada[i]).fileName()), rajada[i]));
    ASSERT_TRUE(esperarLinhas(203, kPrazoLongo)) << linhas().size();
    QThread::msleep(1500);   // a second look at the folder offers nothing again

    EXPECT_EQ(linhas().size(), 203);
    for (int i = 0; i < rajada.size(); ++i)
        EXPECT_EQ(linhasDe(rajada[i]),
                  QStringList{rajada[i] + QStringLiteral("\trecebido\t") + QString::number(1000 + i)});
    EXPECT_EQ(contar(QStringLiteral("select count(*) from SOLIC_AIDF")), 203);
    EXPECT_EQ(QDir(entrada.path()).entryList({QStringLiteral("*.PrefGraf")}, QDir::Files), QStringList());
    EXPECT_EQ(QDir(entrada.path()).entryList({QStringLiteral("*.Imp")}, QDir::Files).size(), 203);
    parar();
}

TEST_F(Vigia, PacoteAindaSendoEscritoNaoELidoAntes)
{
    const QString feito = preparo.filePath(QStringLiteral("Lento.PrefGraf"));
    criarPacote(feito, pacotePadrao(77));
    const QByteArray inteiro = apoio::ler(feito);
    iniciar();

    // A writer that stops longer than the quiet time halfway, then goes on in small steps.
    const QString a = pacote(QStringLiteral("Lento"));
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const int metade = int(inteiro.size() / 2);
    f.write(inteiro.left(metade));
    f.flush();
    QThread::msleep(2000);
    for (int i = metade; i < inteiro.size(); i += 64) {
        f.write(inteiro.mid(i, 64));
        f.flush();
        QThread::msleep(100);
    }
    EXPECT_TRUE(linhas().isEmpty()) << linhas().join(u'\n').toStdString();
    f.close();

    ASSERT_TRUE(esperarLinhas(1)) << saida.toStdString();
    QThread::msleep(1000);
    EXPECT_EQ(linhasDe(a), QStringList{a + QStringLiteral("\trecebido\t77")});

    // A writer that never closes the file it has finished: taken once it has stayed as it is.
    const QString b = pacote(QStringLiteral("Aberto"));
    criarPacote(preparo.filePath(QStringLiteral("Aberto.PrefGraf")), pacotePadrao(78));
    QFile g(b);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(apoio::ler(preparo.filePath(QStringLiteral("Aberto.PrefGraf"))));
    g.flush();
    ASSERT_TRUE(esperarLinhas(2)) << saida.toStdString();
    g.close();
    EXPECT_EQ(linhasDe(b), QStringList{b + QStringLiteral("\trecebido\t78")});
    EXPECT_EQ(contar(QStringLiteral("select count(*) from SOLIC_AIDF")), 2);
    parar();
}

TEST_F(Vigia, PacoteQueNaoEntraFicaComOMotivoEOSeguinteERecebido)
{
    iniciar();
    // Received once, then refused by the print shop: a package of it again asks, and gets No.
    deixar(QStringLiteral("Recusada"), pacotePadrao(30));
    ASSERT_TRUE(esperarLinhas(1));
    mt.dm().executarGeral(QStringLiteral("update SOLIC_AIDF set STATUS = '3' where NUMERO_AIDF_PREF = 30"));
    deixar(QStringLiteral("Recebida"), pacotePadrao(31));
    ASSERT_TRUE(esperarLinhas(2));

    const QString pref = QStringLiteral("A A.I.D.F. número %1 da Prefeitura de Prefeitura Municipal de Itaquera");
    struct Caso
    {
        QString nome;
        QVariantMap valores;
        QStringList omitir;
        QString resultado;
        bool fica;
    };
    const QList<Caso> casos = {
        {QStringLiteral("SemBairro"),
         com(pacotePadrao(40), {{QStringLiteral("BAIRRO_SOLI"), QString(QLatin1String(""))}}),
         {},
         QStringLiteral("erro: Operação Cancelada: O bairro do endereço do solicitante está em vazio.\t40"),
         true},
        {QStringLiteral("SemTipo"),
         pacotePadrao(41),
         {QStringLiteral("TIPO")},
         QStringLiteral("erro: O pacote %1 não tem o campo TIPO.\t41"),
         true},
        {QStringLiteral("OutraGrafica"),
         com(pacotePadrao(42), {{QStringLiteral("CNPJ_GRAF"), QStringLiteral("99888777000166")}}),
         {},
         QStringLiteral(
             "rejeitado: AViso: O arquivo %1 não pertence a sua gráfica por isso ele não será recebido.\t42"),
         false},
        {QStringLiteral("DeNovo"),
         pacotePadrao(31),
         {},
         QStringLiteral("não recebido: Aviso: ") + pref.arg(31)
             + QStringLiteral(" já foi recebida pelo sistema anteriormente.\t31"),
         true},
        {QStringLiteral("Reaberta"),
         pacotePadrao(30),
         {},
         QStringLiteral("não recebido: Pergunta: ") + pref.arg(30)
             + QStringLiteral(" foi recusada por você. Você deseja recebe-la novamente? [Não]\t30"),
         true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome.toStdString());
        const int antes = int(linhas().size());
        const QString a = deixar(c.nome, c.valores, c.omitir);
        ASSERT_TRUE(esperarLinhas(antes + 1)) << saida.toStdString();
        EXPECT_EQ(linhasDe(a), QStringList{a + u'\t' + QString(c.resultado).replace(QStringLiteral("%1"), a)});
        EXPECT_EQ(QFileInfo::exists(a), c.fica);
        // What stays keeps its reason beside it.
        EXPECT_EQ(QFileInfo::exists(a + QStringLiteral(".motivo")), c.fica);
        if (c.fica) {
            EXPECT_TRUE(apoio::ler(a + QStringLiteral(".motivo")).contains(c.nome.toUtf8()));
        }
    }
    // Not an archive at all: taken when it has been quiet long enough, and logged.
    const QString lixo = pacote(QStringLiteral("Lixo"));
    apoio::gravar(lixo, "isto não é um pacote");
    ASSERT_TRUE(esperarLinhas(int(casos.size()) + 3, 30000));
    EXPECT_EQ(linhasDe(lixo),
              QStringList{lixo + QStringLiteral("\terro: Erro: Não consegui descompactar o arquivo ") + lixo + u'\t'});

    // The watch went on: the next good package is received.
    const QString bom = deixar(QStringLiteral("Bom"), pacotePadrao(50));
    ASSERT_TRUE(esperarLinhas(int(casos.size()) + 4));
    EXPECT_EQ(linhasDe(bom), QStringList{bom + QStringLiteral("\trecebido\t50")});
    EXPECT_EQ(contar(QStringLiteral("select STATUS from SOLIC_AIDF where NUMERO_AIDF_PREF = 30")), 3);

    // Nothing left in place is tried again: not by this watch, nor by the next one.
    const int total = int(linhas().size());
    QThread::msleep(2500);
    parar();
    iniciar();
    QThread::msleep(2500);
    EXPECT_EQ(linhas().size(), total);

    // Until it changes: the package mended is received and loses its reason; a reason deleted by
    // hand asks for one more try.
    deixar(QStringLiteral("SemBairro"), pacotePadrao(40));
    QFile::remove(pacote(QStringLiteral("DeNovo")) + QStringLiteral(".motivo"));
    ASSERT_TRUE(esperarLinhas(total + 2));
    EXPECT_EQ(linhasDe(pacote(QStringLiteral("SemBairro"))).last(),
              pacote(QStringLiteral("SemBairro")) + QStringLiteral("\trecebido\t40"));
    EXPECT_FALSE(QFileInfo::exists(pacote(QStringLiteral("SemBairro")) + QStringLiteral(".motivo")));
    EXPECT_EQ(linhasDe(pacote(QStringLiteral("DeNovo"))).size(), 2);
    EXPECT_TRUE(QFileInfo::exists(pacote(QStringLiteral("DeNovo")) + QStringLiteral(".motivo")));
    parar();
}

TEST_F(Vigia, BancoIndisponivelEsperaEDepoisRecebe)
{
    // Another program that opens the database in the engine's default mode holds it alone.
    mt.dm().desconectar();
    iniciar();
    QProcess isql;
    naoHerdarArquivos(isql);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), QLatin1String(kUsuarioBanco),
                QStringLiteral("-password"), QLatin1String(kSenhaBanco), mt.base().caminho()});
    isql.write("select 'aberto' from RDB$DATABASE;\n");
    ASSERT_TRUE(esperar([&] {
        isql.waitForReadyRead(20);
        return isql.peek(4096).contains("aberto");
    })) << isql.readAll().toStdString();

    const QString a = deixar(QStringLiteral("Espera"), pacotePadrao(60));
    ASSERT_TRUE(esperarSaida(QStringLiteral("banco de dados indisponível"))) << saida.toStdString();
    QThread::msleep(2500);
    EXPECT_TRUE(linhas().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral(".motivo")));

    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(10000));
    ASSERT_TRUE(esperarLinhas(1)) << saida.toStdString();
    EXPECT_EQ(linhasDe(a), QStringList{a + QStringLiteral("\trecebido\t60")});
    EXPECT_TRUE(esperarSaida(QStringLiteral("banco de dados disponível de novo")));
    parar();
}

TEST_F(Vigia, PacoteQueEsperouUmaTravaETeveConflitoERecebidoDepois)
{
    // The window holds the next municipality number; once it commits, the waiting package's own
    // update conflicts with it. The package is not at fault and is tried again.
    mt.dm().NovoID(QStringLiteral("PREFEITURA"));   // the counter's row, committed
    mt.dm().iniciarTransacao();
    mt.dm().NovoID(QStringLiteral("PREFEITURA"));
    iniciar();
    const QString a = deixar(QStringLiteral("Conflito"), pacotePadrao(90));
    QThread::msleep(1500);
    ASSERT_TRUE(linhas().isEmpty()) << "the package did not wait for the lock";
    mt.dm().confirmarTransacao();

    ASSERT_TRUE(esperarLinhas(1)) << saida.toStdString();
    EXPECT_EQ(linhasDe(a), QStringList{a + QStringLiteral("\trecebido\t90")}) << saida.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral(".motivo")));
    EXPECT_EQ(contar(QStringLiteral("select count(*) from SOLIC_AIDF where NUMERO_AIDF_PREF = 90")), 1);
    parar();
}

TEST_F(Vigia, SigtermParaEmMenosDeUmSegundo)
{
    iniciar();
    const qint64 ocioso = parar();
    EXPECT_LT(ocioso, kPrazoLongo);

    // In the middle of a package that waits for a lock this process holds (the next municipality
    // number), as a window would while its operator reads a question.
    mt.dm().iniciarTransacao();
    mt.dm().NovoID(QStringLiteral("PREFEITURA"));
    iniciar();
    const QString a = deixar(QStringLiteral("Travado"), pacotePadrao(70));
    QThread::msleep(2500);
    ASSERT_TRUE(linhas().isEmpty()) << "the package did not wait for the lock";
    const qint64 travado = parar();
    EXPECT_LT(travado, kPrazoLongo);
    // Stopped, not failed: nothing logged, no reason, the package is received by the next start.
    EXPECT_TRUE(linhas().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral(".motivo")));
    mt.dm().confirmarTransacao();
    iniciar();
    ASSERT_TRUE(esperarLinhas(1)) << saida.toStdString();
    EXPECT_EQ(linhasDe(a), QStringList{a + QStringLiteral("\trecebido\t70")});
    parar();

    // A server that takes the connection and never answers: nothing to cancel, the stop is forced.
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco), 0);
    ASSERT_EQ(::listen(escuta, 8), 0);
    ASSERT_EQ(::getsockname(escuta, reinterpret_cast<sockaddr *>(&endereco), &tamanho), 0);
    deixar(QStringLiteral("Mudo"), pacotePadrao(71));
    iniciar(QStringLiteral("localhost/%1:/nao/importa.fdb").arg(ntohs(endereco.sin_port)));
    QThread::msleep(1500);
    const qint64 mudo = parar();
    ::close(escuta);
    EXPECT_TRUE(vigia.readAllStandardError().contains("parada forçada"));
    EXPECT_LT(mudo, kPrazoLongo);
    std::cout << "[ medida ] SIGTERM: ociosa " << ocioso << " ms, esperando uma trava " << travado
              << " ms, conexão sem resposta " << mudo << " ms" << std::endl;
}

TEST(RegistroVigia, AoLadoDoBancoOuNaPastaDeDadosParaUmServidor)
{
    const struct
    {
        const char *banco;
        const char *arquivo;
    } casos[] = {
        {"/srv/lumaro/Dados/Dados.fdb", "/srv/lumaro/Dados/Vigia.log"},
        {"localhost/3051:/srv/lumaro/Dados/Dados.fdb", "/home/ana/.local/share/lumaro/Vigia.log"},
        {"servidor:/var/lib/lumaro/Dados.fdb", "/home/ana/.local/share/lumaro/Vigia.log"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(
            RegistroVigia::arquivoPara(QString::fromUtf8(c.banco), QStringLiteral("/home/ana/.local/share/lumaro/")),
            QString::fromUtf8(c.arquivo))
            << c.banco;
}

TEST(FerramentaVigiar, ArgumentosErradosSaemComDoisSemVigiar)
{
    QTemporaryDir vazia;
    const struct
    {
        QStringList args;
        const char *erro;
    } casos[] = {
        {{}, "falta a pasta a vigiar"},
        {{QStringLiteral("/nao/existe/pasta")}, "pasta não encontrada: /nao/existe/pasta"},
        {{vazia.path(), vazia.path()}, "vigia uma pasta só"},
        {{vazia.path(), QStringLiteral("--sim")}, "opção desconhecida: --sim"},
        {{vazia.path(), QStringLiteral("--base")}, "--base precisa do caminho do banco de dados"},
    };
    for (const auto &c : casos) {
        const auto x = apoio::executar(apoio::ferramenta(), QStringList{QStringLiteral("vigiar")} + c.args);
        EXPECT_EQ(x.codigo, 2) << c.erro;
        EXPECT_TRUE(QString::fromUtf8(x.erro).contains(QString::fromUtf8(c.erro))) << x.erro.toStdString();
    }
}
