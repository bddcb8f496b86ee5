// The embedded engine as every program of Lumaro runs it: a second process of the same user
// opens the database this one holds, and the connection diagnosis still sees the installed
// server's configuration.
#include "BancoFirebird.h"
#include "BaseTemporaria.h"
#include "CriadorBase.h"
#include "MotorEmbutido.h"
#include "ServidorFirebird.h"
#include "Processos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// Before anything in this process uses the client library, as each program does first thing.
const bool g_preparado = (prepararMotorEmbutido(), true);

// isql-fb with the configuration root Lumaro's programs use: another process, as the window is to the watch.
QString isql(const QString &banco, const QByteArray &script)
{
    QProcess p;
    naoHerdarArquivos(p);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("FIREBIRD"), raizPropriaFirebird());
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"),
            {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
             QLatin1String(kUsuarioBanco), QStringLiteral("-password"), QLatin1String(kSenhaBanco), banco});
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    return QString::fromUtf8(p.readAll());
}

} // namespace

TEST(MotorEmbutido, OutroProcessoUsaOBancoQueEsteMantemAberto)
{
    ASSERT_FALSE(raizPropriaFirebird().isEmpty());
    BaseTemporaria base;
    Conexao c;
    c.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
    c.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (1, 'São João da Boa Vista')"));

    const QString saida = isql(base.caminho(),
                               "select NOME from BAIRRO;\n"
                               "insert into BAIRRO (ID_BAIRRO, NOME) values (2, 'Açaí');\ncommit;\n");
    EXPECT_TRUE(saida.contains(QStringLiteral("São João da Boa Vista"))) << saida.toStdString();
    EXPECT_FALSE(saida.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << saida.toStdString();
    // Still open here, and the other process's row is seen with its accents.
    const auto linhas = c.consultar(QStringLiteral("select NOME from BAIRRO where ID_BAIRRO = 2"));
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas[0].value(0).toString(), QStringLiteral("Açaí"));
}

TEST(MotorEmbutido, DiagnosticoVeAConfiguracaoInstaladaENadaHerdaARaizPropria)
{
    const QString propria = raizPropriaFirebird();
    ASSERT_FALSE(propria.isEmpty());
    const QString instalada = raizConfiguracaoFirebird();
    EXPECT_NE(instalada, propria);
    EXPECT_TRUE(QFileInfo::exists(instalada + QStringLiteral("/firebird.conf")));
    QFile conf(propria + QStringLiteral("/firebird.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray texto = conf.readAll();
    // The mode first (Firebird keeps a key's first setting), then every setting of the installed file.
    EXPECT_LT(texto.indexOf("ServerMode = SuperClassic"), texto.indexOf("include "));
    EXPECT_TRUE(texto.contains("include " + QFile::encodeName(instalada) + "/firebird.conf\n")) << texto.constData();
    // A program started from here (the server's start script above all) reads the installed root.
    EXPECT_FALSE(QProcessEnvironment::systemEnvironment().contains(QStringLiteral("FIREBIRD")));
}

// The first start makes the database: stopped at any moment, it leaves no database or a whole
// one, never a file that opens as a database without its tables.
TEST(CriadorBase, CriacaoInterrompidaNaoDeixaBaseSemTabelas)
{
    QTemporaryDir pasta;
    const QString programa = QCoreApplication::applicationDirPath() + QStringLiteral("/lumaro-criar-base");
    int interrompidas = 0;
    for (int ms = 10; ms <= 290; ms += 20) {
        SCOPED_TRACE(ms);
        const QString banco = pasta.filePath(QStringLiteral("Dados%1.fdb").arg(ms));
        QProcess p;
        naoHerdarArquivos(p);
        p.start(programa, {banco});
        ASSERT_TRUE(p.waitForStarted(10000));
        QThread::msleep(ms);
        p.kill();
        ASSERT_TRUE(p.waitForFinished(10000));
        if (p.exitStatus() == QProcess::CrashExit)
            ++interrompidas;
        if (!QFileInfo::exists(banco))
            continue;
        try {
            Conexao c;
            c.abrir(banco, QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
            // The schema's last statement adds this column.
            EXPECT_EQ(c.consultar(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
                                                 "'PARAMETRO_SISTEMA' and RDB$FIELD_NAME = 'OUTLOOK'"))
                          .value(0)
                          .value(0)
                          .toInt(),
                      1);
        } catch (const Erro &e) {
            ADD_FAILURE() << "left a file that does not open: " << e.texto().toStdString();
        }
    }
    EXPECT_GT(interrompidas, 0) << "every creation ended before it was stopped";
}

// The embedded engine's own lock folder has a name anybody can guess: only a folder of this
// user's, closed to the others, is taken.
TEST(PastaDeTravas, SoUmaPastaPropriaEFechadaAosOutros)
{
    QTemporaryDir raiz;
    const auto modo = [](const QString &p) {
        struct stat st = {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    struct Caso
    {
        const char *nome;
        std::function<bool(const QString &)> preparar;   // false: could not be set up
        bool aceita;
    };
    const Caso casos[] = {
        {"ainda não existe", [](const QString &) { return true; }, true},
        {"aberta a todos", [](const QString &p) { return QDir().mkdir(p) && ::chmod(QFile::encodeName(p), 0777) == 0; },
         true},
        {"um arquivo", [](const QString &p) { return QFile(p).open(QIODevice::WriteOnly); }, false},
        {"um link para uma pasta", [&](const QString &p) { return QDir().mkdir(p + u'x') && QFile::link(p + u'x', p); },
         false},
        {"de outro usuário",
         [](const QString &p) {
             return QDir().mkdir(p) && ::chmod(QFile::encodeName(p), 0700) == 0
                 && ::chown(QFile::encodeName(p), ::geteuid() + 1, ::getegid()) == 0;
         },
         false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString pasta = raiz.filePath(QString::fromUtf8(c.nome));
        if (!c.preparar(pasta)) {
            // Giving a folder to another user needs root; every other case is made by anybody.
            ASSERT_EQ(QString::fromUtf8(c.nome), QStringLiteral("de outro usuário"));
            continue;
        }
        EXPECT_EQ(pastaDeTravasPropria(pasta), c.aceita);
        if (c.aceita) {
            EXPECT_EQ(modo(pasta), 0700);
        }
    }
}
