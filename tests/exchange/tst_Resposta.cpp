/*
 * Tests the print shop's answer to a printing-authorisation request: accepting with FinalizarAIDF,
 * refusing with RecusarAIDF and resending with ReenviarEmail, driven through scripted dialogs, a
 * local SMTP test server and a test database. The Resposta fixture seeds two municipalities and
 * two companies and inserts requests. It then positions the list on one request and builds a
 * ContextoResposta whose callbacks record what the answer does to the window, in order. Each test
 * checks the dialogs shown, the stored status and finish time, the return package written under
 * Aidfs/Retorno and the messages the server received. FerramentaResposta instead runs the
 * command-line tool as a separate process on the same database and checks its printed lines, exit
 * codes and mail.
 */
#include "Apoio.h"
#include "ArquivoZip.h"
#include "BaseTemporaria.h"
#include "DialogosRoteirizados.h"
#include "ImpressaoQt.h"
#include "PacoteDados.h"
#include "ServidorSmtp.h"
#include "uEnvioEmail.h"
#include "uResposta.h"
#include "udmPrinc.h"

#include "../mail/Apoio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

const QString kPrefeitura = QStringLiteral("prefeitura@cidade.sp.gov.br");
const QString kResponsavel = QStringLiteral("responsavel@empresa.com.br");
// The solicitant's name holds &, < and >, so the expected HTML body built by corpo checks that
// they arrive escaped as &amp;, &lt; and &gt;.
const QString kSolicitante = QStringLiteral("Açaí & Filhos <Matriz>");
const QString kGrafica = QStringLiteral("Gráfica Exemplo Ltda");
// The expected subjects end with the word "Gráfica" followed by kGrafica, which is why the word
// appears twice.
const QString kAssuntoAceite = QStringLiteral(
    "Aceitação/Finalização de Autorização de Impressão de Documentos Fiscais. Gráfica Gráfica Exemplo Ltda");
const QString kAssuntoRecusa =
    QStringLiteral("Recusa de Autorização de Impressão de Documentos Fiscais. Gráfica Gráfica Exemplo Ltda");
const QString kPerguntaAceite = QStringLiteral(
    "Você realmente quer finalizar esta A.I.D.F.? Depois de Aceita/Finalizada esta não mais poderá ser recusada.");
const QString kPerguntaRecusa =
    QStringLiteral("Você realmente quer recusar esta A.I.D.F.? Depois de recusada esta não mais poderá ser aceita.");

// Builds the expected HTML body of an answer mail. titulo is read as UTF-8 because it carries
// accented capitals, and numero is the nine-digit zero-padded form, for example 1234 passed as
// "000001234".
QString corpo(const char *titulo, const char *numero)
{
    return QStringLiteral(
               "<HTML><HEAD><STYLE></STYLE></HEAD><BODY bgColor=#ffffff> <DIV><FONT face=Arial color=#000080 size=2>"
               "<STRONG>%1</STRONG></FONT></DIV><DIV><STRONG><FONT face=Arial color=#000080 size=2></FONT></STRONG>"
               "&nbsp;</DIV><DIV><FONT face=Arial size=2>Número:&nbsp; <STRONG>%2</STRONG></FONT></DIV><DIV><FONT "
               "face=Arial size=2>Solicitante: <STRONG>Açaí &amp; Filhos &lt;Matriz&gt;</STRONG></FONT></DIV><DIV>"
               "<FONT face=Arial size=2> Gráfica: <STRONG> Gráfica Exemplo Ltda</STRONG></FONT></DIV></BODY></HTML>")
        .arg(QString::fromUtf8(titulo), QLatin1String(numero));
}

struct Resposta : ::testing::Test
{
    // Answers each dialog with the next entry of respostas and records what was shown in
    // mostradas, which the tests compare.
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();
    QTemporaryDir programa;
    std::unique_ptr<ServidorSmtp> servidor;
    QStringList eventos;            // what the answer did to the window, in order
    QString observacaoDigitada;     // what the observation form saves; empty: it is cancelled

    void SetUp() override
    {
        ServidorSmtp::Opcoes o;
        // The failing-mail test points municipality 3 at this address and expects no message to be
        // delivered at all.
        o.desconhecidos << QStringLiteral("ninguem@cidade.sp.gov.br");
        servidor = std::make_unique<ServidorSmtp>(o);
        ASSERT_TRUE(servidor->iniciou()) << servidor->erroInicio().toStdString();
        parametrosDoServidor(dm, *servidor);
        m.grafica();
        // Municipality 3 is the default for every request. Municipality 4 exists so that a request
        // can be tied to a different address, as in the sorted-list test.
        dm.executarGeral(
            QStringLiteral(
                "insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, EMAIL) values (3, '46395000000139', 'P', ?)"),
            {kPrefeitura});
        dm.executarGeral(
            QStringLiteral(
                "insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, EMAIL) values (4, '46395000000220', 'Q', ?)"),
            {QStringLiteral("outra@cidade.rj.gov.br")});
        // Company 1 is the responsible party and holds the mail address. Company 2 is the
        // solicitant, with no address, named kSolicitante.
        dm.executarGeral(
            QStringLiteral(
                "insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL, EMAIL) values (1, '11222333000181', 'R', ?)"),
            {kResponsavel});
        dm.executarGeral(
            QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (2, '12345678909', ?)"),
            {kSolicitante});
    }

    // Inserts a request with responsible 1, solicitant 2, print shop 1, numbers 1 to 50 and
    // emitter id 777. It also inserts the municipality's own observation of type 'P', so every
    // request starts with one observation row.
    void pedido(qint64 numero, const QString &status, int prefeitura = 3)
    {
        dm.executarGeral(
            QStringLiteral(
                "insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, ID_GRAFICA, "
                "MODELO_NF, TIPO_NF, NUME_INICIAL, NUME_FINAL, STATUS, ID_SOLIC_AIDF_EMISSOR) "
                "values (?, ?, 1, 2, 1, 'M', 'T', 1, 50, ?, 777)"),
            {numero, prefeitura, status});
        dm.executarGeral(QStringLiteral("insert into OBSER_SOLI_AIDF values (?, ?, 'P', 'da prefeitura')"),
                         {numero, prefeitura});
    }
    // Reopens the list before locating, so rows inserted or changed since the last open are seen.
    // The lookup uses both key fields because a number alone is not enough to pick one request.
    void irPara(qint64 numero, int prefeitura = 3)
    {
        dm.cdsSoliGera.fechar();
        dm.cdsSoliGera.abrir();
        ASSERT_TRUE(dm.cdsSoliGera.localizar(QStringLiteral("NUMERO_AIDF_PREF;ID_PREFEITURA"), {numero, prefeitura}));
    }
    // Swaps the list's query for one that can return no row, for the commands' empty-list paths.
    void listaVazia()
    {
        dm.cdsSoliGera.fechar();
        dm.cdsSoliGera.definirSql(QStringLiteral("select * from VW_SOLIC_AIDF where 1 = 0"));
        dm.cdsSoliGera.abrir();
    }

    // reenvio sets modoReenvio, which only the resend test turns on.
    ContextoResposta contexto(bool reenvio = false)
    {
        ContextoResposta c;
        c.pastaPrograma = programa.path();
        c.modoReenvio = reenvio;
        // The colours are ignored. Each status text is recorded with the "status " prefix so that
        // semStatus can drop it.
        c.atualizarStatus = [this](const QString &t, const QColor &, const QColor &) {
            eventos << QStringLiteral("status ") + t;
        };
        c.habilitarJanela = [this](bool h) {
            eventos << (h ? QStringLiteral("janela habilitada") : QStringLiteral("janela desabilitada"));
        };
        // Each message goes through the real sending routine against the test server with a short
        // time limit. Its own status texts join the same event list, which is why the mail
        // statuses appear inside the expected event order.
        c.enviarEmail = [this](const QString &para, const QString &assunto, const QString &status,
                               const QStringList &corpo, const QString &anexo) {
            ContextoEmail e;
            e.opcoes.tempoLimite = 5;
            e.atualizarStatus = [this](const QString &t, const QColor &, const QColor &) {
                eventos << QStringLiteral("status ") + t;
            };
            return EnviarEmail(dm, e, para, assunto, status, corpo, anexo);
        };
        // Stands in for the observation form. An empty observacaoDigitada cancels the pending
        // observation record; anything else is written to OBSERVACAO and saved.
        c.mostrarObservacao = [this] {
            eventos << QStringLiteral("observação");
            if (observacaoDigitada.isEmpty()) {
                dm.cdsObse.cancelar();
                return;
            }
            dm.cdsObse.definir(QStringLiteral("OBSERVACAO"), observacaoDigitada);
            dm.cdsObse.gravar();
        };
        c.carimbarDocumento = [this](const QString &t) { eventos << QStringLiteral("carimbo ") + t; };
        c.imprimirAidf = [this] { eventos << QStringLiteral("imprimir"); };
        return c;
    }

    // Reads status and finish time through consultarFora rather than the module's datasets. A
    // request that no longer exists yields an empty list, not an error.
    QVariantList linha(qint64 numero, int prefeitura = 3)
    {
        const auto r = m.consultarFora(QStringLiteral("select STATUS, DATA_HORA_FINALIZA from SOLIC_AIDF "
                                                      "where NUMERO_AIDF_PREF = ? and ID_PREFEITURA = ?"),
                                       {numero, prefeitura});
        return r.isEmpty() ? QVariantList() : r.first();
    }
    // For example, "000001234" gives Aidfs/Retorno/000001234GrafRe.Graf inside the program folder.
    QString caminhoPacote(const char *numero) const
    {
        return programa.filePath(QStringLiteral("Aidfs/Retorno/%1GrafRe.Graf").arg(QLatin1String(numero)));
    }
    // Expects exactly one member, named like the package but ending in .Aidf, and decodes it.
    PacoteDados pacote(const char *numero) const
    {
        const QString arquivo = caminhoPacote(numero);
        const auto membros = ArquivoZip::membros(arquivo);
        EXPECT_EQ(membros.size(), 1);
        return PacoteDados::ler(
            ArquivoZip::lerMembro(arquivo, QStringLiteral("%1GrafRe.Aidf").arg(QLatin1String(numero))));
    }
    // Drops the status texts, leaving the window, observation, stamp and print events, whose order
    // is what the refusal test compares.
    QStringList semStatus() const
    {
        QStringList l;
        for (const QString &e : eventos)
            if (!e.startsWith(QStringLiteral("status ")))
                l << e;
        return l;
    }
};

} // namespace

TEST_F(Resposta, AceitarGravaEnviaOPacoteAosDoisEOfereceImpressao)
{
    pedido(1234, QStringLiteral("2"));
    irPara(1234);
    observacaoDigitada = QStringLiteral("ENTREGA EM 10 DIAS");
    // These answers confirm the acceptance, agree to add an observation, acknowledge the success
    // message and agree to print.
    dialogos.respostas = {Sim, Sim, Ok, Sim};
    // The one-second margin on each side absorbs any rounding of the stored finish time.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_TRUE(FinalizarAIDF(dm, contexto()));
    const QDateTime depois = QDateTime::currentDateTime().addSecs(1);

    EXPECT_EQ(dialogos.textos(),
              (QStringList{kPerguntaAceite, kPerguntaObservacaoAceite, QStringLiteral("Operação concluída com sucesso"),
                           kPerguntaImprimir}));
    EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Pergunta Importante"));
    EXPECT_EQ(dialogos.mostradas[2].titulo, QStringLiteral("Informação"));
    EXPECT_EQ(dialogos.mostradas[2].icone, Icone::Informacao);
    EXPECT_EQ(
        eventos,
        (QStringList{QStringLiteral("status  Finalizando A.I.D.F..."), QStringLiteral("janela desabilitada"),
                     QStringLiteral("observação"), QStringLiteral("status Envinado e-mail para Prefeitura"),
                     QStringLiteral("status Envinado e-mail para Responsável/Solicitante"), QStringLiteral("imprimir"),
                     QStringLiteral("status  Aguardando..."), QStringLiteral("janela habilitada")}));

    const QVariantList gravado = linha(1234);
    EXPECT_EQ(gravado[0].toString(), QStringLiteral("5"));
    const QDateTime finalizada = gravado[1].toDateTime();
    EXPECT_TRUE(finalizada >= antes && finalizada <= depois) << finalizada.toString(Qt::ISODate).toStdString();
    // The print shop's observation is added as a new 'G' row beside the municipality's 'P' row.
    // Ordering by type makes the comparison stable.
    EXPECT_EQ(m.consultarFora(
                  QStringLiteral("select TIPO_OBSERVACAO, OBSERVACAO from OBSER_SOLI_AIDF order by TIPO_OBSERVACAO")),
              (QList<QVariantList>{{QStringLiteral("G"), QStringLiteral("ENTREGA EM 10 DIAS")},
                                   {QStringLiteral("P"), QStringLiteral("da prefeitura")}}));
    // After success no transaction is left open and the receiving dataset cdsSoliRece is closed.
    EXPECT_FALSE(dm.emTransacao());
    EXPECT_FALSE(dm.cdsSoliRece.ativo());
    EXPECT_EQ(dm.cdsSoliGera.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("5")); // the list was refreshed

    const PacoteDados p = pacote("000001234");
    EXPECT_EQ(p.valor(QStringLiteral("NUMERO_AIDF")).toLongLong(), 1234);
    EXPECT_EQ(p.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("5"));
    // The package carries the same finish time as the database row.
    EXPECT_EQ(p.valor(QStringLiteral("FINALIZADAEM")).toDateTime(), finalizada);
    EXPECT_EQ(p.valor(QStringLiteral("OBSERVACAO")).toString(), QStringLiteral("ENTREGA EM 10 DIAS"));
    EXPECT_EQ(p.valor(QStringLiteral("ID_SOLI_AIDF_EMISSOR")).toInt(), 777);

    // The municipality's mail comes first and the responsible party's second. Both carry the same
    // subject, the same body and the package file's exact bytes as the attachment.
    const QList<EmailRecebido> r = servidor->mensagens(2);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].destinatarios, QStringList{kPrefeitura});
    EXPECT_EQ(r[1].destinatarios, QStringList{kResponsavel});
    QFile arquivo(caminhoPacote("000001234"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QByteArray bytes = arquivo.readAll();
    for (const EmailRecebido &e : r) {
        EXPECT_EQ(e.cabecalho("Subject"), kAssuntoAceite);
        EXPECT_EQ(e.texto("html").trimmed(), corpo("ACEITAÇÃO/FINALIZAÇÃO DA A.I.D.F.", "000001234"));
        EXPECT_EQ(e.anexo(), bytes);
    }
}

TEST_F(Resposta, RecusarGravaCarimbaEEnviaSemOferecerImpressao)
{
    pedido(77, QStringLiteral("2"));
    irPara(77);
    // Declining the observation means no form opens. A refusal also ends without the print
    // question, so only three dialogs are scripted.
    dialogos.respostas = {Sim, Nao, Ok};
    EXPECT_TRUE(RecusarAIDF(dm, contexto()));
    EXPECT_EQ(
        dialogos.textos(),
        (QStringList{kPerguntaRecusa, kPerguntaObservacaoRecusa, QStringLiteral("Operação concluída com sucesso")}));
    EXPECT_EQ(semStatus(),
              (QStringList{QStringLiteral("janela desabilitada"), QStringLiteral("carimbo GRÁFICA RECUSOU"),
                           QStringLiteral("janela habilitada")}));
    EXPECT_EQ(eventos.first(), QStringLiteral("status  Recusando A.I.D.F..."));
    EXPECT_EQ(linha(77)[0].toString(), QStringLiteral("3"));
    EXPECT_FALSE(linha(77)[1].isNull());
    EXPECT_EQ(dm.cdsSoliGera.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("3"));

    const PacoteDados p = pacote("000000077");
    EXPECT_EQ(p.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("3"));
    EXPECT_EQ(p.valor(QStringLiteral("FINALIZADAEM")).toDateTime(), linha(77)[1].toDateTime());
    // With the observation declined, OBSERVACAO travels as null in the package.
    EXPECT_TRUE(p.valor(QStringLiteral("OBSERVACAO")).isNull());
    const QList<EmailRecebido> r = servidor->mensagens(2);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].cabecalho("Subject"), kAssuntoRecusa);
    EXPECT_EQ(r[1].texto("html").trimmed(), corpo("RECUSA DA A.I.D.F.", "000000077"));
}

TEST_F(Resposta, ReenvioRefazOPacoteEPerguntaCadaEmailSemMudarOPedido)
{
    struct Caso
    {
        const char *nome;
        QString status;
        QList<Botao> respostas;
        QStringList enviadosA;
        // Only an accepted request shows its conclusion dialog on top; refused ones do not.
        bool conclusaoNoTopo;
    };
    // The answers cover the municipality question, the solicitant question and the conclusion,
    // plus the print question for status 5 only. Each "Nao" skips that recipient, as enviadosA
    // shows.
    const QList<Caso> casos = {
        {"aceita, os dois", QStringLiteral("5"), {Sim, Sim, Ok, Nao}, {kPrefeitura, kResponsavel}, true},
        {"aceita, nenhum", QStringLiteral("5"), {Nao, Nao, Ok, Nao}, {}, true},
        {"recusada, so o solicitante", QStringLiteral("3"), {Nao, Sim, Ok}, {kResponsavel}, false},
        {"recusada, so a prefeitura", QStringLiteral("3"), {Sim, Nao, Ok}, {kPrefeitura}, false},
    };
    int entregues = 0;
    qint64 numero = 500;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case uses a new number from 501 to 504, so rows, packages and mails from earlier
        // cases do not collide.
        ++numero;
        pedido(numero, c.status);
        // A fixed past finish time shows that the resend keeps the stored time rather than
        // stamping a new one.
        const QDateTime respondida(QDate(2026, 11, 30), QTime(9, 15));
        dm.executarGeral(QStringLiteral("update SOLIC_AIDF set DATA_HORA_FINALIZA = ? where NUMERO_AIDF_PREF = ?"),
                         {respondida, numero});
        // A stored 'G' observation gives the package its OBSERVACAO. The count of 2 checked below
        // shows that the resend adds no observation.
        dm.executarGeral(QStringLiteral("insert into OBSER_SOLI_AIDF values (?, 3, 'G', 'DA GRAFICA')"), {numero});
        irPara(numero);
        // Zero-pads to nine digits, for example 501 becomes "000000501".
        const QByteArray num = QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0')).toLatin1();
        // An older package of the same request, with a member of its own.
        QDir().mkpath(programa.filePath(QStringLiteral("Aidfs/Retorno")));
        ArquivoZip::adicionar(caminhoPacote(num), QStringLiteral("velho.txt"), "x");
        dialogos.limpar();
        dialogos.respostas = c.respostas;
        const ContextoResposta ctx = contexto(true);
        // The refuse and accept routines are handed in as callbacks. The print question appearing
        // only for status 5 is what tells which one ran.
        ReenviarEmail(
            dm, [&] { RecusarAIDF(dm, ctx); }, [&] { FinalizarAIDF(dm, ctx); });

        QStringList esperadas{QStringLiteral("Deseja reenviar e-mail para prefeitura?"),
                              QStringLiteral("Deseja reenviar e-mail para o solicitante?"),
                              QStringLiteral("Operação concluída")};
        if (c.status == u"5")
            esperadas << kPerguntaImprimir; // an acceptance always ends offering to print
        EXPECT_EQ(dialogos.textos(), esperadas);
        EXPECT_EQ(dialogos.mostradas[2].topo, c.conclusaoNoTopo);
        EXPECT_EQ(linha(numero), (QVariantList{c.status, respondida}));
        EXPECT_EQ(m.consultarFora(QStringLiteral("select count(*) from OBSER_SOLI_AIDF where NUMERO_AIDF_PREF = ?"),
                                  {numero})[0][0]
                      .toInt(),
                  2);
        const auto membros = ArquivoZip::membros(caminhoPacote(num));
        ASSERT_EQ(membros.size(), 2); // the other member is kept, ours replaced
        const PacoteDados p = PacoteDados::ler(
            ArquivoZip::lerMembro(caminhoPacote(num), QString::fromLatin1(num) + QStringLiteral("GrafRe.Aidf")));
        EXPECT_EQ(p.valor(QStringLiteral("STATUS")).toString(), c.status);
        EXPECT_EQ(p.valor(QStringLiteral("OBSERVACAO")).toString(), QStringLiteral("DA GRAFICA"));
        // The server keeps earlier cases' messages, so entregues accumulates and this case's
        // messages are the last enviadosA.size() ones, in listed order. For example, after cases 1
        // and 2 entregues is 2; case 3 adds 1 and checks r[2].
        entregues += c.enviadosA.size();
        const QList<EmailRecebido> r = servidor->mensagens(entregues);
        ASSERT_EQ(r.size(), entregues);
        for (int i = 0; i < c.enviadosA.size(); ++i)
            EXPECT_EQ(r[entregues - c.enviadosA.size() + i].destinatarios, QStringList{c.enviadosA[i]});
        EXPECT_FALSE(dm.emTransacao());
        EXPECT_EQ(eventos.last(), QStringLiteral("janela habilitada"));
    }
}

TEST_F(Resposta, EmailDaPrefeituraFalhaSemSegundoEmailNemResumoMasComImpressao)
{
    pedido(9, QStringLiteral("2"));
    dm.executarGeral(
        QStringLiteral("update PREFEITURA set EMAIL = 'ninguem@cidade.sp.gov.br' where ID_PREFEITURA = 3"));
    irPara(9);
    // These answers confirm, decline the observation, acknowledge the error and decline printing.
    dialogos.respostas = {Sim, Nao, Ok, Nao};
    EXPECT_TRUE(FinalizarAIDF(dm, contexto()));
    ASSERT_EQ(dialogos.mostradas.size(), 4);
    // The third dialog reports the sending error, and the responsible party's mail and the success
    // summary are skipped. Printing is still offered.
    EXPECT_TRUE(dialogos.mostradas[2].texto.startsWith(
        QStringLiteral("O arquivo gerado não foi enviado devido o erro abaixo: ")));
    EXPECT_EQ(dialogos.mostradas[3].texto, kPerguntaImprimir);
    EXPECT_EQ(linha(9)[0].toString(), QStringLiteral("5"));
    EXPECT_EQ(dm.cdsSoliGera.valor(QStringLiteral("STATUS")).toString(), QStringLiteral("5"));
    EXPECT_TRUE(servidor->mensagens().isEmpty());
    // The package stays on disk so that a later resend can deliver it.
    EXPECT_TRUE(QFileInfo::exists(caminhoPacote("000000009"))); // left for the resend
}

TEST_F(Resposta, PacoteQueNaoPodeSerFeitoMantemAAceitacaoEDesfazARecusa)
{
    pedido(5, QStringLiteral("2"));
    pedido(6, QStringLiteral("2"));
    // A file where the working folder should be: no package can be written.
    QFile bloqueio(programa.filePath(QStringLiteral("Aidfs")));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();

    irPara(5);
    dialogos.respostas = {Sim, Nao};
    // The throw does not undo an acceptance: the status stays 5.
    EXPECT_THROW(FinalizarAIDF(dm, contexto()), Erro);
    EXPECT_EQ(linha(5)[0].toString(), QStringLiteral("5"));

    irPara(6);
    dialogos.limpar();
    dialogos.respostas = {Sim, Nao};
    eventos.clear();
    // The same failure on a refusal rolls it back: status 2, no finish time and no open
    // transaction.
    EXPECT_THROW(RecusarAIDF(dm, contexto()), Erro);
    EXPECT_EQ(linha(6)[0].toString(), QStringLiteral("2"));
    EXPECT_TRUE(linha(6)[1].isNull());
    EXPECT_FALSE(dm.emTransacao());
    // Even when the answer throws, it ends by restoring the waiting status and re-enabling the
    // window.
    EXPECT_EQ(eventos.mid(eventos.size() - 2),
              (QStringList{QStringLiteral("status  Aguardando..."), QStringLiteral("janela habilitada")}));
    EXPECT_TRUE(servidor->mensagens().isEmpty());
}

TEST_F(Resposta, RecusaDesfeitaNaoDeixaPacoteNaPastaDeRetorno)
{
    pedido(8, QStringLiteral("2"));
    irPara(8);
    // The print shop's observation cannot be stored: its save fails after the package was written.
    dm.executarGeral(QStringLiteral("create exception E_TESTE 'observação recusada pelo teste'"));
    dm.executarGeral(QStringLiteral("create trigger T_TESTE for OBSER_SOLI_AIDF before insert as begin "
                                    "if (new.TIPO_OBSERVACAO = 'G') then exception E_TESTE; end"));
    observacaoDigitada = QStringLiteral("NAO VAI");
    dialogos.respostas = {Sim, Sim};
    // The failed refusal returns false, restores status 2 and resets falhaGravacao. It also
    // removes the package it wrote, so the Retorno folder holds no file and no mail leaves.
    EXPECT_FALSE(RecusarAIDF(dm, contexto()));
    EXPECT_EQ(linha(8)[0].toString(), QStringLiteral("2"));
    EXPECT_EQ(dm.falhaGravacao, 0);
    EXPECT_FALSE(dm.emTransacao());
    EXPECT_TRUE(QDir(programa.filePath(QStringLiteral("Aidfs/Retorno"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(servidor->mensagens().isEmpty());
}

TEST_F(Resposta, RecusaRepetidaQueNaoRefazOPacoteMantemODaRecusaFeita)
{
    pedido(9, QStringLiteral("2"));
    irPara(9);
    dialogos.respostas = {Sim, Nao, Ok};
    ASSERT_TRUE(RecusarAIDF(dm, contexto()));
    const QByteArray feito = apoio::ler(caminhoPacote("000000009"));
    ASSERT_FALSE(feito.isEmpty());

    // The tool refuses the same request again; this time the packet cannot be written.
    ASSERT_TRUE(QDir().mkpath(programa.filePath(QStringLiteral("Aidfs/Retorno/000000009GrafRe.Aidf"))));
    irPara(9);
    dialogos.limpar();
    EXPECT_THROW(RecusarAIDF(dm, contexto()), Erro);
    // The failed repeat leaves the earlier refusal's package byte for byte and its status 3.
    EXPECT_EQ(apoio::ler(caminhoPacote("000000009")), feito);
    EXPECT_EQ(linha(9)[0].toString(), QStringLiteral("3"));
}

TEST_F(Resposta, FalhaDeGravacaoAntigaNaoImpedeAResposta)
{
    pedido(1, QStringLiteral("2"));
    pedido(2, QStringLiteral("2"));
    for (const bool aceitar : {true, false}) {
        SCOPED_TRACE(aceitar ? "aceitar" : "recusar");
        irPara(aceitar ? 1 : 2);
        // A leftover nonzero falhaGravacao must not block the answer. Each run sends two mails,
        // hence four in total.
        dm.falhaGravacao = 1; // left by a failed save elsewhere
        dialogos.limpar();
        dialogos.respostas = {Sim, Nao, Ok, Nao};
        EXPECT_TRUE(aceitar ? FinalizarAIDF(dm, contexto()) : RecusarAIDF(dm, contexto()));
        EXPECT_EQ(linha(aceitar ? 1 : 2)[0].toString(), aceitar ? QStringLiteral("5") : QStringLiteral("3"));
    }
    EXPECT_EQ(servidor->mensagens(4).size(), 4);
}

TEST_F(Resposta, ListaDesatualizadaOuPedidoApagadoNaoMudaNada)
{
    struct Caso
    {
        const char *nome;
        bool aceitar;
        QStringList sqlFora; // what another workstation did after the list was read
        QString aviso;
    };
    // Observations are deleted before the request, the same order used at the start of each case.
    const QStringList kApagar{QStringLiteral("delete from OBSER_SOLI_AIDF where NUMERO_AIDF_PREF = 40"),
                              QStringLiteral("delete from SOLIC_AIDF where NUMERO_AIDF_PREF = 40")};
    const Caso casos[] = {
        {"aceitar o recusado",
         true,
         {QStringLiteral("update SOLIC_AIDF set STATUS = '3' where NUMERO_AIDF_PREF = 40")},
         QStringLiteral("Você não pode finalizar uma A.I.D.F. que foi recusada.")},
        {"recusar o aceito",
         false,
         {QStringLiteral("update SOLIC_AIDF set STATUS = '5' where NUMERO_AIDF_PREF = 40")},
         QStringLiteral("Você não pode recusar uma A.I.D.F. que foi finalizada.")},
        {"aceitar o apagado", true, kApagar, QStringLiteral("Não localizei a solicitação para alteração.")},
        {"recusar o apagado", false, kApagar, QStringLiteral("Não localizei a solicitação para alteração.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts from request 40 alone, in status 2, with the list read before the
        // outside change.
        dm.executarGeral(QStringLiteral("delete from OBSER_SOLI_AIDF"));
        dm.executarGeral(QStringLiteral("delete from SOLIC_AIDF"));
        pedido(40, QStringLiteral("2"));
        irPara(40);
        for (const QString &sql : c.sqlFora)
            dm.executarGeral(sql);
        const QVariantList antes = linha(40);
        dialogos.limpar();
        // Only the confirmation is answered, so the second dialog must be the warning. The row
        // stays as it was, no transaction stays open and the receiving dataset is closed.
        dialogos.respostas = {Sim};
        eventos.clear();
        EXPECT_FALSE(c.aceitar ? FinalizarAIDF(dm, contexto()) : RecusarAIDF(dm, contexto()));
        ASSERT_EQ(dialogos.mostradas.size(), 2);
        EXPECT_EQ(dialogos.mostradas[1].texto, c.aviso);
        EXPECT_EQ(dialogos.mostradas[1].titulo, QStringLiteral("Aviso"));
        EXPECT_EQ(dialogos.mostradas[1].icone, Icone::Aviso);
        EXPECT_EQ(linha(40), antes);
        EXPECT_FALSE(dm.emTransacao());
        EXPECT_FALSE(dm.cdsSoliRece.ativo());
        EXPECT_EQ(eventos.last(), QStringLiteral("janela habilitada"));
    }
    // No case got far enough to create the return folder or send mail.
    EXPECT_FALSE(QDir(programa.filePath(QStringLiteral("Aidfs/Retorno"))).exists());
    EXPECT_TRUE(servidor->mensagens().isEmpty());
}

TEST_F(Resposta, ListaVaziaEmCadaComando)
{
    listaVazia();
    const QString escolha = QStringLiteral("Escolha a A.I.D.F. à ser recusada.");
    struct Caso
    {
        const char *nome;
        std::function<void()> executar;
        QList<Botao> respostas;
        QStringList mensagens;
    };
    const QList<Caso> casos = {
        {"aceitar, sim", [&] { FinalizarAIDF(dm, contexto()); }, {Sim}, {kPerguntaAceite}},
        {"aceitar, não", [&] { FinalizarAIDF(dm, contexto()); }, {Nao}, {kPerguntaAceite}},
        {"recusar, sim", [&] { RecusarAIDF(dm, contexto()); }, {Sim}, {kPerguntaRecusa, escolha}},
        {"recusar, não", [&] { RecusarAIDF(dm, contexto()); }, {Nao}, {kPerguntaRecusa, escolha}},
        {"reenviar", [&] { ReenviarEmail(dm, {}, {}); }, {}, {QStringLiteral("Escolha a A.I.D.F. à ser Reenviada.")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos.limpar();
        dialogos.respostas = c.respostas;
        c.executar();
        EXPECT_EQ(dialogos.textos(), c.mensagens);
        // The notice cases are the ones with two messages or no scripted answer. The notice is
        // titled "Aviso" but carries the information icon.
        if (c.mensagens.size() == 2 || c.respostas.isEmpty()) {
            EXPECT_EQ(dialogos.mostradas.last().titulo, QStringLiteral("Aviso"));
            EXPECT_EQ(dialogos.mostradas.last().icone, Icone::Informacao);
        }
    }
    // No command touched the window or status, since each stopped before starting work.
    EXPECT_TRUE(eventos.isEmpty());
}

TEST_F(Resposta, ListaOrdenadaPorStatusSegueNoPedidoRecusado)
{
    // Request 10 belongs to municipality 4 and 11 to municipality 3, both in status 2, while 12 is
    // already accepted.
    pedido(10, QStringLiteral("2"), 4);
    pedido(11, QStringLiteral("2"), 3);
    pedido(12, QStringLiteral("5"), 3);
    dm.cdsSoliGera.fechar();
    dm.cdsSoliGera.abrir();
    // Sorting by status then number puts 10 first, ahead of 11 and 12.
    dm.cdsSoliGera.definirCamposIndice(QStringLiteral("STATUS;NUMERO_AIDF_PREF"));
    dm.cdsSoliGera.primeiro();
    ASSERT_EQ(dm.cdsSoliGera.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 10);
    // Refused, request 10 moves behind 11 in the list's order: the rest of the answer is still 10's.
    dialogos.respostas = {Sim, Nao, Ok};
    EXPECT_TRUE(RecusarAIDF(dm, contexto()));
    EXPECT_EQ(dm.cdsSoliGera.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 10);
    EXPECT_EQ(linha(11)[0].toString(), QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo::exists(caminhoPacote("000000010")));
    EXPECT_FALSE(QFileInfo::exists(caminhoPacote("000000011")));
    const QList<EmailRecebido> r = servidor->mensagens(2);
    ASSERT_EQ(r.size(), 2);
    // The mail goes to municipality 4's address, showing that the whole answer used request 10.
    EXPECT_EQ(r[0].destinatarios, QStringList{QStringLiteral("outra@cidade.rj.gov.br")});
}

namespace {

// The tool in a program folder of its own, where it writes the return packages.
struct FerramentaResposta : ::testing::Test
{
    DialogosRoteirizados dialogos;
    QTemporaryDir pasta;
    ModuloTeste m;
    ServidorSmtp servidor;

    void SetUp() override
    {
        ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
        // The tool is copied into the temporary folder, so its return packages are written under
        // that folder.
        ASSERT_TRUE(QFile::copy(apoio::ferramenta(), ferramenta()));
        m.grafica(apoio::kCnpjGrafica);
        parametrosDoServidor(m.dm(), servidor);
        // The embedded engine takes one process at a time.
        m.dm().desconectar();
    }
    QString ferramenta() const { return pasta.filePath(QStringLiteral("lumaro-pacote")); }
    // Inserts the database option right after the subcommand, for example {"aceitar", "--sim"}
    // becomes {"aceitar", "--base", path, "--sim"}. args must hold at least the subcommand.
    apoio::Execucao executar(QStringList args)
    {
        args.insert(1, QStringLiteral("--base"));
        args.insert(2, m.base().caminho());
        return apoio::executar(ferramenta(), args);
    }
    // Splits standard output into lines and drops empty ones, so a trailing newline adds no entry.
    QStringList linhas(const apoio::Execucao &x) const
    {
        QStringList l = QString::fromUtf8(x.saida).split(u'\n');
        l.removeAll(QString());
        return l;
    }
};

// One field of the first record as the reference decoder reads it.
QJsonObject doOraculo(const QJsonObject &pacote, const QString &campo)
{
    // Finds the field's column by name in "campos". An unknown name returns an empty object.
    const QJsonArray campos = pacote[QStringLiteral("campos")].toArray();
    for (qsizetype i = 0; i < campos.size(); ++i)
        if (campos[i].toObject()[QStringLiteral("nome")].toString() == campo)
            return pacote[QStringLiteral("registros")].toArray()[0].toArray()[i].toObject();
    return {};
}

} // namespace

TEST_F(FerramentaResposta, RecebeAceitaEAPrefeituraAbreOPacoteDoEmail)
{
    const QString aidf = pasta.filePath(QStringLiteral("A.PrefGraf"));
    apoio::criarPacote(
        aidf,
        apoio::com(apoio::pacotePadrao(4321),
                   {{QStringLiteral("EMAIL_PREF"), kPrefeitura}, {QStringLiteral("EMAIL_RESP"), kResponsavel}}));
    const apoio::Execucao recebimento = executar({QStringLiteral("receber"), aidf});
    ASSERT_EQ(recebimento.codigo, 0) << recebimento.saida.toStdString() << recebimento.erro.toStdString();
    const QString id = m.consultarFora(QStringLiteral("select ID_PREFEITURA from SOLIC_AIDF"))[0][0].toString();

    // --sim answers yes to the confirmations, while the print question is still declined, as the
    // bracketed answers in the output show. Each printed line is a dialog's title, its text and
    // the answer given.
    const apoio::Execucao x =
        executar({QStringLiteral("aceitar"), QStringLiteral("--sim"), QStringLiteral("--observacao"),
                  QStringLiteral("Entrega em 5 dias"), QStringLiteral("4321"), id});
    EXPECT_EQ(x.codigo, 0) << x.erro.toStdString();
    EXPECT_EQ(linhas(x),
              (QStringList{QStringLiteral("Pergunta Importante: ") + kPerguntaAceite + QStringLiteral(" [Sim]"),
                           QStringLiteral("Pergunta: ") + kPerguntaObservacaoAceite + QStringLiteral(" [Sim]"),
                           QStringLiteral("Envinado e-mail para Prefeitura"),
                           QStringLiteral("Envinado e-mail para Responsável/Solicitante"),
                           QStringLiteral("Informação: Operação concluída com sucesso"),
                           QStringLiteral("Pergunta: ") + kPerguntaImprimir + QStringLiteral(" [Não]")}));
    EXPECT_EQ(m.consultarFora(QStringLiteral("select STATUS from SOLIC_AIDF"))[0][0].toString(), QStringLiteral("5"));
    EXPECT_TRUE(QFileInfo::exists(pasta.filePath(QStringLiteral("Aidfs/Retorno/000004321GrafRe.Graf"))));

    // The municipality's side: the attachment as it arrived, opened with its own tools.
    const QList<EmailRecebido> r = servidor.mensagens(2);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].destinatarios, QStringList{kPrefeitura});
    EXPECT_EQ(r[1].destinatarios, QStringList{kResponsavel});
    const QString recebido = pasta.filePath(QStringLiteral("recebido/000004321GrafRe.Graf"));
    QDir().mkpath(QFileInfo(recebido).path());
    apoio::gravar(recebido, r[0].anexo());
    // Opening the attachment with the external unzip and the package password shows the
    // municipality can extract what it receives.
    const apoio::Execucao unzip = apoio::executar(
        QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("ZOWK"), recebido}, QFileInfo(recebido).path());
    ASSERT_EQ(unzip.codigo, 0) << unzip.erro.toStdString();
    // Resending from the tool; refusing what is accepted is refused.
    const apoio::Execucao reenvio =
        executar({QStringLiteral("reenviar"), QStringLiteral("--sim"), QStringLiteral("4321"), id});
    EXPECT_EQ(reenvio.codigo, 0) << reenvio.erro.toStdString();
    // The resend delivers two more messages, four in total.
    EXPECT_EQ(servidor.mensagens(4).size(), 4);
    const apoio::Execucao recusa =
        executar({QStringLiteral("recusar"), QStringLiteral("--sim"), QStringLiteral("4321"), id});
    // A refusal of an accepted request ends with exit code 1 and the warning on standard output,
    // and the status stays 5.
    EXPECT_EQ(recusa.codigo, 1);
    EXPECT_TRUE(
        linhas(recusa).contains(QStringLiteral("Aviso: Você não pode recusar uma A.I.D.F. que foi finalizada.")))
        << recusa.saida.toStdString();
    EXPECT_EQ(m.consultarFora(QStringLiteral("select STATUS from SOLIC_AIDF"))[0][0].toString(), QStringLiteral("5"));

    LUMARO_EXIGIR_EXTERNO();
    // The reference decoder's result is keyed by member name. Each value sits under "v", typed as
    // "s", "i" or "hex".
    const QJsonObject o =
        apoio::oraculo(
            {pasta.filePath(QStringLiteral("recebido/000004321GrafRe.Aidf"))})[QStringLiteral("000004321GrafRe.Aidf")]
            .toObject();
    EXPECT_EQ(doOraculo(o, QStringLiteral("STATUS"))[QStringLiteral("v")].toObject()[QStringLiteral("s")].toString(),
              QStringLiteral("5"));
    EXPECT_EQ(
        doOraculo(o, QStringLiteral("NUMERO_AIDF"))[QStringLiteral("v")].toObject()[QStringLiteral("i")].toString(),
        QStringLiteral("4321"));
    // A memo travels as the code page's bytes.
    EXPECT_EQ(QByteArray::fromHex(doOraculo(o, QStringLiteral("OBSERVACAO"))[QStringLiteral("v")]
                                      .toObject()[QStringLiteral("hex")]
                                      .toString()
                                      .toLatin1()),
              QByteArray("ENTREGA EM 5 DIAS"));
    EXPECT_EQ(doOraculo(o, QStringLiteral("ID_SOLI_AIDF_EMISSOR"))[QStringLiteral("v")]
                  .toObject()[QStringLiteral("i")]
                  .toString(),
              QStringLiteral("7001"));
}

TEST_F(FerramentaResposta, PedidoQueNaoExisteOuArgumentosErrados)
{
    const apoio::Execucao x =
        executar({QStringLiteral("aceitar"), QStringLiteral("--sim"), QStringLiteral("99"), QStringLiteral("1")});
    // A missing request gives exit code 1 and the message on standard error.
    EXPECT_EQ(x.codigo, 1);
    EXPECT_TRUE(QString::fromUtf8(x.erro).contains(
        QStringLiteral("A solicitação 99 da prefeitura 1 não está no banco de dados.")))
        << x.erro.toStdString();
    // Malformed arguments, a non-numeric number or a missing municipality id, give exit code 2.
    EXPECT_EQ(executar({QStringLiteral("recusar"), QStringLiteral("abc"), QStringLiteral("1")}).codigo, 2);
    EXPECT_EQ(executar({QStringLiteral("reenviar"), QStringLiteral("1")}).codigo, 2);
}

// The mail program the desktop opens for an answer gets the session's own environment: the tool
// draws without a screen, and that choice is not handed on to the programs it starts.
TEST_F(FerramentaResposta, ProgramaDeEmailNaoHerdaAPlataformaSemTela)
{
    const QString aidf = pasta.filePath(QStringLiteral("A.PrefGraf"));
    apoio::criarPacote(
        aidf,
        apoio::com(apoio::pacotePadrao(4322),
                   {{QStringLiteral("EMAIL_PREF"), kPrefeitura}, {QStringLiteral("EMAIL_RESP"), kResponsavel}}));
    ASSERT_EQ(executar({QStringLiteral("receber"), aidf}).codigo, 0);
    m.dm().conectar();
    // OUTLOOK is set while the module holds the connection, which it then releases for the tool.
    m.dm().executarGeral(QStringLiteral("update PARAMETRO_SISTEMA set OUTLOOK = 'S'"));
    const QString id = m.consultarFora(QStringLiteral("select ID_PREFEITURA from SOLIC_AIDF"))[0][0].toString();
    m.dm().desconectar();

    const QByteArray caminho = qgetenv("PATH");
    // The fake programs folder goes first on PATH, and the two variables tell the fake opener
    // where to log and where to dump its environment.
    qputenv("PATH", QByteArray(LUMARO_SOURCE_DIR "/tests/mail/falso:") + caminho);
    qputenv("FAKE_XDG_LOG", QFile::encodeName(pasta.filePath(QStringLiteral("xdg.log"))));
    qputenv("FAKE_XDG_AMBIENTE", QFile::encodeName(pasta.filePath(QStringLiteral("ambiente"))));
    // As from a desktop session, where no platform is forced.
    const apoio::Execucao x = apoio::executar(ferramenta(),
                                              {QStringLiteral("aceitar"), QStringLiteral("--base"), m.base().caminho(),
                                               QStringLiteral("--sim"), QStringLiteral("4322"), id},
                                              {}, {QStringLiteral("QT_QPA_PLATFORM")});
    // The environment is restored at once so that later tests see the original PATH.
    qputenv("PATH", caminho);
    qunsetenv("FAKE_XDG_LOG");
    qunsetenv("FAKE_XDG_AMBIENTE");

    EXPECT_EQ(x.codigo, 0) << x.saida.toStdString() << x.erro.toStdString();
    const QString ambiente = QString::fromUtf8(apoio::ler(pasta.filePath(QStringLiteral("ambiente"))));
    ASSERT_FALSE(ambiente.isEmpty()) << "the mail program was not started";
    EXPECT_FALSE(ambiente.contains(QStringLiteral("QT_QPA_PLATFORM="))) << ambiente.toStdString();
    // With OUTLOOK set, the mail goes to the desktop program and the SMTP server receives nothing.
    EXPECT_TRUE(servidor.mensagens().isEmpty());
}
