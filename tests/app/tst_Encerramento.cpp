// The program as a session ends it: SIGTERM to the real program with its window up.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Uso
{
    bool trataTerm = false;
    qint64 cpu = -1;
};

// Whether SIGTERM is caught, and the CPU time used so far, from /proc.
Uso lerUso(qint64 pid)
{
    Uso u;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &linha : status.readAll().split('\n'))
            if (linha.startsWith("SigCgt:"))
                u.trataTerm = (linha.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        const QList<QByteArray> campos = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (campos.size() > 12)
            u.cpu = campos[11].toLongLong() + campos[12].toLongLong();
    }
    return u;
}

// Start-up is over when the signal is caught and the process has stopped working: it waits in
// its event loop.
bool esperarOcioso(const QProcess &p)
{
    qint64 anterior = -1;
    int parado = 0;
    for (int i = 0; i < 600 && p.state() == QProcess::Running; ++i) {
        QThread::msleep(200);
        const Uso u = lerUso(p.processId());
        parado = (u.trataTerm && u.cpu == anterior) ? parado + 1 : 0;
        anterior = u.cpu;
        if (parado >= 5)
            return true;
    }
    return false;
}

class Encerramento : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pasta.isValid());
        programa = pasta.filePath(QStringLiteral("Lumaro"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMARO_BIN_DIR "/Lumaro"), programa));
        QFile ini(pasta.filePath(QStringLiteral("Lumaro.INI")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[AVISO]\r\nApresenta=0\r\n");
    }

    QProcessEnvironment ambiente() const
    {
        QProcessEnvironment a = QProcessEnvironment::systemEnvironment();
        a.insert(QStringLiteral("HOME"), pasta.path());
        a.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        a.remove(QStringLiteral("FIREBIRD"));
        return a;
    }

    QTemporaryDir pasta;
    QString programa;
};

} // namespace

// Firebird's client catches SIGTERM at its first attachment and, after ending its connections,
// lets the process go on: the window stayed up without a database. The program ends instead,
// through its event loop, with code 0, and the next start finds its database as it was.
TEST_F(Encerramento, SigtermComAJanelaAbertaTerminaOProgramaEABaseContinuaBoa)
{
    QProcess p;
    p.setProcessEnvironment(ambiente());
    p.setWorkingDirectory(pasta.path());
    p.start(programa, {});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(esperarOcioso(p)) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(pasta.filePath(QStringLiteral("Dados/Dados.fdb"))));

    ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
    const bool terminou = p.waitForFinished(20000);
    if (!terminou)
        p.kill();
    ASSERT_TRUE(terminou) << "o programa continuou aberto depois do SIGTERM";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // Left by the loop, not by the grace time running out.
    EXPECT_FALSE(p.readAllStandardError().contains("parada forçada"));

    QProcessEnvironment a = ambiente();
    a.insert(QStringLiteral("LUMARO_MEDIR_INICIO"), QStringLiteral("1"));
    QProcess outra;
    outra.setProcessEnvironment(a);
    outra.start(programa, {});
    ASSERT_TRUE(outra.waitForFinished(60000));
    EXPECT_EQ(outra.readAllStandardOutput().trimmed(), QByteArray("janela-visivel"))
        << outra.readAllStandardError().toStdString();
    EXPECT_EQ(outra.exitCode(), 0);
}
