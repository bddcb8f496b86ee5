/*
 * Answers a received AIDF request chosen in the cdsSoliGera list: accepting finalizes it, refusing
 * closes it, and either way a return package is generated and e-mailed to the municipality and to
 * the responsible company. FinalizarAIDF and RecusarAIDF confirm with the operator, re-read the
 * request through LocalizarSolicitacao, store the new status in a transaction and only then
 * notify. A Fechamento object brackets the database work: it rolls back whatever was not committed
 * and gives the window back. For refusals, PacoteDaRecusa removes a return package written for a
 * refusal that was never committed. ReenviarEmail routes a resend to the caller's handler
 * according to the request's stored status.
 */
#include "uResposta.h"

#include "AberturaTemporaria.h"
#include "CoresStatus.h"
#include "Dialogos.h"
#include "StatusSolicitacao.h"
#include "uRetorno.h"
#include "udmPrinc.h"

#include <QDateTime>
#include <QFile>

namespace lumaro {

namespace {

// What sets an acceptance and a refusal apart.
struct Resposta
{
    // notificar passes this to CorpoEmailResposta to pick the heading, and to the closing notice
    // in resend mode.
    bool aceitacao;
    QString statusGravado;
    QString textoStatus;
    QString cabecalhoCorpo;
    QString prefixoAssunto;
};

const Resposta kAceitacao{
    true, statusSolicitacao::aceita, QStringLiteral(" Finalizando A.I.D.F..."),
    QStringLiteral("ACEITAÇÃO/FINALIZAÇÃO DA A.I.D.F."),
    QStringLiteral("Aceitação/Finalização de Autorização de Impressão de Documentos Fiscais. Gráfica ")};
const Resposta kRecusa{false, statusSolicitacao::recusada, QStringLiteral(" Recusando A.I.D.F..."),
                       QStringLiteral("RECUSA DA A.I.D.F."),
                       QStringLiteral("Recusa de Autorização de Impressão de Documentos Fiscais. Gráfica ")};

// True both when the list dataset is closed and when it has no rows, so daLista never reads a
// field of an absent row.
bool listaVazia(const TdmPrinc &dm)
{
    return !dm.cdsSoliGera.ativo() || dm.cdsSoliGera.vazio();
}

// With an empty list this gives empty text, which never equals either stored status, so neither
// answer counts as already given.
QString daLista(const TdmPrinc &dm, const char *campo)
{
    return listaVazia(dm) ? QString() : dm.cdsSoliGera.valor(QLatin1String(campo)).toString();
}

bool pergunta(const QString &titulo, const QString &texto)
{
    return dialogos().pergunta(titulo, texto, Icone::Pergunta, true);
}

// Only what the reader sees as text: a name can no longer open or close a tag.
QString escaparHtml(QString texto)
{
    // The ampersand is replaced first; otherwise the & of an inserted "&lt;" would be escaped
    // again. For "A<B&C" the result is "A&lt;B&amp;C".
    return texto.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

QString razaoSocialGrafica(TdmPrinc &dm)
{
    const AberturaTemporaria graf(dm.cdsGraf);
    // With no print shop row the name is empty, so the e-mail subject ends with "Gráfica " alone.
    return dm.cdsGraf.vazio() ? QString() : dm.cdsGraf.valor(QStringLiteral("RAZAO_SOCIAL")).toString();
}

// The closing step, whatever way the operation leaves: nothing half-done stays in the
// transaction, the status line is idle and the window takes commands again.
class Fechamento
{
public:
    // Built only after the operator's questions, so a declined operation neither shows the busy
    // status nor disables the window.
    Fechamento(TdmPrinc &dm, const ContextoResposta &c, const QString &textoStatus) : m_dm(dm), m_c(c)
    {
        if (m_c.atualizarStatus)
            m_c.atualizarStatus(textoStatus, status::trabalho, status::letraClara);
        if (m_c.habilitarJanela)
            m_c.habilitarJanela(false);
    }
    // Runs on every return path after construction. It rolls back only while emTransacao still
    // reports a transaction, which is how an early return after gravarResposta undoes that save;
    // then the status goes idle and the window is enabled again.
    ~Fechamento()
    {
        protegido([this] {
            if (m_dm.emTransacao())
                m_dm.desfazerTransacao();
        });
        if (m_c.atualizarStatus)
            m_c.atualizarStatus(status::aguardando, status::espera, status::letraEspera);
        if (m_c.habilitarJanela)
            m_c.habilitarJanela(true);
    }

private:
    TdmPrinc &m_dm;
    const ContextoResposta &m_c;
};

// A refusal's return package says "refused": it must not stay where it would be sent by hand
// when the refusal itself was not committed.
class PacoteDaRecusa
{
public:
    explicit PacoteDaRecusa(bool manter) : m_manter(manter) {}
    ~PacoteDaRecusa()
    {
        // An empty caminho means no package was generated. Otherwise both files derived from
        // caminho are removed.
        if (m_manter || caminho.isEmpty())
            return;
        QFile::remove(caminho + QStringLiteral(".Graf"));
        QFile::remove(caminho + QStringLiteral(".Aidf"));
    }
    // Called right after the commit, when the refusal the package announces is stored.
    void confirmar() { m_manter = true; }
    QString caminho;

private:
    bool m_manter;
};

// Edits the row that LocalizarSolicitacao left open and stamps the finishing time from the local
// clock. A failed save is not checked here; callers test dm.falhaGravacao afterwards.
void gravarResposta(TdmPrinc &dm, const QString &status)
{
    ConjuntoDados &pedido = dm.cdsSoliRece;
    pedido.editar();
    pedido.definir(QStringLiteral("STATUS"), status);
    pedido.definir(QStringLiteral("DATA_HORA_FINALIZA"), QDateTime::currentDateTime());
    pedido.gravar();
}

bool enviar(const ContextoResposta &c, const QString &para, const QString &assunto, const QString &status,
            const QStringList &corpo, const QString &anexo)
{
    // False when no sender is set, so the operation still ends but never shows the success notice.
    return c.enviarEmail && c.enviarEmail(para, assunto, status, corpo, anexo);
}

void notificar(TdmPrinc &dm, const ContextoResposta &c, const Resposta &r, const QString &numero, const QString &anexo)
{
    // Read once for both e-mails instead of once for each.
    const AberturaTemporaria parametros(dm.cdsParam);
    const QString razao = razaoSocialGrafica(dm);
    const QStringList corpo = CorpoEmailResposta(r.aceitacao, numero, daLista(dm, "NOME_SOLI"), razao);
    const QString assunto = r.prefixoAssunto + razao;
    const QString prefeitura = daLista(dm, "EMAIL_PREF");
    const QString responsavel = daLista(dm, "EMAIL_RESP");
    const QString paraPrefeitura = QStringLiteral("Envinado e-mail para Prefeitura");
    const QString paraResponsavel = QStringLiteral("Envinado e-mail para Responsável/Solicitante");
    const QString informacao = QStringLiteral("Informação");
    // First sending: the second e-mail goes only if the first succeeded, and the success notice
    // appears only when both did.
    if (!c.modoReenvio) {
        if (enviar(c, prefeitura, assunto, paraPrefeitura, corpo, anexo)
            && enviar(c, responsavel, assunto, paraResponsavel, corpo, anexo))
            dialogos().aviso(informacao, QStringLiteral("Operação concluída com sucesso"), Icone::Informacao, true);
        return;
    }
    // Resend mode: the operator is asked about each recipient separately, a declined one is
    // skipped, and the closing notice is shown either way.
    if (pergunta(QStringLiteral("Pergunta"), QStringLiteral("Deseja reenviar e-mail para prefeitura?")))
        enviar(c, prefeitura, assunto, paraPrefeitura, corpo, anexo);
    if (pergunta(QStringLiteral("Pergunta"), QStringLiteral("Deseja reenviar e-mail para o solicitante?")))
        enviar(c, responsavel, assunto, paraResponsavel, corpo, anexo);
    dialogos().aviso(informacao, QStringLiteral("Operação concluída"), Icone::Informacao, r.aceitacao);
}

// This status was read from the database by LocalizarSolicitacao. It can differ from the list
// row's status if the list was loaded before another answer was given.
QString statusRelido(const TdmPrinc &dm)
{
    return dm.cdsSoliRece.valor(QStringLiteral("STATUS")).toString();
}

void avisar(const QString &texto)
{
    dialogos().aviso(QStringLiteral("Aviso"), texto, Icone::Aviso, true);
}

} // namespace

QStringList CorpoEmailResposta(bool aceitacao, const QString &numero, const QString &solicitante,
                               const QString &grafica)
{
    const QString titulo = aceitacao ? kAceitacao.cabecalhoCorpo : kRecusa.cabecalhoCorpo;
    // A single HTML string in a one-element list. The two names are escaped; the title and the
    // number are inserted as they are.
    return {
        QStringLiteral(
            "<HTML><HEAD><STYLE></STYLE></HEAD><BODY bgColor=#ffffff> <DIV><FONT face=Arial color=#000080 size=2><STRONG>")
        + titulo
        + QStringLiteral(
            "</STRONG></FONT></DIV><DIV><STRONG><FONT face=Arial color=#000080 size=2></FONT></STRONG>&nbsp;</DIV>"
            "<DIV><FONT face=Arial size=2>Número:&nbsp; <STRONG>")
        + numero + QStringLiteral("</STRONG></FONT></DIV>")
        + QStringLiteral("<DIV><FONT face=Arial size=2>Solicitante: <STRONG>") + escaparHtml(solicitante)
        + QStringLiteral("</STRONG></FONT></DIV>") + QStringLiteral("<DIV><FONT face=Arial size=2> Gráfica: <STRONG> ")
        + escaparHtml(grafica) + QStringLiteral("</STRONG></FONT></DIV></BODY></HTML>")};
}

bool LocalizarSolicitacao(TdmPrinc &dm)
{
    ConjuntoDados &pedido = dm.cdsSoliRece;
    pedido.fechar();
    // The key is the list's current row, number plus municipality. On success the dataset stays
    // open on that request for gravarResposta and IncluirObservacao.
    pedido.definirParametro(QStringLiteral("NUMERO_AIDF_PREF"),
                            dm.cdsSoliGera.valor(QStringLiteral("NUMERO_AIDF_PREF")));
    pedido.definirParametro(QStringLiteral("ID_PREFEITURA"), dm.cdsSoliGera.valor(QStringLiteral("ID_PREFEITURA")));
    pedido.abrir();
    if (!pedido.vazio())
        return true;
    pedido.fechar();
    avisar(QStringLiteral("Não localizei a solicitação para alteração."));
    return false;
}

void IncluirObservacao(TdmPrinc &dm, const ContextoResposta &c)
{
    ConjuntoDados &obs = dm.cdsObse;
    const QVariant numero = dm.cdsSoliRece.valor(QStringLiteral("NUMERO_AIDF_PREF"));
    const QVariant prefeitura = dm.cdsSoliRece.valor(QStringLiteral("ID_PREFEITURA"));
    obs.fechar();
    obs.definirParametro(QStringLiteral("numero"), numero);
    obs.definirParametro(QStringLiteral("id_pref"), prefeitura);
    // Type "G" keeps these observations apart from the "P" ones written when a package is
    // received.
    obs.definirParametro(QStringLiteral("tipo_obs"), QStringLiteral("G"));
    obs.abrir();
    if (obs.vazio())
        obs.inserir();
    else
        obs.editar();
    obs.definir(QStringLiteral("TIPO_OBSERVACAO"), QStringLiteral("G"));
    obs.definir(QStringLiteral("NUMERO_AIDF_PREF"), numero);
    obs.definir(QStringLiteral("ID_PREFEITURA"), prefeitura);
    // Nothing is saved here; the row is still in insert or edit mode when mostrarObservacao is
    // called.
    if (c.mostrarObservacao)
        c.mostrarObservacao();
}

bool FinalizarAIDF(TdmPrinc &dm, const ContextoResposta &c)
{
    // An already-accepted request skips the question, the re-read and the status write; only the
    // return package and the e-mails are produced again.
    const bool jaAceita = daLista(dm, "STATUS") == kAceitacao.statusGravado;
    if (!jaAceita) {
        if (!pergunta(
                QStringLiteral("Pergunta Importante"),
                QStringLiteral("Você realmente quer finalizar esta A.I.D.F.? Depois de Aceita/Finalizada esta não mais "
                               "poderá ser recusada.")))
            return false;
        if (listaVazia(dm))
            return false;
    }
    Fechamento fechamento(dm, c, kAceitacao.textoStatus);
    if (!dm.emTransacao())
        dm.iniciarTransacao();
    // A flag left by a failed save elsewhere must not pass for this answer's own.
    dm.falhaGravacao = 0;
    if (!jaAceita) {
        if (!LocalizarSolicitacao(dm))
            return false;
        // Refuses to finalize a request the database shows as refused even when the list row still
        // shows otherwise; cdsSoliRece is closed before Fechamento rolls back.
        if (statusRelido(dm) == kRecusa.statusGravado) {
            avisar(QStringLiteral("Você não pode finalizar uma A.I.D.F. que foi recusada."));
            dm.cdsSoliRece.fechar();
            return false;
        }
        gravarResposta(dm, kAceitacao.statusGravado);
        if (pergunta(QStringLiteral("Pergunta"), kPerguntaObservacaoAceite))
            IncluirObservacao(dm, c);
    }
    // After a failed save, returning here lets Fechamento roll the transaction back, so the new
    // status is not kept.
    if (dm.falhaGravacao) {
        dm.falhaGravacao = 0;
        return false;
    }
    // Committed before the return package is generated, so a package is produced only for an
    // acceptance that is already stored.
    if (dm.emTransacao())
        dm.confirmarTransacao();
    QString numero, caminho;
    GerarArquivoRetorno(dm, c.pastaPrograma, numero, caminho);
    notificar(dm, c, kAceitacao, numero, caminho + QStringLiteral(".Graf"));
    dm.cdsSoliGera.atualizar();
    if (pergunta(QStringLiteral("Pergunta"), kPerguntaImprimir) && c.imprimirAidf)
        c.imprimirAidf();
    dm.cdsSoliRece.fechar();
    return true;
}

bool RecusarAIDF(TdmPrinc &dm, const ContextoResposta &c)
{
    const bool jaRecusada = daLista(dm, "STATUS") == kRecusa.statusGravado;
    if (!jaRecusada) {
        const bool consentiu =
            pergunta(QStringLiteral("Pergunta Importante"),
                     QStringLiteral("Você realmente quer recusar esta A.I.D.F.? Depois de recusada esta não "
                                    "mais poderá ser aceita."));
        // Declining and having no selection both end with the same notice asking the operator to
        // pick a request.
        if (!consentiu || listaVazia(dm)) {
            dialogos().aviso(QStringLiteral("Aviso"), QStringLiteral("Escolha a A.I.D.F. à ser recusada."),
                             Icone::Informacao, true);
            return false;
        }
    }
    Fechamento fechamento(dm, c, kRecusa.textoStatus);
    if (!dm.emTransacao())
        dm.iniciarTransacao();
    // Unlike finalizing, the request is located even when it is already refused, and a missing
    // request ends the operation.
    if (!LocalizarSolicitacao(dm))
        return false;
    dm.falhaGravacao = 0;
    // A refusal committed before, resent or refused again, already has its legitimate package.
    PacoteDaRecusa pacote(c.modoReenvio || jaRecusada);
    if (!jaRecusada) {
        if (statusRelido(dm) == kAceitacao.statusGravado) {
            avisar(QStringLiteral("Você não pode recusar uma A.I.D.F. que foi finalizada."));
            dm.cdsSoliRece.fechar();
            return false;
        }
        gravarResposta(dm, kRecusa.statusGravado);
        dm.cdsSoliGera.atualizar();
        if (c.carimbarDocumento)
            c.carimbarDocumento(QStringLiteral("GRÁFICA RECUSOU"));
        if (pergunta(QStringLiteral("Pergunta"), kPerguntaObservacaoRecusa))
            IncluirObservacao(dm, c);
    }
    QString numero;
    GerarArquivoRetorno(dm, c.pastaPrograma, numero, pacote.caminho);
    // Here the package is generated before the commit. On a failed save pacote is destroyed before
    // fechamento because it was declared later, so its files are removed first and then the
    // transaction is rolled back.
    if (dm.falhaGravacao) {
        dm.falhaGravacao = 0;
        return false;
    }
    if (dm.emTransacao())
        dm.confirmarTransacao();
    pacote.confirmar();
    notificar(dm, c, kRecusa, numero, pacote.caminho + QStringLiteral(".Graf"));
    dm.cdsSoliRece.fechar();
    return true;
}

void ReenviarEmail(TdmPrinc &dm, const std::function<void()> &recusar, const std::function<void()> &finalizar)
{
    if (listaVazia(dm)) {
        dialogos().aviso(QStringLiteral("Aviso"), QStringLiteral("Escolha a A.I.D.F. à ser Reenviada."),
                         Icone::Informacao, true);
        return;
    }
    // Any other status, or an unset handler, does nothing.
    const QString status = daLista(dm, "STATUS");
    if (status == kRecusa.statusGravado && recusar)
        recusar();
    else if (status == kAceitacao.statusGravado && finalizar)
        finalizar();
}

} // namespace lumaro
