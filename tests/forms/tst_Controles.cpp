/*
 * Tests how edit masks are translated and what value they store, then binds line edits to cdsGraf
 * fields and drives them with real focus changes and keystrokes. The cases cover masked input, a
 * rule that refuses a value, emptied fields, and the alignment a standard form applies while it is
 * open. Before each test, the Ligacao fixture runs m.grafica() and puts cdsGraf in edit mode. Each
 * test then moves focus out of an edit, which is what makes the binding commit the typed text to
 * the field. Edits are parented to the fixture's window, so they are destroyed with it.
 */
#include "Apoio.h"
#include "LigacaoCampo.h"
#include "udmPrinc.h"
#include "ufrmCadaPadrao.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace lumaro;
using namespace lumaro::teste;

// A mask has three ';'-separated sections. The Qt form keeps the first and the last and drops the
// middle flag. Here 9 is an optional digit and becomes Qt's optional 0, so '99999-999;0;_' becomes
// '00000-000;_'.
TEST(MascaraEdicao, ConverteParaAMascaraDoQt)
{
    // The punctuation '.', '/' and '-' is not a mask sign on either side, so it passes through
    // unchanged.
    EXPECT_EQ(mascaraQt(QStringLiteral("99.999.999/9999-99;0;_")), QStringLiteral("00.000.000/0000-00;_"));
    EXPECT_EQ(mascaraQt(QStringLiteral("99999-999;0;_")), QStringLiteral("00000-000;_"));
    // A required digit, a letter and a literal that the line edit would read as a mask sign.
    EXPECT_EQ(mascaraQt(QStringLiteral("0L\\9;1; ")), QStringLiteral("9A\\9; "));
    // Every sign with a counterpart, then signs of Qt's that are literals here.
    EXPECT_EQ(mascaraQt(QStringLiteral("90LlAaCc#-NnXxDdHhBb;1;_")),
              QStringLiteral("09AaNnXx#-\\N\\n\\X\\x\\D\\d\\H\\h\\B\\b;_"));
}

// The middle section decides whether literals are stored. With 0, '01310-100' is stored as
// '01310100'; with 1 it is stored as shown. Blanks are always dropped, so a half-typed CNPJ yields
// '123456', and an all-blank field yields the empty string in both modes.
TEST(MascaraEdicao, ValorGuardadoSegueAMascara)
{
    struct Caso
    {
        const char *mascara;
        const char *exibido;
        const char *esperado;
    };
    const Caso casos[] = {
        {"99.999.999/9999-99;0;_", "12.345.678/0001-95", "12345678000195"},
        {"99.999.999/9999-99;0;_", "12.345.6__/____-__", "123456"},
        {"99.999.999/9999-99;0;_", "__.___.___/____-__", ""},
        {"99999-999;0;_", "01310-100", "01310100"},
        {"99999-999;1;_", "01310-100", "01310-100"},
        {"99999-999;1;_", "_____-___", ""},
    };
    // The mask and the displayed text are streamed into the failure message, so a failing row of
    // the table can be identified.
    for (const Caso &c : casos)
        EXPECT_EQ(valorMascarado(QString::fromUtf8(c.mascara), QString::fromUtf8(c.exibido)),
                  QString::fromUtf8(c.esperado))
            << c.mascara << " " << c.exibido;
}

// m is declared before dm, so the reference binds to a module that is already constructed.
struct Ligacao : ::testing::Test
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();
    QWidget janela;

    void SetUp() override
    {
        m.grafica();
        // cdsGraf is opened and put in edit mode so the bindings have a row they can write to when
        // focus leaves an edit.
        dm.cdsGraf.abrir();
        dm.cdsGraf.editar();
    }
};

TEST_F(Ligacao, EdicaoComMascaraMostraPontuacaoEGuardaDigitos)
{
    auto *cnpj = new QLineEdit(&janela);
    auto *outro = new QLineEdit(&janela);
    LigacaoCampo l(cnpj, dm.cdsGraf, QStringLiteral("CNPJ"));
    // carregar fills the edit from the field. The stored digits are displayed with the mask's
    // punctuation.
    l.carregar();
    ASSERT_NO_FATAL_FAILURE(ativar(&janela));
    EXPECT_EQ(cnpj->displayText(), QStringLiteral("12.345.678/0001-95"));
    cnpj->setFocus(Qt::TabFocusReason);
    cnpj->selectAll();
    // Delete on the whole selection leaves only the mask's blanks. home(false) puts the cursor on
    // the first position, so the typed digits fill the mask from its start.
    QTest::keyClick(cnpj, Qt::Key_Delete);
    cnpj->home(false);
    escrever(cnpj, QStringLiteral("11222333000181"));
    // Leaving the edit commits it. The field receives the digits without the punctuation shown on
    // screen.
    outro->setFocus();
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("CNPJ")).toString(), QStringLiteral("11222333000181"));
}

TEST_F(Ligacao, RegraQueRecusaDevolveOFocoEMantemOValorAntigo)
{
    auto *mail = new QLineEdit(&janela);
    auto *outro = new QLineEdit(&janela);
    // Caixa::Minusculas lowers the case as the text is typed: 'SEMARROBA' shows as 'semarroba'.
    LigacaoCampo l(mail, dm.cdsGraf, QStringLiteral("EMAIL"), Caixa::Minusculas);
    l.carregar();
    ASSERT_NO_FATAL_FAILURE(ativar(&janela));
    mail->setFocus();
    mail->clear();
    escrever(mail, QStringLiteral("SEMARROBA"));
    EXPECT_EQ(mail->text(), QStringLiteral("semarroba"));
    // The focus change runs the field's rule. The refusal shows one message, puts focus back on
    // the edit, keeps the field's old value and leaves the typed text in the edit.
    outro->setFocus();
    EXPECT_EQ(dialogos.textos(), QStringList{QStringLiteral("e-Mail inválido")});
    EXPECT_EQ(QApplication::focusWidget(), mail);
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("EMAIL")).toString(), QStringLiteral("contato@grafica.com.br"));
    EXPECT_EQ(mail->text(), QStringLiteral("semarroba"));
}

TEST_F(Ligacao, CampoEsvaziadoFicaNulo)
{
    auto *fone = new QLineEdit(&janela);
    auto *cep = new QLineEdit(&janela);
    LigacaoCampo lf(fone, dm.cdsGraf, QStringLiteral("TELEFONE"));
    LigacaoCampo lc(cep, dm.cdsGraf, QStringLiteral("CEP"));
    lf.carregar();
    lc.carregar();
    ASSERT_NO_FATAL_FAILURE(ativar(&janela));
    // Moving focus to cep commits the emptied fone edit. The final move back to fone commits cep.
    for (QLineEdit *e : {fone, cep}) {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
    }
    fone->setFocus();
    // An edit emptied to nothing, or only to mask blanks, stores null and not an empty string.
    EXPECT_TRUE(dm.cdsGraf.campo(QStringLiteral("TELEFONE")).nulo());
    EXPECT_TRUE(dm.cdsGraf.campo(QStringLiteral("CEP")).nulo());
}

TEST(Alinhamento, SoMoedaDecimalEAnoGuardamOAlinhamentoEnquantoOFormEstaAberto)
{
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    ConjuntoDados ds(QStringLiteral("cdsTeste"), nullptr);
    ds.adicionarCampo(QStringLiteral("NOME"), TipoColuna::Texto, 30);
    ds.adicionarCampo(QStringLiteral("ANO"), TipoColuna::Inteiro);
    ds.adicionarCampo(QStringLiteral("VALOR"), TipoColuna::Decimal);
    ds.adicionarCampo(QStringLiteral("QUANTIDADE"), TipoColuna::Inteiro);
    // Every definition asks for right alignment, so any field that ends up on the left was changed
    // by the form.
    for (const char *c : {"NOME", "ANO", "VALOR", "QUANTIDADE"})
        ds.definicao(QString::fromLatin1(c)).alinhamento = Qt::AlignRight;
    ds.criar();
    QPointer<TfrmCadaPadrao> f = new TfrmCadaPadrao(m.dm());
    f->definirDsPrinc(&ds);
    f->ligar(f->edtPrinc, QStringLiteral("NOME"));
    ASSERT_NO_FATAL_FAILURE(ativar(f));
    // While the form is open, only ANO and the decimal VALOR keep right alignment. The text field
    // NOME and the integer QUANTIDADE are forced to the left.
    const QList<QPair<const char *, Qt::Alignment>> aberto = {
        {"NOME", Qt::AlignLeft}, {"ANO", Qt::AlignRight}, {"VALOR", Qt::AlignRight}, {"QUANTIDADE", Qt::AlignLeft}};
    for (const auto &[campo, alinhamento] : aberto)
        EXPECT_EQ(ds.campo(QString::fromLatin1(campo)).alinhamento, alinhamento) << campo;
    EXPECT_TRUE(f->edtPrinc->alignment() & Qt::AlignLeft);
    // Closing restores the definitions' own alignment on every field.
    f->close();
    for (const auto &[campo, alinhamento] : aberto)
        EXPECT_EQ(ds.campo(QString::fromLatin1(campo)).alinhamento, Qt::Alignment(Qt::AlignRight)) << campo;
    // Once events are processed, the form has deleted itself and the QPointer reads null.
    assentar();
    EXPECT_TRUE(f.isNull());
}
