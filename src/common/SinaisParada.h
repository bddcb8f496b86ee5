#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace lumaro {

// SIGTERM and SIGINT as a Qt signal, delivered by the event loop. When the loop does not get
// there in time (the process waits inside a call), a watchdog thread runs `aoDemorar` a few
// times, then ends the process: a stop is never held up for long.
// Firebird's client catches both signals at its first attachment, to end its connections, and
// then lets the process go on: `tomarSinais` after that attachment makes the stop ours again.
class SinaisParada : public QObject
{
    Q_OBJECT
public:
    struct Prazos
    {
        std::chrono::milliseconds interromper; // from then on `aoDemorar` is called
        std::chrono::milliseconds encerrar;    // then the process ends with exit code 0
    };

    SinaisParada(QString programa, Prazos prazos, std::function<void()> aoDemorar = {}, QObject *pai = nullptr);
    ~SinaisParada() override;

    // Takes SIGTERM and SIGINT back from whoever set a handler since (Firebird's client does at
    // its first attachment).
    void tomarSinais();

    // The stop was carried out: the watchdog stands down.
    void atendido() { m_atendido = true; }
    // Whether a signal arrived, also before the event loop has delivered it.
    static bool chegou();

signals:
    void pedido();

private:
    void vigiar();

    QByteArray m_avisoForcado;
    Prazos m_prazos;
    std::function<void()> m_aoDemorar;
    std::unique_ptr<QSocketNotifier> m_aviso;
    std::atomic<bool> m_atendido{false};
    std::thread m_guarda;
};

} // namespace lumaro
