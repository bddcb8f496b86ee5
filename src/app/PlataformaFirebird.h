#pragma once

// The pieces of this computer that the connection diagnosis acts on: where the installed
// Firebird server keeps its configuration, and the service that runs it.

#include <QString>
#include <optional>

namespace lumaro {

class PlataformaFirebird
{
public:
    enum class Estado { Parado, Rodando, Pendente };

    virtual ~PlataformaFirebird() = default;

    // The installed server's configuration folder; empty when no server is installed here.
    virtual QString pastaInstalacao() = 0;
    // The service manager of a machine (empty: this one); false when it cannot be reached.
    virtual bool gerenciadorDisponivel(const QString &maquina) = 0;
    virtual bool servicoExiste(const QString &maquina, const QString &servico) = 0;
    // Empty when the state cannot be read.
    virtual std::optional<Estado> estado(const QString &maquina, const QString &servico) = 0;
    // Whether this user may ask for the service to start at all.
    virtual bool podeIniciar(const QString &maquina, const QString &servico) = 0;
    // Asks for the start; true only when the server answers afterwards.
    virtual bool iniciar(const QString &maquina, const QString &servico) = 0;
    // Stops the service; true when it reached the stopped state.
    virtual bool parar(const QString &maquina, const QString &servico) = 0;
};

} // namespace lumaro
