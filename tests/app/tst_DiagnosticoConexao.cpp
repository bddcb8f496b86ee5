// The connection diagnosis of start-up against a private Firebird server on 127.0.0.1:3051; a
// fake service manager stands in only where the machine's own service would have to be started.
#include "BaseTemporaria.h"
#include "DiagnosticoConexao.h"
#include "DialogosRoteirizados.h"
#include "FirebirdTeste.h"
#include "ImpressaoQt.h"
#include "PlataformaFirebird.h"
#include "PlataformaFirebirdLinux.h"
#include "ServidorFirebird.h"
#include "frmPrinc.h"
#include "udmPrinc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// The client library reads its configuration root once: the private server's root comes first.
struct AmbienteFirebird : ::testing::Environment
{
    // Creating the instance before any test puts the private server's configuration root in place
    // before any client call reads it.
    void SetUp() override { ServidorFirebirdTeste::instancia(); }
};
// Registered during static initialisation; gtest takes ownership of the environment.
const auto *const g_ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteFirebird);

class PlataformaFalsa : public PlataformaFirebird
{
public:
    QString pasta;                                  // empty: no server installed
    bool existe = true;
    bool permitido = true;
    std::optional<Estado> estadoFixo;               // unset: read from the private server
    // By default a start fails, so a test must set aoIniciar for the service to come up.
    std::function<bool()> aoIniciar = [] { return false; };
    QStringList chamadas;

    QString pastaInstalacao() override { return pasta; }
    bool gerenciadorDisponivel(const QString &) override { return true; }
    bool servicoExiste(const QString &, const QString &s) override
    {
        chamadas << QStringLiteral("existe ") + s;
        return existe;
    }
    std::optional<Estado> estado(const QString &, const QString &) override
    {
        if (estadoFixo)
            return estadoFixo;
        return ServidorFirebirdTeste::instancia().ativo() ? Estado::Rodando : Estado::Parado;
    }
    bool podeIniciar(const QString &, const QString &) override { return permitido; }
    bool iniciar(const QString &, const QString &) override
    {
        chamadas << QStringLiteral("iniciar");
        // After a start or a stop the fixed state is dropped, so later queries report the private
        // server's real state.
        estadoFixo.reset();
        return aoIniciar();
    }
    bool parar(const QString &, const QString &) override
    {
        chamadas << QStringLiteral("parar");
        estadoFixo.reset();
        // Stopping really stops the private server, so a service that ran without answering comes
        // back only through aoIniciar.
        ServidorFirebirdTeste::instancia().parar();
        return true;
    }
};

QByteArray ler(const QString &arquivo)
{
    QFile f(arquivo);
    // A missing or unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void gravar(const QString &arquivo, const QByteArray &conteudo)
{
    QFile f(arquivo);
    // A fatal assertion in a void helper returns only from gravar; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
}

struct Diagnostico : ::testing::Test
{
    ServidorFirebirdTeste &fb = ServidorFirebirdTeste::instancia();
    DialogosRoteirizados dialogos;
    BaseTemporaria base;
    QTemporaryDir programa;
    PlataformaFalsa plataforma;
    // The program's data module, shared by the window and the diagnosis, so tests can inspect its
    // connection afterwards.
    TdmPrinc dm;
    std::unique_ptr<TfrmPrincipal> janela;
    int encerramentos = 0;
    int execucoes = 0;

    void SetUp() override
    {
        ASSERT_TRUE(fb.preparado()) << fb.erro().toStdString();
        // Every test starts from the normal start-up marker, since a diagnosis can leave it set to
        // end or to repeat.
        marcadorInicio() = kInicioNormal;
        plataforma.pasta = fb.raiz();   // its firebird.conf already sets 3051
    }
    // The server is stopped after every test, so the next one starts from a known state.
    void TearDown() override { fb.parar(); }

    void configurar(const QString &bd)
    {
        // Writes the program folder's Lumaro.INI with the database in GERAL/BD.
        gravar(programa.filePath(QStringLiteral("Lumaro.INI")),
               QStringLiteral("[GERAL]\nBD=%1\n[AVISO]\nApresenta=0\n").arg(bd).toUtf8());
    }
    void iniciar()
    {
        // A fresh window for each run, over the same dm and program folder.
        janela = std::make_unique<TfrmPrincipal>(dm, programa.path());
        janela->encerrarPrograma = [this] { ++encerramentos; };
        // The diagnosis gets the real data module, the fake platform and a callback that runs
        // start-up again. That callback is how a repaired connection is retried.
        janela->operacoes.diagnosticarConexao = [this](const QString &erro) {
            return DiagnosticarConexao({dm, plataforma, [this] { janela->executarInicializacao(); }}, erro);
        };
        janela->operacoes.atualizarBase = [this] { ++execucoes; };   // once per run that got connected
        janela->executarInicializacao();
    }
    // Creates the program's own account, with dm's user name and password, on the running server
    // through the sysdba account.
    void contaDoPrograma()
    {
        ASSERT_TRUE(fb.iniciar());
        NovaContaFirebird c{QStringLiteral("localhost"),
                            dm.usuario,
                            dm.senha,
                            QStringLiteral("Qtx"),
                            QStringLiteral("Norvel"),
                            QStringLiteral("sysdba"),
                            QStringLiteral("brindleox")};
        ASSERT_EQ(criarContaFirebird(c).resultado, 0);
    }
};

} // namespace

TEST_F(Diagnostico, ContaDesconhecidaECriadaEOInicioSegue)
{
    // With the administrator password that contaDoPrograma also uses, the diagnosis can create the
    // unknown program account itself. Start-up then goes on without any message and reaches
    // atualizarBase once.
    ASSERT_TRUE(fb.criarSeguranca(QStringLiteral("brindleox")));
    ASSERT_TRUE(fb.iniciar());
    configurar(fb.endereco(base.caminho()));
    iniciar();
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    EXPECT_TRUE(dm.BDPrinc.aberta());
    EXPECT_TRUE(dm.cdsGraf.ativo());
    EXPECT_EQ(execucoes, 1);
    EXPECT_EQ(encerramentos, 0);
    // The account now exists with the first and last names the diagnosis gives it.
    const auto conta = dm.consultarGeral(
        QStringLiteral("select SEC$FIRST_NAME, SEC$LAST_NAME from SEC$USERS where SEC$USER_NAME = 'TORVALENCIO'"));
    ASSERT_EQ(conta.size(), 1);
    EXPECT_EQ(conta[0][0].toString().trimmed(), QStringLiteral("Qtx"));
    EXPECT_EQ(conta[0][1].toString().trimmed(), QStringLiteral("Norvel"));
    dm.desconectar();
}

TEST_F(Diagnostico, ContaQueNaoPodeSerCriadaEncerraComOsCodigos)
{
    // A different administrator password makes account creation fail. The single warning carries
    // the two status codes, and the program is ended once.
    ASSERT_TRUE(fb.criarSeguranca(QStringLiteral("outra-senha")));
    ASSERT_TRUE(fb.iniciar());
    configurar(fb.endereco(base.caminho()));
    iniciar();
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    const Mensagem &m = dialogos.mostradas[0];
    EXPECT_EQ(m.titulo, QStringLiteral("Informação"));
    EXPECT_EQ(m.icone, Icone::Aviso);
    EXPECT_EQ(
        m.texto,
        QStringLiteral("Ocorreu um erro não esperado ao tentar criar o usuário da aplicação na base de dados. Entre em "
                       "contato com o responsável com esta mensagem em mãos.\rStatus 1: 1\rStatus 2: 335544472"));
    EXPECT_EQ(encerramentos, 1);
    EXPECT_FALSE(dm.cdsGraf.ativo());
    // Puts the usual security database back for the tests that follow.
    ASSERT_TRUE(fb.criarSeguranca(QStringLiteral("brindleox")));
}

TEST_F(Diagnostico, ServidorParadoEIniciadoERodaOInicioDeNovo)
{
    // The account must exist, so that only the stopped server stands between start-up and a
    // connection.
    contaDoPrograma();
    fb.parar();
    struct Caso
    {
        const char *nome;
        std::optional<PlataformaFirebird::Estado> estado;
        QStringList chamadas;
    };
    const Caso casos[] = {
        {"parado", PlataformaFirebird::Estado::Parado, {QStringLiteral("iniciar")}},
        // A service that runs but does not answer is stopped and started again.
        {"rodando sem responder",
         PlataformaFirebird::Estado::Rodando,
         {QStringLiteral("parar"), QStringLiteral("iniciar")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case begins with the server down and dm disconnected, so the first start-up run
        // fails and the diagnosis has to act.
        fb.parar();
        dm.desconectar();
        plataforma.chamadas.clear();
        plataforma.estadoFixo = c.estado;
        // Here a start really starts the private server, so the rerun of start-up can connect.
        plataforma.aoIniciar = [this] { return fb.iniciar(); };
        execucoes = 0;
        configurar(fb.endereco(base.caminho()));
        iniciar();
        // Existence checks depend on the path taken, so only the start and stop calls are
        // compared.
        QStringList semExiste;
        for (const QString &x : plataforma.chamadas)
            if (!x.startsWith(QStringLiteral("existe")))
                semExiste << x;
        EXPECT_EQ(semExiste, c.chamadas);
        EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
        EXPECT_EQ(execucoes, 1);   // only the second run got that far
        EXPECT_TRUE(dm.cdsGraf.ativo());
        // A recovered start leaves the marker at normal.
        EXPECT_EQ(marcadorInicio(), kInicioNormal);
        EXPECT_EQ(encerramentos, 0);
    }
    dm.desconectar();
}

TEST_F(Diagnostico, ServidorQueNaoIniciaOuNaoRespondeNaSegundaVez)
{
    fb.parar();
    configurar(fb.endereco(base.caminho()));
    const QString naoCarrega = QStringLiteral(
        "O sistema não está conseguindo carregar o Firebird. Verifique se o Firebird está instalado neste computador. Caso não "
        "esteje favor providênciar a instalação. Agora se você está tentando acessar um outro computador verifique se o mesmo "
        "possue firewall ativado, se houver crie uma exceçao para a porta 3051.\r");
    struct Caso
    {
        const char *nome;
        std::function<void()> preparar;
        QString titulo;
        QString inicio;
        int encerramentos;
    };
    const QList<Caso> casos = {
        {"não inicia", [&] { plataforma.aoIniciar = [] { return false; }; }, QStringLiteral("Operação Cancelada"),
         naoCarrega, 0},
        {"pendente", [&] { plataforma.estadoFixo = PlataformaFirebird::Estado::Pendente; },
         QStringLiteral("Operação Cancelada"), naoCarrega, 0},
        // Running without answering, stopped, and then it does not start again.
        {"rodando, parado e não reinicia",
         [&] {
             plataforma.estadoFixo = PlataformaFirebird::Estado::Rodando;
             plataforma.aoIniciar = [] { return false; };
         },
         QStringLiteral("Operação Cancelada"), naoCarrega, 0},
        // Said to have started, yet nothing answers: the second run ends the program.
        {"não responde", [&] { plataforma.aoIniciar = [] { return true; }; }, QStringLiteral("Operação abortada"),
         QStringLiteral("Não pude iniciar a aplicação devido ao seguinte erro: \r"), 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos.limpar();
        encerramentos = 0;
        marcadorInicio() = kInicioNormal;
        // Cleared before preparar, so only the case's own setting applies.
        plataforma.estadoFixo.reset();
        c.preparar();
        iniciar();
        // Whatever the path, exactly one message reaches the user, shown on top. It begins with
        // the case's text followed by the client's network error for localhost.
        ASSERT_EQ(dialogos.mostradas.size(), 1) << dialogos.textos().join(u'|').toStdString();
        const Mensagem &m = dialogos.mostradas[0];
        EXPECT_EQ(m.titulo, c.titulo);
        EXPECT_TRUE(m.topo);
        EXPECT_TRUE(
            m.texto.startsWith(c.inicio + QStringLiteral("Unable to complete network request to host \"localhost\"")))
            << m.texto.toStdString();
        // Only the case where the service claims to start but nothing answers ends the program.
        EXPECT_EQ(encerramentos, c.encerramentos);
        EXPECT_FALSE(dm.cdsGraf.ativo());
    }
}

TEST_F(Diagnostico, ServicoAusenteOuSemPermissao)
{
    fb.parar();
    configurar(fb.endereco(base.caminho()));

    // A missing service shows one message and ends the program.
    plataforma.existe = false;
    iniciar();
    EXPECT_EQ(dialogos.textos(),
              QStringList{QStringLiteral(
                  "Não foi encontrada um serviço para o Firebird. Verifique se o Firebird está instalado no "
                  "seu computador, caso este esteja instalado iniciar o serviço manualmente. Caso não, "
                  "providêncie a instalação do mesmo.")});
    EXPECT_EQ(encerramentos, 1);

    dialogos.limpar();
    encerramentos = 0;
    marcadorInicio() = kInicioNormal;
    plataforma.existe = true;
    // The service exists but may not be started: an error about starting it by hand comes first,
    // then the connection message. The program keeps running.
    plataforma.permitido = false;
    iniciar();
    ASSERT_EQ(dialogos.mostradas.size(), 2);
    EXPECT_EQ(dialogos.mostradas[0].texto,
              QStringLiteral("Não pude iniciar o serviço automáticamente favor faze-lo manualmente. "
                             "Verifique se o Firebird está instalado no seu computador."));
    EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Erro"));
    EXPECT_TRUE(
        dialogos.mostradas[1].texto.startsWith(QStringLiteral("O sistema não está conseguindo carregar o Firebird.")));
    EXPECT_EQ(encerramentos, 0);
}

TEST_F(Diagnostico, ArquivoDeConfiguracaoDoServidor)
{
    QTemporaryDir pasta;
    // A temporary folder stands in for the installation, so only its own firebird.conf is edited.
    plataforma.pasta = pasta.path();
    const QString conf = pasta.filePath(QStringLiteral("firebird.conf"));
    const QByteArray fim = "RemoteServicePort = 3051\n";
    struct Caso
    {
        const char *nome;
        QByteArray antes;
        QByteArray depois;   // empty: left as it was
    };
    // An active RemoteServicePort line, in any letter case, is commented out even when it already
    // says 3051 without spaces. The 3051 line is appended, after a newline when the file lacks a
    // final one. The spaced 3051 line with a trailing comment is left as it is.
    const Caso casos[] = {
        {"sem a linha", "# Firebird\nRemoteBindAddress = localhost\n",
         "# Firebird\nRemoteBindAddress = localhost\n" + fim},
        {"só o comentário", "#RemoteServicePort = 3051\n", "#RemoteServicePort = 3051\n" + fim},
        {"sem espaços", "RemoteServicePort=3051\n", "#RemoteServicePort=3051\n" + fim},
        {"outra porta antes", "remoteserviceport = 3050\nX = 1\n", "#remoteserviceport = 3050\nX = 1\n" + fim},
        {"sem fim de linha", "RemoteBindAddress = localhost", "RemoteBindAddress = localhost\n" + fim},
        {"já configurado", "A = 1\nRemoteServicePort = 3051 # do programa\n", QByteArray()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        gravar(conf, c.antes);
        dialogos.limpar();
        plataforma.chamadas.clear();
        // The service reads as stopped and never starts, so every change is followed by a failed
        // attempt to start it.
        plataforma.estadoFixo = PlataformaFirebird::Estado::Parado;
        plataforma.aoIniciar = [] { return false; };
        marcadorInicio() = kInicioNormal;
        AjustarFirebirdConf(plataforma);
        // An unchanged file means no service calls and an untouched marker.
        if (c.depois.isEmpty()) {
            EXPECT_EQ(ler(conf), c.antes);
            EXPECT_TRUE(plataforma.chamadas.isEmpty());
            EXPECT_EQ(marcadorInicio(), kInicioNormal);
            continue;
        }
        EXPECT_EQ(ler(conf), c.depois);
        EXPECT_TRUE(plataforma.chamadas.contains(QStringLiteral("iniciar")));
        EXPECT_EQ(dialogos.textos(),
                  QStringList{QStringLiteral("Foi efetuada as devidas alterações no arquivo firebird.conf. Reinicie "
                                             "seu computador para ser efetuada a carga das alterações.")});
        // After a change the user is told to restart the computer, and start-up is marked to end.
        EXPECT_EQ(marcadorInicio(), kInicioEncerrar);
    }

    // Without the file, only a notice is shown and the marker stays normal.
    QFile::remove(conf);
    dialogos.limpar();
    marcadorInicio() = kInicioNormal;
    AjustarFirebirdConf(plataforma);
    EXPECT_EQ(dialogos.textos(),
              QStringList{QStringLiteral("Não localizei o arquivo firebird.conf para devidas verificações.")});
    EXPECT_EQ(marcadorInicio(), kInicioNormal);
}

TEST_F(Diagnostico, OServidorLeAPortaAcrescentadaMesmoComOutraAntes)
{
    // The private server's own file, with another port set first: after the change and its
    // restart, the server listens on 3051.
    const QString conf = fb.raiz() + QStringLiteral("/firebird.conf");
    // The original content is kept and written back, so later tests get the server on 3051 again.
    const QByteArray original = ler(conf);
    QByteArray outra = original;
    outra.replace("RemoteServicePort = 3051", "RemoteServicePort = 3052");
    gravar(conf, outra);
    // The server first runs on 3052, so the change has to stop it and start it again to take the
    // new port.
    ASSERT_TRUE(fb.iniciar(3052));
    plataforma.aoIniciar = [this] { return fb.iniciar(); };
    AjustarFirebirdConf(plataforma);
    // Read before stopping the server. The expectations come only after the file is restored, so a
    // failed check cannot leave the file at 3052.
    const bool escuta3051 = portaAtende(ServidorFirebirdTeste::kPorta);
    fb.parar();
    gravar(conf, original);
    EXPECT_TRUE(escuta3051);
    // The running service is stopped exactly once.
    EXPECT_EQ(plataforma.chamadas.filter(QStringLiteral("parar")).size(), 1);
    EXPECT_EQ(marcadorInicio(), kInicioEncerrar);
}

TEST_F(Diagnostico, SemServidorInstaladoECaminhoLocalChegaAMensagemDeConexao)
{
    QTemporaryDir pasta;
    const QString conf = pasta.filePath(QStringLiteral("firebird.conf"));
    gravar(conf, "A = 1\n");
    plataforma.pasta.clear();   // nothing installed here: nothing touched
    const QString caminho = programa.filePath(QStringLiteral("outra/Nada.fdb"));
    configurar(caminho);
    iniciar();
    // With no installation folder known, the stray firebird.conf is left untouched.
    EXPECT_EQ(ler(conf), QByteArray("A = 1\n"));
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    const Mensagem &m = dialogos.mostradas[0];
    EXPECT_EQ(m.titulo, QStringLiteral("Erro de Conexão"));
    EXPECT_EQ(m.icone, Icone::Erro);
    const QString inicio =
        QStringLiteral(
            "Não foi efetuada a conexação devido ao erro abaixo. Verifique se o Firebird está inicializado no computador onde está a "
            "base de dados ou se o mesmo encontra-se instalado no mesmo. Se você utiliza algum firewall em seu computador servidor é "
            "necessário criar uma exceção no mesmo para liberar o acesso ao firebird pela porta 3051.\r\rI/O error during \"open\" "
            "operation for file \"")
        + caminho + u'"';
    // Only the prefix is compared; the client's error text goes on after the path.
    EXPECT_TRUE(m.texto.startsWith(inicio)) << m.texto.toStdString();
    EXPECT_FALSE(dm.cdsGraf.ativo());
    EXPECT_EQ(encerramentos, 0);
}

TEST_F(Diagnostico, PrimeiraExecucaoCriaABaseDaPastaDoPrograma)
{
    // A database path under the program folder that does not exist yet is created on the first
    // run, and cdsGraf opens empty.
    configurar(programa.filePath(QStringLiteral("Dados/Dados.fdb")));
    iniciar();
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    EXPECT_TRUE(QFile::exists(programa.filePath(QStringLiteral("Dados/Dados.fdb"))));
    EXPECT_TRUE(dm.cdsGraf.ativo());
    EXPECT_TRUE(dm.cdsGraf.vazio());
    dm.desconectar();
}

TEST_F(Diagnostico, EncerrarESairNaHoraComCodigoZero)
{
    // The threadsafe style runs the death test in a freshly re-executed copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    configurar(programa.filePath(QStringLiteral("outra/Nada.fdb")));
    // With the marker at a repeated start and a database that cannot be opened, start-up must exit
    // with code zero. It must exit before the print and the _Exit(7) that would mark it as having
    // carried on.
    EXPECT_EXIT(
        {
            marcadorInicio() = kInicioRepetido;
            TfrmPrincipal j(dm, programa.path());
            j.operacoes.diagnosticarConexao = [this](const QString &erro) {
                return DiagnosticarConexao({dm, plataforma, {}}, erro);
            };
            j.executarInicializacao();
            std::fprintf(stderr, "continuou\n");
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PlataformaLinux, RaizQueOFirebirdInformaEPortaDoArquivo)
{
    ServidorFirebirdTeste &fb = ServidorFirebirdTeste::instancia();
    PlataformaFirebirdLinux p;
    // The installation folder is compared only on a machine where that server is installed.
    if (QFile::exists(QStringLiteral("/usr/sbin/fbguard"))
        && QFile::exists(QStringLiteral("/etc/init.d/firebird3.0"))) {
        EXPECT_EQ(p.pastaInstalacao(), fb.raiz());
    }
    QTemporaryDir pasta;
    const QString conf = pasta.filePath(QStringLiteral("firebird.conf"));
    struct Caso
    {
        QByteArray conteudo;
        int porta;
    };
    // With no active line the port is the default 3050. The first active line wins, in any letter
    // case and with a trailing comment ignored: 3052 beats the 3051 after it.
    const Caso casos[] = {
        {"", 3050},
        {"#RemoteServicePort = 3051\n", 3050},
        {"RemoteServicePort=3051\n", 3051},
        {"  remoteserviceport = 3052 # x\nRemoteServicePort = 3051\n", 3052},
    };
    for (const Caso &c : casos) {
        gravar(conf, c.conteudo);
        EXPECT_EQ(PlataformaFirebirdLinux::portaConfigurada(conf), c.porta) << c.conteudo.constData();
    }
}
