// A package dropped into the watched folder shows in the query of the open window: the window
// (this process, its database open all along) and the real watch process share the database.
#include "AmostraConsulta.h"
#include "Apoio.h"
#include "Ligacoes.h"
#include "MotorEmbutido.h"
#include "Processos.h"
#include "frmPrinc.h"
#include "upnlAIDF.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace lumaro;

namespace {

// This process opens its databases in the engine mode every program of Lumaro uses.
const bool g_preparado = (prepararMotorEmbutido(), true);

QStringList numerosNaGrade(const QAbstractItemModel &m)
{
    QStringList r;
    for (int l = 0; l < m.rowCount(); ++l)
        for (int c = 0; c < m.columnCount(); ++c)
            r << m.index(l, c).data().toString();
    return r;
}

} // namespace

TEST(VigiaEConsulta, PacoteDeixadoNaPastaApareceNaConsultaDaJanelaAberta)
{
    amostra::Base b;
    QTemporaryDir programa, entrada, preparo;
    TfrmPrincipal janela(b.dm(), programa.path());
    ligarConsulta(janela, b.dm());
    b.dm().cdsGraf.abrir();
    b.dm().cdsSoliGera.abrir();
    janela.executarComando(3);
    auto *painel = janela.areaTrabalho()->findChild<TpnlAIDF *>(QStringLiteral("pnlAIDF"));
    ASSERT_NE(painel, nullptr);
    EXPECT_EQ(painel->grdDados->model()->rowCount(), 0);

    const QString ferramenta = programa.filePath(QStringLiteral("lumaro-pacote"));
    ASSERT_TRUE(QFile::copy(apoio::ferramenta(), ferramenta));
    QProcess vigia;
    naoHerdarArquivos(vigia);
    vigia.start(ferramenta,
                {QStringLiteral("vigiar"), entrada.path(), QStringLiteral("--base"), b.mt.base().caminho()});
    ASSERT_TRUE(vigia.waitForStarted(10000));

    const QString feito = preparo.filePath(QStringLiteral("Novo.PrefGraf"));
    apoio::criarPacote(feito, apoio::pacotePadrao(4321));
    ASSERT_TRUE(QFile::rename(feito, entrada.filePath(QStringLiteral("Novo.PrefGraf"))));
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(entrada.filePath(QStringLiteral("Novo.Imp"))) && t.elapsed() < 60000)
        QThread::msleep(20);
    vigia.terminate();
    EXPECT_TRUE(vigia.waitForFinished(10000));
    EXPECT_EQ(vigia.exitCode(), 0) << vigia.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(entrada.filePath(QStringLiteral("Novo.Imp"))))
        << vigia.readAllStandardOutput().toStdString();

    // The operator runs the query again, as after any change.
    painel->actExecutar->trigger();
    ASSERT_EQ(painel->grdDados->model()->rowCount(), 1);
    EXPECT_TRUE(numerosNaGrade(*painel->grdDados->model()).contains(QStringLiteral("4321")))
        << numerosNaGrade(*painel->grdDados->model()).join(u'|').toStdString();
    EXPECT_EQ(b.dm().cdsSoliGera.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("2"));
}
