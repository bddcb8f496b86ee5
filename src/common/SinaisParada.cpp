/*
 * Turns SIGTERM and SIGINT into the pedido signal through two self-pipes: the handler only sets a
 * flag and writes one byte to each, the event loop's notifier drains its pipe and emits, and a
 * watchdog thread blocked on the other pipe times the stop. The pipes and the flag are file-level
 * globals shared by every instance.
 */
#include "SinaisParada.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumaro {

namespace {

// One pipe wakes the event loop, the other the watchdog; the signal handler writes a byte to each.
int g_laco[2] = {-1, -1};
int g_guarda[2] = {-1, -1};
std::atomic<bool> g_chegou{false};

void aoSinal(int)
{
    g_chegou = true;
    const char c = 1;
    // write may change errno while the interrupted code may still be about to read it, so the
    // handler restores it.
    const int erro = errno;
    (void)!::write(g_laco[1], &c, 1);
    (void)!::write(g_guarda[1], &c, 1);
    errno = erro;
}

} // namespace

SinaisParada::SinaisParada(QString programa, Prazos prazos, std::function<void()> aoDemorar, QObject *pai)
    : QObject(pai),
      m_avisoForcado((programa + QStringLiteral(": parada forçada, uma chamada não voltou a tempo\n")).toLocal8Bit()),
      m_prazos(prazos), m_aoDemorar(std::move(aoDemorar))
{
    // When either pipe cannot be made, nothing is set up: m_aviso stays null, so tomarSinais and
    // the destructor's join do nothing.
    if (::pipe2(g_laco, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(g_guarda, O_CLOEXEC) != 0)
        return;
    // The handler never waits; the watchdog does, on its read.
    ::fcntl(g_guarda[1], F_SETFL, O_NONBLOCK);
    m_aviso = std::make_unique<QSocketNotifier>(g_laco[0], QSocketNotifier::Read);
    connect(m_aviso.get(), &QSocketNotifier::activated, this, [this] {
        char c;
        // Reads until the nonblocking pipe is empty, so signals that piled up give one pedido per
        // wake-up.
        while (::read(g_laco[0], &c, 1) > 0) {}
        emit pedido();
    });
    m_guarda = std::thread([this] { vigiar(); });
    tomarSinais();
}

void SinaisParada::tomarSinais()
{
    if (!m_aviso)
        return;
    struct sigaction sa = {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

SinaisParada::~SinaisParada()
{
    // Default handlers come back first, so a late signal cannot write to pipes that are about to
    // close.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (m_guarda.joinable()) {
        // Closing the write end wakes the watchdog with no stop to watch.
        m_atendido = true;
        ::close(g_guarda[1]);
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
    // A read of zero bytes (the destructor closed the write end) or a stop already carried out
    // ends the thread without acting.
    if (::read(g_guarda[0], &c, 1) != 1 || m_atendido)
        return;
    const auto inicio = std::chrono::steady_clock::now();
    while (!m_atendido) {
        const auto passado = std::chrono::steady_clock::now() - inicio;
        // Checked every 100 ms: with interromper at 2 s and encerrar at 5 s, aoDemorar runs about
        // 30 times, then _exit ends the process without running destructors.
        if (passado >= m_prazos.encerrar) {
            (void)!::write(STDERR_FILENO, m_avisoForcado.constData(), size_t(m_avisoForcado.size()));
            ::_exit(0);
        }
        if (passado >= m_prazos.interromper && m_aoDemorar)
            m_aoDemorar();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace lumaro
