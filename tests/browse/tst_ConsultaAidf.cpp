// The request list's rules without a screen: query texts, status colours, legend, sorting with
// its column colours, and the records handed to the document.
#include "AmostraConsulta.h"
#include "ConsultaAidf.h"
#include "ModeloSolicitacoes.h"
#include "upnlAIDF.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace lumaro;

namespace {

// Ends with a space. A query with no criteria is exactly this text, and every condition is
// appended straight after it.
const QString kBase = QStringLiteral("select * from VW_SOLIC_AIDF ");

struct CasoSql
{
    const char *nome;
    CriteriosConsulta criterios;
    QString esperado;
};

// A test passes only the page and a lambda that sets the criteria it needs. An empty function
// leaves the other criteria at their defaults.
CriteriosConsulta criterios(int pagina, std::function<void(CriteriosConsulta &)> f = {})
{
    CriteriosConsulta c;
    c.pagina = pagina;
    if (f)
        f(c);
    return c;
}

} // namespace

// The page picks which criteria apply. Page 0 none; page 1 only the two CNPJs; page 2 only the
// three dates; page 3 only the prefeitura id. Conditions are joined with "and " plus a second
// space, in a fixed order.
TEST(ConsultaSql, TextoDaPaginaAtiva)
{
    const QList<CasoSql> casos = {
        {"pagina 0 ignora tudo",
         criterios(0,
                   [](auto &c) {
                       c.cnpjResp = "111";
                       c.idPrefeitura = 3;
                       c.dataCadastro = QDate(2008, 12, 31);
                   }),
         kBase},
        {"pagina 1 sem empresas", criterios(1), kBase},
        {"so responsavel", criterios(1, [](auto &c) { c.cnpjResp = "11222333000181"; }),
         kBase + "where CNPJ_RESP = '11222333000181'"},
        {"so solicitante", criterios(1, [](auto &c) { c.cnpjSoli = "12345678909"; }),
         kBase + "where CNPJ_SOLI = '12345678909'"},
        {"as duas",
         criterios(1,
                   [](auto &c) {
                       c.cnpjResp = "11222333000181";
                       c.cnpjSoli = "12345678909";
                   }),
         kBase + "where CNPJ_RESP = '11222333000181' and  CNPJ_SOLI = '12345678909'"},
        {"aspas ficam literais", criterios(1, [](auto &c) { c.cnpjResp = "1' or '1'='1"; }),
         kBase + "where CNPJ_RESP = '1'' or ''1''=''1'"},
        {"pagina 1 ignora datas e prefeitura",
         criterios(1,
                   [](auto &c) {
                       c.idPrefeitura = 4;
                       c.dataAceite = QDate(2020, 1, 2);
                   }),
         kBase},
        {"pagina 2 sem datas", criterios(2, [](auto &c) { c.cnpjResp = "1"; }), kBase},
        {"aprovacao mm/dd/yyyy", criterios(2, [](auto &c) { c.dataAprovacao = QDate(2008, 12, 31); }),
         kBase + "where cast(DATA_HORA_APROV_REPROV as date) = '12/31/2008'"},
        {"tres datas",
         criterios(2,
                   [](auto &c) {
                       c.dataCadastro = QDate(2024, 3, 4);
                       c.dataAprovacao = QDate(2024, 3, 5);
                       c.dataAceite = QDate(2024, 1, 9);
                   }),
         kBase
             + "where cast(DATA_HORA_CADASTRO as date) = '03/04/2024' and  cast(DATA_HORA_APROV_REPROV as date) = "
               "'03/05/2024' and  cast(DATA_HORA_FINALIZA as date) = '01/09/2024'"},
        {"prefeitura",
         criterios(3,
                   [](auto &c) {
                       c.idPrefeitura = 7;
                       c.cnpjSoli = "9";
                   }),
         kBase + "where ID_PREFEITURA = 7"},
        {"pagina 3 sem prefeitura", criterios(3), kBase},
    };
    for (const CasoSql &c : casos)
        EXPECT_EQ(montarSqlConsulta(c.criterios), c.esperado) << c.nome;
}

TEST(ConsultaSql, CoresPorStatus)
{
    const struct
    {
        QVariant status;
        QColor cor;
    } casos[] = {
        {QStringLiteral("2"), QColor(0, 128, 0)},
        {QStringLiteral("3"), QColor(255, 0, 0)},
        {QStringLiteral("5"), QColor(0, 0, 128)},
        {QStringLiteral("4"), QColor(0, 0, 0)},
        {QStringLiteral("1"), QColor(0, 0, 0)},
        {QStringLiteral("X"), QColor(0, 0, 0)},
        {QVariant(), QColor(0, 0, 0)},
        {QStringLiteral("2 "), QColor(0, 128, 0)},
    };
    // '2' green, '3' red, '5' navy; any other value, null included, is black. "2 " with a trailing
    // space still gives green.
    for (const auto &c : casos)
        EXPECT_EQ(corStatus(c.status), c.cor) << c.status.toString().toStdString();
}

TEST(ConsultaSql, LegendaDesenhada)
{
    const QList<ItemLegenda> &itens = itensLegenda();
    ASSERT_EQ(itens.size(), 5);
    EXPECT_EQ(itens[0].texto, QStringLiteral("LEGENDAS"));
    EXPECT_EQ(itens[1].texto, QStringLiteral("Aprovada pela prefeitura e enviada para gráfica"));
    EXPECT_EQ(itens[2].texto, QStringLiteral("Gráfica recusou o pedido"));
    EXPECT_EQ(itens[3].texto, QStringLiteral("Gráfica Aceitou/finalizou"));
    EXPECT_EQ(itens[4].texto, QStringLiteral("Não definido"));
    // The heading is white on navy; the entries their colour on light grey.
    for (const ItemLegenda &i : itens) {
        // Magenta fill makes any pixel the drawing did not cover stand out from both expected
        // backgrounds.
        QImage img(300, 20, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        TpnlAIDF::DesenharLegenda(p, img.rect(), i.texto, i.cor);
        p.end();
        // The heading is the only white item, so white text means a navy background. The pixel
        // near the bottom-right corner is tested because the text does not reach it.
        const QColor fundo = i.cor == Qt::white ? QColor(0, 0, 128) : QColor(238, 238, 238);
        EXPECT_EQ(QColor(img.pixel(290, 18)), fundo) << i.texto.toStdString();
        bool achouLetra = false;
        // Scans the left part of the strip for a pixel whose summed channel distance to the item's
        // colour is under 90. Pure navy text on grey, for example, gives 0.
        for (int x = 4; x < 120 && !achouLetra; ++x)
            for (int y = 2; y < 18 && !achouLetra; ++y) {
                // Letters are smoothed against the background: look for one close to the colour.
                const QColor px(img.pixel(x, y));
                achouLetra =
                    qAbs(px.red() - i.cor.red()) + qAbs(px.green() - i.cor.green()) + qAbs(px.blue() - i.cor.blue())
                    < 90;
            }
        EXPECT_TRUE(achouLetra) << i.texto.toStdString();
    }
}

// The title-click sort on a real request list.
class OrdenacaoLista : public ::testing::Test
{
protected:
    // Declared before `ds`, which is bound to its data module's request set, and before `modelo`,
    // which is built on `ds` in SetUp.
    amostra::Base b;
    ConjuntoDados &ds = b.dm().cdsSoliGera;
    std::unique_ptr<ModeloSolicitacoes> modelo;

    void SetUp() override
    {
        // The field definitions must be set before the list is opened.
        definirCamposSolicitacoes(ds);
        const int pref = b.prefeitura(QStringLiteral("Prefeitura de Campinas"));
        const int alfa = b.empresa(QStringLiteral("Alfa Ltda"), QStringLiteral("11222333000181"));
        const int beta = b.empresa(QStringLiteral("Beta S.A."), QStringLiteral("11444777000161"));
        const int gama = b.empresa(QStringLiteral("Gama ME"), QStringLiteral("12345678909"));
        // Inserted as 30, 10, 20, but the opened list reads 10, 20, 30. Responsibles are Beta,
        // Gama and Alfa, so sorting by name gives the numbers 20, 30, 10.
        b.solicitacao({.numero = 30, .prefeitura = pref, .responsavel = beta, .solicitante = alfa});
        b.solicitacao({.numero = 10, .prefeitura = pref, .responsavel = gama, .solicitante = alfa});
        b.solicitacao({.numero = 20, .prefeitura = pref, .responsavel = alfa, .solicitante = beta});
        // The CRLF in the memo is what the grid must show on one line.
        b.observacao(20, pref, QStringLiteral("P"), QStringLiteral("linha um\r\nlinha dois"));
        ds.abrir();
        modelo = std::make_unique<ModeloSolicitacoes>(ds);
    }

    // Returns -1 for a field the grid does not show.
    int coluna(const char *campo)
    {
        for (int c = 0; c < modelo->columnCount(); ++c)
            if (modelo->nomeCampo(c) == QLatin1String(campo))
                return c;
        return -1;
    }
    // Values of one field in the data set's current row order, which shows the effect of a sort.
    QStringList valores(const char *campo)
    {
        QStringList r;
        const int f = ds.campo(QLatin1String(campo)).indice();
        for (int i = 0; i < ds.quantidade(); ++i)
            r << ds.valorEm(i, f).toString();
        return r;
    }
    // Passes the column, its field name and its title to the sort. The bool is false when the
    // click is refused.
    bool clicar(const char *campo)
    {
        const int c = coluna(campo);
        return modelo->ordenacao().clicarTitulo(ds, c, modelo->nomeCampo(c), modelo->tituloColuna(c));
    }
};

TEST_F(OrdenacaoLista, ColunasDaGrade)
{
    // All 39 columns are checked against the `colunasGrade` table for field, title, width and
    // centring, reading alignment from row 0.
    ASSERT_EQ(modelo->columnCount(), 39);
    for (int c = 0; c < 39; ++c) {
        const ColunaGrade &g = colunasGrade()[c];
        EXPECT_EQ(modelo->nomeCampo(c), QLatin1String(g.campo));
        EXPECT_EQ(modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(g.titulo));
        EXPECT_EQ(modelo->larguraColuna(c), g.largura) << g.campo;
        const auto al = Qt::Alignment(modelo->index(0, c).data(Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(bool(al & Qt::AlignHCenter), g.centralizada) << g.campo;
    }
    // Hidden fields stay out; the memo shows on one line.
    EXPECT_EQ(coluna("STATUS"), -1);
    EXPECT_EQ(coluna("CNPJ_RESP"), -1);
    ds.localizar(QStringLiteral("NUMERO_AIDF_PREF"), {20});
    EXPECT_EQ(modelo->index(ds.linhaAtual(), coluna("OBSERVACAO_PREF")).data().toString(),
              QStringLiteral("linha um linha dois"));
    // Shown formatted, 11222333000181 as 11.222.333/0001-81.
    EXPECT_EQ(modelo->index(ds.linhaAtual(), coluna("CNPJ_RESP_FORM")).data().toString(),
              QStringLiteral("11.222.333/0001-81"));
}

TEST_F(OrdenacaoLista, ListaAbertaFicaBrancaSemDestaque)
{
    EXPECT_EQ(valores("NUMERO_AIDF_PREF"), (QStringList{"10", "20", "30"}));
    // With the list open, each click sorts by its column and the last one wins. The label takes
    // the column title, and every column colour stays white with titles left uncentred.
    ASSERT_TRUE(clicar("NUME_INICIAL"));
    ASSERT_TRUE(clicar("NOME_RESP"));
    EXPECT_EQ(ds.camposIndice(), QStringLiteral("NOME_RESP"));
    EXPECT_EQ(valores("NOME_RESP"), (QStringList{"Alfa Ltda", "Beta S.A.", "Gama ME"}));
    EXPECT_EQ(modelo->ordenacao().rotulo, QStringLiteral("Responsável"));
    for (const QColor &c : modelo->ordenacao().cores)
        EXPECT_EQ(c, QColor(Qt::white));
    EXPECT_FALSE(modelo->ordenacao().titulosCentralizados);
}

TEST_F(OrdenacaoLista, MemoIgnorado)
{
    ASSERT_TRUE(clicar("NOME_RESP"));
    for (const char *memo : {"OBSERVACAO_PREF", "OBSERVACAO_GRAF"}) {
        // A memo column returns false and leaves the sort field and label as they were.
        EXPECT_FALSE(clicar(memo));
        EXPECT_EQ(ds.camposIndice(), QStringLiteral("NOME_RESP"));
        EXPECT_EQ(modelo->ordenacao().rotulo, QStringLiteral("Responsável"));
    }
}

TEST_F(OrdenacaoLista, DestaqueSoComListaFechada)
{
    // Clicking on a closed list opens it. The clicked column gets the salmon highlight, other
    // entries stay invalid, and the model paints those cells light grey.
    ds.fechar();
    ASSERT_TRUE(clicar("NUMERO_AIDF_PREF"));
    ASSERT_TRUE(ds.ativo());
    // Held by reference, so the later clicks' changes show through it.
    auto &cores = modelo->ordenacao().cores;
    EXPECT_EQ(cores[0], QColor(255, 207, 185));
    EXPECT_FALSE(cores[1].isValid());
    EXPECT_TRUE(modelo->ordenacao().titulosCentralizados);
    EXPECT_EQ(modelo->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 207, 185));
    EXPECT_EQ(modelo->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(230, 230, 230));
    // The highlighted column clicked again keeps it.
    ASSERT_TRUE(clicar("NUMERO_AIDF_PREF"));
    EXPECT_EQ(cores[0], QColor(255, 207, 185));
    // Another column: everything white, the new sort column not highlighted.
    ASSERT_TRUE(clicar("PREFEITURA"));
    for (const QColor &c : cores)
        EXPECT_EQ(c, QColor(Qt::white));
}

TEST_F(OrdenacaoLista, ProcuraIncremental)
{
    // Search follows the sort column and ignores case, as "gam" finds "Gama ME". "Bz" lands on
    // Gama ME, the first name after it in order, and "Zz", with nothing after it, also ends on
    // Gama ME, the last row.
    ASSERT_TRUE(clicar("NOME_RESP"));
    const struct
    {
        const char *texto;
        const char *esperado;
    } casos[] = {
        {"B", "Beta S.A."}, {"gam", "Gama ME"}, {"Alfa", "Alfa Ltda"}, {"Bz", "Gama ME"}, {"Zz", "Gama ME"},
    };
    for (const auto &c : casos) {
        ds.procurarProximo(QString::fromUtf8(c.texto));
        EXPECT_EQ(ds.valor(QStringLiteral("NOME_RESP")).toString(), QString::fromUtf8(c.esperado)) << c.texto;
    }
    ASSERT_TRUE(clicar("NUMERO_AIDF_PREF"));
    // On the number sort, "15" lands on 20, the first number after it.
    ds.procurarProximo(QStringLiteral("15"));
    EXPECT_EQ(ds.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 20);
}

TEST_F(OrdenacaoLista, CorDaLinhaPeloStatus)
{
    // Rows read 10, 20, 30, so the checks below expect '4' black, null black and '5' navy on
    // column 3.
    b.dm().executarGeral(QStringLiteral("update SOLIC_AIDF set STATUS = '4' where NUMERO_AIDF_PREF = 10"));
    b.dm().executarGeral(QStringLiteral("update SOLIC_AIDF set STATUS = null where NUMERO_AIDF_PREF = 20"));
    b.dm().executarGeral(QStringLiteral("update SOLIC_AIDF set STATUS = '5' where NUMERO_AIDF_PREF = 30"));
    ds.atualizar();
    EXPECT_EQ(modelo->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(modelo->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(modelo->index(2, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
}

TEST_F(OrdenacaoLista, RegistrosDoDocumento)
{
    b.dm().cdsGraf.abrir();
    const QVariantMap g = dadosGrafica(b.dm().cdsGraf);
    EXPECT_EQ(g.value("RAZAO_SOCIAL").toString(), QStringLiteral("Gráfica Exemplo Ltda"));
    EXPECT_EQ(g.value("BAIRRO").toString(), QStringLiteral("Centro"));
    EXPECT_EQ(g.value("CIDADE").toString(), QStringLiteral("São Paulo"));
    EXPECT_EQ(g.value("CEP").toString(), QStringLiteral("01001000"));
    // The map has 11 entries, with the district and city given as names rather than ids.
    EXPECT_EQ(g.size(), 11);
    ConjuntoDados &prev = b.dm().cdsSoliPPrev;
    // Parameters are passed as strings. All three requests share one prefeitura, so its id can
    // come from whichever row is current.
    prev.definirParametro(QStringLiteral("NUMERO_AIDF_PREF"), QStringLiteral("30"));
    prev.definirParametro(QStringLiteral("ID_PREFEITURA"), QString::number(ds.valor("ID_PREFEITURA").toInt()));
    prev.abrir();
    const QVariantMap a = registroAtual(prev);
    EXPECT_EQ(a.value("NUMERO_AIDF_PREF").toInt(), 30);
    EXPECT_EQ(a.value("NOME_RESP").toString(), QStringLiteral("Beta S.A."));
    EXPECT_EQ(a.value("CNPJ_RESP_FORM").toString(), QStringLiteral("11.444.777/0001-61"));
    EXPECT_EQ(a.value("CNPJ_SOLI_FORM").toString(), QStringLiteral("11.222.333/0001-81"));
    // The emblem and signature keys must be present; their values are not checked here.
    EXPECT_TRUE(a.contains("BRASAO"));
    EXPECT_TRUE(a.contains("ASSINATURA"));
}
