#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace lumaro::pacote {

// SIGTERM and SIGINT as a Qt signal, delivered by the event loop. When the loop does not get
// there in time (the process waits inside a call), a watchdog thread runs `aoDemorar` a few
// times, then ends the process: a stop is never held up for more than a second.
class SinaisParada : public QObject
{
    Q_OBJECT
public:
    explicit SinaisParada(std::function<void()> aoDemorar, QObject *pai = nullptr);
    ~SinaisParada() override;

    // The stop was carried out: the watchdog stands down.
    void atendido() { m_atendido = true; }
    // Whether a signal arrived, also before the event loop has delivered it.
    static bool chegou();

signals:
    void pedido();

private:
    void vigiar();

    std::function<void()> m_aoDemorar;
    std::unique_ptr<QSocketNotifier> m_aviso;
    std::atomic<bool> m_atendido{false};
    std::thread m_guarda;
};

} // namespace lumaro::pacote
