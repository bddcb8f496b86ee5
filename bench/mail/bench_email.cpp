// Sending e-mail through ClienteSmtp to an SMTP server on loopback.
// 1. Responsiveness: a 10 ms timer on the window's thread while one message goes to a server that
//    waits a second before each reply to MAIL, RCPT and DATA; next to the same wait with no send
//    (what the machine alone costs) and to a plain curl_easy_perform on that thread.
// 2. Throughput: 100 messages with a small zip attached, next to the same messages sent with plain
//    libcurl calls (same parts, headers and login, one connection each) on the calling thread.
#include "ArquivoZip.h"
#include "ClienteSmtp.h"
#include "MensagemEmail.h"
#include "SmtpLocal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace lumaro;

namespace {

constexpr int kMensagens = 100;
constexpr int kAquecimento = 3;
constexpr int kRodadasResposta = 3;
constexpr int kRodadasVazao = 3;
constexpr double kMetaIntervaloMs = 50;
constexpr double kMetaRazao = 1.2;

const QString &kUsuario = bench::kUsuarioSmtp;
const QString &kSenha = bench::kSenhaSmtp;

MensagemEmail mensagem(const QString &anexo)
{
    MensagemEmail m;
    m.assunto = QStringLiteral("Autorização de Impressão de Documentos Fiscais nº 10042");
    m.remetente = kUsuario;
    m.destinatarios = {QStringLiteral("tributos@prefeitura.gov.br")};
    m.confirmacaoLeitura = m.destinatarios;
    m.linhasHtml = {QStringLiteral("<html><body>"),
                    QStringLiteral("<p>Prezados,</p>"),
                    QStringLiteral("<p>Segue o retorno da A.I.D.F. nº <b>10042</b>, impressa em 12/03/2025.</p>"),
                    QStringLiteral("<p>Série A, notas de 1 a 500, três vias.</p>"),
                    QStringLiteral("<p>Atenciosamente,<br>Gráfica Exemplo Ltda</p>"),
                    QStringLiteral("</body></html>")};
    m.textoSimples = QStringLiteral("O arquivo com a A.I.D.F. é o outro arquivo anexo a este.");
    m.anexo = anexo;
    return m;
}

// --- 1. responsiveness ---------------------------------------------------------------------------

struct Resposta
{
    int tiques = 0;               // timer ticks while the send ran
    double maiorIntervaloMs = 0;  // longest time between two ticks, the send's edges included
    double maiorOcupadoMs = 0;    // longest stretch the thread spent away from its event loop
    double segundos = 0;          // the send itself
};

// A 10 ms timer runs; after 200 ms a timer slot sends, as a button's handler would; 200 ms after
// the send the loop ends.
Resposta medirResposta(const std::function<void()> &enviar)
{
    QElapsedTimer relogio;
    relogio.start();
    std::vector<qint64> tiques;
    tiques.reserve(4096);
    QTimer tique;
    tique.setTimerType(Qt::PreciseTimer);
    tique.setInterval(10);
    qint64 inicio = 0, fim = 0;
    // On a shared virtual machine the thread may get a processor long after its timer is due,
    // idle or not. What it does itself lies between its first activity after waiting (a tick,
    // the sending slot, a wake-up for posted events) and the next time it waits.
    qint64 marca = -1, maiorOcupado = 0;
    const auto ativo = [&] {
        if (marca < 0)
            marca = relogio.nsecsElapsed();
    };
    QAbstractEventDispatcher *despachante = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection c1 = QObject::connect(despachante, &QAbstractEventDispatcher::awake, ativo);
    const QMetaObject::Connection c2 = QObject::connect(despachante, &QAbstractEventDispatcher::aboutToBlock, [&] {
        const qint64 agora = relogio.nsecsElapsed();
        if (marca >= 0 && inicio > 0 && agora > inicio && (fim == 0 || marca < fim))
            maiorOcupado = std::max(maiorOcupado, agora - marca);
        marca = -1;
    });
    std::exception_ptr erro;
    QObject::connect(&tique, &QTimer::timeout, [&] {
        ativo();
        tiques.push_back(relogio.nsecsElapsed());
    });
    QEventLoop laco;
    QTimer::singleShot(200, &laco, [&] {
        ativo();
        inicio = relogio.nsecsElapsed();
        try {
            enviar();
        } catch (...) {
            erro = std::current_exception();
        }
        fim = relogio.nsecsElapsed();
        QTimer::singleShot(200, &laco, &QEventLoop::quit);
    });
    tique.start();
    laco.exec();
    tique.stop();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    if (erro)
        std::rethrow_exception(erro);

    Resposta r;
    r.segundos = (fim - inicio) / 1e9;
    r.maiorOcupadoMs = maiorOcupado / 1e6;
    // The last tick before the send and the first after it bound the gap of a blocked thread.
    const auto primeiro = std::lower_bound(tiques.begin(), tiques.end(), inicio);
    const auto depois = std::upper_bound(tiques.begin(), tiques.end(), fim);
    r.tiques = int(depois - primeiro);
    const auto de = primeiro == tiques.begin() ? primeiro : primeiro - 1;
    const auto ate = depois == tiques.end() ? depois : depois + 1;
    for (auto it = de; it + 1 < ate; ++it)
        r.maiorIntervaloMs = std::max(r.maiorIntervaloMs, (*(it + 1) - *it) / 1e6);
    return r;
}

// --- 2. throughput -------------------------------------------------------------------------------

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double segundosDe(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

int executar()
{
    QTemporaryDir pasta;
    const QString anexo = pasta.path() + QStringLiteral("/RETORNO_10042.zip");
    {
        QByteArray conteudo;
        for (int i = 0; i < 40; ++i)
            conteudo += QStringLiteral("AIDF 10042;linha %1;Série A;notas de %2 a %3;três vias\r\n")
                            .arg(i)
                            .arg(i * 500 + 1)
                            .arg(i * 500 + 500)
                            .toUtf8();
        ArquivoZip::adicionar(anexo, QStringLiteral("RETORNO_10042.txt"), conteudo);
    }
    const MensagemEmail m = mensagem(anexo);
    std::printf("envio de e-mail por SMTP a um servidor local (anexo zip de %lld bytes)\n",
                static_cast<long long>(QFileInfo(anexo).size()));

    ClienteSmtp cliente;
    cliente.host = QStringLiteral("127.0.0.1");
    cliente.usuario = kUsuario;
    cliente.senha = kSenha;

    // 1. A server that takes a second before each of MAIL, RCPT and DATA.
    {
        bench::ServidorSmtpLocal lento(1);
        cliente.porta = lento.porta();
        std::printf("\n1. resposta da janela: temporizador de 10 ms; servidor espera 1 s antes de MAIL, RCPT e DATA\n");
        // The idle loop shows what this machine alone does to a 10 ms timer.
        double piorParado = 0, piorCliente = 0, piorCurl = 0, ocupadoCliente = 0, ocupadoCurl = 0;
        const auto linha = [](const char *nome, const Resposta &r) {
            std::printf("    %-15s %4d tiques em %.2f s, maior intervalo %7.1f ms, maior trecho ocupado %7.1f ms\n",
                        nome, r.tiques, r.segundos, r.maiorIntervaloMs, r.maiorOcupadoMs);
        };
        for (int rodada = 1; rodada <= kRodadasResposta; ++rodada) {
            const Resposta parado = medirResposta([] {
                QEventLoop espera;
                QTimer::singleShot(3000, Qt::PreciseTimer, &espera, &QEventLoop::quit);
                espera.exec();
            });
            const Resposta a = medirResposta([&] { cliente.enviar(m); });
            const Resposta b = medirResposta([&] { bench::enviarComLibcurl(m, lento.porta()); });
            piorParado = std::max(piorParado, parado.maiorIntervaloMs);
            piorCliente = std::max(piorCliente, a.maiorIntervaloMs);
            piorCurl = std::max(piorCurl, b.maiorIntervaloMs);
            ocupadoCliente = std::max(ocupadoCliente, a.maiorOcupadoMs);
            ocupadoCurl = std::max(ocupadoCurl, b.maiorOcupadoMs);
            std::printf("  rodada %d\n", rodada);
            linha("sem envio:", parado);
            linha("ClienteSmtp:", a);
            linha("curl na janela:", b);
        }
        std::printf(
            "  maior intervalo: ClienteSmtp %.1f ms (meta: até %.0f ms); sem envio %.1f ms; curl na janela %.1f ms\n",
            piorCliente, kMetaIntervaloMs, piorParado, piorCurl);
        std::printf("  maior trecho ocupado da thread da janela: ClienteSmtp %.1f ms; curl na janela %.1f ms\n",
                    ocupadoCliente, ocupadoCurl);
        if (piorParado > kMetaIntervaloMs)
            std::printf("  (sem envio algum o temporizador já atrasa mais que a meta: o processador desta máquina é "
                        "dividido; o trecho ocupado é o que cabe ao envio)\n");
        const int recebidas = int(lento.tamanhos(2 * kRodadasResposta).size());
        if (recebidas != 2 * kRodadasResposta) {
            std::fprintf(stderr, "o servidor recebeu %d mensagens, esperava %d\n", recebidas, 2 * kRodadasResposta);
            return 1;
        }
    }

    // 2. Alternating one message each, the order flipped every pair, so that neither side runs
    //    on a warmer server or cache. Best of three rounds: the machine is shared, and a few
    //    stalls of a tenth of a second each would make the totals.
    {
        bench::ServidorSmtpLocal rapido(0);
        cliente.porta = rapido.porta();
        for (int i = 0; i < kAquecimento; ++i) {
            cliente.enviar(m);
            bench::enviarComLibcurl(m, rapido.porta());
        }
        std::vector<double> tCliente, tCurl;
        double totalCliente = 1e300, totalCurl = 1e300;
        for (int rodada = 0; rodada < kRodadasVazao; ++rodada) {
            double somaCliente = 0, somaCurl = 0;
            for (int i = 0; i < kMensagens; ++i) {
                const auto viaCliente = [&] {
                    tCliente.push_back(segundosDe([&] { cliente.enviar(m); }));
                    somaCliente += tCliente.back();
                };
                const auto viaCurl = [&] {
                    tCurl.push_back(segundosDe([&] { bench::enviarComLibcurl(m, rapido.porta()); }));
                    somaCurl += tCurl.back();
                };
                if (i % 2) {
                    viaCurl();
                    viaCliente();
                } else {
                    viaCliente();
                    viaCurl();
                }
            }
            totalCliente = std::min(totalCliente, somaCliente);
            totalCurl = std::min(totalCurl, somaCurl);
        }
        const double medCliente = mediana(tCliente), medCurl = mediana(tCurl);
        std::printf("\n2. vazão: %d mensagens de cada lado, alternadas, após %d de aquecimento; servidor sem espera\n",
                    kMensagens, kAquecimento);
        std::printf("  total: melhor de %d rodadas; mediana: das %d mensagens de cada lado\n", kRodadasVazao,
                    kRodadasVazao * kMensagens);
        std::printf("  ClienteSmtp:       %7.3f s  mediana %6.2f ms por mensagem\n", totalCliente, medCliente * 1e3);
        std::printf("  libcurl direto:    %7.3f s  mediana %6.2f ms por mensagem\n", totalCurl, medCurl * 1e3);
        std::printf("  razão:             %7.2fx no total, %.2fx na mediana (meta: até %.1fx)\n",
                    totalCliente / totalCurl, medCliente / medCurl, kMetaRazao);

        // Both sides must have sent the same bytes: the boundaries, Date and Message-ID vary in
        // content only, never in length.
        const int esperadas = 2 * (kRodadasVazao * kMensagens + kAquecimento);
        const QList<qint64> tamanhos = rapido.tamanhos(esperadas);
        const QSet<qint64> distintos(tamanhos.begin(), tamanhos.end());
        std::printf("  o servidor recebeu %lld mensagens", static_cast<long long>(tamanhos.size()));
        if (distintos.size() == 1)
            std::printf(", todas de %lld bytes\n", static_cast<long long>(*distintos.begin()));
        else
            std::printf(", de %lld tamanhos diferentes\n", static_cast<long long>(distintos.size()));
        if (tamanhos.size() != esperadas || distintos.size() != 1)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int codigo = 1;
    try {
        codigo = executar();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erro: %s\n", e.what());
    }
    curl_global_cleanup();
    return codigo;
}
