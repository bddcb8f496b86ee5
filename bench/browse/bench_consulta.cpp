// Figures of the request browsing on a large list: showing the query panel, a title click and the
// list's open at start-up, each against a plain fetch of the same view; that fetch against the
// engine evaluating the view alone; a sort by a text column, one incremental search keystroke,
// one document rebuild on a row change, and the process's peak memory.
// Run: QT_QPA_PLATFORM=offscreen bench_consulta [requests [picture.png]]   (default 100000)

#include "BancoFirebird.h"
#include "ConjuntoDados.h"
#include "CriadorBase.h"
#include "DialogosConsole.h"
#include "FusoHorario.h"
#include "PreviewDocumento.h"
#include "udmPrinc.h"
#include "upnlAIDF.h"

#include <QApplication>
#include <QStringList>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollArea>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace lumaro;

namespace {

// Wall-clock time of one call of f, in milliseconds with fractions.
double ms(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

struct Figuras
{
    double mediana, p90, maximo;
};

// Nearest-rank figures taken from a sorted copy: with 65 samples the median is index 32, the p90
// is index 58 (65 * 9 / 10) and the maximum is index 64.
Figuras estatisticas(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)], v.back()};
}

// Numbers 1..limite as a derived table "s(i)", without PSQL variables (the client layer reads
// ":name" as a parameter).
QString serie(int limite)
{
    // Ten one-row selects, joined by union all, give the digits 0..9.
    QStringList d;
    for (int i = 0; i < 10; ++i)
        d << QStringLiteral("select %1 d from rdb$database").arg(i);
    const QString digitos = u'(' + d.join(QStringLiteral(" union all ")) + u')';
    // Six cross-joined digit tables give every number from 0 to 999999, and the + 1 turns that
    // into 1..1,000,000; for example, digits a = 3, b = 2, c = 1 and the rest 0 make 124. A limit
    // above 1,000,000 therefore stops there. The text ends in a where clause, so callers can
    // append more conditions with and.
    return QStringLiteral("(select a.d + b.d * 10 + c.d * 100 + e.d * 1000 + f.d * 10000 + g.d * 100000 + 1 i "
                          "from %1 a, %1 b, %1 c, %1 e, %1 f, %1 g) s where s.i <= %2")
        .arg(digitos)
        .arg(limite);
}

void povoar(TdmPrinc &dm, int solicitacoes)
{
    // One company per hundred requests, with at least ten: 100,000 requests give 1,000 companies.
    const int empresas = std::max(10, solicitacoes / 100);
    dm.executarGeral(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (1, 'Campinas', 'SP')"));
    dm.executarGeral(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (1, 'Centro')"));
    dm.executarGeral(QStringLiteral(
        "insert into GRAFICA (ID_GRAFICA, RAZAO_SOCIAL, CNPJ, ENDERECO, ID_BAIRRO, ID_CIDADE, TELEFONE, EMAIL, CEP) "
        "values (1, 'Gráfica Exemplo Ltda', '12345678000195', 'Rua das Flores, 10', 1, 1, '(19) 5555-0000', "
        "'contato@grafica.com.br', '13010000')"));
    // Twenty municipalities with ids 1..20, each with its id padded to 14 digits as its CNPJ.
    dm.executarGeral(
        QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, NOMEDEPARTAMENTO, ID_CIDADE) "
                       "select i, lpad(i, 14, '0'), 'Prefeitura Municipal ' || i, 'Secretaria da Fazenda', 1 from ")
        + serie(20));
    // The number in each company name is mod(i * 37, empresas) padded to six digits; with 1,000
    // companies, i = 10 is named Empresa 000370 Ltda.
    dm.executarGeral(
        QStringLiteral(
            "insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL, IE_RG, IMUNICIPAL, ID_CIDADE, ENDERECO, ID_BAIRRO, "
            "CEP, FONE, EMAIL) select i, lpad(i * 7919, 14, '0'), 'Empresa ' || lpad(mod(i * 37, %1), 6, '0') || ' Ltda', "
            "'IE' || i, 'IM' || i, 1, 'Avenida Brasil, ' || i, 1, '13010000', '(19) 3333-' || i, "
            "'contato' || i || '@empresa.com.br' from ")
            .arg(empresas)
        + serie(empresas));
    // Request i gets municipality mod(i, 20) + 1, responsible company mod(i, empresas) + 1,
    // requesting company mod(i * 13, empresas) + 1 and note numbers i*100..i*100+99. Its dates
    // spread over 3,000 days, with approval one day after registration. The status is the
    // character of '2352' at position mod(i, 4) + 1: i = 1 gives 3, i = 2 gives 5, and i = 3 and i
    // = 4 give 2, so half of the requests have status 2.
    dm.executarGeral(
        QStringLiteral(
            "insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, ID_GRAFICA, MODELO_NF, "
            "TIPO_NF, SERIE, SUB_SERIE, NUME_INICIAL, NUME_FINAL, QUANTIDADE, DATA_HORA_CADASTRO, DATA_HORA_APROV_REPROV, "
            "STATUS, NUME_VIAS, ID_SOLIC_AIDF_EMISSOR) select i, mod(i, 20) + 1, mod(i, %1) + 1, mod(i * 13, %1) + 1, 1, "
            "'Nota Fiscal de Serviços ' || mod(i, 97), 'Bloco com talonário', 'A', '1', i * 100, i * 100 + 99, 100, "
            "dateadd(mod(i, 3000) day to timestamp '2015-01-01 08:00:00'), "
            "dateadd(mod(i, 3000) + 1 day to timestamp '2015-01-01 10:30:00'), "
            "substring('2352' from mod(i, 4) + 1 for 1), '2', i from ")
            .arg(empresas)
        + serie(solicitacoes));
    // Only every tenth request gets an observation, through the condition appended after serie's
    // where clause.
    dm.executarGeral(
        QStringLiteral("insert into OBSER_SOLI_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, TIPO_OBSERVACAO, OBSERVACAO) "
                       "select i, mod(i, 20) + 1, 'P', 'Observação da prefeitura para a solicitação ' || i from ")
        + serie(solicitacoes) + QStringLiteral(" and mod(s.i, 10) = 0"));
}

long picoMemoriaMb()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    // On Linux ru_maxrss is in kilobytes, hence the division; it is the peak so far, so later
    // calls never report less.
    return r.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    // As the programs do.
    fixarFusoHorario();
    // This must happen before QApplication is built, because that is when the platform is chosen;
    // a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    DialogosConsole console(false, stderr);
    definirDialogos(&console);

    QTemporaryDir pasta;
    const QString banco = pasta.filePath(QStringLiteral("Dados.fdb"));
    criarBase(banco);
    TdmPrinc dm;
    dm.banco = banco;
    dm.conectar();
    // The bulk inserts run once, and their time is printed for reference only.
    const double tPovoar = ms([&] { povoar(dm, n); });
    std::printf("requests: %d (bulk insert %.0f ms)\n", n, tPovoar);

    // A plain fetch of the view, blobs left in the database as the list leaves them.
    std::vector<double> fetches;
    int linhas = 0;
    // The minimum of three runs is the baseline for every ratio below; linhas holds the row count
    // of the last run.
    for (int i = 0; i < 3; ++i)
        fetches.push_back(ms([&] {
            Comando cmd(dm.BDPrinc, QStringLiteral("select * from VW_SOLIC_AIDF"));
            cmd.definirLerBinarios(false);
            cmd.abrir();
            linhas = 0;
            while (cmd.proxima())
                ++linhas;
            cmd.fechar();
        }));
    const double tFetch = *std::min_element(fetches.begin(), fetches.end());
    std::printf("plain fetch of VW_SOLIC_AIDF: %.0f ms (%d rows, best of 3)\n", tFetch, linhas);
    // The engine's own floor: every row of the view evaluated, nothing sent to the client.
    std::vector<double> contagens;
    for (int i = 0; i < 3; ++i)
        contagens.push_back(
            ms([&] { dm.consultarGeral(QStringLiteral("select count(*) from (select * from VW_SOLIC_AIDF)")); }));
    const double tMotor = *std::min_element(contagens.begin(), contagens.end());
    std::printf("engine evaluating the view alone (count of the view): %.0f ms (best of 3)\n", tMotor);
    std::printf("plain fetch against the engine alone: %.2fx (goal <= 1.4x)\n", tFetch / tMotor);
    // The part no client can go below: the engine handing over every row's message, nothing read
    // from it (not even the text blobs the plain fetch reads).
    std::vector<double> entregas;
    for (int i = 0; i < 3; ++i)
        entregas.push_back(ms([&] {
            Comando cmd(dm.BDPrinc, QStringLiteral("select * from VW_SOLIC_AIDF"));
            cmd.abrir();
            // Rows are only fetched with proximaBruta and never read.
            while (cmd.proximaBruta()) {}
            cmd.fechar();
        }));
    const double tEntrega = *std::min_element(entregas.begin(), entregas.end());
    std::printf("  the engine handing over the rows, nothing converted: %.0f ms (best of 3), %.2fx the engine alone\n",
                tEntrega, tEntrega / tMotor);

    QWidget janela;
    auto *layout = new QVBoxLayout(&janela);
    auto *pnl = new TpnlAIDF(dm, &janela);
    layout->addWidget(pnl);
    // The panel starts hidden, and the window is shown and given one event pass before anything is
    // timed.
    pnl->hide();
    pnl->conectarModulo();
    janela.resize(1200, 800);
    janela.show();
    QCoreApplication::processEvents();

    // Start-up: both lists the window needs.
    dm.cdsGraf.abrir();
    const double tAbrir = ms([&] { dm.cdsSoliGera.abrir(); });
    std::printf("start-up open of the request list: %.0f ms, ratio to the plain fetch %.2fx (goal <= 1.25x)\n", tAbrir,
                tAbrir / tFetch);

    std::vector<double> mostrar;
    for (int i = 0; i < 3; ++i)
        mostrar.push_back(ms([&] {
            pnl->MostrarConsulta();
            // repaint paints synchronously, so the grid's painting falls inside the measured time;
            // processEvents then handles whatever the call queued.
            pnl->grdDados->viewport()->repaint();
            QCoreApplication::processEvents();
        }));
    const double tMostrar = *std::min_element(mostrar.begin(), mostrar.end());
    // A picture of the panel as shown, to look at: bench_consulta N arquivo.png
    if (argc > 2)
        janela.grab().save(QString::fromLocal8Bit(argv[2]));
    // The part of it that is the client dataset's own refresh (fetch, calculated fields, index).
    pnl->hide();
    std::vector<double> refrescos;
    for (int i = 0; i < 3; ++i)
        refrescos.push_back(ms([&] { dm.cdsSoliGera.atualizar(); }));
    pnl->show();
    const double tRefresco = *std::min_element(refrescos.begin(), refrescos.end());
    std::printf("MostrarConsulta to grid shown: %.0f ms (best of 3), ratio to the plain fetch %.2fx (goal <= 1.25x)\n",
                tMostrar, tMostrar / tFetch);
    std::printf("  of which the request list's own refresh: %.0f ms (%.2fx the plain fetch)\n", tRefresco,
                tRefresco / tFetch);

    // Finds the grid column of NOME_RESP by field name; colNome stays -1 if no column has that
    // name.
    int colNome = -1;
    for (int c = 0; c < pnl->modelo().columnCount(); ++c)
        if (pnl->modelo().nomeCampo(c) == QLatin1String("NOME_RESP"))
            colNome = c;
    std::vector<double> titulos;
    for (int i = 0; i < 3; ++i)
        titulos.push_back(ms([&] {
            pnl->grdDadosTitleClick(colNome);
            pnl->grdDados->viewport()->repaint();
        }));
    const double tTitulo = *std::min_element(titulos.begin(), titulos.end());
    std::printf("title click on \"Responsável\" (refresh + client sort + repaint): %.0f ms (best of 3), ratio to the "
                "plain fetch %.2fx (goal <= 1.25x)\n",
                tTitulo, tTitulo / tFetch);
    std::printf("peak memory with the list shown (max RSS): %ld MB (goal <= 200 MB)\n", picoMemoriaMb());
    std::vector<double> ordens;
    for (int i = 0; i < 3; ++i)
        ordens.push_back(ms([&] {
            // Alternates MODELO_NF, NOME_RESP, MODELO_NF, so each run changes the index instead of
            // repeating the previous one.
            dm.cdsSoliGera.definirCamposIndice(i % 2 ? QStringLiteral("NOME_RESP") : QStringLiteral("MODELO_NF"));
        }));
    std::printf("client-side sort by a text column alone: %.0f ms (median of 3)\n", estatisticas(ordens).mediana);

    // Keystrokes typed into the search box while sorted by the company name; each moves the
    // row and so rebuilds the document.
    dm.cdsSoliGera.definirCamposIndice(QStringLiteral("NOME_RESP"));
    std::vector<double> teclas;
    const QString digitado = QStringLiteral("Empresa 00123");
    // Five rounds over the 13 characters of digitado give 65 samples; clear empties the box at the
    // start of each round.
    for (int rodada = 0; rodada < 5; ++rodada) {
        pnl->edtConsSimp->clear();
        for (QChar c : digitado)
            teclas.push_back(ms([&] { pnl->edtConsSimp->insert(QString(c)); }));
    }
    const Figuras ft = estatisticas(teclas);
    std::printf(
        "incremental search keystroke (with document rebuild): median %.2f ms, p90 %.2f ms, max %.2f ms (goal <= 20 ms)\n",
        ft.mediana, ft.p90, ft.maximo);
    // The same keystrokes with the panel hidden, which the printed label counts as search and move
    // only.
    pnl->hide();
    std::vector<double> teclasSemDoc;
    for (int rodada = 0; rodada < 5; ++rodada) {
        pnl->edtConsSimp->clear();
        for (QChar c : digitado)
            teclasSemDoc.push_back(ms([&] { pnl->edtConsSimp->insert(QString(c)); }));
    }
    std::printf("incremental search keystroke (search and move only): median %.3f ms\n",
                estatisticas(teclasSemDoc).mediana);
    pnl->show();

    std::vector<double> linhasDoc;
    // Starts in the middle of the list, so at the default size the 60 steps forward stay inside
    // the data.
    dm.cdsSoliGera.irPara(n / 2);
    for (int i = 0; i < 60; ++i)
        linhasDoc.push_back(ms([&] { dm.cdsSoliGera.proximo(); }));
    const Figuras fd = estatisticas(linhasDoc);
    std::printf("row change with document rebuild: median %.2f ms, p90 %.2f ms, max %.2f ms (goal <= 30 ms median)\n",
                fd.mediana, fd.p90, fd.maximo);
    std::vector<double> comPintura;
    // Each step also repaints the preview's viewport synchronously, which adds the painting of the
    // rebuilt document.
    for (int i = 0; i < 60; ++i)
        comPintura.push_back(ms([&] {
            dm.cdsSoliGera.proximo();
            pnl->Prev->viewport()->repaint();
        }));
    const Figuras fp = estatisticas(comPintura);
    std::printf("row change with document rebuild and the preview painted: median %.2f ms, p90 %.2f ms\n", fp.mediana,
                fp.p90);
    // Entering the company page opens both company lists (one row per request) into the boxes.
    const double tListas = ms([&] { pnl->TabSheet2Enter(); });
    std::printf("entering the company page (two lists of %d rows into the lookup boxes): %.0f ms\n",
                dm.cdsResp.quantidade(), tListas);
    pnl->TabSheet2Exit();
    std::printf("peak memory at the end, company lists open too (max RSS): %ld MB (goal <= 200 MB)\n", picoMemoriaMb());
    dm.desconectar();
    // Unregisters the console dialogs before console is destroyed at the end of main.
    definirDialogos(nullptr);
    return 0;
}
