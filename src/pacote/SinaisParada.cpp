/*
 * Turns SIGTERM and SIGINT into the pedido signal and backs it with a watchdog thread that ends
 * the process if the stop is not acknowledged. The handler only sets g_chegou and writes one byte
 * to each of two pipes. A QSocketNotifier drains the first pipe and emits pedido from the event
 * loop. The watchdog blocks reading the second pipe; once woken, it calls aoDemorar after 250 ms
 * and calls _exit after 600 ms, unless atendido() was called first. The pipes and the flag are
 * file-scope, so every instance shares them.
 */
#include "SinaisParada.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumaro::pacote {

namespace {

// Time counted from the watchdog's wake-up; at 100 ms steps, aoDemorar runs at about 300, 400 and
// 500 ms and the process ends at about 600 ms.
constexpr auto kAntesDeInterromper = std::chrono::milliseconds(250);
constexpr auto kAntesDeEncerrar = std::chrono::milliseconds(600);

// One pipe wakes the event loop, the other the watchdog; the signal handler writes a byte to each.
int g_laco[2] = {-1, -1};
int g_guarda[2] = {-1, -1};
std::atomic<bool> g_chegou{false};

// Only write and atomic stores happen here. errno is saved and restored because the writes may
// change it under the interrupted code. The write ends are non-blocking, so a full pipe drops the
// byte instead of stalling the handler.
void aoSinal(int)
{
    g_chegou = true;
    const char c = 1;
    const int erro = errno;
    (void)!::write(g_laco[1], &c, 1);
    (void)!::write(g_guarda[1], &c, 1);
    errno = erro;
}

} // namespace

SinaisParada::SinaisParada(std::function<void()> aoDemorar, QObject *pai) : QObject(pai), m_aoDemorar(std::move(aoDemorar))
{
    // If either pipe fails, the constructor returns with no notifier, thread or handler, and both
    // signals keep their default action.
    if (::pipe2(g_laco, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(g_guarda, O_CLOEXEC) != 0)
        return;
    // The handler never waits; the watchdog does, on its read.
    ::fcntl(g_guarda[1], F_SETFL, O_NONBLOCK);
    m_aviso = std::make_unique<QSocketNotifier>(g_laco[0], QSocketNotifier::Read);
    connect(m_aviso.get(), &QSocketNotifier::activated, this, [this] {
        char c;
        // The read end is non-blocking, so the loop ends once the pipe is empty, and signals that
        // arrive together give one pedido.
        while (::read(g_laco[0], &c, 1) > 0) {
        }
        emit pedido();
    });
    m_guarda = std::thread([this] { vigiar(); });
    struct sigaction sa {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

SinaisParada::~SinaisParada()
{
    // Default actions come back first, so no signal after this point writes into pipes that are
    // about to be closed.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (m_guarda.joinable()) {
        // Closing the write end wakes the watchdog with no stop to watch.
        m_atendido = true;
        ::close(g_guarda[1]);
        // The closed write end makes the watchdog's read return 0, and m_atendido is set, so
        // vigiar returns without a countdown.
        m_guarda.join();
        ::close(g_guarda[0]);
    }
    m_aviso.reset();
    for (int fd : g_laco)
        if (fd >= 0)
            ::close(fd);
}

bool SinaisParada::chegou()
{
    return g_chegou;
}

void SinaisParada::vigiar()
{
    char c;
    // A read that returns 0 or an error, or a stop already acknowledged, ends the thread with no
    // countdown.
    if (::read(g_guarda[0], &c, 1) != 1 || m_atendido)
        return;
    const auto inicio = std::chrono::steady_clock::now();
    while (!m_atendido) {
        const auto passado = std::chrono::steady_clock::now() - inicio;
        if (passado >= kAntesDeEncerrar) {
            static const char aviso[] = "lumaro-pacote: parada forçada, uma chamada não voltou a tempo\n";
            (void)!::write(STDERR_FILENO, aviso, sizeof aviso - 1);
            ::_exit(0);
        }
        // aoDemorar runs on the watchdog thread, not the event loop, so it must be callable from
        // another thread.
        if (passado >= kAntesDeInterromper && m_aoDemorar)
            m_aoDemorar();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace lumaro::pacote
