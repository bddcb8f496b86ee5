// The folder watch's added cost: 200 AIDF packages given at once to "lumaro-pacote receber", next
// to the same 200 dropped in a burst into the folder a running "lumaro-pacote vigiar" watches,
// each on a new embedded database. Wall time from the first package to the last one received,
// in rounds that alternate the two, then the median of each and their ratio; and how long the
// watch takes to stop on SIGTERM. Twice: with the database's forced writes, as installed, where
// the shared disk's flushes make the figures jump, and without them, where what is left is what
// the programs themselves cost.
#include "ArquivoZip.h"
#include "PacotesAidf.h"
#include "PacotesBench.h"
#include "Processos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumaro;
using namespace lumaro::bench;

namespace {

constexpr int kPacotes = 200;
constexpr int kRodadas = 5;
constexpr int kPrazoMs = 600000;

QString ferramenta()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lumaro-pacote");
}

int contarLinhas(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

int contarImportados(const QString &pasta)
{
    return int(QDir(pasta).entryList({QStringLiteral("*.Imp")}, QDir::Files).size());
}

QStringList copiar(const QStringList &pacotes, const QString &pasta)
{
    QStringList r;
    for (const QString &p : pacotes) {
        r << pasta + u'/' + QFileInfo(p).fileName();
        QFile::copy(p, r.last());
    }
    return r;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void novaBase(const QString &banco, bool gravacaoForcada)
{
    prepararBase(banco);
    if (gravacaoForcada)
        return;
    QProcess gfix;
    naoHerdarArquivos(gfix);
    gfix.start(
        QStringLiteral("gfix"),
        {QStringLiteral("-write"), QStringLiteral("async"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), banco});
    gfix.waitForFinished(kPrazoMs);
}

// The whole series at once, as the tool takes it; seconds.
double receberDeUmaVez(const QStringList &pacotes, const QString &rodada, bool gravacaoForcada)
{
    const QString entrada = rodada + QStringLiteral("/receber");
    QDir().mkpath(entrada);
    const QString banco = rodada + QStringLiteral("/receber.fdb");
    novaBase(banco, gravacaoForcada);
    QStringList args{QStringLiteral("receber"), QStringLiteral("--base"), banco};
    args += copiar(pacotes, entrada);
    QProcess p;
    naoHerdarArquivos(p);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(ferramenta(), args);
    p.waitForFinished(kPrazoMs);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0 || contarImportados(entrada) != kPacotes)
        std::printf("  receber: saída %d, %d recebidos\n", p.exitCode(), contarImportados(entrada));
    return s;
}

struct MedidaVigia
{
    double segundos = 0;
    double primeiroMs = 0;  // until the first package was received
    qint64 paradaMs = 0;
};

// The same series dropped into the folder of a watch that is already running.
MedidaVigia vigiar(const QStringList &pacotes, const QString &rodada, bool gravacaoForcada)
{
    const QString entrada = rodada + QStringLiteral("/vigiada");
    QDir().mkpath(entrada);
    const QString banco = rodada + QStringLiteral("/vigia.fdb");
    novaBase(banco, gravacaoForcada);
    const QString registro = rodada + QStringLiteral("/Vigia.log");
    QProcess p;
    naoHerdarArquivos(p);
    p.start(ferramenta(), {QStringLiteral("vigiar"), entrada, QStringLiteral("--base"), banco});
    while (p.waitForReadyRead(kPrazoMs) && !p.peek(1 << 16).contains("vigiando")) {}
    // Copied beside the folder first, then moved in, as a mail rule drops them: the burst lands in
    // a few milliseconds and costs the machine nothing while the watch works.
    const QString preparo = rodada + QStringLiteral("/preparo");
    QDir().mkpath(preparo);
    const QStringList copias = copiar(pacotes, preparo);
    MedidaVigia m;
    QElapsedTimer t;
    t.start();
    for (const QString &c : copias)
        QFile::rename(c, entrada + u'/' + QFileInfo(c).fileName());
    for (int linhas = 0; linhas < kPacotes && t.elapsed() < kPrazoMs; QThread::msleep(5)) {
        linhas = contarLinhas(registro);
        if (linhas > 0 && m.primeiroMs == 0)
            m.primeiroMs = t.nsecsElapsed() / 1e6;
    }
    m.segundos = t.nsecsElapsed() / 1e9;
    if (contarImportados(entrada) != kPacotes)
        std::printf("  vigiar: %d recebidos\n", contarImportados(entrada));
    QElapsedTimer parada;
    parada.start();
    p.terminate();
    p.waitForFinished(kPrazoMs);
    m.paradaMs = parada.elapsed();
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir dir;
    const QString modelos = dir.path() + QStringLiteral("/pacotes");
    QDir().mkpath(modelos);
    const QByteArray brasao = jpeg(96, 0x336699);
    const QByteArray assinatura = jpeg(64, 0x000000);
    QStringList pacotes;
    for (int i = 0; i < kPacotes; ++i) {
        pacotes << modelos + QStringLiteral("/P%1.PrefGraf").arg(i, 4, 10, QLatin1Char('0'));
        ArquivoZip::adicionar(pacotes.last(), PacotesAidf::nomeMembroDados(pacotes.last()),
                              pacote(i, brasao, assinatura).escrever());
    }

    for (const bool forcada : {true, false}) {
        std::printf("%s:\n", forcada ? "com gravação forçada (o banco como é criado)" : "sem gravação forçada");
        std::vector<double> receber, vigia, razoes, primeiro, parada;
        for (int r = 0; r < kRodadas; ++r) {
            const QString rodada = dir.path() + QStringLiteral("/%1-%2").arg(forcada).arg(r);
            QDir().mkpath(rodada);
            // Alternated, so that neither always runs after the other.
            MedidaVigia m;
            if (r % 2 == 0) {
                receber.push_back(receberDeUmaVez(pacotes, rodada, forcada));
                m = vigiar(pacotes, rodada, forcada);
            } else {
                m = vigiar(pacotes, rodada, forcada);
                receber.push_back(receberDeUmaVez(pacotes, rodada, forcada));
            }
            vigia.push_back(m.segundos);
            razoes.push_back(m.segundos / receber.back());
            primeiro.push_back(m.primeiroMs);
            parada.push_back(double(m.paradaMs));
            std::printf("  rodada %d: receber %7.3f s, vigiar %7.3f s (%.2fx; o primeiro em %.0f ms), parada %lld ms\n",
                        r + 1, receber.back(), vigia.back(), vigia.back() / receber.back(), m.primeiroMs,
                        static_cast<long long>(m.paradaMs));
        }
        const double mr = mediana(receber), mv = mediana(vigia);
        std::printf("  %d pacotes, mediana de %d rodadas:\n", kPacotes, kRodadas);
        std::printf("    receber de uma vez: %8.3f s  %7.1f pacotes/s\n", mr, kPacotes / mr);
        std::printf("    vigiar (rajada):    %8.3f s  %7.1f pacotes/s  (o primeiro em %.0f ms)\n", mv, kPacotes / mv,
                    mediana(primeiro));
        // Each round's two runs are neighbours in time: their ratio drifts less with the disk.
        std::printf("    razão:              %8.2fx das medianas, %.2fx a mediana das rodadas (meta: até 1.2x)\n",
                    mv / mr, mediana(razoes));
        std::printf("    parada por SIGTERM: %.0f ms (mediana), %.0f ms (pior)\n", mediana(parada),
                    *std::max_element(parada.begin(), parada.end()));
    }
    return 0;
}
