#pragma once

#include "PlataformaFirebird.h"

#include <QStringList>

namespace lumaro {

// Debian's packaged server: the service "firebird3.0" under systemd when systemd runs, through
// its init script otherwise; the configuration root that Firebird itself reports.
class PlataformaFirebirdLinux : public PlataformaFirebird
{
public:
    QString pastaInstalacao() override;
    bool gerenciadorDisponivel(const QString &maquina) override;
    bool servicoExiste(const QString &maquina, const QString &servico) override;
    std::optional<Estado> estado(const QString &maquina, const QString &servico) override;
    bool podeIniciar(const QString &maquina, const QString &servico) override;
    bool iniciar(const QString &maquina, const QString &servico) override;
    bool parar(const QString &maquina, const QString &servico) override;

    // The port the server listens on, as its firebird.conf sets it (the first active setting).
    static int portaConfigurada(const QString &arquivoConf);

private:
    static bool comSystemd();
    static int executar(const QStringList &comando, QString *saida = nullptr);
    bool respondeNaPorta(int porta, int milissegundos) const;
};

} // namespace lumaro
