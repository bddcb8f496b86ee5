// Receiving 500 AIDF packages in one run against an embedded database, next to a baseline that
// sends only the SQL statements the run sends (same rows, same transactions, no archives, no
// datasets, no messages). Prints packages per second for both and their ratio.
#include "ArquivoZip.h"
#include "PacotesBench.h"
#include "BancoFirebird.h"
#include "CriadorBase.h"
#include "Dialogos.h"
#include "FusoHorario.h"
#include "PacoteDados.h"
#include "PacotesAidf.h"
#include "uRecebimento.h"
#include "udmPrinc.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace lumaro;
using namespace lumaro::bench;

namespace {

// Package count used to build the data, name the archive files, compute packages per second and
// decide the exit code; main returns 1 unless the last round received exactly this many.
constexpr int kPacotes = 500;

// No dialog is ever shown: messages are counted, questions answered No.
class DialogosMudos : public Dialogos
{
public:
    // Printed at the end; incremented for every dialog the operation raises, across all three
    // rounds.
    int mensagens = 0;
    // Returns the message's own default button, so every question goes the way its default leads,
    // and counts the call.
    Botao mostrar(const Mensagem &m) override
    {
        ++mensagens;
        return m.padrao;
    }
    // Both file choosers return nothing; the operation gets its files through
    // ContextoRecebimento::escolherArquivos instead.
    QStringList abrirArquivos(const EscolhaArquivo &) override { return {}; }
    QString salvarArquivo(const EscolhaArquivo &) override { return {}; }
};

// --- the baseline: the statements of one received package, sent directly ---------------------

struct Base
{
    // Holds a reference, so the connection must outlive this object; in main `con` is declared
    // before `b` and is destroyed after it.
    Conexao &c;
    // Prepared once in the constructor and reused for every new id, so only its parameter changes
    // between calls.
    std::unique_ptr<Comando> novoId;

    explicit Base(Conexao &con)
        : c(con), novoId(std::make_unique<Comando>(con, QStringLiteral("EXECUTE PROCEDURE SP_NOVO_ID(:ENTIDADE)")))
    {}
    // Sets ENTIDADE to the given name, runs the procedure and takes column 0 of its result as the
    // new id.
    int id(const char *entidade)
    {
        novoId->definir(QStringLiteral("ENTIDADE"), QString::fromLatin1(entidade));
        return novoId->executar().value(0).toInt();
    }
    // First column of the first row, or a null QVariant when the query returns no rows; callers
    // test isNull to choose between reusing and inserting.
    QVariant primeiro(const QString &sql, const QVariantList &p)
    {
        const auto r = c.consultar(sql, p);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }
    // Looks the city up by trimmed name and UF; on a miss it takes a new id, sends the select by
    // that id and then inserts, returning the new id.
    int cidade(const QString &nome, const QString &uf)
    {
        const QVariant r =
            primeiro(QStringLiteral("select id_cidade from CIDADE where NOME = ? and UF = ?"), {nome.trimmed(), uf});
        if (!r.isNull())
            return r.toInt();
        const int n = id("CIDADE");
        // Its result is discarded: the id was just generated, and the select is sent only because
        // the measured run sends it.
        c.consultar(QStringLiteral("select * from CIDADE\r\nwhere ID_cidade = ?"), {n});
        c.executar(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (?, ?, ?)"), {n, nome, uf});
        return n;
    }
    int bairro(const QString &nome)
    {
        const QVariant r = primeiro(QStringLiteral("select id_bairro from BAIRRO where NOME = ?"), {nome.trimmed()});
        if (!r.isNull())
            return r.toInt();
        const int n = id("BAIRRO");
        c.consultar(QStringLiteral("select * from BAIRRO\r\nwhere ID_BAIRRO = ?"), {n});
        c.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (?, ?)"), {n, nome});
        return n;
    }
    // Field names are built as field + suffix, e.g. "CNPJ" + "_RESP" gives "CNPJ_RESP". A known
    // CNPJ_CPF returns the existing id after the select by id and the city and neighbourhood
    // lookups, with no UPDATE; otherwise a full row is inserted.
    int empresa(const PacoteDados &p, const QString &x)
    {
        auto v = [&](const QString &campo) { return p.valor(campo + x); };
        const QVariant existente =
            primeiro(QStringLiteral("select id_empresa from EMPRESA where CNPJ_CPF = ?"), {v(QStringLiteral("CNPJ"))});
        if (!existente.isNull()) {
            // Packages repeat a company as it is: the dataset finds nothing to update.
            c.consultar(QStringLiteral("select * from EMPRESA\r\nwhere ID_empresa = ?"), {existente});
            // Still resolved for an existing company, so these lookups, and any inserts they make,
            // happen for every package.
            cidade(v(QStringLiteral("CIDADE")).toString(), v(QStringLiteral("UF")).toString());
            bairro(v(QStringLiteral("BAIRRO")).toString());
            return existente.toInt();
        }
        const int n = id("EMPRESA");
        c.consultar(QStringLiteral("select * from EMPRESA\r\nwhere ID_empresa = ?"), {n});
        const int ci = cidade(v(QStringLiteral("CIDADE")).toString(), v(QStringLiteral("UF")).toString());
        const int b = bairro(v(QStringLiteral("BAIRRO")).toString());
        // The phone field does not follow the suffix pattern: "_RESP" reads TELEFONE_RESP, and any
        // other suffix reads FONE_SOLI.
        const QString fone = x == u"_RESP" ? QStringLiteral("TELEFONE_RESP") : QStringLiteral("FONE_SOLI");
        c.executar(
            QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL, IE_RG, IMUNICIPAL, ID_CIDADE, "
                           "ENDERECO, ID_BAIRRO, CEP, FONE, EMAIL) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {n, v(QStringLiteral("CNPJ")), v(QStringLiteral("NOME")), v(QStringLiteral("INS_E")),
             v(QStringLiteral("INS_M")), ci, v(QStringLiteral("ENDERECO")), b, v(QStringLiteral("CEP")), p.valor(fone),
             v(QStringLiteral("EMAIL"))});
        return n;
    }
    // One transaction per package: it is opened only if none is active and committed at the end.
    // Each package ends with one SOLIC_AIDF, one OBSER_SOLI_AIDF and one AIDF_CONJ_ESTADO row.
    void receber(const PacoteDados &p)
    {
        auto v = [&](const char *campo) { return p.valor(QString::fromLatin1(campo)); };
        if (!c.emTransacao())
            c.iniciarTransacao();
        const auto prefs = c.consultar(QStringLiteral(
            "select P.*, C.NOME CIDADE, C.UF \r\n   from PREFEITURA P INNER JOIN CIDADE C on P.ID_CIDADE = C.ID_CIDADE"));
        QVariant idPref;
        // Scans every prefecture row and compares column 1 with CNPJ_PREF, keeping column 0 as the
        // id; if several rows match, the last one wins. This relies on the column order that P.*
        // yields.
        for (const QVariantList &l : prefs)
            if (l.value(1).toString() == v("CNPJ_PREF").toString())
                idPref = l.value(0);
        // Resolved before the existence check, so the city lookup runs even when the prefecture is
        // already known.
        const int cidadePref = cidade(v("CIDADE_PREF").toString(), v("UF_PREF").toString());
        if (idPref.isNull()) {
            idPref = id("PREFEITURA");
            c.executar(
                QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, NOMEDEPARTAMENTO, FONE, EMAIL, "
                               "ID_CIDADE, BRASAO) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                {idPref, v("CNPJ_PREF"), v("NOME_PREF"), v("NOMEDEPART"), v("FONE_PREF"), v("EMAIL_PREF"), cidadePref,
                 bytesDaImagem(v("BRASAO").toByteArray())});
        }
        // A signature row is inserted only when none exists for this prefecture and approving
        // user.
        const auto assin = c.consultar(
            QStringLiteral("select * from ASSINATURAS \r\nwhere ID_PREFEITURA = ? and\r\n           ID_USUARIO = ?"),
            {idPref, v("ID_USUARIO_APROV")});
        if (assin.isEmpty())
            c.executar(
                QStringLiteral(
                    "insert into ASSINATURAS (ID_PREFEITURA, ID_USUARIO, IMAGEM, NOME_USUARIO) values (?, ?, ?, ?)"),
                {idPref, v("ID_USUARIO_APROV"), bytesDaImagem(v("ASSINATURA").toByteArray()),
                 v("USUARIO_APROVA_AIDF")});
        // Its result is ignored; the SOLIC_AIDF insert below runs regardless.
        c.consultar(QStringLiteral(
                        "select * from SOLIC_AIDF\r\nwhere NUMERO_AIDF_PREF = ? and\r\n           ID_PREFEITURA = ?"),
                    {v("NUMERO_AIDF"), idPref});
        // The responsible company is resolved before the requester, which fixes the order in which
        // SP_NOVO_ID hands out their ids.
        const int resp = empresa(p, QStringLiteral("_RESP"));
        const int soli = empresa(p, QStringLiteral("_SOLI"));
        // ID_GRAFICA (1) and STATUS ('2') are literals in the SQL, so the 16 parameters cover only
        // the other columns.
        c.executar(
            QStringLiteral("insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, "
                           "ID_GRAFICA, MODELO_NF, TIPO_NF, SERIE, SUB_SERIE, NUME_INICIAL, NUME_FINAL, QUANTIDADE, "
                           "DATA_HORA_CADASTRO, DATA_HORA_APROV_REPROV, STATUS, NUME_VIAS, ID_SOLIC_AIDF_EMISSOR, "
                           "ID_USUARIO) values (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2', ?, ?, ?)"),
            {v("NUMERO_AIDF"), idPref, resp, soli, v("MODELO"), v("TIPO"), v("SERIE"), v("SUB_SERIE"),
             v("NUME_INICIAL"), v("NUME_FINAL"), v("QUANTIDADE"), v("EMITIDAEM"), v("APROVADAEM"), v("NUME_VIA"),
             v("ID_SOLI_AIDF_EMISSOR"), v("ID_USUARIO_APROV")});
        c.consultar(
            QStringLiteral(
                "select * from OBSER_SOLI_AIDF\r\nwhere NUMERO_AIDF_PREF = ? and\r\n          ID_PREFEITURA = ? and\r\n          TIPO_OBSERVACAO = ?"),
            {v("NUMERO_AIDF"), idPref, QStringLiteral("P")});
        c.executar(
            QStringLiteral("insert into OBSER_SOLI_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, TIPO_OBSERVACAO, OBSERVACAO) "
                           "values (?, ?, 'P', ?)"),
            {v("NUMERO_AIDF"), idPref, v("OBSERVACAO")});
        c.consultar(
            QStringLiteral("select * from AIDF_CONJ_ESTADO\r\nwhere NUMERO_AIDF_PREF = ? and\r\n  ID_PREFEITURA = ?"),
            {v("NUMERO_AIDF"), idPref});
        c.executar(
            QStringLiteral(
                "insert into AIDF_CONJ_ESTADO (NUMERO_AIDF_PREF, ID_PREFEITURA, NUMERO_ESTADO) values (?, ?, ?)"),
            {v("NUMERO_AIDF"), idPref, v("NUMERO_ESTADO")});
        // Committing per package means 500 commits per round, which is why the processor time is
        // reported next to the wall time.
        c.confirmar();
    }
};

} // namespace

int main(int argc, char **argv)
{
    // As the programs do.
    fixarFusoHorario();
    // An existing QT_QPA_PLATFORM is kept; otherwise the offscreen platform lets QGuiApplication
    // start without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DialogosMudos mudos;
    // Installed for the whole run and reset to nullptr before `mudos` goes out of scope.
    definirDialogos(&mudos);

    QTemporaryDir dir;
    // Both images are built once, outside every timed span, and shared by all packages.
    const QByteArray brasao = jpeg(96, 0x336699);
    const QByteArray assinatura = jpeg(64, 0x000000);
    // Built once and reused in every round by both sides, so the operation and the baseline
    // receive identical data.
    QList<PacoteDados> pacotes;
    for (int i = 0; i < kPacotes; ++i)
        pacotes << pacote(i, brasao, assinatura);

    // Best of three rounds, each on new databases: the machine is shared and the figures jump.
    constexpr int kRodadas = 3;
    // Starting at 1e300 lets the first round's figure replace each value through std::min. Each
    // figure is minimised on its own, so the best wall time and best processor time may come from
    // different rounds.
    double segundosRun = 1e300, cpuRun = 1e300, segundosBase = 1e300, cpuBase = 1e300, segundosExtracao = 1e300;
    // Overwritten every round, so the exit code and the printed count reflect only the last round.
    int recebidos = 0;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        // Each round writes to its own folder, so archives and databases never carry over between
        // rounds.
        const QString pasta = dir.path() + QStringLiteral("/rodada%1").arg(rodada);
        const QString pastaPacotes = pasta + QStringLiteral("/entrada");
        QDir().mkpath(pastaPacotes);
        QStringList arquivos;
        for (int i = 0; i < kPacotes; ++i) {
            // Zero-padded to four digits, e.g. i = 7 gives "P0007.PrefGraf".
            const QString a = pastaPacotes + QStringLiteral("/P%1.PrefGraf").arg(i, 4, 10, QLatin1Char('0'));
            ArquivoZip::adicionar(a, PacotesAidf::nomeMembroDados(a), pacotes[i].escrever());
            arquivos << a;
        }

        // Extraction alone, which the baseline leaves out: every package into a folder of its own.
        {
            const QString destino = pasta + QStringLiteral("/extracao");
            QDir().mkpath(destino);
            QElapsedTimer t;
            t.start();
            for (const QString &a : arquivos)
                ArquivoZip::extrairTudo(a, destino);
            // Only the extraction loop is inside the timer; folder creation happens before it.
            segundosExtracao = std::min(segundosExtracao, t.nsecsElapsed() / 1e9);
        }

        // The operation.
        const QString bancoRun = pasta + QStringLiteral("/recebimento.fdb");
        // Each side gets a freshly prepared database, so neither sees rows the other inserted.
        prepararBase(bancoRun);
        {
            // Kept in a block so `dm` and the context end before the baseline opens its own
            // connection.
            TdmPrinc dm;
            dm.banco = bancoRun;
            dm.conectar();
            dm.cdsGraf.abrir();
            ContextoRecebimento c;
            c.pastaPrograma = pasta;
            c.processarEventos = false;
            // Ignores the requested choice and hands over the round's archive list; the capture is
            // by reference, and `arquivos` lives until the round ends.
            c.escolherArquivos = [&arquivos](const EscolhaArquivo &) { return arquivos; };
            QElapsedTimer t;
            t.start();
            const std::clock_t cpu = std::clock();
            recebidos = ReceberArquivo(dm, c).recebidos;
            // std::clock ticks are converted to seconds through CLOCKS_PER_SEC.
            cpuRun = std::min(cpuRun, double(std::clock() - cpu) / CLOCKS_PER_SEC);
            segundosRun = std::min(segundosRun, t.nsecsElapsed() / 1e9);
        }

        // The same statements without the operation around them.
        const QString bancoBase = pasta + QStringLiteral("/base.fdb");
        prepararBase(bancoBase);
        {
            Conexao con;
            con.abrir(bancoBase, QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
            Base b(con);
            QElapsedTimer t;
            t.start();
            const std::clock_t cpu = std::clock();
            // Same packages in the same order as the operation received them, each committed
            // separately by receber.
            for (const PacoteDados &p : pacotes)
                b.receber(p);
            cpuBase = std::min(cpuBase, double(std::clock() - cpu) / CLOCKS_PER_SEC);
            segundosBase = std::min(segundosBase, t.nsecsElapsed() / 1e9);
        }
    }

    std::printf("recebimento de %d pacotes, melhor de %d rodadas (%d recebidos na última, %d mensagens)\n", kPacotes,
                kRodadas, recebidos, mudos.mensagens);
    // Each package commits; on a disk with forced writes the flushes dominate the wall time, so
    // the processor time is printed too.
    std::printf("  operação:    %8.3f s  %8.1f pacotes/s  (processador %.3f s)\n", segundosRun, kPacotes / segundosRun,
                cpuRun);
    std::printf("  só o SQL:    %8.3f s  %8.1f pacotes/s  (processador %.3f s)\n", segundosBase,
                kPacotes / segundosBase, cpuBase);
    std::printf("  só a extração dos arquivos: %.3f s\n", segundosExtracao);
    // Above 1 means the operation is slower, e.g. 10 s against 8 s gives 1.25x. The goal is only
    // printed, never checked.
    std::printf("  razão:       %8.2fx (meta: até 1.3x); no processador %.2fx\n", segundosRun / segundosBase,
                cpuRun / cpuBase);
    definirDialogos(nullptr);
    // The exit code depends only on the received count, not on the ratio.
    return recebidos == kPacotes ? 0 : 1;
}
