// The save rules of the data module against a real database: required values, the dataset's own
// refusals, the translation of every kind of failed apply, the identifier repair and the print
// shop's record rules.

#include "BaseTemporaria.h"
#include "DialogosRoteirizados.h"
#include "udmPrinc.h"

#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// Expected text when cdsGraf's RAZAO_SOCIAL is empty. The table part is what tabelaDoCadastro
// takes from cdsGraf's SQL, so it holds the whole join with its aliases, not just GRAFICA. Both
// print-shop cases of the required-value test compare against it.
const QString kRazaoSocialVazia = QStringLiteral(
    "O campo Razão Social no cadastro de GRAFICA G INNER JOIN BAIRRO B ON G.ID_BAIRRO = B.ID_BAIRRO não pode ficar vazio.");

// A data module on a new database, scripted dialogs and the fields the rules asked to focus.
struct Ambiente
{
    // Records each message the module shows in mostradas instead of waiting on a user. Members are
    // built in declaration order, so this exists before the module and is destroyed after it.
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    // A reference into m, bound only after m is built because it is declared after m. Moving it
    // above m would bind it to a module not yet constructed.
    TdmPrinc &dm = m.dm();
    // One entry per focarCampo signal, in the order emitted, pairing the dataset with the field
    // name. Tests clear it before each step they check.
    QList<QPair<ConjuntoDados *, QString>> focos;

    // Listens to focarCampo for the whole life of the environment. Using dm as the context object
    // ties the connection to dm, which lives inside this struct.
    Ambiente()
    {
        QObject::connect(&dm, &TdmPrinc::focarCampo, &dm,
                         [this](ConjuntoDados *ds, const QString &campo) { focos << qMakePair(ds, campo); });
    }

    // Returns the first column of the first row as an int. It is meant for count(*) and
    // single-value queries that always return one row.
    int contar(const QString &sql) { return m.consultarFora(sql).value(0).value(0).toInt(); }

    // Inserts a company through the module's own connection, named "Empresa <id>". The city
    // defaults to an empty QVariant. A repeated id or CNPJ is refused like any other insert, as
    // the failed-apply cases show.
    void empresa(int id, const QString &cnpj, QVariant cidade = {})
    {
        dm.executarGeral(
            QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL, ID_CIDADE) values (?, ?, ?, ?)"),
            {id, cnpj, QStringLiteral("Empresa %1").arg(id), cidade});
    }
    // Only the id varies; the CNPJ and name are fixed. Calling it twice with the same id would
    // collide on the key.
    void prefeitura(int id)
    {
        dm.executarGeral(
            QStringLiteral(
                "insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME) values (?, '46395000000139', 'Prefeitura')"),
            {id});
    }
    // A request always for print shop 1, numbers 1 to 500, status '2' and emissor 99. Callers
    // create the print shop, the municipality and both companies first, because SOLIC_AIDF refuses
    // a missing responsible company (the case with ID_RESPONSAVEL 77 shows this).
    void pedido(int numero, int pref, int resp, int soli)
    {
        dm.executarGeral(
            QStringLiteral(
                "insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, ID_GRAFICA, "
                "MODELO_NF, TIPO_NF, NUME_INICIAL, NUME_FINAL, STATUS, ID_SOLIC_AIDF_EMISSOR) "
                "values (?, ?, ?, ?, 1, 'Modelo 1', 'Nota Fiscal', 1, 500, '2', 99)"),
            {numero, pref, resp, soli});
    }
    // A complete new print-shop record in cdsGraf, not yet saved.
    void novaGrafica()
    {
        // The neighbourhood and the city are created first, so the ids set below exist and the
        // record can be stored.
        const int b = m.bairro(QStringLiteral("Centro"));
        const int c = m.cidade(QStringLiteral("São Paulo"), QStringLiteral("SP"));
        // The record is left in Inserindo and not saved. Tests then blank one field, or save it,
        // or make it collide.
        ConjuntoDados &g = dm.cdsGraf;
        g.abrir();
        // Inserting already fills ID_GRAFICA with 1 and UF with SP, as
        // NovaGraficaComecaEmSaoPauloComIdentificadorUm checks, so neither is set here.
        g.inserir();
        g.definir(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Gráfica Nova Ltda"));
        // definir runs the field's CNPJ check and aborts on a bad value (see
        // CnpjInvalidoRecusadoMantendoOAnterior), so this value must pass it.
        g.definir(QStringLiteral("CNPJ"), QStringLiteral("12345678000195"));
        g.definir(QStringLiteral("ENDERECO"), QStringLiteral("Rua A, 1"));
        g.definir(QStringLiteral("ID_BAIRRO"), b);
        g.definir(QStringLiteral("ID_CIDADE"), c);
        // The joined display names are set next to the ids, because the dataset carries both the
        // key and the name from the BAIRRO join.
        g.definir(QStringLiteral("BAIRRO"), QStringLiteral("Centro"));
        g.definir(QStringLiteral("CIDADE"), QStringLiteral("São Paulo"));
        g.definir(QStringLiteral("TELEFONE"), QStringLiteral("(11) 5555-0000"));
        // It must contain '@', or definir aborts as EmailPrecisaSoDaArroba shows.
        g.definir(QStringLiteral("EMAIL"), QStringLiteral("contato@grafica.com.br"));
    }
};

// gtest builds a new fixture for each TEST_F, so each test gets a fresh Ambiente and with it a new
// database.
struct Regras : ::testing::Test, Ambiente
{};

// Checks a lone message: title, text, icon, whether it stays on top, and that Ok is its only
// button. topo is false unless the caller says otherwise.
void esperarMensagem(const DialogosRoteirizados &d, const QString &titulo, const QString &texto, Icone icone,
                     bool topo = false)
{
    // An ASSERT in a void helper returns only from the helper. Joining every shown text makes an
    // extra or missing dialog readable in the failure.
    ASSERT_EQ(d.mostradas.size(), 1) << d.textos().join(QStringLiteral(" | ")).toStdString();
    const Mensagem &msg = d.mostradas.first();
    EXPECT_EQ(msg.titulo, titulo);
    EXPECT_EQ(msg.texto, texto);
    EXPECT_EQ(msg.icone, icone);
    EXPECT_EQ(msg.topo, topo);
    EXPECT_EQ(msg.botoes, int(Ok));
}

} // namespace

// --- the table named by the required-value message ---------------------------------------------

TEST(TabelaDoCadastro, TiradaDoTextoSqlDeCadaConjunto)
{
    // Worked rule: when FROM is followed by a line break, the text up to the break is kept, blanks
    // included. For cdsAssin this keeps one trailing blank. With no break, the text ends at the
    // first blank, as for cdsPref. With neither, the result is empty, as for cdsParam.
    const QList<QPair<const char *, QString>> casos = {
        {"cdsPref", QStringLiteral("PREFEITURA ")},   // no line break after FROM: up to the first blank
        {"cdsGraf", QStringLiteral("GRAFICA G INNER JOIN BAIRRO B ON G.ID_BAIRRO = B.ID_BAIRRO")},
        {"cdsBair", QStringLiteral("BAIRRO")},
        {"cdsCida", QStringLiteral("CIDADE")},
        {"cdsEmpr", QStringLiteral("EMPRESA")},
        {"cdsSoliRece", QStringLiteral("SOLIC_AIDF")},
        {"cdsObse", QStringLiteral("OBSER_SOLI_AIDF")},
        {"cdsConjEsta", QStringLiteral("AIDF_CONJ_ESTADO")},
        {"cdsAssin", QStringLiteral("ASSINATURAS ")},  // the blank before its line break stays
        {"cdsParam", QString()},                        // neither a line break nor a blank
    };
    // sqlDe gives each dataset's SQL by name. The dataset name is streamed into a failure so a
    // wrong case can be told apart.
    for (const auto &[conjunto, tabela] : casos)
        EXPECT_EQ(TdmPrinc::tabelaDoCadastro(TdmPrinc::sqlDe(QLatin1String(conjunto))), tabela) << conjunto;
}

// --- reading Firebird 3's errors ----------------------------------------------------------------

TEST(ClassificarErro, TextosECodigosDoFirebird3)
{
    // chavePrimaria is what the lookup passed to the classifier answers: whether the named
    // constraint is the table's primary key.
    struct Caso
    {
        const char *descricao;
        QString texto;
        std::vector<long> codigos;
        bool chavePrimaria;   // what the constraint lookup answers
        CasoConciliacao caso;
        QString nome;
    };
    // Used twice: once with a lookup answering true, and once with no lookup at all.
    const QString pkCidade =
        QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_CIDADE\" on table \"CIDADE\"\n"
                       "Problematic key value is (\"ID_CIDADE\" = 2)");
    // Worked cases. The same key-violation wording with a non-primary constraint gives
    // RegistroExistente and the table name. With a one-column primary key it gives
    // IdentificadorAtrasado. Two columns in the key value, or table GRAFICA, give Outro.
    // IDX_EMPR_CNPJ gives CnpjEmpresaRepetido. Any other unique index gives RegistroExistente with
    // no name. Foreign keys give ChaveEstrangeira with the referencing table, on insert or delete.
    // NOT NULL gives ValorIncorreto with the bare column name, qualified or not.
    const QList<Caso> casos = {
        {"client dataset's own wording",
         QStringLiteral("Key violation."),
         {},
         true,
         CasoConciliacao::RegistroExistente,
         QStringLiteral("ion.")},
        {"UNIQUE constraint",
         QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"UQ_BAIRRO_NOME\" on table \"BAIRRO\"\n"
                        "Problematic key value is (\"NOME\" = 'Centro')"),
         {gds::unique_key_violation},
         false,
         CasoConciliacao::RegistroExistente,
         QStringLiteral("BAIRRO")},
        {"another unique index",
         QStringLiteral(
             "attempt to store duplicate value (visible to active transactions) in unique index \"IDX_OUTRO\"\n"
             "Problematic key value is (\"NOME\" = 'x')"),
         {gds::no_dup},
         true,
         CasoConciliacao::RegistroExistente,
         QString()},
        {"NOT NULL",
         QStringLiteral("validation error for column \"CIDADE\".\"NOME\", value \"*** null ***\""),
         {gds::not_valid},
         true,
         CasoConciliacao::ValorIncorreto,
         QStringLiteral("NOME")},
        {"older wording, unqualified column",
         QStringLiteral("validation error for column NOME, value \"*** null ***\""),
         {},
         true,
         CasoConciliacao::ValorIncorreto,
         QStringLiteral("NOME")},
        {"FK on insert names the referencing table",
         QStringLiteral(
             "violation of FOREIGN KEY constraint \"FK_SOLIC_AIDF_RESPONSAVEL\" on table \"SOLIC_AIDF\"\n"
             "Foreign key reference target does not exist\nProblematic key value is (\"ID_RESPONSAVEL\" = 77)"),
         {gds::foreign_key},
         true,
         CasoConciliacao::ChaveEstrangeira,
         QStringLiteral("SOLIC_AIDF")},
        {"FK on delete",
         QStringLiteral(
             "violation of FOREIGN KEY constraint \"FK_SOLIC_AIDF_RESPONSAVEL\" on table \"SOLIC_AIDF\"\n"
             "Foreign key references are present for the record\nProblematic key value is (\"ID_EMPRESA\" = 1)"),
         {gds::foreign_key},
         true,
         CasoConciliacao::ChaveEstrangeira,
         QStringLiteral("SOLIC_AIDF")},
        {"company CNPJ index",
         QStringLiteral(
             "attempt to store duplicate value (visible to active transactions) in unique index \"IDX_EMPR_CNPJ\"\n"
             "Problematic key value is (\"CNPJ_CPF\" = '11222333000181')"),
         {gds::no_dup},
         true,
         CasoConciliacao::CnpjEmpresaRepetido,
         QString()},
        {"lagging identifier",
         pkCidade,
         {gds::unique_key_violation},
         true,
         CasoConciliacao::IdentificadorAtrasado,
         QStringLiteral("CIDADE")},
        {"older wording of a primary key",
         QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"INTEG_12\" on table \"EMPRESA\""),
         {},
         true,
         CasoConciliacao::IdentificadorAtrasado,
         QStringLiteral("EMPRESA")},
        {"composite key cannot be repaired",
         QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_SOLIC_AIDF\" on table \"SOLIC_AIDF\"\n"
                        "Problematic key value is (\"NUMERO_AIDF_PREF\" = 10, \"ID_PREFEITURA\" = 1)"),
         {gds::unique_key_violation},
         true,
         CasoConciliacao::Outro,
         QString()},
        {"the print shop is always 1",
         QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_GRAFICA\" on table \"GRAFICA\""),
         {gds::unique_key_violation},
         true,
         CasoConciliacao::Outro,
         QString()},
        {"string truncation",
         QStringLiteral("arithmetic exception, numeric overflow, or string truncation\nstring right truncation\n"
                        "expected length 30, actual 40"),
         {gds::arith_except, 335544914},
         true,
         CasoConciliacao::Outro,
         QString()},
        {"row gone",
         QStringLiteral("Record not found or changed by another user"),
         {},
         true,
         CasoConciliacao::Outro,
         QString()},
    };
    // Each case builds its own error and checks both the case chosen and the name taken from the
    // text.
    for (const Caso &c : casos) {
        // Only the text and the codes vary here; the third argument is the same for every case.
        const ErroBanco erro(c.texto, c.codigos, 0);
        // The lookup ignores the constraint name it gets and answers the case's fixed
        // chavePrimaria.
        const ErroClassificado r = classificarErroConciliacao(erro, [&](const QString &) { return c.chavePrimaria; });
        EXPECT_EQ(r.caso, c.caso) << c.descricao;
        EXPECT_EQ(r.nome, c.nome) << c.descricao;
    }
    // Without a constraint lookup a key constraint is read as a primary key.
    EXPECT_EQ(classificarErroConciliacao(ErroBanco(pkCidade, {gds::unique_key_violation}, -803)).caso,
              CasoConciliacao::IdentificadorAtrasado);
}

// --- required values ----------------------------------------------------------------------------

TEST_F(Regras, ObrigatorioAusenteMostraCampoETabelaEFicaEmEdicao)
{
    // preencher leaves a started record with one required value missing. campo is the field
    // expected to get the focus. contagem must count 0 after the refused save.
    struct Caso
    {
        const char *descricao;
        ConjuntoDados *ds;
        std::function<void()> preencher;   // opens the dataset and starts the record
        QString campo;
        QString texto;
        QString contagem;
    };
    // Made before the list so the municipality case has an existing city. The lambdas capture it
    // by reference.
    const int cidade = m.cidade(QStringLiteral("Campinas"), QStringLiteral("SP"));
    // The first empty required field in field order is reported, so a later empty TELEFONE is
    // never looked at. Blanks and tabs count as empty. The label is the field's display name where
    // it has one (Razão Social, Prefeitura, Cidade), else the raw name, as for CNPJ_CPF.
    const QList<Caso> casos = {
        {"print shop without a name", &dm.cdsGraf,
         [&] {
             // Every other field stays filled, so RAZAO_SOCIAL is the only empty one.
             novaGrafica();
             dm.cdsGraf.campo(QStringLiteral("RAZAO_SOCIAL")).limpar();
         },
         QStringLiteral("RAZAO_SOCIAL"), kRazaoSocialVazia, QStringLiteral("select count(*) from GRAFICA")},
        {"blanks only; the later empty telephone is not looked at", &dm.cdsGraf,
         [&] {
             novaGrafica();
             // Three blanks count as empty, so RAZAO_SOCIAL is reported even though TELEFONE is
             // cleared after it.
             dm.cdsGraf.definir(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("   "));
             dm.cdsGraf.campo(QStringLiteral("TELEFONE")).limpar();
         },
         QStringLiteral("RAZAO_SOCIAL"), kRazaoSocialVazia, QStringLiteral("select count(*) from GRAFICA")},
        {"municipality: hidden key skipped, table with its blank", &dm.cdsPref,
         [&] {
             // ID_PREFEITURA is never set, yet NOME is the field reported, because the hidden key
             // is skipped. The double blank in the text is the table's trailing blank plus the
             // message's own blank.
             dm.cdsPref.abrir();
             dm.cdsPref.inserir();
             dm.cdsPref.definir(QStringLiteral("CNPJ"), QStringLiteral("46395000000139"));
             dm.cdsPref.definir(QStringLiteral("ID_CIDADE"), cidade);
         },
         QStringLiteral("NOME"), QStringLiteral("O campo Prefeitura no cadastro de PREFEITURA  não pode ficar vazio."),
         QStringLiteral("select count(*) from PREFEITURA")},
        {"city", &dm.cdsCida,
         [&] {
             dm.cdsCida.abrir();
             dm.cdsCida.inserir();
             // A fixed id lets the count query look at this row alone.
             dm.cdsCida.definir(QStringLiteral("ID_CIDADE"), 50);
             // A tab and a blank: whitespace of any kind counts as empty.
             dm.cdsCida.definir(QStringLiteral("NOME"), QStringLiteral("\t "));
         },
         QStringLiteral("NOME"), QStringLiteral("O campo Cidade no cadastro de CIDADE não pode ficar vazio."),
         QStringLiteral("select count(*) from CIDADE where ID_CIDADE = 50")},
        {"company CNPJ, required by the program only", &dm.cdsEmpr,
         [&] {
             // CNPJ_CPF is left unset. Only the program requires it, so the check is the client's.
             dm.cdsEmpr.abrir();
             dm.cdsEmpr.inserir();
             dm.cdsEmpr.definir(QStringLiteral("ID_EMPRESA"), 1);
             dm.cdsEmpr.definir(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Empresa"));
         },
         QStringLiteral("CNPJ_CPF"), QStringLiteral("O campo CNPJ_CPF no cadastro de EMPRESA não pode ficar vazio."),
         QStringLiteral("select count(*) from EMPRESA")},
    };
    // All cases share one database; each one cleans up its dataset at the end.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.descricao);
        // Clears what filling the record may have shown or focused.
        dialogos.limpar();
        focos.clear();
        c.preencher();
        // The check on its own already reports the field as missing.
        EXPECT_FALSE(dm.VerificarObrigatorios(*c.ds));
        // Cleared again so that only what gravar shows and focuses is checked below.
        dialogos.limpar();
        focos.clear();
        // gravar stops with Abortar, which is a quiet abort, after showing the message itself.
        EXPECT_THROW(c.ds->gravar(), Abortar);
        // Unlike the other refusals, this title carries "Operação Cancelada" and the dialog stays
        // on top.
        esperarMensagem(dialogos, QStringLiteral("Aviso - Operação Cancelada"), c.texto, Icone::Aviso, true);
        // The record stays in insertion with nothing queued, so the user can fill the field and
        // save again.
        EXPECT_EQ(c.ds->estado(), EstadoDs::Inserindo);
        EXPECT_EQ(c.ds->alteracoesPendentes(), 0);
        ASSERT_EQ(focos.size(), 1);
        EXPECT_EQ(focos[0].first, c.ds);
        EXPECT_EQ(focos[0].second, c.campo);
        // Nothing reached the table.
        EXPECT_EQ(contar(c.contagem), 0);
        // A missing required value is not a failed apply, so the failure mark stays 0.
        EXPECT_EQ(dm.falhaGravacao, 0);
        // Cancel and close, so the next case reopens its dataset from scratch. Two cases use
        // cdsGraf.
        c.ds->cancelar();
        c.ds->fechar();
    }
}

TEST_F(Regras, RecusasDoProprioConjunto)
{
    // A hidden required field passes the program's check; the dataset's own check catches it.
    novaGrafica();
    // ID_BAIRRO is hidden, so VerificarObrigatorios skips it and returns true. The dataset's own
    // required check refuses on post, naming the field by its label 'Bairro' with a double blank.
    dm.cdsGraf.campo(QStringLiteral("ID_BAIRRO")).limpar();
    EXPECT_TRUE(dm.VerificarObrigatorios(dm.cdsGraf));
    EXPECT_THROW(dm.cdsGraf.gravar(), Abortar);
    esperarMensagem(dialogos, QStringLiteral("Aviso"), QStringLiteral("O campo 'Bairro'  não pode ficar em branco."),
                    Icone::Aviso);
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Inserindo);
    // The refused record keeps what was typed.
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("RAZAO_SOCIAL")).toString(), QStringLiteral("Gráfica Nova Ltda"));
    ASSERT_FALSE(focos.isEmpty());
    // The dataset's refusal also moves the focus, and the last focus is the missing field.
    EXPECT_EQ(focos.last().second, QStringLiteral("ID_BAIRRO"));
    EXPECT_EQ(contar(QStringLiteral("select count(*) from GRAFICA")), 0);

    // A key the dataset already holds.
    dialogos.limpar();
    // The dataset is opened on neighbourhood b, so it already holds that key. Inserting the same
    // key is caught before any apply, with a different text from the apply-time one.
    const int b = m.bairro(QStringLiteral("Centro"));
    dm.cdsBair.definirParametro(QStringLiteral("id_bairro"), b);
    dm.cdsBair.abrir();
    dm.cdsBair.inserir();
    dm.cdsBair.definir(QStringLiteral("ID_BAIRRO"), b);
    dm.cdsBair.definir(QStringLiteral("NOME"), QStringLiteral("Outro"));
    EXPECT_THROW(dm.cdsBair.gravar(), Abortar);
    esperarMensagem(dialogos, QStringLiteral("Aviso"), QStringLiteral("Registro já existe na base de dados."),
                    Icone::Aviso);
    EXPECT_EQ(dm.cdsBair.estado(), EstadoDs::Inserindo);
    // Both refusals are the dataset's own, so neither marks a failed apply.
    EXPECT_EQ(dm.falhaGravacao, 0);

    // Any other refusal goes to the application-wide error display, and the save still stops quietly.
    dialogos.limpar();
    // Starts from Falhar to show the handler changes it. Called here with cdsBair and a plain
    // Erro.
    AcaoErroGravacao acao = AcaoErroGravacao::Falhar;
    dm.cdsPrefPostError(dm.cdsBair, Erro(QStringLiteral("Falha inesperada")), acao);
    // An unknown error becomes Abortar, so the save stops quietly after the message titled Lumaro
    // with the error icon.
    EXPECT_EQ(acao, AcaoErroGravacao::Abortar);
    esperarMensagem(dialogos, QStringLiteral("Lumaro"), QStringLiteral("Falha inesperada"), Icone::Erro);
}

// --- applying at once ---------------------------------------------------------------------------

TEST_F(Regras, GravarAplicaNaHoraESemLimparAFalhaAnterior)
{
    // A successful save must leave this mark as it finds it.
    dm.falhaGravacao = 1;   // left by an earlier failure: only its callers clear it
    dm.cdsBair.abrir();
    dm.cdsBair.inserir();
    // The next identifier for BAIRRO, taken from IDS.
    const int id = dm.NovoID(QStringLiteral("BAIRRO"));
    dm.cdsBair.definir(QStringLiteral("ID_BAIRRO"), id);
    dm.cdsBair.definir(QStringLiteral("NOME"), QStringLiteral("Jardim América"));
    // The save goes to the database at once; there is no separate apply call. ultimoGravado then
    // points at the dataset that was saved.
    dm.cdsBair.gravar();
    EXPECT_EQ(dm.ultimoGravado, &dm.cdsBair);
    EXPECT_EQ(dm.cdsBair.alteracoesPendentes(), 0);
    // Read back through consultarFora, which shows the row is already stored.
    EXPECT_EQ(m.consultarFora(QStringLiteral("select NOME from BAIRRO where ID_BAIRRO = ?"), {id})
                  .value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("Jardim América"));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    // Still 1 after a save with no failure.
    EXPECT_EQ(dm.falhaGravacao, 1);
}

// --- failed applies -------------------------------------------------------------------------------

namespace {
// One failed-apply case. preparar runs before the transaction and gravar inside it. texto is the
// whole message, or only its start when prefixo is set. esperado is the count after the rollback:
// 1 when the row made in preparar survives, else 0.
struct Falha
{
    const char *descricao;
    std::function<void(Ambiente &)> preparar;   // outside the transaction
    std::function<void(Ambiente &)> gravar;     // inside it
    QString titulo;
    QString texto;                             // whole text, or its beginning when prefixo
    bool prefixo;
    Icone icone;
    QString contagem;                          // rows the refused save would have added
    int esperado;
};

// Opens the dataset only when it is closed, because some cases arrive with it already open. gravar
// is where each failure happens.
void inserir(ConjuntoDados &ds, const QList<QPair<const char *, QVariant>> &valores)
{
    if (!ds.ativo())
        ds.abrir();
    ds.inserir();
    for (const auto &[campo, valor] : valores)
        ds.definir(QLatin1String(campo), valor);
    ds.gravar();
}

// Fixed parts of the generic apply-error text. \r separates its lines.
const QString kConciliar = QStringLiteral("Ao conciliar os dados na base de dados ocorreu o seguinte erro:\r");
const QString kFirebird = QStringLiteral("\rMensagem do Firebird: ");
// The wording shared by the foreign-key messages. It is used for inserts too, not only deletes.
const QString kDependente = QStringLiteral(" dependente deste registro e por isso o mesmo não pode ser excluído");

// Built fresh for each run. The test gives each case its own database.
QList<Falha> falhas()
{
    auto nada = [](Ambiente &) {};
    return {
        {"a UNIQUE constraint",
         [](Ambiente &r) {
             // Adds a UNIQUE constraint and stores a first Centro, so the second Centro is
             // refused. The first one stays, hence the expected count of 1.
             r.dm.executarGeral(QStringLiteral("alter table BAIRRO add constraint UQ_BAIRRO_NOME unique (NOME)"));
             r.m.bairro(QStringLiteral("Centro"));
         },
         [](Ambiente &r) {
             inserir(r.dm.cdsBair, {{"ID_BAIRRO", 40}, {"NOME", QStringLiteral("Centro")}});
         },
         QStringLiteral("Operação Cancelada"),
         QStringLiteral("O registro que você está tentando incluir na base de dados\rjá existe em BAIRRO"), false,
         Icone::Erro, QStringLiteral("select count(*) from BAIRRO"), 1},
        {"NOT NULL column not required on the client", nada,
         [](Ambiente &r) {
             // Turning off the client-side required flag lets the save reach the database, where
             // NOT NULL refuses it. The message then shows the empty value as ''.
             r.dm.cdsEmpr.definicao(QStringLiteral("RAZAO_SOCIAL")).obrigatorio = false;
             inserir(r.dm.cdsEmpr, {{"ID_EMPRESA", 1}, {"CNPJ_CPF", QStringLiteral("11222333000181")}});
         },
         QStringLiteral("Error"),
         QStringLiteral("Valor incorreto atribuido ao campo RAZAO_SOCIAL. O valor '' não é valido. Favor Verificar!"),
         false, Icone::Erro, QStringLiteral("select count(*) from EMPRESA"), 0},
        {"domain check, value with a quote",
         [](Ambiente &r) {
             // The domain refuses any value with '#'. The message doubles the value's quote
             // ('D''Ávila #1'), as SQL literals do.
             r.dm.executarGeral(QStringLiteral("create domain D_FONE varchar(30) check (value not containing '#')"));
             r.dm.executarGeral(QStringLiteral("alter table EMPRESA alter FONE type D_FONE"));
         },
         [](Ambiente &r) {
             inserir(r.dm.cdsEmpr,
                     {{"ID_EMPRESA", 1},
                      {"CNPJ_CPF", QStringLiteral("11222333000181")},
                      {"RAZAO_SOCIAL", QStringLiteral("Empresa")},
                      {"FONE", QStringLiteral("D'Ávila #1")}});
         },
         QStringLiteral("Error"),
         QStringLiteral(
             "Valor incorreto atribuido ao campo FONE. O valor 'D''Ávila #1' não é valido. Favor Verificar!"),
         false, Icone::Erro, QStringLiteral("select count(*) from EMPRESA"), 0},
        {"company pointing at a missing city", nada,
         [](Ambiente &r) {
             // City 999 does not exist. An insert that breaks a foreign key gets the same
             // "dependente" wording as a delete, with the warning icon.
             inserir(r.dm.cdsEmpr,
                     {{"ID_EMPRESA", 1},
                      {"CNPJ_CPF", QStringLiteral("11222333000181")},
                      {"RAZAO_SOCIAL", QStringLiteral("Empresa")},
                      {"ID_CIDADE", 999}});
         },
         QStringLiteral("Operação Cancelada"), QStringLiteral("Existe Empresa") + kDependente, false, Icone::Aviso,
         QStringLiteral("select count(*) from EMPRESA"), 0},
        {"request pointing at a missing company",
         [](Ambiente &r) {
             // Only ID_RESPONSAVEL 77 is missing, so that foreign key is the only one that can
             // fail.
             r.m.grafica();
             r.prefeitura(1);
             r.empresa(1, QStringLiteral("11222333000181"));
         },
         [](Ambiente &r) {
             inserir(r.dm.cdsSoliRece,
                     {{"NUMERO_AIDF_PREF", 10},
                      {"ID_PREFEITURA", 1},
                      {"ID_RESPONSAVEL", 77},
                      {"ID_SOLICITANTE", 1},
                      {"ID_GRAFICA", 1},
                      {"MODELO_NF", QStringLiteral("Modelo 1")},
                      {"TIPO_NF", QStringLiteral("Nota")},
                      {"NUME_INICIAL", 1},
                      {"NUME_FINAL", 50},
                      {"ID_SOLIC_AIDF_EMISSOR", 5}});
         },
         QStringLiteral("Operação Cancelada"), QStringLiteral("Existe solicitação de A.I.D.F") + kDependente, false,
         Icone::Aviso, QStringLiteral("select count(*) from SOLIC_AIDF"), 0},
        {"municipality pointing at a missing city", nada,
         [](Ambiente &r) {
             inserir(r.dm.cdsPref,
                     {{"ID_PREFEITURA", 1},
                      {"CNPJ", QStringLiteral("46395000000139")},
                      {"NOME", QStringLiteral("Prefeitura")},
                      {"ID_CIDADE", 999}});
         },
         QStringLiteral("Operação Cancelada"), QStringLiteral("O cadastro da Prefeitura é") + kDependente, false,
         Icone::Aviso, QStringLiteral("select count(*) from PREFEITURA"), 0},
        {"signature of a missing municipality: no lead-in", nada,
         [](Ambiente &r) {
             // No per-table text exists for signatures, so the generic text with the engine's
             // message is shown. Only its start is compared.
             inserir(r.dm.cdsAssin,
                     {{"ID_PREFEITURA", 5}, {"ID_USUARIO", 1}, {"NOME_USUARIO", QStringLiteral("Fulano")}});
         },
         QStringLiteral("Operação Cancelada"),
         QStringLiteral("Não pude excluir o registro devido ao seguinte erro:\r"
                        "O registro está ligado a outros registros da base de dados.\rMensagem do Firebird: "
                        "violation of FOREIGN KEY constraint \"FK_ASSINATURAS_PREFEITURA\" on table \"ASSINATURAS\""),
         true, Icone::Erro, QStringLiteral("select count(*) from ASSINATURAS"), 0},
        {"company CNPJ already stored", [](Ambiente &r) { r.empresa(1, QStringLiteral("11222333000181")); },
         [](Ambiente &r) {
             // Same CNPJ as the stored company 1, refused by IDX_EMPR_CNPJ. The stored company
             // stays, so the count is 1.
             inserir(r.dm.cdsEmpr,
                     {{"ID_EMPRESA", 2},
                      {"CNPJ_CPF", QStringLiteral("11222333000181")},
                      {"RAZAO_SOCIAL", QStringLiteral("Outra")}});
         },
         QStringLiteral("Aviso"),
         QStringLiteral("Já existe uma empresa cadastrada com o C.N.P.J./C.P.F. informado. Favor Verificar"), false,
         Icone::Aviso, QStringLiteral("select count(*) from EMPRESA"), 1},
        {"text longer than its column", nada,
         [](Ambiente &r) {
             // Forty characters is more than the NOME column holds. The engine's text goes on past
             // what is compared, hence the prefix. The title keeps its leading blank.
             inserir(r.dm.cdsBair, {{"ID_BAIRRO", 40}, {"NOME", QString(40, u'x')}});
         },
         QStringLiteral(" Erro"),
         kConciliar
             + QStringLiteral(
                 "Um valor é grande demais para o seu campo ou tem caracteres que a base de dados não guarda.")
             + kFirebird
             + QStringLiteral("Dynamic SQL Error\nSQL error code = -303\n"
                              "arithmetic exception, numeric overflow, or string truncation\nstring right truncation"),
         true, Icone::Erro, QStringLiteral("select count(*) from BAIRRO"), 0},
        {"request key already stored: no identifier repair on a composite key",
         [](Ambiente &r) {
             // Request 10 of municipality 1 already exists. Its key has two columns, so the
             // identifier is not repaired and the save is refused.
             r.m.grafica();
             r.prefeitura(1);
             r.empresa(1, QStringLiteral("11222333000181"));
             r.pedido(10, 1, 1, 1);
         },
         [](Ambiente &r) {
             inserir(r.dm.cdsSoliRece,
                     {{"NUMERO_AIDF_PREF", 10},
                      {"ID_PREFEITURA", 1},
                      {"ID_RESPONSAVEL", 1},
                      {"ID_SOLICITANTE", 1},
                      {"ID_GRAFICA", 1},
                      {"MODELO_NF", QStringLiteral("Modelo 2")},
                      {"TIPO_NF", QStringLiteral("Nota")},
                      {"NUME_INICIAL", 1},
                      {"NUME_FINAL", 50},
                      {"ID_SOLIC_AIDF_EMISSOR", 6}});
         },
         QStringLiteral(" Erro"),
         kConciliar + QStringLiteral("Já existe um registro com esta chave na base de dados.") + kFirebird
             + QStringLiteral(
                 "violation of PRIMARY or UNIQUE KEY constraint \"PK_SOLIC_AIDF\" on table \"SOLIC_AIDF\""),
         true, Icone::Erro, QStringLiteral("select count(*) from SOLIC_AIDF where MODELO_NF = 'Modelo 2'"), 0},
        {"a second print shop 1: never renumbered", nada,
         [](Ambiente &r) {
             // novaGrafica runs inside the transaction and gets ID_GRAFICA 1. A row 1 is then
             // inserted directly from the first neighbourhood and city ("rows 1"). The rollback
             // removes it, so the count is 0.
             r.novaGrafica();
             r.dm.executarGeral(
                 QStringLiteral("insert into GRAFICA (ID_GRAFICA, RAZAO_SOCIAL, CNPJ, ENDERECO, ID_BAIRRO, ID_CIDADE, "
                                "TELEFONE, EMAIL) select 1, 'Antiga', '1', 'R', ID_BAIRRO, ID_CIDADE, 'T', 'e@x' "
                                "from BAIRRO, CIDADE rows 1"));
             // Collides on PK_GRAFICA. The print shop is never renumbered, so the generic key text
             // is shown.
             r.dm.cdsGraf.gravar();
         },
         QStringLiteral(" Erro"),
         kConciliar + QStringLiteral("Já existe um registro com esta chave na base de dados.") + kFirebird
             + QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_GRAFICA\" on table \"GRAFICA\""),
         true, Icone::Erro, QStringLiteral("select count(*) from GRAFICA"), 0},
    };
}
} // namespace

TEST(RegrasConciliacao, FalhaAoAplicarMostraSuaMensagemMarcaAFalhaEDesfaz)
{
    // The helpers run per case against that case's own Ambiente.
    const QList<Falha> casos = falhas();
    for (const Falha &c : casos) {
        SCOPED_TRACE(c.descricao);
        // Each case on a database of its own.
        Ambiente r;
        const DialogosRoteirizados &d = r.dialogos;
        c.preparar(r);
        // The sentinel city goes in inside the same transaction. Its absence afterwards shows the
        // whole transaction was undone, not only the refused row.
        r.dm.iniciarTransacao();
        r.dm.executarGeral(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME) values (900, 'Sentinela')"));
        // The failure is reported through the dialog, not thrown to the caller.
        ASSERT_NO_THROW(c.gravar(r));
        ASSERT_EQ(d.mostradas.size(), 1) << d.textos().join(QStringLiteral(" | ")).toStdString();
        const Mensagem &msg = d.mostradas.first();
        EXPECT_EQ(msg.titulo, c.titulo);
        // Cases with prefixo compare only the start, because the engine's text follows.
        if (c.prefixo)
            EXPECT_TRUE(msg.texto.startsWith(c.texto)) << msg.texto.toStdString();
        else
            EXPECT_EQ(msg.texto, c.texto);
        EXPECT_EQ(msg.icone, c.icone);
        // No apply-failure message stays on top.
        EXPECT_FALSE(msg.topo);
        // Each failed apply sets the mark to 1, and the transaction is no longer open.
        EXPECT_EQ(r.dm.falhaGravacao, 1);
        EXPECT_FALSE(r.dm.emTransacao());
        // The sentinel is gone with the rollback.
        EXPECT_EQ(r.contar(QStringLiteral("select count(*) from CIDADE where ID_CIDADE = 900")), 0);
        EXPECT_EQ(r.contar(c.contagem), c.esperado);
        // Afterwards, IDS holds no row for any entity other than BAIRRO and CIDADE.
        EXPECT_EQ(r.contar(QStringLiteral("select count(*) from IDS where ENTIDADE not in ('BAIRRO', 'CIDADE')")), 0);
    }
}

TEST_F(Regras, IdentificadorAtrasadoReparadoSemMensagem)
{
    // Cities 2 and 3 were stored without passing through IDS, which still says 1.
    m.cidade(QStringLiteral("Campinas"), QStringLiteral("SP"));
    // Ids 2 and 3 are taken while IDS still says 1, so the next identifier collides.
    dm.executarGeral(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (2, 'Santos', 'SP')"));
    dm.executarGeral(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (3, 'Sorocaba', 'SP')"));

    // Open on purpose, to show the repair keeps the transaction.
    dm.iniciarTransacao();
    dm.cdsCida.abrir();
    dm.cdsCida.inserir();
    const int id = dm.NovoID(QStringLiteral("CIDADE"));
    // 1 + 1 from IDS, which is already taken in CIDADE.
    ASSERT_EQ(id, 2);
    dm.cdsCida.definir(QStringLiteral("ID_CIDADE"), id);
    dm.cdsCida.definir(QStringLiteral("NOME"), QStringLiteral("Jundiaí"));
    dm.cdsCida.definir(QStringLiteral("UF"), QStringLiteral("SP"));
    // PK_CIDADE is refused, read as a lagging identifier and repaired. The record is saved as the
    // highest stored id plus one, 3 + 1 = 4, with no message.
    dm.cdsCida.gravar();

    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(dm.falhaGravacao, 0);
    // The repair needs no rollback.
    ASSERT_TRUE(dm.emTransacao());   // nothing rolled back
    // The dataset now carries the repaired id, has nothing pending and is back to browsing.
    EXPECT_EQ(dm.cdsCida.valor(QStringLiteral("ID_CIDADE")).toInt(), 4);
    EXPECT_EQ(dm.cdsCida.alteracoesPendentes(), 0);
    EXPECT_EQ(dm.cdsCida.estado(), EstadoDs::Navegando);
    dm.confirmarTransacao();
    EXPECT_EQ(
        m.consultarFora(QStringLiteral("select NOME from CIDADE where ID_CIDADE = 4")).value(0).value(0).toString(),
        QStringLiteral("Jundiaí"));
    // IDS moved to 4, so the next NovoID gives 5.
    EXPECT_EQ(contar(QStringLiteral("select ULT_ID from IDS where ENTIDADE = 'CIDADE'")), 4);
    EXPECT_EQ(contar(QStringLiteral("select count(*) from CIDADE")), 4);
    EXPECT_EQ(dm.NovoID(QStringLiteral("CIDADE")), 5);
}

TEST_F(Regras, IdentificadorSemLinhaEmIdsGanhaALinha)
{
    // Neighbourhoods stored with no IDS row at all; the save reuses an identifier already taken.
    dm.executarGeral(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (1, 'Centro')"));
    // No IDS row for BAIRRO. Ids 1 and 7 are taken.
    dm.executarGeral(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (7, 'Vila Nova')"));
    dm.cdsBair.abrir();
    dm.cdsBair.inserir();
    dm.cdsBair.definir(QStringLiteral("ID_BAIRRO"), 1);
    dm.cdsBair.definir(QStringLiteral("NOME"), QStringLiteral("Jardim"));
    // Saved without an explicit transaction. Id 1 collides, an IDS row is created with 7 + 1 = 8,
    // and the record is stored as 8.
    dm.cdsBair.gravar();
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    EXPECT_EQ(dm.falhaGravacao, 0);
    EXPECT_EQ(contar(QStringLiteral("select ULT_ID from IDS where ENTIDADE = 'BAIRRO'")), 8);
    EXPECT_EQ(
        m.consultarFora(QStringLiteral("select NOME from BAIRRO where ID_BAIRRO = 8")).value(0).value(0).toString(),
        QStringLiteral("Jardim"));
}

TEST_F(Regras, ParametrosNovoRegistroEErroDoBancoVoltaAQuemGravou)
{
    dm.cdsParam.abrir();
    // On an empty dataset, editing starts a new row with ID_PARAMETRO 1.
    dm.cdsParam.editar();   // empty: a new row
    EXPECT_EQ(dm.cdsParam.valor(QStringLiteral("ID_PARAMETRO")).toInt(), 1);
    dm.cdsParam.definir(QStringLiteral("PORTA_PARA_SMTP"), 70000);   // beyond a small integer
    // For this dataset the database error reaches the caller: no dialog, and no row stored.
    EXPECT_THROW(dm.cdsParam.gravar(), ErroBanco);
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    EXPECT_EQ(contar(QStringLiteral("select count(*) from PARAMETRO_SISTEMA")), 0);

    // Drops the refused change, so the second attempt starts from the new row.
    dm.cdsParam.cancelarAtualizacoes();
    dm.cdsParam.editar();
    dm.cdsParam.definir(QStringLiteral("PORTA_PARA_SMTP"), 587);
    dm.cdsParam.gravar();
    EXPECT_EQ(contar(QStringLiteral("select PORTA_PARA_SMTP from PARAMETRO_SISTEMA where ID_PARAMETRO = 1")), 587);
}

// --- the print shop's record --------------------------------------------------------------------

TEST_F(Regras, NovaGraficaComecaEmSaoPauloComIdentificadorUm)
{
    novaGrafica();
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("UF")).toString(), QStringLiteral("SP"));
    // Values filled by inserting, before any field is typed.
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("ID_GRAFICA")).toInt(), 1);
    dm.cdsGraf.gravar();
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(m.consultarFora(QStringLiteral("select RAZAO_SOCIAL from GRAFICA where ID_GRAFICA = 1"))
                  .value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("Gráfica Nova Ltda"));
}

TEST_F(Regras, CnpjInvalidoRecusadoMantendoOAnterior)
{
    // The stored print shop has this CNPJ; the record is then put in edit.
    m.grafica(QStringLiteral("12345678000195"));
    dm.cdsGraf.abrir();
    dm.cdsGraf.editar();
    // A wrong check digit and a malformed value get different texts.
    const QList<QPair<QString, QString>> casos = {
        {QStringLiteral("12345678000196"), QStringLiteral("C.N.P.J. inválido.")},
        {QStringLiteral("12.345.678/0001"), QStringLiteral("Dado inválido.")},
    };
    for (const auto &[valor, texto] : casos) {
        SCOPED_TRACE(valor.toStdString());
        dialogos.limpar();
        focos.clear();
        // definir aborts before storing, so the field keeps its previous value, the record stays
        // in edit and CNPJ gets the focus.
        EXPECT_THROW(dm.cdsGraf.definir(QStringLiteral("CNPJ"), valor), Abortar);
        esperarMensagem(dialogos, QStringLiteral("Aviso"), texto, Icone::Aviso);
        EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("CNPJ")).toString(), QStringLiteral("12345678000195"));
        EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Editando);
        ASSERT_EQ(focos.size(), 1);
        EXPECT_EQ(focos[0].second, QStringLiteral("CNPJ"));
    }
}

TEST_F(Regras, CnpjNaoMudaDepoisDoPrimeiroPedido)
{
    // Request 10 exists, which locks the print shop's CNPJ.
    m.grafica(QStringLiteral("12345678000195"));
    prefeitura(1);
    empresa(1, QStringLiteral("11222333000181"));
    pedido(10, 1, 1, 1);
    dm.cdsGraf.abrir();
    dm.cdsGraf.editar();
    // Changed first to show that the refusal below throws away every unsaved change, not only the
    // CNPJ.
    dm.cdsGraf.definir(QStringLiteral("TELEFONE"), QStringLiteral("(11) 9999-0000"));
    // The value already stored is no change.
    dm.cdsGraf.definir(QStringLiteral("CNPJ"), QStringLiteral("12345678000195"));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());

    // A different CNPJ is refused once a request exists.
    EXPECT_THROW(dm.cdsGraf.definir(QStringLiteral("CNPJ"), QStringLiteral("11222333000181")), Abortar);
    esperarMensagem(
        dialogos, QStringLiteral("Aviso"),
        QStringLiteral(
            "Ja existe Solicitação A.I.D.F. para o C.N.P.J. cadastrado e por esse motivo você não poderá alterá-lo."),
        Icone::Aviso);
    // Every unsaved change went with it; the record is back in editing.
    EXPECT_EQ(dm.cdsGraf.estado(), EstadoDs::Editando);
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("CNPJ")).toString(), QStringLiteral("12345678000195"));
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("TELEFONE")).toString(), QStringLiteral("(11) 5555-0000"));
    ASSERT_FALSE(focos.isEmpty());
    EXPECT_EQ(focos.last().second, QStringLiteral("CNPJ"));
    // Saves the record as it was stored, with the old CNPJ and telephone.
    dm.cdsGraf.gravar();
    EXPECT_EQ(m.consultarFora(QStringLiteral("select CNPJ, TELEFONE from GRAFICA")).value(0),
              (QVariantList{QStringLiteral("12345678000195"), QStringLiteral("(11) 5555-0000")}));
}

TEST_F(Regras, CnpjMudaEnquantoNaoHaPedido)
{
    m.grafica(QStringLiteral("12345678000195"));
    dm.cdsGraf.abrir();
    dm.cdsGraf.editar();
    dm.cdsGraf.definir(QStringLiteral("CNPJ"), QStringLiteral("11222333000181"));
    // With no request, the change is saved.
    dm.cdsGraf.gravar();
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(m.consultarFora(QStringLiteral("select CNPJ from GRAFICA")).value(0).value(0).toString(),
              QStringLiteral("11222333000181"));
}

TEST_F(Regras, EmailPrecisaSoDaArroba)
{
    m.grafica();
    dm.cdsGraf.abrir();
    dm.cdsGraf.editar();
    // A value without '@' is refused and the old one kept.
    EXPECT_THROW(dm.cdsGraf.definir(QStringLiteral("EMAIL"), QStringLiteral("contato.grafica.com.br")), Abortar);
    esperarMensagem(dialogos, QStringLiteral("Aviso"), QStringLiteral("e-Mail inválido"), Icone::Aviso);
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("EMAIL")).toString(), QStringLiteral("contato@grafica.com.br"));
    ASSERT_FALSE(focos.isEmpty());
    EXPECT_EQ(focos.last().second, QStringLiteral("EMAIL"));

    dialogos.limpar();
    // Only the '@' is checked, so "nome@" passes.
    dm.cdsGraf.definir(QStringLiteral("EMAIL"), QStringLiteral("nome@"));
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    EXPECT_EQ(dm.cdsGraf.valor(QStringLiteral("EMAIL")).toString(), QStringLiteral("nome@"));
}

// --- display fields and the request list --------------------------------------------------------

TEST_F(Regras, CnpjFormatadoNasListas)
{
    m.grafica();
    prefeitura(1);
    empresa(1, QStringLiteral("11222333000181"));
    empresa(2, QStringLiteral("12345678909"));
    // Company 1 is responsible and company 2 is the requester.
    pedido(10, 1, 1, 2);
    dm.cdsSoliGera.abrir();
    // 14 digits take the CNPJ mask and 11 digits the CPF mask, in each list that shows them.
    EXPECT_EQ(dm.cdsSoliGera.valor(QStringLiteral("CNPJ_RESP_FORM")).toString(), QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(dm.cdsSoliGera.valor(QStringLiteral("CNPJ_SOLI_FORM")).toString(), QStringLiteral("123.456.789-09"));
    dm.cdsResp.abrir();
    EXPECT_EQ(dm.cdsResp.valor(QStringLiteral("CNPJ_CPF_FORM")).toString(), QStringLiteral("11.222.333/0001-81"));
    dm.cdsSoli.abrir();
    EXPECT_EQ(dm.cdsSoli.valor(QStringLiteral("cnpj_cpf_form")).toString(), QStringLiteral("123.456.789-09"));
}

TEST_F(Regras, LinhaDaListaPosicionaOPedidoImpressoSoComPainelVisivel)
{
    m.grafica();
    prefeitura(1);
    empresa(1, QStringLiteral("11222333000181"));
    empresa(2, QStringLiteral("12345678909"));
    pedido(10, 1, 1, 2);
    pedido(11, 1, 2, 1);
    int documentos = 0;
    // Counts every rebuild of the printed request's document.
    dm.reconstruirPreview = [&] { ++documentos; };

    // No panel registered: the list moves, nothing else happens.
    dm.cdsSoliGera.abrir();
    // With no panel callback, scrolling neither opens cdsSoliPPrev nor rebuilds.
    dm.cdsSoliGera.proximo();
    EXPECT_FALSE(dm.cdsSoliPPrev.ativo());
    EXPECT_EQ(documentos, 0);

    bool visivel = true;
    dm.painelConsultaVisivel = [&] { return visivel; };
    // With the panel visible, scrolling opens cdsSoliPPrev on the current request, one row, and
    // rebuilds once.
    dm.cdsSoliGera.primeiro();
    ASSERT_TRUE(dm.cdsSoliPPrev.ativo());
    EXPECT_EQ(dm.cdsSoliPPrev.quantidade(), 1);
    EXPECT_EQ(dm.cdsSoliPPrev.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 10);
    EXPECT_EQ(dm.cdsSoliPPrev.valor(QStringLiteral("CNPJ_SOLI_FORM")).toString(), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(documentos, 1);
    dm.cdsSoliGera.proximo();
    EXPECT_EQ(dm.cdsSoliPPrev.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 11);
    // Request 11's responsible party is company 2, whose document is 11 digits, so it takes the
    // CPF mask.
    EXPECT_EQ(dm.cdsSoliPPrev.valor(QStringLiteral("CNPJ_RESP_FORM")).toString(), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(documentos, 2);

    visivel = false;
    // A hidden panel leaves the printed request on 11, with no rebuild.
    dm.cdsSoliGera.primeiro();
    EXPECT_EQ(dm.cdsSoliPPrev.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 11);
    EXPECT_EQ(documentos, 2);

    // An empty list leaves the printed request alone.
    visivel = true;
    dm.cdsSoliGera.fechar();
    dm.cdsSoliGera.definirSql(QStringLiteral("select * from VW_SOLIC_AIDF where NUMERO_AIDF_PREF = 0"));
    dm.cdsSoliGera.abrir();
    // The handler is called directly on the empty list; the printed request and the count stay as
    // they were.
    dm.cdsSoliGeraAfterScroll();
    EXPECT_EQ(dm.cdsSoliPPrev.valor(QStringLiteral("NUMERO_AIDF_PREF")).toInt(), 11);
    EXPECT_EQ(documentos, 2);
}

TEST_F(Regras, FecharAListaFechaAObservacao)
{
    dm.cdsSoliGera.abrir();
    dm.cdsObse.abrir();
    // Closing the request list closes its observations too.
    dm.cdsSoliGera.fechar();
    EXPECT_FALSE(dm.cdsObse.ativo());
}
