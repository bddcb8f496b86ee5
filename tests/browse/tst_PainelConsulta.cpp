// The query panel on a real database: queries of each page, lookups, order menu, the grid
// following the list both ways, incremental search, cell drawing and the preview rebuilt per row.
#include "AmostraConsulta.h"
#include "DialogosRoteirizados.h"
#include "PaginaConsulta.h"
#include "PreviewDocumento.h"
#include "TextoVisivel.h"
#include "upnlAIDF.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lumaro;

namespace {

// Fixture with two prefeituras, three companies and four requests: 30 (Campinas, responsible Beta,
// requester Alfa, status "5"), 10 (Campinas, Gama, Alfa, approved 31/12/2008 23:59:58), 20
// (Santos, Gama, Beta, status "3") and 40 (Santos, Gama, Beta, null status, approved 01/01/2009
// 00:00). The panel sits inside a shown 900×700 window.
class PainelConsulta : public ::testing::Test
{
protected:
    amostra::Base b;
    teste::DialogosRoteirizados dialogos;
    // The main request list that the panel shows.
    ConjuntoDados &ds = b.dm().cdsSoliGera;
    QWidget janela;
    TpnlAIDF *pnl = nullptr;
    // Database ids returned by the sample base, used for the lookups and for the expected SQL.
    int campinas = 0, santos = 0;
    int alfa = 0, beta = 0, gama = 0;

    void SetUp() override
    {
        campinas = b.prefeitura(QStringLiteral("Prefeitura de Campinas"));
        santos = b.prefeitura(QStringLiteral("Prefeitura de Santos"), QStringLiteral("58200015000183"));
        // The third argument appears as the IMUNICIPAL part of each lookup item: 777 for Alfa, 555
        // for Beta and 999 for Gama.
        alfa = b.empresa(QStringLiteral("Alfa Ltda"), QStringLiteral("11222333000181"), QStringLiteral("777"));
        beta = b.empresa(QStringLiteral("Beta S.A."), QStringLiteral("11444777000161"), QStringLiteral("555"));
        gama = b.empresa(QStringLiteral("Gama ME"), QStringLiteral("12345678909"), QStringLiteral("999"));
        b.solicitacao({.numero = 30,
                       .prefeitura = campinas,
                       .responsavel = beta,
                       .solicitante = alfa,
                       .status = QStringLiteral("5")});
        // No status is given here; the tests treat this request as status "2", which has no stamp.
        b.solicitacao({.numero = 10,
                       .prefeitura = campinas,
                       .responsavel = gama,
                       .solicitante = alfa,
                       .aprovacao = QDateTime(QDate(2008, 12, 31), QTime(23, 59, 58))});
        b.solicitacao({.numero = 20,
                       .prefeitura = santos,
                       .responsavel = gama,
                       .solicitante = beta,
                       .status = QStringLiteral("3")});
        // Status set to null, which the preview stamps "NÃO DEFINIDA".
        b.solicitacao({.numero = 40,
                       .prefeitura = santos,
                       .responsavel = gama,
                       .solicitante = beta,
                       .status = QVariant(),
                       .aprovacao = QDateTime(QDate(2009, 1, 1), QTime(0, 0))});

        // The panel starts hidden and connected to the data module, as it is in the main window
        // before command 3.
        pnl = new TpnlAIDF(b.dm(), &janela);
        auto *l = new QVBoxLayout(&janela);
        l->addWidget(pnl);
        pnl->hide();
        pnl->conectarModulo();
        janela.resize(900, 700);
        janela.show();
        // Start-up opens both lists before the panel shows.
        b.dm().cdsGraf.abrir();
        ds.abrir();
    }

    // Numbers of every row, sorted, so comparisons do not depend on the order of the query.
    QList<int> numeros()
    {
        QList<int> r;
        const int f = ds.campo(QStringLiteral("NUMERO_AIDF_PREF")).indice();
        for (int i = 0; i < ds.quantidade(); ++i)
            r << ds.valorEm(i, f).toInt();
        std::sort(r.begin(), r.end());
        return r;
    }
    // Returns -1 when the preview holds no document.
    int numeroNoDocumento()
    {
        auto *doc = pnl->Prev->documento();
        return doc ? doc->aidf().value(QStringLiteral("NUMERO_AIDF_PREF")).toInt() : -1;
    }
    int numeroAtual() { return ds.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(); }
    // Grid column showing the given field, or -1.
    int coluna(const char *campo)
    {
        for (int c = 0; c < pnl->modelo().columnCount(); ++c)
            if (pnl->modelo().nomeCampo(c) == QLatin1String(campo))
                return c;
        return -1;
    }
    // Row of the lookup's list whose RAZAO_SOCIAL equals the name, or -1; linhaDe2 does the same
    // with NOME for the prefeituras.
    int linhaDe(CaixaLookup *caixa, const QString &razao)
    {
        const int f = caixa->lista().campo(QStringLiteral("RAZAO_SOCIAL")).indice();
        for (int i = 0; i < caixa->lista().quantidade(); ++i)
            if (caixa->lista().valorEm(i, f).toString() == razao)
                return i;
        return -1;
    }
    int linhaDe2(CaixaLookup *caixa, const char *nome)
    {
        const int f = caixa->lista().campo(QStringLiteral("NOME")).indice();
        for (int i = 0; i < caixa->lista().quantidade(); ++i)
            if (caixa->lista().valorEm(i, f).toString() == QString::fromUtf8(nome))
                return i;
        return -1;
    }
    // Activates the window first, because QApplication::focusWidget reports only widgets of the
    // active window; returns whether the focus landed.
    bool focar(QWidget *w)
    {
        janela.activateWindow();
        QApplication::setActiveWindow(&janela);
        w->setFocus();
        QCoreApplication::processEvents();
        return QApplication::focusWidget() == w;
    }
};

} // namespace

TEST_F(PainelConsulta, MostrarConsultaEGradeSeguemODocumento)
{
    EXPECT_TRUE(pnl->isHidden());
    EXPECT_EQ(pnl->Prev->documento(), nullptr);
    // Shows the panel, sets the simple search on NUMERO_AIDF_PREF and builds the document; with
    // that order the first row is 10.
    pnl->MostrarConsulta();
    EXPECT_FALSE(pnl->isHidden());
    EXPECT_EQ(pnl->lblConsSimp->text(), QStringLiteral("Número A.I.D.F."));
    EXPECT_EQ(ds.camposIndice(), QStringLiteral("NUMERO_AIDF_PREF"));
    // No column has been ordered by a title click, so every ordering colour is white.
    for (const QColor &c : pnl->modelo().ordenacao().cores)
        EXPECT_EQ(c, QColor(Qt::white));
    EXPECT_EQ(numeroAtual(), 10);
    EXPECT_EQ(numeroNoDocumento(), 10);
    EXPECT_EQ(pnl->Prev->documento()->carimbo(), QString());   // status 2: no stamp

    // The grid moves the list, and every row rebuilds the document.
    const struct
    {
        int linha;
        int numero;
        const char *carimbo;
    } passos[] = {
        {2, 30, "APROVADA"},
        {1, 20, "GRÁFICA RECUSOU"},
        {3, 40, "NÃO DEFINIDA"},
        {0, 10, ""},
    };
    // In number order the rows are 10, 20, 30 and 40, so row 2 is 30 (status "5"), row 1 is 20
    // ("3"), row 3 is 40 (null) and row 0 is 10 (no stamp).
    for (const auto &p : passos) {
        pnl->grdDados->setCurrentIndex(pnl->modelo().index(p.linha, 2));
        EXPECT_EQ(ds.linhaAtual(), p.linha);
        EXPECT_EQ(numeroNoDocumento(), p.numero);
        EXPECT_EQ(pnl->Prev->documento()->carimbo(), QString::fromUtf8(p.carimbo));
        EXPECT_EQ(pnl->Prev->documento()->aidf().value("PREFEITURA").toString(),
                  ds.valor(QStringLiteral("PREFEITURA")).toString());
    }
    // And the list moves the grid.
    ds.ultimo();
    // ultimo moves to row 3 and anterior then to row 2; the grid and the document follow each
    // move.
    EXPECT_EQ(pnl->grdDados->currentIndex().row(), 3);
    EXPECT_EQ(numeroNoDocumento(), 40);
    ds.anterior();
    EXPECT_EQ(pnl->grdDados->currentIndex().row(), 2);
    EXPECT_EQ(numeroNoDocumento(), 30);
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
}

// Grid and preview share the height through a divider the operator drags; the grid starts at
// 160 pixels. The buttons above the preview fit the whole page or its width.
TEST_F(PainelConsulta, DivisorEntreGradeEPreviewEBotoesDeAjuste)
{
    pnl->MostrarConsulta();
    QCoreApplication::processEvents();
    EXPECT_EQ(pnl->grdDados->height(), 160);
    auto *divisor = qobject_cast<QSplitter *>(pnl->grdDados->parentWidget());
    ASSERT_NE(divisor, nullptr);
    ASSERT_TRUE(divisor->isAncestorOf(pnl->Prev));
    // Handle 1 lies between the grid and the part that holds the preview.
    QSplitterHandle *alca = divisor->handle(1);
    const QPoint meio = alca->rect().center();
    const int previewAntes = pnl->Prev->height();
    QTest::mousePress(alca, Qt::LeftButton, {}, meio);
    QTest::mouseMove(alca, meio + QPoint(0, 120));
    QTest::mouseRelease(alca, Qt::LeftButton, {}, meio + QPoint(0, 120));
    // A drag of 120 pixels down: 160 + 120 = 280 for the grid, and 120 fewer for the preview.
    EXPECT_EQ(pnl->grdDados->height(), 280);
    EXPECT_EQ(pnl->Prev->height(), previewAntes - 120);
    // A taller window gives the room to the preview; the grid keeps the operator's height.
    janela.resize(900, 800);
    // The extra 100 pixels go to the preview, and the grid keeps the 280 set by the drag.
    QCoreApplication::processEvents();
    EXPECT_EQ(pnl->grdDados->height(), 280);

    const struct
    {
        const char *botao;
        PreviewDocumento::Ajuste ajuste;
    } casos[] = {{"Página inteira", PreviewDocumento::Ajuste::PaginaInteira},
                 {"Largura da página", PreviewDocumento::Ajuste::LarguraPagina}};
    for (const auto &c : casos) {
        QToolButton *botao = nullptr;
        // Hidden buttons are skipped; if several visible buttons share the text, the last one
        // found is used.
        for (QToolButton *b : pnl->findChildren<QToolButton *>())
            if (b->text() == QString::fromUtf8(c.botao) && b->isVisible())
                botao = b;
        ASSERT_NE(botao, nullptr) << c.botao;
        QTest::mouseClick(botao, Qt::LeftButton);
        EXPECT_EQ(pnl->Prev->ajuste(), c.ajuste) << c.botao;
        // The button stays checked after the click and marks the fit in force.
        EXPECT_TRUE(botao->isChecked());
    }
}

TEST_F(PainelConsulta, DocumentoSoComPainelVisivel)
{
    // The row moves while the panel is hidden, and no document is built.
    ds.proximo();
    EXPECT_EQ(pnl->Prev->documento(), nullptr);
    pnl->MostrarConsulta();
    // Showing the panel builds the document for whatever row is current at that moment.
    EXPECT_EQ(numeroNoDocumento(), numeroAtual());
}

TEST_F(PainelConsulta, ConsultasDeCadaPagina)
{
    pnl->MostrarConsulta();
    // One query case: the page made current, the choices made on it and the sorted numbers
    // expected.
    struct Caso
    {
        const char *nome;
        int pagina;
        std::function<void()> preparar;
        QList<int> esperado;
    };
    auto escolher = [this](CaixaLookup *c, const char *razao) {
        c->escolherLinha(linhaDe(c, QString::fromUtf8(razao)));
    };
    // Expected sets follow the fixture. Beta is responsible only for 30, and Alfa requested 10 and
    // 30. An approval date matches the whole day, so 31/12/2008 finds 10, approved at 23:59:58.
    // The cadastro date 04/03/2024 is expected on all four rows, and no request has an acceptance
    // date. Page 0 ignores choices left on the other pages.
    const QList<Caso> casos = {
        {"nenhuma empresa", 1, [] {}, {10, 20, 30, 40}},
        {"responsavel", 1, [&] { escolher(pnl->lcmbResp, "Beta S.A."); }, {30}},
        {"solicitante", 1, [&] { escolher(pnl->lcmbSoli, "Alfa Ltda"); }, {10, 30}},
        {"as duas",
         1,
         [&] {
             // Both boxes together narrow the result to requests that match both choices: Gama
             // responsible and Alfa requester leaves 10.
             escolher(pnl->lcmbResp, "Gama ME");
             escolher(pnl->lcmbSoli, "Alfa Ltda");
         },
         {10}},
        {"sem datas", 2, [] {}, {10, 20, 30, 40}},
        {"aprovada as 23:59", 2, [&] { pnl->edtDataAprov->setText(QStringLiteral("31/12/2008")); }, {10}},
        {"cadastro de todas", 2, [&] { pnl->edtDataCada->setText(QStringLiteral("04/03/2024")); }, {10, 20, 30, 40}},
        {"cadastro e aprovacao",
         2,
         [&] {
             pnl->edtDataCada->setText(QStringLiteral("04/03/2024"));
             // Cadastro and approval combine, so only 40, approved on 01/01/2009, is left.
             pnl->edtDataAprov->setText(QStringLiteral("01/01/2009"));
         },
         {40}},
        {"aceite sem nenhuma", 2, [&] { pnl->edtDataAcei->setText(QStringLiteral("05/03/2024")); }, {}},
        {"prefeitura",
         3,
         [&] { pnl->lcmbPref->escolherLinha(linhaDe2(pnl->lcmbPref, "Prefeitura de Santos")); },
         {20, 40}},
        {"pagina 0 lista tudo",
         0,
         [&] {
             // Choices on pages 1 to 3 that a page 0 query must not use.
             escolher(pnl->lcmbResp, "Beta S.A.");
             pnl->lcmbPref->escolherLinha(0);
             pnl->edtDataAprov->setText(QStringLiteral("31/12/2008"));
         },
         {10, 20, 30, 40}},
    };
    for (const Caso &c : casos) {
        // Entering pages 1 and 3 opens their lists, so limpar and escolherLinha act on filled
        // boxes.
        pnl->TabSheet2Enter();
        pnl->TabSheet3Enter();
        pnl->lcmbResp->limpar();
        pnl->lcmbSoli->limpar();
        pnl->lcmbPref->limpar();
        for (CaixaData *d : {pnl->edtDataCada, pnl->edtDataAprov, pnl->edtDataAcei})
            d->clear();
        // Pages: 0 simple search, 1 responsible and requester, 2 dates, 3 prefeitura.
        pnl->PC->setCurrentIndex(c.pagina);
        c.preparar();
        // The lists are released when the focus leaves the page; the choice stays.
        pnl->TabSheet2Exit();
        pnl->TabSheet3Exit();
        // Runs the query for the current page; afterwards the panel is back on page 0 with the
        // action still enabled.
        pnl->actExecutarExecute();
        EXPECT_EQ(numeros(), c.esperado) << c.nome;
        EXPECT_EQ(pnl->PC->currentIndex(), 0) << c.nome;
        if (c.pagina != 0) {
            EXPECT_TRUE(pnl->actExecutar->isEnabled()) << c.nome;
        }
    }
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    // The selection stays in force for later reloads.
    pnl->PC->setCurrentIndex(paginaConsulta::prefeitura);
    // The prefeitura filter set here must survive MostrarConsulta reopening the list: Campinas
    // gives 10 and 30.
    pnl->TabSheet3Enter();
    pnl->lcmbPref->escolherLinha(linhaDe2(pnl->lcmbPref, "Prefeitura de Campinas"));
    pnl->actExecutar->trigger();
    pnl->MostrarConsulta();
    EXPECT_EQ(numeros(), (QList<int>{10, 30}));
}

// A date box holding something that is not a date stops the query and says which box it is.
TEST_F(PainelConsulta, DataInvalidaNaoExecutaEDizQualCaixa)
{
    pnl->MostrarConsulta();
    // Each case types into one box while the approval box holds a valid date.
    pnl->PC->setCurrentIndex(paginaConsulta::datas);
    // The first tool button under TabSheet1 is the execute button.
    auto *executar = pnl->TabSheet1->findChild<QToolButton *>();
    ASSERT_NE(executar, nullptr);
    const QString sqlAntes = ds.sql();
    // "31022026" is 31/02/2026, a day February lacks; "3112" stops after the day and month;
    // "00002026" has day and month zero. Each must be reported under its box's label in quotes.
    const struct
    {
        CaixaData *caixa;
        const char *digitado;
        const char *rotulo;
    } casos[] = {
        {pnl->edtDataCada, "31022026", "Cadastro"},
        {pnl->edtDataAprov, "3112", "Aprovada"},
        {pnl->edtDataAcei, "00002026", "Aceita/Finalizada"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.rotulo);
        for (CaixaData *d : {pnl->edtDataCada, pnl->edtDataAprov, pnl->edtDataAcei})
            d->clear();
        // A valid date in another box does not hide the invalid one.
        pnl->edtDataAprov->setText(QStringLiteral("31/12/2008"));
        // For the Aprovada case this also clears the valid date just set.
        c.caixa->clear();
        ASSERT_TRUE(focar(c.caixa));
        // Cursor at the start, so the typed digits fill the box from its first position.
        c.caixa->home(false);
        QTest::keyClicks(c.caixa, QString::fromLatin1(c.digitado));
        dialogos.limpar();
        QTest::mouseClick(executar, Qt::LeftButton);
        ASSERT_EQ(dialogos.mostradas.size(), 1);
        EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Aviso"));
        EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Aviso);
        EXPECT_TRUE(dialogos.mostradas[0].texto.contains(u'"' + QString::fromUtf8(c.rotulo) + u'"'))
            << dialogos.mostradas[0].texto.toStdString();
        // The query does not run: the SQL text, the rows and the dates page stay as they were, and
        // the focus goes back to the box named in the message.
        EXPECT_EQ(ds.sql(), sqlAntes);
        EXPECT_EQ(numeros(), (QList<int>{10, 20, 30, 40}));
        EXPECT_EQ(pnl->PC->currentIndex(), 2);
        EXPECT_EQ(QApplication::focusWidget(), c.caixa);
    }
}

TEST_F(PainelConsulta, CnpjComAspasFicaLiteral)
{
    // A CNPJ that holds a quote and SQL words; the responsible filter must still select only
    // request 50, and show no message.
    const int estranha = b.empresa(QStringLiteral("Aspas Ltda"), QStringLiteral("12'3 or 1=1"));
    b.solicitacao({.numero = 50, .prefeitura = campinas, .responsavel = estranha, .solicitante = alfa});
    // Reloads the list so that request 50 is in it before the panel shows.
    ds.atualizar();
    pnl->MostrarConsulta();
    pnl->PC->setCurrentIndex(paginaConsulta::respSolicitante);
    pnl->TabSheet2Enter();
    pnl->lcmbResp->escolherLinha(linhaDe(pnl->lcmbResp, QStringLiteral("Aspas Ltda")));
    pnl->actExecutar->trigger();
    EXPECT_EQ(numeros(), QList<int>{50});
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
}

TEST_F(PainelConsulta, ListasDeEmpresasUmaLinhaPorSolicitacao)
{
    // Opens the responsible and requester lists without showing the panel.
    pnl->TabSheet2Enter();
    auto contar = [](CaixaLookup *c, const QString &texto) {
        int n = 0;
        for (int i = 0; i < c->count(); ++i)
            n += c->itemText(i) == texto;
        return n;
    };
    // One item per request, not per company: Gama is responsible for three requests and Beta for
    // one, and Alfa requested two.
    EXPECT_EQ(pnl->lcmbResp->count(), 4);
    // Each item joins the name, the IMUNICIPAL value and the formatted document, so CPF
    // 12345678909 shows as 123.456.789-09.
    EXPECT_EQ(contar(pnl->lcmbResp, QStringLiteral("Gama ME-999-123.456.789-09")), 3);
    EXPECT_EQ(contar(pnl->lcmbResp, QStringLiteral("Beta S.A.-555-11.444.777/0001-61")), 1);
    EXPECT_EQ(contar(pnl->lcmbSoli, QStringLiteral("Alfa Ltda-777-11.222.333/0001-81")), 2);
    // Sorted by the company's name.
    EXPECT_TRUE(pnl->lcmbResp->itemText(0).startsWith(QStringLiteral("Beta")));
    // Leaving the page closes the lists; a chosen company stays shown.
    pnl->lcmbSoli->escolherLinha(0);
    // Leaving page 1 closes both lists and empties the responsible box, while the requester box
    // keeps the chosen text.
    pnl->TabSheet2Exit();
    EXPECT_FALSE(b.dm().cdsResp.ativo());
    EXPECT_FALSE(b.dm().cdsSoli.ativo());
    EXPECT_EQ(pnl->lcmbResp->count(), 0);
    EXPECT_EQ(pnl->lcmbSoli->currentText(), QStringLiteral("Alfa Ltda-777-11.222.333/0001-81"));
}

TEST_F(PainelConsulta, FocoNasPaginasAbreEFechaListas)
{
    pnl->MostrarConsulta();
    pnl->PC->setCurrentIndex(paginaConsulta::respSolicitante);
    // Focus in a box of page 1 opens both company lists, with four items each.
    ASSERT_TRUE(focar(pnl->lcmbResp));
    EXPECT_TRUE(b.dm().cdsResp.ativo());
    EXPECT_TRUE(b.dm().cdsSoli.ativo());
    EXPECT_EQ(pnl->lcmbResp->count(), 4);
    pnl->PC->setCurrentIndex(paginaConsulta::prefeitura);
    // Focus on page 3 closes the company lists and opens the prefeitura list with its two rows;
    // focus on the grid then closes it.
    ASSERT_TRUE(focar(pnl->lcmbPref));
    EXPECT_FALSE(b.dm().cdsResp.ativo());
    EXPECT_TRUE(b.dm().cdsPref.ativo());
    EXPECT_EQ(pnl->lcmbPref->count(), 2);
    ASSERT_TRUE(focar(pnl->grdDados));
    EXPECT_FALSE(b.dm().cdsPref.ativo());
}

// A drop-down list opened with the mouse or with Alt+Down keeps its rows while the popup has the
// focus, and a row picked in the popup runs the query.
TEST_F(PainelConsulta, ListaAbertaPeloMouseOuPeloTecladoMostraSuasLinhas)
{
    pnl->MostrarConsulta();
    // Per case: the box, its page, its row count (one per request for companies, one per
    // prefeitura) and the result of a query with the first row chosen.
    const struct
    {
        const char *nome;
        CaixaLookup *caixa;
        int pagina;
        int linhas;
        bool peloMouse;
        QList<int> esperado;
    } casos[] = {
        {"responsavel, mouse", pnl->lcmbResp, 1, 4, true, {30}},
        {"solicitante, teclado", pnl->lcmbSoli, 1, 4, false, {10, 30}},
        {"prefeitura, mouse", pnl->lcmbPref, 3, 2, true, {10, 30}},
        {"prefeitura, teclado", pnl->lcmbPref, 3, 2, false, {10, 30}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        for (CaixaLookup *l : {pnl->lcmbResp, pnl->lcmbSoli, pnl->lcmbPref})
            l->limpar();
        pnl->PC->setCurrentIndex(c.pagina);
        ASSERT_TRUE(focar(pnl->grdDados));
        if (c.peloMouse) {
            // A click opens the popup; otherwise Alt+Down opens it from the focused box.
            QTest::mouseClick(c.caixa, Qt::LeftButton);
        } else {
            ASSERT_TRUE(focar(c.caixa));
            QTest::keyClick(c.caixa, Qt::Key_Down, Qt::AltModifier);
        }
        QAbstractItemView *lista = c.caixa->view();
        ASSERT_TRUE(lista->isVisible());
        QCoreApplication::processEvents();
        // The popup taking the focus must not close the list behind it: the rows are counted and
        // the list is checked active.
        EXPECT_EQ(lista->model()->rowCount(), c.linhas);
        EXPECT_TRUE(c.caixa->lista().ativo());
        // The first row of the list, sorted by name: Beta, Alfa, Campinas.
        const QModelIndex primeira = lista->model()->index(0, 0);
        ASSERT_TRUE(primeira.isValid());
        // A release right after the popup opened belongs to the click that opened it; the popup
        // only forgets that click when its timer is delivered, which a loaded machine may leave
        // for after the wait.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QCoreApplication::processEvents();
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(primeira).center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(lista->isVisible());
        ASSERT_TRUE(c.caixa->temValor());
        EXPECT_EQ(c.caixa->currentText(), primeira.data().toString());
        // F10 runs the query with the picked row: Beta as responsible gives 30, and Alfa as
        // requester or Campinas as prefeitura gives 10 and 30.
        QTest::keyClick(c.caixa, Qt::Key_F10);
        EXPECT_EQ(numeros(), c.esperado);
    }
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
}

TEST_F(PainelConsulta, MenuDeOrdemEDelete)
{
    pnl->MostrarConsulta();
    pnl->PC->setCurrentIndex(paginaConsulta::respSolicitante);
    ASSERT_TRUE(focar(pnl->lcmbResp));
    // Razão social is the order in force before any choice.
    EXPECT_TRUE(pnl->RazoSocial1->isChecked());
    // The order item acts on the focused box only. The responsible box and its list put CNPJ
    // first, and "11.444…" sorts before "123.456…", so Beta leads. The requester box keeps its
    // order.
    pnl->CNPJCPF1->trigger();
    EXPECT_EQ(pnl->lcmbResp->ordemExibicao(), QStringLiteral("CNPJ_CPF_FORM;RAZAO_SOCIAL;IMUNICIPAL"));
    EXPECT_EQ(b.dm().cdsResp.camposIndice(), QStringLiteral("CNPJ_CPF_FORM;RAZAO_SOCIAL;IMUNICIPAL"));
    EXPECT_EQ(pnl->lcmbResp->itemText(0), QStringLiteral("11.444.777/0001-61-Beta S.A.-555"));
    EXPECT_EQ(pnl->lcmbSoli->ordemExibicao(), QStringLiteral("RAZAO_SOCIAL;IMUNICIPAL;CNPJ_CPF_FORM"));
    EXPECT_TRUE(pnl->CNPJCPF1->isChecked());
    EXPECT_FALSE(pnl->RazoSocial1->isChecked());
    // The checked item again changes nothing.
    pnl->CNPJCPF1->trigger();
    // The items act as a group, so triggering the checked one leaves it checked.
    EXPECT_TRUE(pnl->CNPJCPF1->isChecked());

    ASSERT_TRUE(focar(pnl->lcmbSoli));
    // Ordered by IMUNICIPAL, Beta's 555 comes before Alfa's 777, so the first item starts with
    // 555.
    pnl->InscrioMuniciapal1->trigger();
    EXPECT_EQ(pnl->lcmbSoli->ordemExibicao(), QStringLiteral("IMUNICIPAL;CNPJ_CPF_FORM;RAZAO_SOCIAL"));
    EXPECT_EQ(pnl->lcmbSoli->itemText(0), QStringLiteral("555-11.444.777/0001-61-Beta S.A."));

    // With the grid focused only the check mark moves.
    ASSERT_TRUE(focar(pnl->grdDados));
    // With the grid focused, the check moves to razão social but the order of neither box changes.
    pnl->PC->setCurrentIndex(paginaConsulta::respSolicitante);
    pnl->TabSheet2Enter();
    pnl->RazoSocial1->trigger();
    EXPECT_TRUE(pnl->RazoSocial1->isChecked());
    EXPECT_FALSE(pnl->InscrioMuniciapal1->isChecked());
    EXPECT_EQ(pnl->lcmbSoli->ordemExibicao(), QStringLiteral("IMUNICIPAL;CNPJ_CPF_FORM;RAZAO_SOCIAL"));
    EXPECT_EQ(pnl->lcmbResp->ordemExibicao(), QStringLiteral("CNPJ_CPF_FORM;RAZAO_SOCIAL;IMUNICIPAL"));

    // Delete clears the focused box's choice.
    ASSERT_TRUE(focar(pnl->lcmbResp));
    pnl->lcmbResp->escolherLinha(1);
    ASSERT_TRUE(pnl->lcmbResp->temValor());
    QTest::keyClick(pnl->lcmbResp, Qt::Key_Delete);
    EXPECT_FALSE(pnl->lcmbResp->temValor());
    EXPECT_EQ(pnl->lcmbResp->currentIndex(), -1);
}

TEST_F(PainelConsulta, TrocaDePaginaEF10)
{
    pnl->MostrarConsulta();
    // The execute action is shown and enabled on the filter pages, and hidden and disabled on the
    // simple search page.
    const struct
    {
        int pagina;
        bool habilitada;
    } casos[] = {{paginaConsulta::respSolicitante, true},
                 {paginaConsulta::simples, false},
                 {paginaConsulta::datas, true},
                 {paginaConsulta::prefeitura, true},
                 {paginaConsulta::simples, false}};
    for (const auto &c : casos) {
        pnl->PC->setCurrentIndex(c.pagina);
        EXPECT_EQ(pnl->actExecutar->isEnabled(), c.habilitada) << c.pagina;
        EXPECT_EQ(pnl->actExecutar->isVisible(), c.habilitada) << c.pagina;
    }
    EXPECT_EQ(pnl->actExecutar->shortcut(), QKeySequence(Qt::Key_F10));
    // After a query page 0 shows and F10 still runs, listing everything.
    pnl->PC->setCurrentIndex(paginaConsulta::prefeitura);
    pnl->TabSheet3Enter();
    pnl->lcmbPref->escolherLinha(linhaDe2(pnl->lcmbPref, "Prefeitura de Santos"));
    pnl->actExecutar->trigger();
    ASSERT_EQ(numeros(), (QList<int>{20, 40}));
    ASSERT_EQ(pnl->PC->currentIndex(), 0);
    // After the query the panel is back on page 0, but F10 there still runs, now with no filter,
    // and lists all four rows.
    ASSERT_TRUE(focar(pnl->edtConsSimp));
    QTest::keyClick(pnl->edtConsSimp, Qt::Key_F10);
    EXPECT_EQ(numeros(), (QList<int>{10, 20, 30, 40}));
}

TEST_F(PainelConsulta, ProcuraIncrementalMoveGradeEDocumento)
{
    pnl->MostrarConsulta();
    ASSERT_TRUE(focar(pnl->edtConsSimp));
    // The search box is pale yellow while focused and white again once the focus leaves it.
    EXPECT_EQ(pnl->edtConsSimp->palette().color(QPalette::Base), QColor(255, 255, 183));
    // Ordering by MODELO_NF makes it the search column; the values are changed in the database,
    // and the column is chosen again before searching.
    pnl->grdDadosTitleClick(coluna("MODELO_NF"));
    b.dm().executarGeral(QStringLiteral("update SOLIC_AIDF set MODELO_NF = 'Recibo' where NUMERO_AIDF_PREF = 20"));
    b.dm().executarGeral(QStringLiteral("update SOLIC_AIDF set MODELO_NF = 'Cupom' where NUMERO_AIDF_PREF = 40"));
    pnl->grdDadosTitleClick(coluna("MODELO_NF"));
    // The label takes the title of the search column.
    EXPECT_EQ(pnl->lblConsSimp->text(), QStringLiteral("Modelo do Impresso"));
    // "Re" reaches Recibo on request 20 and "Cu" reaches Cupom on 40; the grid row and the
    // document follow the list each time.
    QTest::keyClicks(pnl->edtConsSimp, QStringLiteral("Re"));
    EXPECT_EQ(numeroAtual(), 20);
    EXPECT_EQ(pnl->grdDados->currentIndex().row(), ds.linhaAtual());
    EXPECT_EQ(numeroNoDocumento(), 20);
    pnl->edtConsSimp->setText(QStringLiteral("Cu"));
    EXPECT_EQ(numeroAtual(), 40);
    EXPECT_EQ(numeroNoDocumento(), 40);

    // Letters while sorted by a number: the data layer's error, the row stays.
    pnl->grdDadosTitleClick(0);
    ds.ultimo();
    dialogos.limpar();
    pnl->edtConsSimp->setText(QStringLiteral("abc"));
    EXPECT_EQ(numeroAtual(), 40);
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Erro);
    // A number moves to the nearest value not below it: among 10, 20, 30 and 40, 25 finds 30.
    pnl->edtConsSimp->setText(QStringLiteral("25"));
    EXPECT_EQ(numeroAtual(), 30);

    ASSERT_TRUE(focar(pnl->grdDados));
    EXPECT_EQ(pnl->edtConsSimp->palette().color(QPalette::Base), QColor(Qt::white));
}

// Every title and every value shows whole in its column (long numbers, dates, formatted CNPJs,
// centred cells cut at both ends otherwise), and no column is narrower than its display width in
// the grid's own digits.
TEST_F(PainelConsulta, ColunasMostramTitulosEValoresInteiros)
{
    // A row whose values reach the widest forms: a ten-digit number and full dates and times, with
    // the fields below filled with wide letters and eights.
    b.solicitacao({.numero = 2000000000,
                   .prefeitura = santos,
                   .responsavel = beta,
                   .solicitante = alfa,
                   .cadastro = QDateTime(QDate(2026, 9, 10), QTime(9, 0)),
                   .aprovacao = QDateTime(QDate(2026, 12, 28), QTime(23, 59)),
                   .finalizacao = QDateTime(QDate(2026, 12, 30), QTime(8, 8))});
    // Neither update has a where clause, so every request and every company gets the wide values.
    b.dm().executarGeral(QStringLiteral("update SOLIC_AIDF set NUME_INICIAL = 2000000000, NUME_FINAL = 2088888888, "
                                        "QUANTIDADE = 32000, SERIE = 'WWW', SUB_SERIE = 'MMM', NUME_VIAS = '8'"));
    b.dm().executarGeral(QStringLiteral("update EMPRESA set IE_RG = '888.888.888.888', CEP = '88888888', "
                                        "FONE = '(88) 8888-8888'"));
    // A row in AIDF_CONJ_ESTADO for the new request and Santos, so that column also holds a long
    // value.
    b.dm().executarGeral(QStringLiteral("insert into AIDF_CONJ_ESTADO values (2000000000, ?, 'WWW-2026/000871')"),
                         {santos});
    ds.atualizar();
    pnl->MostrarConsulta();
    const QHeaderView *titulos = pnl->grdDados->horizontalHeader();
    const QFontMetrics letraTitulo(titulos->font()), letraCelula(pnl->grdDados->font());
    // The header font is Verdana as the system resolves it, so the measures match what the header
    // draws.
    EXPECT_EQ(QFontInfo(titulos->font()).family(), QFontInfo(QFont(QStringLiteral("Verdana"))).family());
    // Each of the 39 columns is checked.
    ASSERT_EQ(pnl->modelo().columnCount(), 39);
    for (int c = 0; c < pnl->modelo().columnCount(); ++c) {
        const QString titulo = pnl->modelo().tituloColuna(c);
        SCOPED_TRACE(titulo.toStdString());
        const int largura = pnl->grdDados->columnWidth(c);
        // Title: 3 pixels of padding and a 1-pixel border on each side.
        EXPECT_GE(largura, letraTitulo.horizontalAdvance(titulo) + 8);
        // larguraColuna is a width in characters, measured here in the grid's digit 8.
        EXPECT_GE(largura, pnl->modelo().larguraColuna(c) * letraCelula.horizontalAdvance(u'8'));
        // Memo columns are skipped for their values.
        if (pnl->modelo().colunaMemo(c))
            continue;
        // A cell: 2 pixels each side inside the grid line.
        for (int linha = 0; linha < pnl->modelo().rowCount(); ++linha) {
            const QString texto = pnl->modelo().index(linha, c).data().toString();
            // Text plus 4 pixels of padding must fit in the width less the 1-pixel grid line.
            EXPECT_LE(letraCelula.horizontalAdvance(texto) + 4, largura - 1) << texto.toStdString();
        }
    }
}

// A date typed into a date box shows whole at the program's font, whatever its size.
TEST_F(PainelConsulta, DatasDigitadasAparecemInteiras)
{
    pnl->MostrarConsulta();
    pnl->PC->setCurrentIndex(paginaConsulta::datas);
    // Once at the panel's own size and once at 14 points.
    for (int pontos : {pnl->font().pointSize(), 14}) {
        SCOPED_TRACE(pontos);
        QFont f = pnl->font();
        f.setPointSize(pontos);
        pnl->setFont(f);
        QCoreApplication::processEvents();
        for (CaixaData *caixa : {pnl->edtDataCada, pnl->edtDataAprov, pnl->edtDataAcei}) {
            caixa->clear();
            ASSERT_TRUE(focar(caixa));
            caixa->home(false);
            // Only digits are typed; the box inserts the slashes itself.
            QTest::keyClicks(caixa, QStringLiteral("28082088"));
            EXPECT_EQ(caixa->text(), QStringLiteral("28/08/2088"));
            ASSERT_TRUE(focar(pnl->grdDados));
            EXPECT_TRUE(teste::mostraTextoInteiro(caixa)) << caixa->objectName().toStdString();
        }
    }
}

// Typing a date or a number key by key: while the text is still the start of a value nothing is
// searched and nothing is said; a whole value searches, a whole invalid one reports once.
TEST_F(PainelConsulta, ProcuraIncrementalEsperaOValorInteiro)
{
    pnl->MostrarConsulta();
    // Each case starts on request 30. Date column: after the first key ("0" or "3") the text is
    // only a start, so the row stays 30; "01/01/2009" reaches 40, and "31/12/2008 23:59" reaches
    // 10, approved at 23:59:58; "31/02/2026" and "3l" are whole but invalid and give one error
    // each. Number column: "-" is still a start; "2" alone already moves to 10, the first of 10,
    // 20, 30 and 40 not below 2; "2x" then errors once.
    const struct
    {
        const char *coluna;
        const char *digitado;
        int numeroDepoisDoPrimeiro;   // the row after the first key
        int numeroNoFim;
        int erros;
    } casos[] = {
        {"DATA_HORA_APROV_REPROV", "01/01/2009", 30, 40, 0},
        {"DATA_HORA_APROV_REPROV", "31/12/2008 23:59", 30, 10, 0},
        {"DATA_HORA_APROV_REPROV", "31/02/2026", 30, 30, 1},
        {"DATA_HORA_APROV_REPROV", "3l", 30, 30, 1},
        {"NUMERO_AIDF_PREF", "-", 30, 30, 0},
        {"NUMERO_AIDF_PREF", "2x", 10, 10, 1},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.digitado);
        pnl->grdDadosTitleClick(coluna(c.coluna));
        pnl->edtConsSimp->clear();
        // Puts the list on request 30 before each case.
        ASSERT_TRUE(ds.localizar(QStringLiteral("NUMERO_AIDF_PREF"), {30}));
        ASSERT_TRUE(focar(pnl->edtConsSimp));
        dialogos.limpar();
        const QString texto = QString::fromLatin1(c.digitado);
        // The first key is sent alone and the rest after it, so the row after a partial value can
        // be checked.
        QTest::keyClick(pnl->edtConsSimp, texto.at(0).toLatin1());
        EXPECT_EQ(numeroAtual(), c.numeroDepoisDoPrimeiro);
        QTest::keyClicks(pnl->edtConsSimp, texto.mid(1));
        EXPECT_EQ(numeroAtual(), c.numeroNoFim);
        EXPECT_EQ(dialogos.mostradas.size(), c.erros) << dialogos.textos().join(u'|').toStdString();
        // Every message shown must be an error.
        for (const Mensagem &m : dialogos.mostradas)
            EXPECT_EQ(m.icone, Icone::Erro);
    }
}

TEST_F(PainelConsulta, DestaqueDepoisDeListaFechada)
{
    pnl->MostrarConsulta();
    // The list is closed first; the title click must open it again.
    ds.fechar();
    pnl->grdDadosTitleClick(coluna("PREFEITURA"));
    EXPECT_TRUE(ds.ativo());
    // With PREFEITURA as the order, column 0 takes (255,207,185) while the ordered column stays
    // white; ordering by SERIE returns column 0 to white.
    EXPECT_EQ(pnl->modelo().index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 207, 185));
    EXPECT_EQ(pnl->modelo().index(0, coluna("PREFEITURA")).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(pnl->lblConsSimp->text(), QStringLiteral("Prefeitura"));
    // The header of column 5 is centred.
    const auto al = Qt::Alignment(pnl->modelo().headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    EXPECT_TRUE(al & Qt::AlignHCenter);
    pnl->grdDadosTitleClick(coluna("SERIE"));
    EXPECT_EQ(pnl->modelo().index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
}

TEST_F(PainelConsulta, DesenhoDaCelula)
{
    pnl->MostrarConsulta();   // row 0 is request 10, status "2"
    QAbstractItemDelegate *d = pnl->grdDados->itemDelegate();
    // Paints one MODELO_NF cell into a 200×24 image filled with magenta, so any pixel the delegate
    // leaves unpainted shows; antialiasing is off so the letters use the exact text colour.
    auto desenhar = [&](int linha, bool selecionada) {
        QImage img(200, 24, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        QStyleOptionViewItem opcao;
        opcao.rect = img.rect();
        opcao.font = QFont(QStringLiteral("DejaVu Sans"), 12);
        opcao.font.setStyleStrategy(QFont::NoAntialias);
        opcao.state = selecionada ? QStyle::State_Selected : QStyle::State_None;
        d->paint(&p, opcao, pnl->modelo().index(linha, coluna("MODELO_NF")));
        return img;
    };
    // True when any pixel has exactly the given colour.
    auto tem = [](const QImage &img, const QColor &cor) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) == cor)
                    return true;
        return false;
    };
    // The text colour follows the status: request 10 ("2") green, 20 ("3") red, 40 (null) black; a
    // selected cell has a light yellow background and navy text.
    const struct
    {
        int linha;
        bool selecionada;
        QColor fundo;
        QColor letra;
    } casos[] = {
        {0, false, Qt::white, QColor(0, 128, 0)}, {0, true, QColor(255, 255, 128), QColor(0, 0, 128)},
        {1, false, Qt::white, QColor(255, 0, 0)}, {1, true, QColor(255, 255, 128), QColor(0, 0, 128)},
        {3, false, Qt::white, QColor(0, 0, 0)},
    };
    for (const auto &c : casos) {
        const QImage img = desenhar(c.linha, c.selecionada);
        // The bottom-right pixel is background, not text.
        EXPECT_EQ(QColor(img.pixel(199, 23)), c.fundo) << c.linha << c.selecionada;
        EXPECT_TRUE(tem(img, c.letra)) << c.linha << c.selecionada;
        // No magenta left means the whole cell was painted.
        EXPECT_FALSE(tem(img, Qt::magenta));
    }
}

TEST_F(PainelConsulta, Legenda)
{
    // The legend menu stays empty until MontarLegenda fills it.
    EXPECT_TRUE(pnl->pmLege->actions().isEmpty());
    pnl->MontarLegenda();
    const QList<QAction *> itens = pnl->pmLege->actions();
    ASSERT_EQ(itens.size(), 5);
    // Colours in legend order, each held in its action's data and paired with itensLegenda's text.
    const QColor cores[] = {Qt::white, QColor(0, 128, 0), QColor(255, 0, 0), QColor(0, 0, 128), Qt::black};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(itens[i]->text(), itensLegenda()[i].texto);
        EXPECT_EQ(itens[i]->data().value<QColor>(), cores[i]);
    }
}

TEST_F(PainelConsulta, ConsultaRecusadaPelaBase)
{
    pnl->MostrarConsulta();
    pnl->PC->setCurrentIndex(paginaConsulta::prefeitura);
    pnl->TabSheet3Enter();
    pnl->lcmbPref->escolherLinha(linhaDe2(pnl->lcmbPref, "Prefeitura de Santos"));
    pnl->TabSheet3Exit();
    // cdsSoliPPrev and the main list are closed before the view is dropped; the query then runs
    // against the missing view.
    b.dm().cdsSoliPPrev.fechar();
    ds.fechar();
    b.dm().executarGeral(QStringLiteral("drop view VW_SOLIC_AIDF"));
    dialogos.limpar();
    pnl->actExecutar->trigger();
    // The data layer's error reaches the error display; the list stays closed, the page stays,
    // and the failed text stays until the next query.
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Erro);
    EXPECT_TRUE(dialogos.mostradas[0].texto.contains(QStringLiteral("VW_SOLIC_AIDF")))
        << dialogos.mostradas[0].texto.toStdString();
    EXPECT_FALSE(ds.ativo());
    EXPECT_EQ(pnl->PC->currentIndex(), 3);
    // The SQL kept is the prefeitura filter with Santos's id.
    EXPECT_EQ(ds.sql(), QStringLiteral("select * from VW_SOLIC_AIDF where ID_PREFEITURA = %1").arg(santos));
    // The closed list leaves the model with no rows.
    EXPECT_EQ(pnl->modelo().rowCount(), 0);
}
