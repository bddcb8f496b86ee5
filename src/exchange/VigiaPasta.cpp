/*
 * Drives unattended reception from a watched folder with a single-shot timer: each passo either
 * refreshes the queue from PastaVigiada or takes one package from it, then reschedules itself.
 * Each package goes to ReceberArquivo with a file chooser that always returns that package. The
 * outcome decides whether PastaVigiada concludes the package or leaves it in place, and either way
 * one RegistroVigia line is written. The database is opened only while work is pending, and after
 * a failure no attempt is made until m_pausa expires; m_anexo is shared under m_mutexAnexo so that
 * interromperBanco can cancel a running reception.
 */
#include "VigiaPasta.h"

#include "ArquivoZip.h"
#include "PacoteDados.h"
#include "PacotesAidf.h"
#include "uRecebimento.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <firebird/Interface.h>
#include <ibase.h>

namespace lumaro {

namespace {

constexpr int kIntervaloEspera = 50;   // between two looks at a package still being written
constexpr int kAvisoMudanca = 20;      // a burst of changes in the folder makes one look

// Used only for the log; any failure to read the package gives an empty number instead of stopping
// reception.
QString numeroDoPacote(const QString &pacote)
{
    try {
        const PacoteDados p = PacoteDados::ler(ArquivoZip::lerMembro(pacote, PacotesAidf::nomeMembroDados(pacote)));
        return p.valor(QStringLiteral("NUMERO_AIDF")).toString();
    } catch (...) {
        return {};
    }
}

// Example: ("erro", "x") gives "erro: x", and an empty reason leaves the result alone.
QString comMotivo(const QString &resultado, const QString &motivo)
{
    return motivo.isEmpty() ? resultado : resultado + QStringLiteral(": ") + motivo;
}

} // namespace

VigiaPasta::VigiaPasta(OpcoesVigia opcoes, QObject *pai)
    : QObject(pai), m_opcoes(std::move(opcoes)), m_pasta(m_opcoes.pasta, m_opcoes.prazos),
      m_registro(m_opcoes.arquivoRegistro)
{
    definirDialogos(&m_dialogos);
    m_dm.banco = m_opcoes.banco;
    m_tempo.setSingleShot(true);
    connect(&m_tempo, &QTimer::timeout, this, &VigiaPasta::passo);
    connect(&m_avisos, &AvisosPasta::fechado, this, [this](const QString &nome) { m_pasta.fechado(nome); });
    // Only brings an idle wait forward to kAvisoMudanca; a shorter pending wait, or a queue in
    // progress, is left as is.
    connect(&m_avisos, &AvisosPasta::mudou, this, [this] {
        if (!m_parando && m_fila.isEmpty() && m_tempo.remainingTime() > kAvisoMudanca)
            agendar(kAvisoMudanca);
    });
}

VigiaPasta::~VigiaPasta()
{
    soltarBanco();
    definirDialogos(nullptr);
}

void VigiaPasta::iniciar()
{
    m_avisos.vigiar(m_pasta.pasta());
    informar(QStringLiteral("vigiando %1; registro em %2")
                 .arg(QDir::toNativeSeparators(m_pasta.pasta()), QDir::toNativeSeparators(m_registro.arquivo())));
    agendar(0);
}

void VigiaPasta::parar()
{
    m_parando = true;
    m_tempo.stop();
    soltarBanco();
    emit parou();
}

void VigiaPasta::interromperBanco()
{
    // Set before cancelling, so receber() sees parando() and returns without judging the package
    // on a cancelled call.
    m_interrompido = true;
    const std::lock_guard<std::mutex> trava(m_mutexAnexo);
    // With no reception in progress there is nothing to cancel, and only the flag is set.
    if (!m_anexo)
        return;
    Firebird::IStatus *s = Firebird::fb_get_master_interface()->getStatus();
    Firebird::CheckStatusWrapper status(s);
    m_anexo->cancelOperation(&status, fb_cancel_raise);
    s->dispose();
}

void VigiaPasta::agendar(int ms)
{
    // Negative delays are clamped to 0.
    m_tempo.start(std::max(ms, 0));
}

bool VigiaPasta::parando() const
{
    return m_parando || m_interrompido || (m_opcoes.paradaPedida && m_opcoes.paradaPedida());
}

void VigiaPasta::passo()
{
    if (parando())
        return;
    if (m_fila.isEmpty()) {
        // A folder removed and made again is no longer observed.
        if (!m_avisos.vigiando())
            m_avisos.vigiar(m_pasta.pasta());
        // The queue is refilled only when it is empty, so all packages from one look are tried
        // before the folder is listed again.
        m_fila = m_pasta.prontos();
    }
    if (m_fila.isEmpty()) {
        // A package on its way: the database is opened while it settles, not after.
        if (m_pasta.aguardando())
            garantirBanco();
        else
            soltarBanco();
        agendar(m_pasta.aguardando() ? kIntervaloEspera : m_opcoes.varreduraMs);
        return;
    }
    if (!garantirBanco()) {
        m_fila.clear();   // the next look finds them again
        // Waits out whatever remains of the database pause before the next attempt.
        agendar(int(m_pausa.remainingTime()));
        return;
    }
    const QString pacote = m_fila.takeFirst();
    // A package that changed between the look and its turn is skipped, and the next look restarts
    // its quiet time.
    if (m_pasta.aindaPronto(pacote))
        receber(pacote);
    agendar(0);
}

bool VigiaPasta::garantirBanco()
{
    if (m_dm.BDPrinc.aberta())
        return true;
    // During the pause no connection is tried, so a server that is down is not retried on every
    // tick.
    if (!m_pausa.hasExpired())
        return false;
    try {
        m_dm.conectar();
    } catch (const Erro &e) {
        indisponivel(e.mensagem());
        return false;
    }
    if (m_indisponivel)
        informar(QStringLiteral("banco de dados disponível de novo"));
    m_indisponivel = false;
    return true;
}

void VigiaPasta::indisponivel(const QString &erro)
{
    soltarBanco();
    m_pausa.setRemainingTime(m_opcoes.pausaBancoMs);
    // Reported only on the switch to unavailable, while later failures just extend the pause; line
    // breaks are removed so the message stays on one line.
    if (!m_indisponivel) {
        QString texto = erro;
        informar(QStringLiteral("banco de dados indisponível, nova tentativa a cada %1 s: %2")
                     .arg(m_opcoes.pausaBancoMs / 1000.0)
                     .arg(texto.replace(u'\r', u' ').replace(u'\n', u' ')));
    }
    m_indisponivel = true;
}

void VigiaPasta::soltarBanco()
{
    if (!m_dm.BDPrinc.aberta())
        return;
    try {
        m_dm.desconectar();
    } catch (...) {
        // If a clean disconnect throws, the connection is closed directly.
        m_dm.BDPrinc.fechar();
    }
}

bool VigiaPasta::bancoResponde()
{
    try {
        // A trivial query tells a failing database apart from a failing package.
        m_dm.consultarGeral(QStringLiteral("select 1 from RDB$DATABASE"));
        return true;
    } catch (...) {
        return false;
    }
}

void VigiaPasta::receber(const QString &pacote)
{
    const QString numero = numeroDoPacote(pacote);
    ContextoRecebimento c;
    c.pastaPrograma = m_opcoes.pastaPrograma;
    c.processarEventos = false;
    // ReceberArquivo's file choice always gets this package, so no one is asked to pick a file.
    c.escolherArquivos = [&pacote](const EscolhaArquivo &) { return QStringList{pacote}; };
    m_dialogos.limpar();
    ResultadoRecebimento r;
    bool falhou = true;
    bool ocupado = false;
    QString erro;
    {
        const std::lock_guard<std::mutex> trava(m_mutexAnexo);
        m_anexo = m_dm.BDPrinc.anexo();
    }
    // If ReceberArquivo throws Abortar, falhou stays true with no message, so the reason comes
    // from the dialogs collected in m_dialogos.
    try {
        r = ReceberArquivo(m_dm, c);
        falhou = false;
    } catch (const Abortar &) {
    } catch (const BancoOcupado &e) {
        ocupado = true;
        erro = e.mensagem();
    } catch (const Erro &e) {
        erro = e.mensagem();
    } catch (const std::exception &e) {
        erro = QString::fromUtf8(e.what());
    }
    {
        const std::lock_guard<std::mutex> trava(m_mutexAnexo);
        m_anexo = nullptr;
    }
    // A stop or interrupt during reception leaves both the package and the log untouched.
    if (parando())
        return;
    // Not the package's fault: it waits, untouched, for the database to come back or for the
    // other connection to let go.
    if (ocupado || (falhou && !bancoResponde())) {
        indisponivel(erro.isEmpty() ? m_dialogos.motivo() : erro);
        return;
    }
    const QString motivo = erro.isEmpty() ? m_dialogos.motivo() : erro;
    // A received package is concluded. One gone from the folder without being received is rejected
    // and concluded. One still there is left beside its reason, as "erro" if ReceberArquivo threw
    // and otherwise as "não recebido".
    if (r.recebidos > 0)
        concluir(pacote, QStringLiteral("recebido"), numero, false);
    else if (!QFileInfo::exists(pacote))
        concluir(pacote, comMotivo(QStringLiteral("rejeitado"), motivo), numero, false);
    else
        concluir(pacote, comMotivo(falhou ? QStringLiteral("erro") : QStringLiteral("não recebido"), motivo), numero,
                 true);
}

void VigiaPasta::concluir(const QString &pacote, const QString &resultado, const QString &numero, bool deixado)
{
    // The folder first: whoever reads the log finds the package where the line says.
    const QString linha = RegistroVigia::linha(QDir::toNativeSeparators(pacote), resultado, numero);
    // A left package gets the whole log line as its reason text.
    if (deixado)
        m_pasta.deixar(pacote, linha);
    else
        m_pasta.concluir(pacote);
    m_registro.escrever(linha);
    informar(linha);
}

void VigiaPasta::informar(const QString &linha) const
{
    if (m_opcoes.informar)
        m_opcoes.informar(linha);
}

} // namespace lumaro
