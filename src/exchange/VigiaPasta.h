#pragma once

#include "AvisosPasta.h"
#include "DialogosVigia.h"
#include "PastaVigiada.h"
#include "RegistroVigia.h"
#include "udmPrinc.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>

namespace Firebird {
class IAttachment;
}

namespace lumaro {

struct OpcoesVigia
{
    QString pasta;            // the folder watched
    QString banco;
    QString pastaPrograma;    // where receiving keeps its working folder
    QString arquivoRegistro;
    PastaVigiada::Prazos prazos;
    int pausaBancoMs = 2000;  // between two tries of a database that does not answer
    int varreduraMs = 1000;   // a look at the folder when no change was noticed
    // One line for whoever runs the watch: each package's log line, the database coming and going.
    std::function<void(const QString &)> informar;
    // Whether a stop was asked for and is on its way (a signal): what fails from then on is the
    // stop's doing (Firebird's client ends its connections on SIGTERM), not the package's.
    std::function<bool()> paradaPedida;
};

// The folder watch. Each package, once whole, goes through one run of receiving, as "Receber
// Arquivo" with that one file chosen; the database is held only while there are packages to
// receive, so that the window and other programs find it free the rest of the time.
// Installs its own dialogs (DialogosVigia) for as long as it lives.
class VigiaPasta : public QObject
{
    Q_OBJECT
public:
    explicit VigiaPasta(OpcoesVigia opcoes, QObject *pai = nullptr);
    ~VigiaPasta() override;

    void iniciar();
    // Stops between two packages and releases the database.
    void parar();
    // From any thread: ends the database call the watch waits in (a lock another process holds)
    // so that a stop is not held up. The package in hand is left for the next start.
    void interromperBanco();

signals:
    void parou();

private:
    void agendar(int ms);
    void passo();
    bool garantirBanco();
    void indisponivel(const QString &erro);
    void soltarBanco();
    bool bancoResponde();
    void receber(const QString &pacote);
    void concluir(const QString &pacote, const QString &resultado, const QString &numero, bool deixado);
    void informar(const QString &linha) const;
    bool parando() const;

    OpcoesVigia m_opcoes;
    DialogosVigia m_dialogos;
    TdmPrinc m_dm;
    PastaVigiada m_pasta;
    RegistroVigia m_registro;
    AvisosPasta m_avisos;
    QTimer m_tempo;
    QStringList m_fila;   // ready at the last look, received one per turn of the event loop
    QDeadlineTimer m_pausa{0};
    bool m_indisponivel = false;
    bool m_parando = false;
    std::atomic<bool> m_interrompido{false};
    std::mutex m_mutexAnexo;
    Firebird::IAttachment *m_anexo = nullptr;   // while a package is being received
};

} // namespace lumaro
