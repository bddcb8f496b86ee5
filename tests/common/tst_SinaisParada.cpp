#include "SinaisParada.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace lumaro;

namespace {

void nadaFaz(int) {}

} // namespace

// Both signals reach the event loop as a request; the process goes on, and a handler someone set
// afterwards is displaced again by tomarSinais.
TEST(SinaisParada, SinalViraPedidoNoLacoEOutroTratadorEDesalojado)
{
    SinaisParada sinais(QStringLiteral("teste"), {std::chrono::seconds(30), std::chrono::seconds(30)});
    QSignalSpy pedidos(&sinais, &SinaisParada::pedido);
    for (int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal);
        pedidos.clear();
        std::signal(sinal, nadaFaz);
        sinais.tomarSinais();
        ASSERT_EQ(::raise(sinal), 0);
        EXPECT_TRUE(SinaisParada::chegou());
        ASSERT_TRUE(pedidos.wait(2000));
    }
    sinais.atendido();
}

// When no event loop delivers the request, the process still ends, with code 0 and a word on
// standard error, once the grace time is over; the call that hangs is offered its interruption.
TEST(SinaisParada, SemLacoOProcessoTerminaNoPrazo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> interrompido{false};
            SinaisParada sinais(QStringLiteral("teste"),
                                {std::chrono::milliseconds(100), std::chrono::milliseconds(400)}, [&interrompido] {
                                    if (!interrompido.exchange(true))
                                        std::fprintf(stderr, "interrompido\n");
                                });
            ::raise(SIGTERM);
            QElapsedTimer relogio;
            relogio.start();
            // A call that does not return, with nothing delivering events.
            while (relogio.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(0), "interrompido.*teste: parada forçada, uma chamada não voltou a tempo");
}
