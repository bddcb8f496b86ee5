// The answer wired into the main window: the tree's own clicks on "Recusar", "Reenviar Email",
// "Aceitar/Finalizar" and "Imprimir" reach the operations, against a real database and a
// loopback mail server.
#include "Apoio.h"
#include "BaseTemporaria.h"
#include "DialogosRoteirizados.h"
#include "ImpressaoQt.h"
#include "PreviewDocumento.h"
#include "ServidorSmtp.h"
#include "Ligacoes.h"
#include "frmPrinc.h"
#include "udmPrinc.h"
#include "upnlAIDF.h"
#include "uqrAutoImprDocuFisc.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// Members are built in declaration order and destroyed in reverse, so `dm` can bind to `m.dm()`
// because `m` comes first, and `janela` is destroyed before the module and the folder it was
// given.
struct LigacaoResposta : ::testing::Test
{
    ServidorSmtp servidor;
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    TdmPrinc &dm = m.dm();
    QTemporaryDir programa;
    std::unique_ptr<TfrmPrincipal> janela;

    void SetUp() override
    {
        // The loopback server must be up before its parameters are handed to the data module, or
        // no request below could send mail.
        ASSERT_TRUE(servidor.iniciou()) << servidor.erroInicio().toStdString();
        parametrosDoServidor(dm, servidor);
        m.grafica();
        dm.executarGeral(
            QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, EMAIL) values (3, '46395000000139', "
                           "'Prefeitura de Campinas', 'tributos@campinas.sp.gov.br')"));
        dm.executarGeral(QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL, EMAIL) values "
                                        "(1, '11222333000181', 'Alfa Ltda', 'contato@alfa.com.br')"));
        // Three requests for prefeitura 3: numbers 100 and 200 with STATUS '2', and 300 with a
        // null STATUS. The null one drives the print-offers-accept case at the end.
        for (const auto &[numero, status] : {std::pair{100, QVariant(QStringLiteral("2"))},
                                             std::pair{200, QVariant(QStringLiteral("2"))}, std::pair{300, QVariant()}})
            dm.executarGeral(
                QStringLiteral(
                    "insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, "
                    "ID_GRAFICA, MODELO_NF, TIPO_NF, NUME_INICIAL, NUME_FINAL, STATUS, ID_SOLIC_AIDF_EMISSOR) "
                    "values (?, 3, 1, 1, 1, 'M', 'T', 1, 50, ?, 9)"),
                {numero, status});

        // Both the consultation and the answer wiring go onto the same window before the data sets
        // open. The tree is expanded so the A.I.D.F. children have visible rectangles to click.
        janela = std::make_unique<TfrmPrincipal>(dm, programa.path());
        ligarConsulta(*janela, dm);
        ligarResposta(*janela, dm);
        dm.cdsGraf.abrir();
        dm.cdsSoliGera.abrir();
        janela->TV()->expandAll();
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela.get()));
        // Command 3 is the Consulta node, as the menu test maps it. It opens the request panel
        // that `painel()` later finds.
        QCoreApplication::processEvents();   // the window's first showing
        clicar(3);
    }

    // Clicks at the centre of the node's visible rectangle, as a person would. `processEvents`
    // then lets the click's command run before the caller checks anything.
    void clicar(int comando)
    {
        QTreeWidgetItem *no = janela->no(comando);
        ASSERT_NE(no, nullptr);
        QTest::mouseClick(janela->TV()->viewport(), Qt::LeftButton, {}, janela->TV()->visualItemRect(no).center());
        QCoreApplication::processEvents();
    }
    // Moves the current record of the request list by number and fails the test if the number is
    // not there.
    void irPara(int numero) { ASSERT_TRUE(dm.cdsSoliGera.localizar(QStringLiteral("NUMERO_AIDF_PREF"), {numero})); }
    // Reads STATUS with a separate query rather than through the open data set. It takes the first
    // column of the first row, so the number must exist.
    QString status(int numero)
    {
        return m
            .consultarFora(QStringLiteral("select STATUS from SOLIC_AIDF where NUMERO_AIDF_PREF = ?"), {numero})[0][0]
            .toString();
    }
    TpnlAIDF *painel() { return janela->findChild<TpnlAIDF *>(); }
};

} // namespace

TEST_F(LigacaoResposta, ComandosDaArvoreRespondemAPrefeitura)
{
    // Records the window's enabled state each time a dialog appears. This shows the question comes
    // before the operation disables the window.
    QList<bool> janelaHabilitada;
    dialogos.aoMostrar = [&](const Mensagem &) { janelaHabilitada << janela->isEnabled(); };

    irPara(100);
    ASSERT_NE(painel()->Prev->documento(), nullptr);
    // Answers are consumed in the order the dialogs appear. Here it is yes to refusing and no to
    // the second question, then the final Ok.
    dialogos.respostas = {Sim, Nao, Ok};
    clicar(5);
    EXPECT_EQ(status(100), QStringLiteral("3"));
    EXPECT_EQ(painel()->Prev->documento()->carimbo(), QStringLiteral("GRÁFICA RECUSOU"));
    EXPECT_EQ(dialogos.textos().last(), QStringLiteral("Operação concluída com sucesso"));
    // Asked before it starts, then disabled until its end.
    EXPECT_EQ(janelaHabilitada, (QList<bool>{true, false, false}));
    EXPECT_TRUE(janela->isEnabled());
    EXPECT_EQ(janela->textoStatus(), QStringLiteral(" Aguardando..."));
    // Two messages on the server after the refusal. The later counts grow by one and then by two
    // per operation.
    EXPECT_EQ(servidor.mensagens(2).size(), 2);

    dialogos.limpar();
    dialogos.respostas = {Nao, Sim, Ok};
    // Command 11 is "Reenviar Email": no to the prefeitura and yes to the solicitante, so only one
    // more message goes out (3 in all). The status text comes back without the leading space the
    // refusal leaves.
    clicar(11);
    EXPECT_EQ(dialogos.textos(),
              (QStringList{QStringLiteral("Deseja reenviar e-mail para prefeitura?"),
                           QStringLiteral("Deseja reenviar e-mail para o solicitante?"),
                           QStringLiteral("Operação concluída")}));
    EXPECT_EQ(servidor.mensagens(3).size(), 3);
    EXPECT_EQ(janela->textoStatus(), QStringLiteral("Aguardando..."));
    EXPECT_FALSE(janela->modoReenvio());

    irPara(200);
    dialogos.limpar();
    dialogos.respostas = {Sim, Nao, Ok, Nao};
    // Command 4 accepts request 200: STATUS becomes '5', the last question offers printing and is
    // declined, and two more messages raise the total to 5.
    clicar(4);
    EXPECT_EQ(status(200), QStringLiteral("5"));
    EXPECT_EQ(dialogos.textos().last(), QStringLiteral("Você deseja imprimir a A.I.D.F. agora?"));
    EXPECT_EQ(servidor.mensagens(5).size(), 5);

    // Printing a request nobody answered offers to accept it first.
    irPara(300);
    dialogos.limpar();
    dialogos.respostas = {Sim, Sim, Nao, Ok, Nao};
    // Command 6 on request 300, whose STATUS is null. The first answer agrees to accept it, so it
    // ends as '5' like an accepted request, with two more messages.
    clicar(6);
    EXPECT_EQ(status(300), QStringLiteral("5"));
    EXPECT_EQ(dialogos.textos().first(),
              QStringLiteral("Você só pode imprimir A.I.D.F. que foi aceita por você. Você deseja Aceitá-la agora?"));
    EXPECT_EQ(servidor.mensagens(7).size(), 7);
    EXPECT_TRUE(janela->isEnabled());
}
