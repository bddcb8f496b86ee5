// Receiving AIDF packages into a real database: archives built in-process with the exchange
// formats, answers scripted, every row read back through a second connection.
#include "Apoio.h"
#include "ArquivoZip.h"
#include "Ligacoes.h"
#include "frmPrinc.h"
#include "BaseTemporaria.h"
#include "DialogosRoteirizados.h"
#include "PacotesAidf.h"
#include "uRecebimento.h"
#include "udmPrinc.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include "ImpressaoQt.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

using apoio::com;
using apoio::criarPacote;
using apoio::kCnpjGrafica;
using apoio::pacotePadrao;

// One recorded call of the status callback: the text and both colors, kept in call order so a test
// can check the exact sequence from busy back to idle.
struct Status
{
    QString texto;
    QColor painel;
    QColor letra;
};

// Outcome of one ReceberArquivo call. concluiu is set only when the call returns, abortou only
// when it throws Abortar, and erro only holds the text of an Erro. r is meaningful only when
// concluiu is true.
struct Resultado
{
    bool concluiu = false;
    bool abortou = false;
    QString erro;
    ResultadoRecebimento r;
};

// Tables whose row counts contagens() snapshots. Comparing a snapshot taken before a run with one
// taken after shows that a refused package left no row behind in any of them.
const QStringList kTabelas = {QStringLiteral("CIDADE"),          QStringLiteral("BAIRRO"),
                              QStringLiteral("PREFEITURA"),      QStringLiteral("ASSINATURAS"),
                              QStringLiteral("EMPRESA"),         QStringLiteral("SOLIC_AIDF"),
                              QStringLiteral("OBSER_SOLI_AIDF"), QStringLiteral("AIDF_CONJ_ESTADO")};

// Each test gets its own ModuloTeste and two temporary folders. programa stands for the program
// folder, and its Aidfs subfolder is where packets get extracted. entrada holds the packages. The
// context callbacks append to the lists below, so a test can read back, in order, everything the
// run reported.
struct Recebimento : ::testing::Test
{
    // Declared before m, so by the language's member order it is constructed before the module and
    // destroyed after it.
    DialogosRoteirizados dialogos;
    ModuloTeste m;
    // Bound during member initialization; this is valid because m is declared, and therefore
    // constructed, before this reference.
    TdmPrinc &dm = m.dm();
    QTemporaryDir programa;
    QTemporaryDir entrada;

    // Copied into the context on each receber call, so a test must set these two before calling
    // it.
    bool temPastaInicial = false;
    QString pastaInicial;
    // Every file-choice request the run made, with its title, filter, folder and multi-select
    // flag, as seen by the escolherArquivos callback.
    QList<EscolhaArquivo> escolhas;
    QList<Status> status;
    QStringList progresso;
    // Each folder the run asked to keep as the next starting folder. An empty list means the run
    // never reached that step.
    QStringList pastasGravadas;

    // Registers kCnpjGrafica as this print shop. Packages whose CNPJ_GRAF differs from it are the
    // ones the run warns about and skips.
    void SetUp() override
    {
        m.grafica(kCnpjGrafica);
        dm.cdsGraf.abrir();
    }

    // Joins with '/', which is the form the expected message texts and the renamed files are
    // compared against.
    QString arquivo(const QString &nome) const { return entrada.path() + QLatin1Char('/') + nome; }

    // Builds the archive as entrada/<nome>.PrefGraf from the given field values. Fields named in
    // omitir are left out of the packet, which lets a test provoke missing-field errors. Returns
    // the archive path.
    QString pacote(const QString &nome, const QVariantMap &valores, const QStringList &omitir = {})
    {
        const QString a = arquivo(nome + QStringLiteral(".PrefGraf"));
        criarPacote(a, valores, omitir);
        return a;
    }

    // Runs ReceberArquivo once with a fresh context. The chooser records its request and returns
    // the given list, so an empty list plays an operator who cancelled the choice. Abortar and
    // Erro are turned into fields of Resultado. Any other exception escapes and fails the test.
    Resultado receber(const QStringList &arquivos)
    {
        ContextoRecebimento c;
        c.pastaPrograma = programa.path();
        c.temPastaInicial = temPastaInicial;
        c.pastaInicial = pastaInicial;
        // arquivos is captured by value, so the list the chooser returns does not depend on the
        // caller's argument outliving the call.
        c.escolherArquivos = [this, arquivos](const EscolhaArquivo &e) {
            escolhas << e;
            return arquivos;
        };
        c.atualizarStatus = [this](const QString &t, const QColor &p, const QColor &l) { status << Status{t, p, l}; };
        c.atualizarProgresso = [this](const QString &t) { progresso << t; };
        c.gravarPastaArquivos = [this](const QString &p) { pastasGravadas << p; };
        Resultado x;
        try {
            x.r = ReceberArquivo(dm, c);
            x.concluiu = true;
        } catch (const Abortar &) {
            x.abortou = true;
        } catch (const Erro &e) {
            x.erro = e.texto();
        }
        return x;
    }

    // Reads through m.consultarFora rather than the module's datasets. Returns the first column of
    // the first row, or a null QVariant when there is no row; toInt() of that null value gives 0.
    QVariant um(const QString &sql, const QVariantList &p = {})
    {
        const auto r = m.consultarFora(sql, p);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }
    // The table name and the condition are pasted into the SQL text, while the values in p travel
    // as parameters. For example, contar("CIDADE", "NOME = ?", {"x"}) runs "select count(*) from
    // CIDADE where NOME = ?" with "x" bound to the placeholder.
    int contar(const QString &tabela, const QString &onde = {}, const QVariantList &p = {})
    {
        return um(QStringLiteral("select count(*) from ") + tabela
                      + (onde.isEmpty() ? QString() : QStringLiteral(" where ") + onde),
                  p)
            .toInt();
    }
    // Maps each table in kTabelas to its current row count.
    QMap<QString, int> contagens()
    {
        QMap<QString, int> c;
        for (const QString &t : kTabelas)
            c[t] = contar(t);
        return c;
    }
    // Titles of the shown messages, in the order they were shown.
    QStringList titulos() const
    {
        QStringList t;
        for (const Mensagem &msg : dialogos.mostradas)
            t << msg.titulo;
        return t;
    }
    bool existe(const QString &caminho) const { return QFileInfo::exists(caminho); }
    // The name a handled package gets: same folder and base name, with .Imp in place of .PrefGraf.
    // For example, "A" becomes entrada/A.Imp.
    QString importado(const QString &nome) const { return arquivo(nome + QStringLiteral(".Imp")); }
    // Files left in programa/Aidfs, which is the working folder for extracted packets. Returns an
    // empty list when the folder does not exist.
    QStringList extraidos() const { return QDir(programa.path() + QStringLiteral("/Aidfs")).entryList(QDir::Files); }
};

TEST_F(Recebimento, UmPacoteCompletoGravaTudoRenomeiaEResume)
{
    // Two different images, so each stored blob can be told apart and compared byte for byte.
    const QByteArray brasao = apoio::jpeg(40, 30, 0x336699);
    const QByteArray assinatura = apoio::jpeg(60, 20, 0x000000);
    const QString a = pacote(
        QStringLiteral("Itaquera-1234"),
        com(pacotePadrao(1234), {{QStringLiteral("BRASAO"), brasao}, {QStringLiteral("ASSINATURA"), assinatura}}));
    // The chooser must be opened on this folder, as the checks on escolhas[0] show.
    temPastaInicial = true;
    pastaInicial = QStringLiteral("/pasta/de/antes/");
    // Lies in the package folder. Its name matches ATT*.TXT regardless of letter case, and the
    // check near the end expects the run to delete it.
    apoio::gravar(arquivo(QStringLiteral("Att123.txt")), "anexo do e-mail");

    const Resultado x = receber({a});
    // Stops here if the run failed and prints its error text, because every later check depends on
    // the rows being there.
    ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
    EXPECT_EQ(x.r.recebidos, 1);

    // The file choice as the operator sees it.
    ASSERT_EQ(escolhas.size(), 1);
    EXPECT_EQ(escolhas[0].titulo, QStringLiteral("Indique arquivo à ser recebido"));
    EXPECT_EQ(escolhas[0].filtro, QStringLiteral("Arquivos AIDF (*.PrefGraf)"));
    EXPECT_EQ(escolhas[0].pasta, QStringLiteral("/pasta/de/antes/"));
    EXPECT_TRUE(escolhas[0].varios);

    // Municipality, with its city and its coat of arms.
    const auto pref = m.consultarFora(QStringLiteral(
        "select p.ID_PREFEITURA, p.CNPJ, p.NOME, p.NOMEDEPARTAMENTO, p.FONE, p.EMAIL, c.NOME, c.UF, p.BRASAO "
        "from PREFEITURA p join CIDADE c on c.ID_CIDADE = p.ID_CIDADE"));
    // Exactly one municipality row, joined to its city.
    ASSERT_EQ(pref.size(), 1);
    // The municipality id, kept to check that the signature, the request, the observation and the
    // state number all point at it.
    const int idPref = pref[0][0].toInt();
    EXPECT_EQ(pref[0][1].toString(), QStringLiteral("46395000000139"));
    EXPECT_EQ(pref[0][2].toString(), QStringLiteral("Prefeitura Municipal de Itaquera"));
    EXPECT_EQ(pref[0][3].toString(), QStringLiteral("Departamento de Tributos"));
    EXPECT_EQ(pref[0][4].toString(), QStringLiteral("(11) 3333-4444"));
    EXPECT_EQ(pref[0][5].toString(), QStringLiteral("tributos@itaquera.sp.gov.br"));
    EXPECT_EQ(pref[0][6].toString(), QStringLiteral("Itaquera"));
    EXPECT_EQ(pref[0][7].toString(), QStringLiteral("SP"));
    EXPECT_EQ(pref[0][8].toByteArray(), brasao);

    const auto assin =
        m.consultarFora(QStringLiteral("select ID_PREFEITURA, ID_USUARIO, NOME_USUARIO, IMAGEM from ASSINATURAS"));
    ASSERT_EQ(assin.size(), 1);
    EXPECT_EQ(assin[0][0].toInt(), idPref);
    // The officer id from the standard package. The same value ends up as ID_USUARIO of the
    // request further down.
    EXPECT_EQ(assin[0][1].toInt(), 42);
    EXPECT_EQ(assin[0][2].toString(), QStringLiteral("Maria Fiscal"));
    EXPECT_EQ(assin[0][3].toByteArray(), assinatura);

    const auto soli = m.consultarFora(QStringLiteral(
        "select s.ID_PREFEITURA, s.ID_GRAFICA, s.MODELO_NF, s.TIPO_NF, s.SERIE, s.SUB_SERIE, s.NUME_INICIAL, "
        "s.NUME_FINAL, s.QUANTIDADE, s.DATA_HORA_CADASTRO, s.DATA_HORA_APROV_REPROV, s.DATA_HORA_FINALIZA, "
        "s.STATUS, s.NUME_VIAS, s.ID_SOLIC_AIDF_EMISSOR, s.ID_USUARIO, r.CNPJ_CPF, q.CNPJ_CPF "
        "from SOLIC_AIDF s join EMPRESA r on r.ID_EMPRESA = s.ID_RESPONSAVEL "
        "join EMPRESA q on q.ID_EMPRESA = s.ID_SOLICITANTE where s.NUMERO_AIDF_PREF = 1234"));
    ASSERT_EQ(soli.size(), 1);
    const QVariantList &s = soli[0];
    EXPECT_EQ(s[0].toInt(), idPref);
    // The request is tied to print shop id 1.
    EXPECT_EQ(s[1].toInt(), 1);
    EXPECT_EQ(s[2].toString(), QStringLiteral("Nota Fiscal de Serviços"));
    EXPECT_EQ(s[3].toString(), QStringLiteral("Bloco"));
    EXPECT_EQ(s[4].toString(), QStringLiteral("A"));
    EXPECT_EQ(s[5].toString(), QStringLiteral("1"));
    EXPECT_EQ(s[6].toInt(), 1001);
    EXPECT_EQ(s[7].toInt(), 1500);
    EXPECT_EQ(s[8].toInt(), 500);
    // Date-times go through their text form: whole seconds.
    EXPECT_EQ(s[9].toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(s[10].toDateTime(), QDateTime(QDate(2024, 1, 9), QTime(16, 30, 59)));
    // A newly received request has no finishing time.
    EXPECT_TRUE(s[11].isNull());
    // "2" is the status that the decision-table test below treats as "already received".
    EXPECT_EQ(s[12].toString(), QStringLiteral("2"));
    EXPECT_EQ(s[13].toString(), QStringLiteral("3"));
    EXPECT_EQ(s[14].toInt(), 7001);
    EXPECT_EQ(s[15].toInt(), 42);
    EXPECT_EQ(s[16].toString(), QStringLiteral("11222333000181"));
    EXPECT_EQ(s[17].toString(), QStringLiteral("45997418000153"));

    const auto resp = m.consultarFora(QStringLiteral(
        "select e.RAZAO_SOCIAL, e.IE_RG, e.IMUNICIPAL, e.ENDERECO, e.CEP, e.FONE, e.EMAIL, c.NOME, c.UF, b.NOME "
        "from EMPRESA e join CIDADE c on c.ID_CIDADE = e.ID_CIDADE join BAIRRO b on b.ID_BAIRRO = e.ID_BAIRRO "
        "order by e.CNPJ_CPF"));
    // Ordered by CNPJ, the responsible company (11222…) comes before the requester (45997…).
    ASSERT_EQ(resp.size(), 2);
    EXPECT_EQ(resp[0],
              (QVariantList{QStringLiteral("Contábil Horizonte Ltda"), QStringLiteral("110042490114"),
                            QStringLiteral("12345"), QStringLiteral("Av. Brasil, 100"), QStringLiteral("08210000"),
                            QStringLiteral("(11) 2222-1111"), QStringLiteral("contato@horizonte.com.br"),
                            QStringLiteral("Itaquera"), QStringLiteral("SP"), QStringLiteral("Jardim América")}));
    EXPECT_EQ(resp[1],
              (QVariantList{QStringLiteral("Padaria Pão Quente ME"), QStringLiteral("336001234110"),
                            QStringLiteral("998"), QStringLiteral("Rua do Trigo, 7"), QStringLiteral("07010000"),
                            QStringLiteral("(11) 4444-5555"), QStringLiteral("padaria@paoquente.com.br"),
                            QStringLiteral("Guarulhos"), QStringLiteral("SP"), QStringLiteral("Vila Nova")}));
    // The municipality and the responsible company share one city row.
    EXPECT_EQ(contar(QStringLiteral("CIDADE"), QStringLiteral("NOME = 'Itaquera'")), 1);

    // The observation is stored with type 'P' and its CRLF line break kept as it came.
    EXPECT_EQ(um(QStringLiteral("select OBSERVACAO from OBSER_SOLI_AIDF where NUMERO_AIDF_PREF = 1234 and "
                                "ID_PREFEITURA = ? and TIPO_OBSERVACAO = 'P'"),
                 {idPref})
                  .toString(),
              QStringLiteral("Aprovada com ressalvas.\r\nConferir a série."));
    EXPECT_EQ(um(QStringLiteral(
                     "select NUMERO_ESTADO from AIDF_CONJ_ESTADO where NUMERO_AIDF_PREF = 1234 and ID_PREFEITURA = ?"),
                 {idPref})
                  .toString(),
              QStringLiteral("SP-2024-0077"));

    // The package is renamed, the extracted packet is gone, the transaction is closed.
    EXPECT_FALSE(existe(a));
    EXPECT_TRUE(existe(importado(QStringLiteral("Itaquera-1234"))));
    EXPECT_TRUE(extraidos().isEmpty()) << extraidos().join(u' ').toStdString();
    // After the run the transaction is closed and the company and request datasets are closed too.
    EXPECT_FALSE(dm.emTransacao());
    EXPECT_FALSE(dm.cdsEmpr.ativo());
    EXPECT_FALSE(dm.cdsSoliRece.ativo());

    // A full success shows only the summary, worded in the singular for a single file.
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    const Mensagem &resumo = dialogos.mostradas[0];
    EXPECT_EQ(resumo.titulo, QStringLiteral("Informação"));
    EXPECT_EQ(resumo.texto, QStringLiteral("Operação Concluída. Foi importado um arquivo."));
    EXPECT_EQ(resumo.icone, Icone::Informacao);
    EXPECT_TRUE(resumo.topo);
    EXPECT_FALSE(existe(arquivo(QStringLiteral("Att123.txt"))));
    // The stored folder is the folder of the package, with a trailing '/', and not the starting
    // folder given to the chooser.
    EXPECT_EQ(pastasGravadas, QStringList{entrada.path() + QLatin1Char('/')});

    // Two status calls: busy (green panel, white letters) on start and idle (light gray panel,
    // navy letters) at the end.
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status[0].texto, QStringLiteral("  Recebendo arquivo..."));
    EXPECT_EQ(status[0].painel, QColor(0, 128, 0));
    EXPECT_EQ(status[0].letra, QColor(255, 255, 255));
    EXPECT_EQ(status[1].texto, QStringLiteral("Aguardando..."));
    EXPECT_EQ(status[1].painel, QColor(230, 230, 230));
    EXPECT_EQ(status[1].letra, QColor(0, 0, 128));
    EXPECT_EQ(progresso, (QStringList{QStringLiteral("Pacote 1 de 1: Itaquera-1234.PrefGraf"), QString()}));
}

TEST_F(Recebimento, PacoteDeOutraGraficaNoMeioERenomeadoSemSerGravado)
{
    // The second argument of pacotePadrao is the municipality CNPJ, as the PREFEITURA check
    // further down shows.
    const QString a = pacote(QStringLiteral("A"), pacotePadrao(1, QStringLiteral("11111111000191")));
    // A different CNPJ_GRAF makes B a package from another print shop.
    const QString b = pacote(QStringLiteral("B"),
                             com(pacotePadrao(2, QStringLiteral("22222222000191")),
                                 {{QStringLiteral("CNPJ_GRAF"), QStringLiteral("99888777000166")}}));
    // The third comes from another folder, whose ATT files are not the run's business.
    QTemporaryDir outra;
    const QString c = outra.filePath(QStringLiteral("C.PrefGraf"));
    criarPacote(c, pacotePadrao(3, QStringLiteral("33333333000191")));
    apoio::gravar(outra.filePath(QStringLiteral("ATT1.TXT")), "fica");
    apoio::gravar(arquivo(QStringLiteral("ATT1.TXT")), "vai");

    // Packages from two folders in one run; the skipped one sits in the middle.
    const Resultado x = receber({a, b, c});
    ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
    EXPECT_EQ(x.r.recebidos, 2);
    // The skipped package B is renamed to .Imp like the received A, even though it is not counted.
    for (const char *n : {"A", "B"}) {
        EXPECT_TRUE(existe(importado(QLatin1String(n)))) << n;
        EXPECT_FALSE(existe(arquivo(QLatin1String(n) + QStringLiteral(".PrefGraf")))) << n;
    }
    // C is renamed inside its own folder, not moved into entrada.
    EXPECT_TRUE(existe(outra.filePath(QStringLiteral("C.Imp"))));
    EXPECT_FALSE(existe(c));
    // ATT files are deleted only in entrada, the folder stored for the next run; the one in outra
    // stays.
    EXPECT_FALSE(existe(arquivo(QStringLiteral("ATT1.TXT"))));
    EXPECT_TRUE(existe(outra.filePath(QStringLiteral("ATT1.TXT"))));
    // The ordered list of stored request numbers is "1,3": B's request 2 is absent.
    EXPECT_EQ(
        um(QStringLiteral("select list(NUMERO_AIDF_PREF) from (select NUMERO_AIDF_PREF from SOLIC_AIDF order by 1)"))
            .toString(),
        QStringLiteral("1,3"));
    // Nothing of the foreign package was stored, not even its municipality.
    EXPECT_EQ(contar(QStringLiteral("PREFEITURA"), QStringLiteral("CNPJ = '22222222000191'")), 0);

    ASSERT_EQ(dialogos.mostradas.size(), 2);
    EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("AViso"));
    EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Aviso);
    // The warning names the full path of the package and ends with a space.
    EXPECT_EQ(dialogos.mostradas[0].texto,
              QStringLiteral("O arquivo ") + b
                  + QStringLiteral(" não pertence a sua gráfica por isso ele não será recebido. "));
    // Plural wording for two files.
    EXPECT_EQ(dialogos.mostradas[1].texto, QStringLiteral("Operação Concluída. Foram importados 2 arquivos"));
    // Progress counts every chosen package, the skipped one included.
    EXPECT_EQ(progresso,
              (QStringList{QStringLiteral("Pacote 1 de 3: A.PrefGraf"), QStringLiteral("Pacote 2 de 3: B.PrefGraf"),
                           QStringLiteral("Pacote 3 de 3: C.PrefGraf"), QString()}));
    EXPECT_EQ(pastasGravadas, QStringList{entrada.path() + QLatin1Char('/')});
    // The foreign packet and the one opened last are deleted; the others stay in the working folder.
    EXPECT_EQ(extraidos(), QStringList{QStringLiteral("A.Aidf")});
}

// A request already stored with a status: what a second package for it gets.
TEST_F(Recebimento, PedidoJaExistenteSegueATabelaDeDecisao)
{
    // One row of the decision table: the stored status, the expected message title (or none), its
    // icon, and the text that ends the message.
    struct Caso
    {
        const char *status;
        const char *titulo;    // nullptr: no message
        Icone icone;
        const char *final;
    };
    // Statuses 2, 4 and 5 give a warning and the request is left alone. Status 3 asks a question;
    // with no answer scripted here the outcome is the same as a refusal. Status 9 has no message
    // at all.
    const Caso casos[] = {
        {"2", "Aviso", Icone::Aviso, " já foi recebida pelo sistema anteriormente."},
        {"4", "Aviso Importante", Icone::Aviso, " já foi recusada e não mais poderá ser reaberta."},
        {"5", "Aviso Importante", Icone::Aviso, " já foi finalizada e não mais poderá ser reaberta."},
        {"3", "Pergunta", Icone::Pergunta, " foi recusada por você. Você deseja recebe-la novamente?"},
        {"9", nullptr, Icone::Nenhum, ""},
    };
    // Each case uses its own request number (501, 502, …) in the same database, so earlier cases
    // cannot interfere.
    int numero = 500;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.status);
        ++numero;
        const QVariantMap valores = pacotePadrao(numero);
        // The first package stores the request as a normal receipt.
        ASSERT_TRUE(receber({pacote(QStringLiteral("primeiro"), valores)}).concluiu);
        // Forces the status under test and marks the model as 'Antigo', so the later check shows
        // the second package did not overwrite the row.
        dm.executarGeral(
            QStringLiteral("update SOLIC_AIDF set STATUS = ?, MODELO_NF = 'Antigo' where NUMERO_AIDF_PREF = ?"),
            {QString::fromLatin1(k.status), numero});
        // Cleared so the checks below see only what the second run showed and stored.
        dialogos.limpar();
        pastasGravadas.clear();

        // Identical to the first package except for MODELO.
        const QString segundo =
            pacote(QStringLiteral("segundo"), com(valores, {{QStringLiteral("MODELO"), QStringLiteral("Novo")}}));
        const Resultado x = receber({segundo});
        ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
        EXPECT_EQ(x.r.recebidos, 0);
        // A package that is not received keeps its .PrefGraf name.
        EXPECT_TRUE(existe(segundo));
        EXPECT_FALSE(existe(importado(QStringLiteral("segundo"))));
        // The status and the model are concatenated; for example, status "4" gives "4Antigo" when
        // the row is untouched.
        EXPECT_EQ(um(QStringLiteral("select STATUS || MODELO_NF from SOLIC_AIDF where NUMERO_AIDF_PREF = ?"), {numero})
                      .toString(),
                  QString::fromLatin1(k.status) + QStringLiteral("Antigo"));

        if (k.titulo) {
            ASSERT_GE(dialogos.mostradas.size(), 1);
            const Mensagem &msg = dialogos.mostradas[0];
            EXPECT_EQ(msg.titulo, QString::fromUtf8(k.titulo));
            EXPECT_EQ(msg.icone, k.icone);
            EXPECT_EQ(
                msg.texto,
                QStringLiteral("A A.I.D.F. número %1 da Prefeitura de Prefeitura Municipal de Itaquera").arg(numero)
                    + QString::fromUtf8(k.final));
            if (k.icone == Icone::Pergunta) {
                // The question offers Yes and No, with No as the default.
                EXPECT_EQ(msg.botoes, Sim | Nao);
                EXPECT_EQ(msg.padrao, Nao);
            }
        }
        // Either the warning plus the summary, or the summary alone.
        ASSERT_EQ(dialogos.mostradas.size(), k.titulo ? 2 : 1);
        EXPECT_EQ(dialogos.mostradas.last().texto, QStringLiteral("Operação Concluída. Nenhum arquivo foi importado"));
        // The run went through every file: the key moves even though nothing came in.
        EXPECT_EQ(pastasGravadas.size(), 1);
        // Removed so that the next case builds segundo.PrefGraf from nothing.
        QFile::remove(segundo);
    }
}

TEST_F(Recebimento, RecusadaRecebidaDeNovoComSimReabreOMesmoPedido)
{
    struct Caso
    {
        const char *nome;
        QVariant observacao;
        QString observacaoFinal;
    };
    // A new observation replaces the stored one; a null observation leaves the stored text in
    // place.
    const Caso casos[] = {
        {"com observação nova", QStringLiteral("Nova observação"), QStringLiteral("Nova observação")},
        {"sem observação", QVariant(), QStringLiteral("Observação antiga")},
    };
    int numero = 700;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        ++numero;
        const QVariantMap valores = pacotePadrao(numero);
        ASSERT_TRUE(receber({pacote(QStringLiteral("primeiro"), valores)}).concluiu);
        // Status 3 plus a finishing time, the state of a request refused by this shop.
        dm.executarGeral(
            QStringLiteral("update SOLIC_AIDF set STATUS = '3', DATA_HORA_FINALIZA = '2024-02-01 10:00:00' "
                           "where NUMERO_AIDF_PREF = ?"),
            {numero});
        dm.executarGeral(
            QStringLiteral("update OBSER_SOLI_AIDF set OBSERVACAO = 'Observação antiga' where NUMERO_AIDF_PREF = ?"),
            {numero});
        dialogos.limpar();
        // Answers Yes to the question, so the request is reopened.
        dialogos.respostas = {Sim};

        // The second package changes the model, the final number and the observation.
        const QString segundo = pacote(QStringLiteral("segundo"),
                                       com(valores,
                                           {{QStringLiteral("MODELO"), QStringLiteral("Modelo Novo")},
                                            {QStringLiteral("NUME_FINAL"), 1800},
                                            {QStringLiteral("OBSERVACAO"), k.observacao}}));
        const Resultado x = receber({segundo});
        ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
        EXPECT_EQ(x.r.recebidos, 1);
        EXPECT_TRUE(existe(importado(QStringLiteral("segundo"))));
        const auto linhas =
            m.consultarFora(QStringLiteral("select STATUS, DATA_HORA_FINALIZA, MODELO_NF, NUME_FINAL from SOLIC_AIDF "
                                           "where NUMERO_AIDF_PREF = ?"),
                            {numero});
        // Still one row: the same request is updated rather than a second one inserted.
        ASSERT_EQ(linhas.size(), 1);
        // Reopening sets status "2", clears the finishing time and takes the package's model and
        // final number.
        EXPECT_EQ(linhas[0][0].toString(), QStringLiteral("2"));
        EXPECT_TRUE(linhas[0][1].isNull());
        EXPECT_EQ(linhas[0][2].toString(), QStringLiteral("Modelo Novo"));
        EXPECT_EQ(linhas[0][3].toInt(), 1800);
        EXPECT_EQ(um(QStringLiteral(
                         "select OBSERVACAO from OBSER_SOLI_AIDF where NUMERO_AIDF_PREF = ? and TIPO_OBSERVACAO = 'P'"),
                     {numero})
                      .toString(),
                  k.observacaoFinal);
        EXPECT_EQ(dialogos.mostradas.last().texto, QStringLiteral("Operação Concluída. Foi importado um arquivo."));
    }
}

TEST_F(Recebimento, EmpresasCidadesEBairrosSaoReaproveitados)
{
    // An existing company keeps its id and gets the packet's data.
    const int centro = m.bairro(QStringLiteral("Vila Nova"));
    const int campinasSp = m.cidade(QStringLiteral("Campinas"), QStringLiteral("SP"));
    // An existing company with the responsible CNPJ and an outdated name.
    dm.executarGeral(QStringLiteral(
        "insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (900, '11222333000181', 'Nome Velho')"));

    QVariantMap v = pacotePadrao(10);
    // With one CNPJ in both roles, both ids in the request resolve to company 900.
    v[QStringLiteral("CNPJ_SOLI")] = v[QStringLiteral("CNPJ_RESP")];        // one company for both roles
    v[QStringLiteral("CIDADE_PREF")] = QStringLiteral("Campinas");
    // Campinas already exists for SP, so this creates a second Campinas row for MG.
    v[QStringLiteral("UF_PREF")] = QStringLiteral("MG");                    // same name, other state
    v[QStringLiteral("CIDADE_RESP")] = QStringLiteral("  Campinas ");       // found trimmed
    v[QStringLiteral("BAIRRO_RESP")] = QStringLiteral(" Vila Nova");
    ASSERT_TRUE(receber({pacote(QStringLiteral("A"), v)}).concluiu);

    QVariantMap w = pacotePadrao(11);
    // The second package has a new responsible company, and its requester (45997…) is created here
    // for the first time.
    w[QStringLiteral("CNPJ_RESP")] = QStringLiteral("99000111000100");
    w[QStringLiteral("CIDADE_SOLI")] = QStringLiteral(" Cidade Nova ");     // a new one stored as it came
    // Neighborhoods are found by name alone, with no city, so this matches the existing row.
    w[QStringLiteral("BAIRRO_SOLI")] = QStringLiteral("Vila Nova");         // shared by every city
    ASSERT_TRUE(receber({pacote(QStringLiteral("B"), w)}).concluiu);

    EXPECT_EQ(contar(QStringLiteral("EMPRESA"), QStringLiteral("CNPJ_CPF = '11222333000181'")), 1);
    const auto r = m.consultarFora(
        QStringLiteral("select ID_RESPONSAVEL, ID_SOLICITANTE from SOLIC_AIDF where NUMERO_AIDF_PREF = 10"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toInt(), 900);
    EXPECT_EQ(r[0][1].toInt(), 900);
    // Company 900 keeps its id but takes the packet's name, the trimmed city found in SP, and the
    // existing neighborhood.
    EXPECT_EQ(um(QStringLiteral(
                     "select RAZAO_SOCIAL || '|' || ID_CIDADE || '|' || ID_BAIRRO from EMPRESA where ID_EMPRESA = 900"))
                  .toString(),
              QStringLiteral("Contábil Horizonte Ltda|%1|%2").arg(campinasSp).arg(centro));

    EXPECT_EQ(contar(QStringLiteral("CIDADE"), QStringLiteral("NOME = 'Campinas'")), 2);
    EXPECT_EQ(contar(QStringLiteral("CIDADE"), QStringLiteral("NOME = 'Campinas' and UF = 'MG'")), 1);
    EXPECT_EQ(contar(QStringLiteral("CIDADE"), QStringLiteral("NOME = ' Cidade Nova '")), 1);
    // "containing" counts any name that has Vila Nova anywhere in it, so a single row proves that
    // " Vila Nova" found the existing neighborhood instead of adding one.
    EXPECT_EQ(contar(QStringLiteral("BAIRRO"), QStringLiteral("NOME containing 'Vila Nova'")), 1);
    // Company 900 and the second package's requester both point at that neighborhood.
    EXPECT_EQ(contar(QStringLiteral("EMPRESA"), QStringLiteral("ID_BAIRRO = ?"), {centro}), 2);
    EXPECT_EQ(contar(QStringLiteral("PREFEITURA")), 1);   // the second package updated it
}

// A save that failed elsewhere before the run (here a company form refused by IDX_EMPR_CNPJ)
// leaves the save-failure flag up; the run's own saves are what decide.
TEST_F(Recebimento, FalhaDeUmaGravacaoAnteriorNaoParaORecebimento)
{
    // Company 900 is inserted directly with the responsible CNPJ.
    dm.executarGeral(
        QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (900, '11222333000181', 'A')"));
    // A form-style insert of company 901 with the same CNPJ, which the save refuses.
    dm.cdsEmpr.definirParametro(QStringLiteral("id_empresa"), 901);
    dm.cdsEmpr.abrir();
    dm.cdsEmpr.inserir();
    dm.cdsEmpr.definir(QStringLiteral("ID_EMPRESA"), 901);
    dm.cdsEmpr.definir(QStringLiteral("CNPJ_CPF"), QStringLiteral("11222333000181"));
    dm.cdsEmpr.definir(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("B"));
    dm.cdsEmpr.gravar();
    dm.cdsEmpr.fechar();
    // The refused save leaves the failure flag at 1 when the run starts.
    ASSERT_EQ(dm.falhaGravacao, 1);
    dialogos.limpar();

    const Resultado x = receber({pacote(QStringLiteral("depois"), pacotePadrao(30))});
    ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
    EXPECT_EQ(x.r.recebidos, 1);
    // Only the summary is shown: the flag left by the earlier save does not make the run report a
    // failure.
    EXPECT_EQ(titulos(), QStringList{QStringLiteral("Informação")});
    EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF"), QStringLiteral("NUMERO_AIDF_PREF = 30")), 1);
    EXPECT_TRUE(existe(importado(QStringLiteral("depois"))));
}

// IDS behind the stored rows of every numbered table (rows restored from a copy, say): each new
// row clashes in the database and the identifier repair stores it under the next free number,
// without a word, so the package is received.
TEST_F(Recebimento, IdentificadoresAtrasadosSaoReparadosSemMensagem)
{
    const int cidade = m.cidade(QStringLiteral("Outra"), QStringLiteral("MG"));
    // Every counter goes back to 0, so the next ids handed out (1, 2) clash with the rows inserted
    // below.
    dm.executarGeral(QStringLiteral("update IDS set ULT_ID = 0"));
    // Rows with ids 1 and 2 in PREFEITURA and EMPRESA, whose CNPJs (for example 90000000000001)
    // differ from the package's.
    for (int id = 1; id <= 2; ++id) {
        dm.executarGeral(
            QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, ID_CIDADE) values (?, ?, ?, ?)"),
            {id, QStringLiteral("9000000000000%1").arg(id), QStringLiteral("Antiga %1").arg(id), cidade});
        dm.executarGeral(QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL) values (?, ?, ?)"),
                         {id, QStringLiteral("8000000000000%1").arg(id), QStringLiteral("Antiga %1").arg(id)});
    }
    dialogos.limpar();

    const Resultado x = receber({pacote(QStringLiteral("atrasado"), pacotePadrao(60))});
    // On failure, prints the error and every shown message text.
    ASSERT_TRUE(x.concluiu) << x.erro.toStdString() << dialogos.textos().join(u'|').toStdString();
    EXPECT_EQ(x.r.recebidos, 1);
    EXPECT_EQ(titulos(), QStringList{QStringLiteral("Informação")}) << dialogos.textos().join(u'|').toStdString();
    EXPECT_TRUE(existe(importado(QStringLiteral("atrasado"))));

    const auto soli = m.consultarFora(QStringLiteral(
        "select s.ID_PREFEITURA, p.CNPJ, s.ID_RESPONSAVEL, r.CNPJ_CPF, s.ID_SOLICITANTE, q.CNPJ_CPF from SOLIC_AIDF s "
        "join PREFEITURA p on p.ID_PREFEITURA = s.ID_PREFEITURA join EMPRESA r on r.ID_EMPRESA = s.ID_RESPONSAVEL "
        "join EMPRESA q on q.ID_EMPRESA = s.ID_SOLICITANTE where s.NUMERO_AIDF_PREF = 60"));
    ASSERT_EQ(soli.size(), 1);
    // The municipality lands on 3, the first id past the clashing 1 and 2.
    EXPECT_EQ(soli[0][0].toInt(), 3);
    EXPECT_EQ(soli[0][1].toString(), QStringLiteral("46395000000139"));
    EXPECT_EQ(soli[0][3].toString(), QStringLiteral("11222333000181"));
    EXPECT_EQ(soli[0][5].toString(), QStringLiteral("45997418000153"));
    EXPECT_GT(soli[0][2].toInt(), 2);
    EXPECT_GT(soli[0][4].toInt(), 2);
    EXPECT_EQ(contar(QStringLiteral("PREFEITURA")), 3);
    EXPECT_EQ(contar(QStringLiteral("EMPRESA")), 4);
    // The counters end at the ids actually used: 3 for PREFEITURA, and 4 for EMPRESA after two new
    // companies.
    EXPECT_EQ(um(QStringLiteral("select ULT_ID from IDS where ENTIDADE = 'PREFEITURA'")).toInt(), 3);
    EXPECT_EQ(um(QStringLiteral("select ULT_ID from IDS where ENTIDADE = 'EMPRESA'")).toInt(), 4);
}

// Texts wider than their columns are cut when they are set, the states of the cities included;
// a second package with the same texts finds the rows the first one stored.
TEST_F(Recebimento, TextosMaisLargosQueAColunaSaoCortados)
{
    const QString cidade = QStringLiteral("São José dos Campos do Alto Paraíba");   // 35 characters
    // Three-letter states that are expected to be cut to two letters.
    const QVariantMap largos = {{QStringLiteral("UF_PREF"), QStringLiteral("SPX")},
                                {QStringLiteral("UF_RESP"), QStringLiteral("MGX")},
                                {QStringLiteral("UF_SOLI"), QStringLiteral("RJX")},
                                {QStringLiteral("CIDADE_SOLI"), cidade},
                                {QStringLiteral("BAIRRO_RESP"), cidade}};
    // Two runs with the same texts; the second must find the rows the first one stored.
    for (int numero : {80, 81}) {
        SCOPED_TRACE(numero);
        const Resultado x = receber({pacote(QStringLiteral("largo%1").arg(numero), com(pacotePadrao(numero), largos))});
        ASSERT_TRUE(x.concluiu) << x.erro.toStdString() << dialogos.textos().join(u'|').toStdString();
        EXPECT_EQ(x.r.recebidos, 1);
    }
    const auto cidades =
        m.consultarFora(QStringLiteral("select NOME, UF from CIDADE where ID_CIDADE > 1 order by ID_CIDADE"));
    // Itaquera SP (from SPX), Itaquera MG (from MGX) and the city cut to 30 characters with RJ:
    // three rows across both runs, so cut names match on the second run.
    EXPECT_EQ(cidades,
              (QList<QVariantList>{{QStringLiteral("Itaquera"), QStringLiteral("SP")},
                                   {QStringLiteral("Itaquera"), QStringLiteral("MG")},
                                   {cidade.left(30), QStringLiteral("RJ")}}));
    // The neighborhood is cut to 30 characters too, and stored once.
    EXPECT_EQ(contar(QStringLiteral("BAIRRO"), QStringLiteral("NOME = ?"), {cidade.left(30)}), 1);
    EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF")), 2);
}

TEST_F(Recebimento, ValoresOpcionaisEImagensInvalidas)
{
    // The first package stores a valid coat of arms, which later packages either keep or replace.
    const QByteArray brasao = apoio::jpeg(20, 20, 0x00ff00);
    QVariantMap v = pacotePadrao(20);
    v[QStringLiteral("BRASAO")] = brasao;
    ASSERT_TRUE(receber({pacote(QStringLiteral("A"), v)}).concluiu);

    // A second package: a broken coat of arms and signature, no state number, no officer.
    QVariantMap w = pacotePadrao(21);
    // Bytes that do not decode as an image: the stored coat of arms is expected to stay.
    w[QStringLiteral("BRASAO")] = QByteArray("\xFF\xD8 isto não é uma imagem");
    w[QStringLiteral("ASSINATURA")] = QByteArray("GIF89a");
    // An empty state number stores no AIDF_CONJ_ESTADO row.
    w[QStringLiteral("NUMERO_ESTADO")] = QString(QLatin1String(""));
    // With no officer id, the request's ID_USUARIO stays null, while the signature row is looked
    // up under ID_USUARIO 0 with its image null.
    w[QStringLiteral("ID_USUARIO_APROV")] = QVariant();
    // A null observation stores no OBSER_SOLI_AIDF row.
    w[QStringLiteral("OBSERVACAO")] = QVariant();
    dialogos.limpar();
    const Resultado x = receber({pacote(QStringLiteral("B"), w)});
    ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
    EXPECT_EQ(x.r.recebidos, 1);
    EXPECT_EQ(titulos(), QStringList{QStringLiteral("Informação")});

    EXPECT_EQ(um(QStringLiteral("select BRASAO from PREFEITURA")).toByteArray(), brasao);
    EXPECT_EQ(contar(QStringLiteral("AIDF_CONJ_ESTADO"), QStringLiteral("NUMERO_AIDF_PREF = 21")), 0);
    EXPECT_EQ(contar(QStringLiteral("OBSER_SOLI_AIDF"), QStringLiteral("NUMERO_AIDF_PREF = 21")), 0);
    EXPECT_TRUE(um(QStringLiteral("select ID_USUARIO from SOLIC_AIDF where NUMERO_AIDF_PREF = 21")).isNull());
    const auto assin =
        m.consultarFora(QStringLiteral("select NOME_USUARIO, IMAGEM from ASSINATURAS where ID_USUARIO = 0"));
    ASSERT_EQ(assin.size(), 1);
    EXPECT_EQ(assin[0][0].toString(), QStringLiteral("Maria Fiscal"));
    EXPECT_TRUE(assin[0][1].isNull());
    // A new image that decodes replaces the stored one, with or without the graphic field's header.
    const QByteArray outro = apoio::jpeg(24, 24, 0xff0000);
    // Four fixed bytes, then the image length in four bytes with the low byte first, then the
    // image. For example, a length of 0x0312 appends 0x12, 0x03, 0x00, 0x00.
    QByteArray comCabecalho("\x01\x00\x00\x01", 4);
    const quint32 n = quint32(outro.size());
    for (int i = 0; i < 4; ++i)
        comCabecalho.append(char((n >> (8 * i)) & 0xff));
    comCabecalho.append(outro);
    QVariantMap z = pacotePadrao(22);
    z[QStringLiteral("BRASAO")] = comCabecalho;
    ASSERT_TRUE(receber({pacote(QStringLiteral("C"), z)}).concluiu);
    // What is stored is the image alone, without the leading bytes.
    EXPECT_EQ(um(QStringLiteral("select BRASAO from PREFEITURA")).toByteArray(), outro);
}

TEST_F(Recebimento, TextosComAspasSaoGravadosEAchadosLiteralmente)
{
    QVariantMap v = pacotePadrao(30);
    // Values with quotes must be stored and matched literally.
    v[QStringLiteral("CNPJ_RESP")] = QStringLiteral("1' or '1'='1");
    v[QStringLiteral("CNPJ_SOLI")] = QStringLiteral("x'); --");
    v[QStringLiteral("CIDADE_RESP")] = QStringLiteral("Sant'Ana");
    v[QStringLiteral("UF_RESP")] = QStringLiteral("R'");
    v[QStringLiteral("BAIRRO_RESP")] = QStringLiteral("D'Ajuda");
    ASSERT_TRUE(receber({pacote(QStringLiteral("A"), v)}).concluiu);
    // A second request with the same texts; the counts below show it found every existing row
    // instead of adding new ones.
    v[QStringLiteral("NUMERO_AIDF")] = 31;
    ASSERT_TRUE(receber({pacote(QStringLiteral("B"), v)}).concluiu);

    EXPECT_EQ(contar(QStringLiteral("EMPRESA")), 2);
    EXPECT_EQ(contar(QStringLiteral("EMPRESA"), QStringLiteral("CNPJ_CPF = ?"), {QStringLiteral("1' or '1'='1")}), 1);
    EXPECT_EQ(contar(QStringLiteral("EMPRESA"), QStringLiteral("CNPJ_CPF = ?"), {QStringLiteral("x'); --")}), 1);
    EXPECT_EQ(contar(QStringLiteral("CIDADE"), QStringLiteral("NOME = ? and UF = ?"),
                     {QStringLiteral("Sant'Ana"), QStringLiteral("R'")}),
              1);
    EXPECT_EQ(contar(QStringLiteral("BAIRRO"), QStringLiteral("NOME = ?"), {QStringLiteral("D'Ajuda")}), 1);
    EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF")), 2);
}

// Every way a package can stop the run: its message (if any), no summary, no key, the name kept,
// the ATT*.TXT files gone, and no row of it left behind; a package received before it stays.
TEST_F(Recebimento, PacoteQueParaORecebimentoNaoDeixaRastro)
{
    // One way to stop the run. titulo is the title of the last message, or null when the run ends
    // with an error. texto is the message or the error text, or null when only the title is
    // checked.
    struct Caso
    {
        const char *nome;
        QVariantMap mudancas;
        QStringList omitir;
        const char *titulo;      // message shown by the run or by the data layer; nullptr: an error
        const char *texto;       // the message text, or the error text (%1 the package, %2 its packet)
    };
    const Caso casos[] = {
        {"cidade do responsável vazia",
         {{QStringLiteral("CIDADE_RESP"), QString(QLatin1String(""))}},
         {},
         "Operação Cancelada",
         "A cidadeo do endereço do responsável está em vazia."},
        {"bairro do responsável vazio",
         {{QStringLiteral("BAIRRO_RESP"), QString(QLatin1String(""))}},
         {},
         "Operação Cancelada",
         "O bairro do endereço do responsável está em vazio."},
        {"cidade do solicitante vazia",
         {{QStringLiteral("CIDADE_SOLI"), QString(QLatin1String(""))}},
         {},
         "Operação Cancelada",
         "A cidadeo do endereço do solicitante está em vazia."},
        {"bairro do solicitante vazio",
         {{QStringLiteral("BAIRRO_SOLI"), QString(QLatin1String(""))}},
         {},
         "Operação Cancelada",
         "O bairro do endereço do solicitante está em vazio."},
        {"prefeitura sem nome",
         {{QStringLiteral("NOME_PREF"), QStringLiteral("   ")}},
         {},
         "Aviso - Operação Cancelada",
         "O campo Prefeitura no cadastro de PREFEITURA  não pode ficar vazio."},
        {"observação em branco",
         {{QStringLiteral("OBSERVACAO"), QStringLiteral("  ")}},
         {},
         "Aviso - Operação Cancelada",
         nullptr},
        // The database refuses the value when the row is applied: the data layer's message.
        {"quantidade fora da coluna", {{QStringLiteral("QUANTIDADE"), 70000}}, {}, " Erro", nullptr},
        // What a person can act on: the field and the package, in Portuguese.
        {"campo ausente", {}, {QStringLiteral("OBSERVACAO")}, nullptr, "O pacote %1 não tem o campo OBSERVACAO."},
        {"número do pedido que não é número",
         {{QStringLiteral("NUMERO_AIDF"), QStringLiteral("12A")}},
         {},
         nullptr,
         "O campo NUMERO_AIDF do pacote %1 tem um valor inválido: '12A'"},
        {"número inicial por extenso",
         {{QStringLiteral("NUME_INICIAL"), QStringLiteral("dez")}},
         {},
         nullptr,
         "O campo NUME_INICIAL do pacote %1 tem um valor inválido: 'dez'"},
        {"fiscal que não é número",
         {{QStringLiteral("ID_USUARIO_APROV"), QStringLiteral("Maria")}},
         {},
         nullptr,
         "O campo ID_USUARIO_APROV do pacote %1 tem um valor inválido: 'Maria'"},
        {"data que não existe",
         {{QStringLiteral("EMITIDAEM"), QStringLiteral("31/02/2024 10:00:00")}},
         {},
         nullptr,
         "O campo EMITIDAEM do pacote %1 tem um valor inválido: '31/02/2024 10:00:00'"},
        {"data antes do ano 1",
         {{QStringLiteral("APROVADAEM"), QDateTime(QDate(-1, 6, 1), QTime(12, 0))}},
         {},
         nullptr,
         "Pacote de dados inválido: data-hora inválida no campo 'APROVADAEM' (arquivo %2)"},
    };
    // Two request numbers per case: numero for the good package and numero+1 for the bad one.
    int numero = 100;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        numero += 2;
        // "5", then numero padded to five digits, then "000191"; for example, 102 gives
        // "500102000191". The bad package uses "6" the same way.
        const QString cnpjBom = QStringLiteral("5%1000191").arg(numero, 5, 10, QLatin1Char('0'));
        const QString cnpjRuim = QStringLiteral("6%1000191").arg(numero, 5, 10, QLatin1Char('0'));
        const QString bom = pacote(QStringLiteral("bom"), pacotePadrao(numero, cnpjBom));
        QVariantMap v = com(pacotePadrao(numero + 1, cnpjRuim), k.mudancas);
        // Fresh company CNPJs starting with 7 and 8, so the last count can prove neither was
        // stored.
        v[QStringLiteral("CNPJ_RESP")] = QStringLiteral("7%1000191").arg(numero, 5, 10, QLatin1Char('0'));
        v[QStringLiteral("CNPJ_SOLI")] = QStringLiteral("8%1000191").arg(numero, 5, 10, QLatin1Char('0'));
        // A city and a neighborhood unique to this case, unless the case itself empties the
        // neighborhood.
        v[QStringLiteral("CIDADE_PREF")] = QStringLiteral("Cidade %1").arg(numero);
        if (!k.mudancas.contains(QStringLiteral("BAIRRO_RESP")))
            v[QStringLiteral("BAIRRO_RESP")] = QStringLiteral("Bairro %1").arg(numero);
        const QString ruim = pacote(QStringLiteral("ruim"), v, k.omitir);
        // ATT files in upper and lower case are expected to be deleted. XATT1.TXT does not start
        // with ATT and must stay.
        for (const char *att : {"ATT00001.TXT", "att2.txt"})
            apoio::gravar(arquivo(QLatin1String(att)), "anexo");
        apoio::gravar(arquivo(QStringLiteral("XATT1.TXT")), "fica");

        dialogos.limpar();
        pastasGravadas.clear();
        // The good package comes first and stays stored; the bad one stops the run.
        const Resultado x = receber({bom, ruim});
        EXPECT_FALSE(x.concluiu);
        if (k.titulo) {
            EXPECT_TRUE(x.abortou) << x.erro.toStdString();
            ASSERT_FALSE(dialogos.mostradas.isEmpty());
            EXPECT_EQ(dialogos.mostradas.last().titulo, QString::fromUtf8(k.titulo));
            if (k.texto) {
                EXPECT_EQ(dialogos.mostradas.last().texto, QString::fromUtf8(k.texto));
            }
        } else {
            // %1 becomes the package path in native form and %2 the packet path in the working
            // folder.
            const QString esperado =
                QString::fromUtf8(k.texto)
                    .replace(QLatin1String("%1"), QDir::toNativeSeparators(ruim))
                    .replace(QLatin1String("%2"), programa.path() + QStringLiteral("/Aidfs/ruim.Aidf"));
            EXPECT_EQ(x.erro, esperado);
            EXPECT_TRUE(dialogos.mostradas.isEmpty());
        }
        EXPECT_FALSE(titulos().contains(QStringLiteral("Informação")));
        EXPECT_TRUE(pastasGravadas.isEmpty());
        // The flag is back to 0 after the stopped run.
        EXPECT_EQ(dm.falhaGravacao, 0);
        EXPECT_FALSE(dm.emTransacao());
        EXPECT_EQ(status.last().texto, QStringLiteral("Aguardando..."));

        EXPECT_TRUE(existe(importado(QStringLiteral("bom"))));
        EXPECT_TRUE(existe(ruim));
        EXPECT_FALSE(existe(importado(QStringLiteral("ruim"))));
        EXPECT_FALSE(existe(arquivo(QStringLiteral("ATT00001.TXT"))));
        EXPECT_FALSE(existe(arquivo(QStringLiteral("att2.txt"))));
        EXPECT_TRUE(existe(arquivo(QStringLiteral("XATT1.TXT"))));
        // Only the good packet remains in the working folder; the bad one's packet is gone.
        EXPECT_EQ(extraidos(), QStringList{QStringLiteral("bom.Aidf")});

        EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF"), QStringLiteral("NUMERO_AIDF_PREF = ?"), {numero}), 1);
        EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF"), QStringLiteral("NUMERO_AIDF_PREF = ?"), {numero + 1}), 0);
        EXPECT_EQ(contar(QStringLiteral("PREFEITURA"), QStringLiteral("CNPJ = ?"), {cnpjRuim}), 0);
        EXPECT_EQ(
            contar(QStringLiteral("CIDADE"), QStringLiteral("NOME = ?"), {QStringLiteral("Cidade %1").arg(numero)}), 0);
        EXPECT_EQ(
            contar(QStringLiteral("BAIRRO"), QStringLiteral("NOME = ?"), {QStringLiteral("Bairro %1").arg(numero)}), 0);
        EXPECT_EQ(contar(QStringLiteral("EMPRESA"),
                         QStringLiteral("CNPJ_CPF starting with '7' or CNPJ_CPF starting with '8'")),
                  0);
        // The bad package kept its name, so it is removed here, along with XATT1.TXT, for the next
        // case.
        QFile::remove(ruim);
        QFile::remove(arquivo(QStringLiteral("XATT1.TXT")));
    }
}

TEST_F(Recebimento, ArquivoQueNaoDescompactaParaORecebimento)
{
    const QString bom = pacote(QStringLiteral("bom"), pacotePadrao(40));
    const QString danificado = arquivo(QStringLiteral("danificado.PrefGraf"));
    // Bytes that do not form an archive that can be extracted.
    apoio::gravar(danificado, "PK\x03\x04 não é um zip");
    const QString depois = pacote(QStringLiteral("depois"), pacotePadrao(41));
    apoio::gravar(arquivo(QStringLiteral("ATT1.TXT")), "x");

    // bom is received, danificado stops the run, and depois is never reached.
    const Resultado x = receber({bom, danificado, depois});
    EXPECT_TRUE(x.abortou);
    ASSERT_EQ(dialogos.mostradas.size(), 1);
    EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Erro"));
    EXPECT_EQ(dialogos.mostradas[0].icone, Icone::Erro);
    EXPECT_EQ(dialogos.mostradas[0].texto, QStringLiteral("Não consegui descompactar o arquivo ") + danificado);
    EXPECT_TRUE(existe(importado(QStringLiteral("bom"))));
    EXPECT_TRUE(existe(danificado));
    EXPECT_TRUE(existe(depois));
    // ATT files are deleted even when the run is stopped.
    EXPECT_FALSE(existe(arquivo(QStringLiteral("ATT1.TXT"))));
    EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF")), 1);
    EXPECT_TRUE(pastasGravadas.isEmpty());
}

TEST_F(Recebimento, PacoteSemOMembroEsperadoTerminaComErro)
{
    // X.PrefGraf holding Y.Aidf: nothing named X.Aidf comes out of it.
    const QString a = arquivo(QStringLiteral("X.PrefGraf"));
    // The archive is built as Y and then renamed to X, so its member is Y.Aidf.
    criarPacote(arquivo(QStringLiteral("Y.PrefGraf")), pacotePadrao(50));
    QFile::rename(arquivo(QStringLiteral("Y.PrefGraf")), a);
    const auto antes = contagens();
    const Resultado x = receber({a});
    EXPECT_FALSE(x.concluiu);
    // Only the fact of an error is checked here, not its text.
    EXPECT_FALSE(x.erro.isEmpty());
    EXPECT_TRUE(existe(a));
    EXPECT_EQ(contagens(), antes);
    EXPECT_FALSE(dm.emTransacao());
    // Whatever came out of the package is gone with it.
    EXPECT_EQ(extraidos(), QStringList());
}

// The data member is found whatever the letter case of its stored name and whatever code page a
// Windows writer stored it in (no UTF-8 flag), and nothing of it stays in the working folder.
TEST_F(Recebimento, MembroDeDadosAchadoPeloNomeSemCaixaNemCodigoDePagina)
{
    struct Caso
    {
        const char *pacote;     // file name without ".PrefGraf", UTF-8
        QByteArray membro;      // the member's stored name, raw
    };
    const Caso casos[] = {
        {"mixcase", "MIXCASE.AIDF"},
        {"São João", "S\xE3o Jo\xE3o.Aidf"},          // Windows-1252
        {"Ação Nº 7", "A\x87\xC6o N\xA7 7.aidf"},     // code page 850
        {"Pão", "P\xC6o.Aidf"},                        // code page 850 again, lower-case extension
        {"Fátima", "pasta/F\xA0tima.AIDF"},          // code page 437 or 850, inside a folder
    };
    // Bumped before each use, so the cases get request numbers 71 to 75.
    int numero = 70;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.pacote);
        const QString nome = QString::fromUtf8(k.pacote);
        const QString a = arquivo(nome + QStringLiteral(".PrefGraf"));
        // The fourth argument sets the member's stored name as raw bytes.
        criarPacote(a, pacotePadrao(++numero), {}, k.membro);
        dialogos.limpar();
        const Resultado x = receber({a});
        ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
        EXPECT_EQ(x.r.recebidos, 1);
        EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF"), QStringLiteral("NUMERO_AIDF_PREF = ?"), {numero}), 1);
        EXPECT_TRUE(existe(importado(nome)));
        EXPECT_EQ(extraidos(), QStringList());
    }
}

// A packet that reads but holds no record is a package that cannot be read, not one of another
// print shop: an error, and the package keeps its name to be sent again.
TEST_F(Recebimento, PacoteSemRegistroNaoPodeSerLido)
{
    const QString a = arquivo(QStringLiteral("vazio.PrefGraf"));
    // A packet with no record, written as the archive's only member.
    ArquivoZip::adicionar(a, QStringLiteral("vazio.Aidf"), PacotesAidf::novoAidf().escrever());
    const auto antes = contagens();
    const Resultado x = receber({a});
    EXPECT_FALSE(x.concluiu);
    EXPECT_EQ(x.erro,
              QStringLiteral("O pacote %1 não pôde ser lido: o pacote de dados vazio.Aidf não tem nenhum registro.")
                  .arg(QDir::toNativeSeparators(a)));
    EXPECT_TRUE(dialogos.mostradas.isEmpty()) << dialogos.textos().join(u'|').toStdString();
    EXPECT_TRUE(existe(a));
    EXPECT_FALSE(existe(importado(QStringLiteral("vazio"))));
    EXPECT_EQ(contagens(), antes);
    EXPECT_TRUE(extraidos().isEmpty());
}

// A package renamed after it was made holds its data packet under another name. It cannot be read,
// says why, keeps its name, and a file of the expected name left in the working folder by an
// earlier run is never taken for its content.
TEST_F(Recebimento, PacoteSemOPacoteDeDadosDoSeuNomeNaoPodeSerLido)
{
    // Runs once without, and once with, a leftover file of the expected name in the working
    // folder.
    for (const bool sobra : {false, true}) {
        SCOPED_TRACE(sobra ? "com um arquivo antigo do mesmo nome" : "sem nada na pasta de trabalho");
        const QString original = pacote(QStringLiteral("original"), pacotePadrao(96));
        const QString a = arquivo(QStringLiteral("renomeado.PrefGraf"));
        // Removed first because QFile::rename does not overwrite; the previous pass leaves this
        // file behind.
        QFile::remove(a);
        ASSERT_TRUE(QFile::rename(original, a));
        // The working-folder path of the packet name this package would need.
        const QString antigo = programa.path() + QStringLiteral("/Aidfs/renomeado.Aidf");
        if (sobra) {
            const QString outro = pacote(QStringLiteral("antigo"), pacotePadrao(97));
            // Its content is a real packet with request 97 taken from another package, so using it
            // would store a row; the unchanged counts show it was not read.
            apoio::gravar(antigo, ArquivoZip::lerMembro(outro, QStringLiteral("antigo.Aidf")));
            QFile::remove(outro);
        }
        const auto antes = contagens();
        dialogos.limpar();
        const Resultado x = receber({a});
        EXPECT_FALSE(x.concluiu);
        EXPECT_EQ(x.erro,
                  QStringLiteral("O pacote %1 não pôde ser lido: ele não contém o pacote de dados renomeado.Aidf.")
                      .arg(QDir::toNativeSeparators(a)));
        EXPECT_TRUE(existe(a));
        EXPECT_EQ(contagens(), antes);
        EXPECT_FALSE(extraidos().contains(QStringLiteral("original.Aidf")));
        QFile::remove(antigo);
    }
}

// The other members of a package are extracted, then removed once their package is handled; only
// the data packet follows its own rule (the one opened last goes at the end of the run).
TEST_F(Recebimento, OutrosMembrosSaoApagadosQuandoOPacoteETratado)
{
    const QString primeiro = pacote(QStringLiteral("primeiro"), pacotePadrao(90));
    // Extra members besides the data packet.
    ArquivoZip::adicionar(primeiro, QStringLiteral("brasao.jpg"), apoio::jpeg(10, 10, 0x123456));
    ArquivoZip::adicionar(primeiro, QStringLiteral("leia-me.txt"), "leia");
    const QString outra =
        pacote(QStringLiteral("outra"),
               com(pacotePadrao(91), {{QStringLiteral("CNPJ_GRAF"), QStringLiteral("99888777000166")}}));
    ArquivoZip::adicionar(outra, QStringLiteral("anexo.pdf"), "%PDF");
    // Same request number 90 as primeiro, so its request already exists and it is not received.
    const QString repetido = pacote(QStringLiteral("repetido"), pacotePadrao(90));
    ArquivoZip::adicionar(repetido, QStringLiteral("outro.bin"), "x");

    const Resultado x = receber({primeiro, outra, repetido});
    ASSERT_TRUE(x.concluiu) << x.erro.toStdString();
    EXPECT_EQ(x.r.recebidos, 1);
    // The foreign packet and the last one opened (repetido) are gone, so only primeiro's packet is
    // left.
    EXPECT_EQ(extraidos(), QStringList{QStringLiteral("primeiro.Aidf")});
}

// A package that would fill the disk is refused before anything is written, with the reason.
TEST_F(Recebimento, PacoteQuePassaDosLimitesNaoEDescompactado)
{
    struct Caso
    {
        const char *nome;
        // Adds members to the package so that it crosses one limit.
        std::function<void(const QString &)> encher;
        const char *motivo;
    };
    const Caso casos[] = {
        {"muitos arquivos",
         [](const QString &a) {
             // Adds kMaximoMembrosPacote members on top of the data packet, one more than the
             // limit named in the message.
             for (int i = 0; i < ArquivoZip::kMaximoMembrosPacote; ++i)
                 ArquivoZip::adicionar(a, QStringLiteral("f%1.txt").arg(i), "x");
         },
         "guarda 101 arquivos; um pacote pode guardar no máximo 100"},
        {"muitos bytes",
         [](const QString &a) {
             // Three members of 100 MiB each, 300 MiB unpacked, which is above the 256 MiB in the
             // message.
             const QByteArray zeros(100 * 1024 * 1024, '\0');
             for (int i = 0; i < 3; ++i)
                 ArquivoZip::adicionar(a, QStringLiteral("grande%1.bin").arg(i), zeros);
         },
         "descompactado passa de 256 MiB, o máximo de um pacote"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        const QString a = pacote(QStringLiteral("cheio"), pacotePadrao(95));
        k.encher(a);
        dialogos.limpar();
        const auto antes = contagens();
        const Resultado x = receber({a});
        EXPECT_TRUE(x.abortou) << x.erro.toStdString();
        ASSERT_EQ(dialogos.mostradas.size(), 1);
        EXPECT_EQ(dialogos.mostradas[0].titulo, QStringLiteral("Erro"));
        // Two lines separated by "\r". arg with two arguments fills both %1 with the path and %2
        // with the reason.
        EXPECT_EQ(dialogos.mostradas[0].texto,
                  QStringLiteral("Não consegui descompactar o arquivo %1\rO arquivo %1 %2")
                      .arg(a, QString::fromUtf8(k.motivo)));
        EXPECT_TRUE(existe(a));
        EXPECT_EQ(extraidos(), QStringList());
        EXPECT_EQ(contagens(), antes);
    }
}

TEST_F(Recebimento, EscolhaCanceladaNaoFazNada)
{
    apoio::gravar(arquivo(QStringLiteral("ATT1.TXT")), "x");
    const auto antes = contagens();
    // An empty list plays a cancelled choice.
    const Resultado x = receber({});
    ASSERT_TRUE(x.concluiu);
    EXPECT_FALSE(x.r.escolheu);
    EXPECT_TRUE(dialogos.mostradas.isEmpty());
    EXPECT_TRUE(pastasGravadas.isEmpty());
    // ATT files are left alone when nothing was chosen.
    EXPECT_TRUE(existe(arquivo(QStringLiteral("ATT1.TXT"))));
    // The working folder is not even created.
    EXPECT_FALSE(QFileInfo::exists(programa.path() + QStringLiteral("/Aidfs")));
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0].texto, QStringLiteral("Aguardando..."));
    EXPECT_EQ(contagens(), antes);
}

TEST_F(Recebimento, PastaDeTrabalhoQueNaoPodeSerCriadaEUmErro)
{
    // The program's folder holds a file where the working folder should be.
    apoio::gravar(programa.path() + QStringLiteral("/Aidfs"), "não é pasta");
    const QString a = pacote(QStringLiteral("A"), pacotePadrao(60));
    const Resultado x = receber({a});
    EXPECT_FALSE(x.concluiu);
    // The error text starts with "I/O error".
    EXPECT_TRUE(x.erro.startsWith(QStringLiteral("I/O error"))) << x.erro.toStdString();
    EXPECT_TRUE(existe(a));
    EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF")), 0);
}

// Command 2 of the main window: the starting folder from the configuration file, the status line
// and the progress while the packages go in, the folder written back.
TEST_F(Recebimento, ComandoDaJanelaPrincipal)
{
    // Written by hand: other letter cases, a folder with a comma and a semicolon in its name.
    const QString ini = programa.filePath(QStringLiteral("Lumaro.INI"));
    // Lower-case section and key, and a value holding a comma, a semicolon and one byte outside
    // UTF-8; the expected folder below shows that byte read as an accented letter.
    apoio::gravar(ini, "[geral]\r\narquivo_aidf=/onde/recebi, em 2026; da \xfaltima vez/\r\n");
    TfrmPrincipal janela(dm, programa.path());
    // Connects the receiving command to the window before it is run.
    ligarRecebimento(janela, dm);
    auto *progressoJanela = janela.findChild<QLabel *>(QStringLiteral("lblProgresso"));
    ASSERT_TRUE(progressoJanela);

    const QString a = pacote(QStringLiteral("A"), pacotePadrao(80));
    const QString b = pacote(QStringLiteral("B"),
                             com(pacotePadrao(81), {{QStringLiteral("CNPJ_GRAF"), QStringLiteral("99888777000166")}}));
    // The scripted file dialog returns A and then B.
    dialogos.arquivosAbrir = {{a, b}};
    QStringList durante;
    // At each shown message, records the status text and, if the progress label is visible, its
    // text.
    dialogos.aoMostrar = [&](const Mensagem &) {
        durante << janela.textoStatus() + QLatin1Char('|')
                + (progressoJanela->isVisibleTo(&janela) ? progressoJanela->text() : QString());
    };
    janela.executarComando(2);

    ASSERT_EQ(dialogos.escolhas.size(), 1);
    EXPECT_EQ(dialogos.escolhas[0].pasta, QStringLiteral("/onde/recebi, em 2026; da última vez/"));
    // The warning about B appears while progress shows package 2. The summary appears while the
    // status is still busy but the progress text is already empty.
    EXPECT_EQ(durante,
              (QStringList{QStringLiteral("  Recebendo arquivo...|Pacote 2 de 2: B.PrefGraf"),
                           QStringLiteral("  Recebendo arquivo...|")}));
    EXPECT_EQ(dialogos.mostradas.last().texto, QStringLiteral("Operação Concluída. Foi importado um arquivo."));
    EXPECT_EQ(janela.textoStatus(), QStringLiteral("Aguardando..."));
    EXPECT_EQ(janela.corPainelStatus(), QColor(230, 230, 230));
    // The progress label is hidden once the run ends.
    EXPECT_FALSE(progressoJanela->isVisibleTo(&janela));
    // The file is rewritten with the package folder plus "/", keeping the key's lower-case
    // spelling.
    EXPECT_EQ(apoio::ler(ini), "[geral]\r\narquivo_aidf=" + QFile::encodeName(entrada.path()) + "/\r\n");
    // Only A is stored; B belongs to another print shop.
    EXPECT_EQ(contar(QStringLiteral("SOLIC_AIDF")), 1);
}

// --- the command-line tool -------------------------------------------------------------------

struct FerramentaReceber : ::testing::Test
{
    QTemporaryDir pasta;
    BaseTemporaria base;

    void SetUp() override
    {
        // A copy of the tool of its own: its working folder and configuration file live beside it.
        ASSERT_TRUE(QFile::copy(apoio::ferramenta(), pasta.path() + QStringLiteral("/lumaro-pacote")));
        // Seeds the database through its own connection: new ids from SP_NOVO_ID for a
        // neighborhood and a city, then print shop 1 with kCnpjGrafica, so standard packages count
        // as this shop's.
        Conexao c;
        c.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
        const QVariant bairro = c.executar(QStringLiteral("execute procedure SP_NOVO_ID('BAIRRO')")).value(0);
        const QVariant cidade = c.executar(QStringLiteral("execute procedure SP_NOVO_ID('CIDADE')")).value(0);
        c.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (?, 'Centro')"), {bairro});
        c.executar(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (?, 'São Paulo', 'SP')"), {cidade});
        c.executar(
            QStringLiteral("insert into GRAFICA (ID_GRAFICA, RAZAO_SOCIAL, CNPJ, ENDERECO, ID_BAIRRO, ID_CIDADE, "
                           "TELEFONE, EMAIL) values (1, 'Gráfica', ?, 'Rua A', ?, ?, '1', 'a@b.c')"),
            {kCnpjGrafica, bairro, cidade});
    }
    QString ferramenta() const { return pasta.path() + QStringLiteral("/lumaro-pacote"); }
    QString arquivo(const QString &nome) const { return pasta.path() + QLatin1Char('/') + nome; }
    // Opens a fresh connection for each query and returns the first column of the first row, or a
    // null QVariant when there is no row.
    QVariant um(const QString &sql)
    {
        Conexao c;
        c.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
        const auto r = c.consultar(sql);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }
};

TEST_F(FerramentaReceber, ReceberImprimeAsMensagensESaiComZero)
{
    const QString a = arquivo(QStringLiteral("A.PrefGraf"));
    const QString b = arquivo(QStringLiteral("B.PrefGraf"));
    const QString c = arquivo(QStringLiteral("C.PrefGraf"));
    criarPacote(a, pacotePadrao(1));
    criarPacote(b, com(pacotePadrao(2), {{QStringLiteral("CNPJ_GRAF"), QStringLiteral("99888777000166")}}));
    criarPacote(c, pacotePadrao(3));

    // The tool takes the "receber" command, --base with the database path, then the package files.
    const auto x =
        apoio::executar(ferramenta(), {QStringLiteral("receber"), QStringLiteral("--base"), base.caminho(), a, b, c});
    EXPECT_EQ(x.codigo, 0) << x.erro.toStdString();
    // Each message is printed on standard output as "Title: text", one per line, in the order
    // shown.
    EXPECT_EQ(QString::fromLocal8Bit(x.saida),
              QStringLiteral("AViso: O arquivo ") + b
                  + QStringLiteral(" não pertence a sua gráfica por isso ele não será recebido.\n"
                                   "Informação: Operação Concluída. Foram importados 2 arquivos\n"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from SOLIC_AIDF")).toInt(), 2);
    // The foreign package is renamed, just as in the window.
    EXPECT_TRUE(QFileInfo::exists(arquivo(QStringLiteral("B.Imp"))));
    // A database named on the command line leaves the configuration file alone.
    EXPECT_FALSE(QFileInfo::exists(arquivo(QStringLiteral("Lumaro.INI"))));
}

// Another program holding the database (an embedded engine of its own, here this test's) is said
// in the operator's words, not in Firebird's lock text.
TEST_F(FerramentaReceber, BancoEmUsoDitoEmPortugues)
{
    const QString a = arquivo(QStringLiteral("A.PrefGraf"));
    criarPacote(a, pacotePadrao(1));
    // Kept open for the whole call, this connection holds the database while the tool runs.
    Conexao outro;
    outro.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));

    const auto x =
        apoio::executar(ferramenta(), {QStringLiteral("receber"), QStringLiteral("--base"), base.caminho(), a});
    // Exit code 1, with the message on standard error after the "lumaro-pacote receber: " prefix.
    EXPECT_EQ(x.codigo, 1);
    EXPECT_EQ(
        QString::fromUtf8(x.erro),
        QStringLiteral("lumaro-pacote receber: O banco de dados está em uso por outro recebimento ou outro programa. "
                       "Tente de novo quando ele terminar.\n"));
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(FerramentaReceber, PerguntasRespondidasPorSimOuNao)
{
    const QString a = arquivo(QStringLiteral("A.PrefGraf"));
    criarPacote(a, pacotePadrao(8));
    ASSERT_EQ(
        apoio::executar(ferramenta(), {QStringLiteral("receber"), QStringLiteral("--base"), base.caminho(), a}).codigo,
        0);
    {
        Conexao c;
        c.abrir(base.caminho(), QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
        // Status 3 makes the next package ask its question.
        c.executar(QStringLiteral("update SOLIC_AIDF set STATUS = '3'"));
    }
    const QString pergunta =
        QStringLiteral("Pergunta: A A.I.D.F. número 8 da Prefeitura de Prefeitura Municipal de Itaquera foi "
                       "recusada por você. Você deseja recebe-la novamente?");
    // Rebuilt because the first run renamed A.PrefGraf to A.Imp.
    criarPacote(a, pacotePadrao(8));
    // Without --sim the question is answered No: nothing is received, and a stays in place for the
    // third run.
    auto x = apoio::executar(ferramenta(), {QStringLiteral("receber"), QStringLiteral("--base"), base.caminho(), a});
    EXPECT_EQ(x.codigo, 0);
    // Only the start of the answer mark is compared: the console writes "Não" its own way.
    QStringList linhas = QString::fromLocal8Bit(x.saida).split(u'\n');
    // Three pieces: two lines plus the empty piece after the final newline.
    ASSERT_EQ(linhas.size(), 3) << x.saida.toStdString();
    EXPECT_TRUE(linhas[0].startsWith(pergunta + QStringLiteral(" [N"))) << linhas[0].toStdString();
    EXPECT_EQ(linhas[1], QStringLiteral("Informação: Operação Concluída. Nenhum arquivo foi importado"));
    EXPECT_EQ(um(QStringLiteral("select STATUS from SOLIC_AIDF")).toString(), QStringLiteral("3"));

    // --sim answers Yes, prints "[Sim]" after the question and reopens the request with status 2.
    x = apoio::executar(
        ferramenta(),
        {QStringLiteral("receber"), QStringLiteral("--sim"), QStringLiteral("--base"), base.caminho(), a});
    EXPECT_EQ(x.codigo, 0);
    EXPECT_EQ(QString::fromLocal8Bit(x.saida),
              pergunta + QStringLiteral(" [Sim]\nInformação: Operação Concluída. Foi importado um arquivo.\n"));
    EXPECT_EQ(um(QStringLiteral("select STATUS from SOLIC_AIDF")).toString(), QStringLiteral("2"));
}

TEST_F(FerramentaReceber, RecebimentoInterrompidoSaiComErro)
{
    const QString a = arquivo(QStringLiteral("A.PrefGraf"));
    const QString b = arquivo(QStringLiteral("B.PrefGraf"));
    criarPacote(a, pacotePadrao(1));
    // An empty requester neighborhood stops the run after A has been received.
    criarPacote(b, com(pacotePadrao(2), {{QStringLiteral("BAIRRO_SOLI"), QString(QLatin1String(""))}}));
    const auto x =
        apoio::executar(ferramenta(), {QStringLiteral("receber"), QStringLiteral("--base"), base.caminho(), a, b});
    EXPECT_NE(x.codigo, 0);
    // Only the cancel message is printed, with no summary.
    EXPECT_EQ(QString::fromLocal8Bit(x.saida),
              QStringLiteral("Operação Cancelada: O bairro do endereço do solicitante está em vazio.\n"));
    EXPECT_EQ(um(QStringLiteral("select list(NUMERO_AIDF_PREF) from SOLIC_AIDF")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo::exists(b));

    // A missing field is an error, printed as the error display shows it.
    criarPacote(b, pacotePadrao(2), {QStringLiteral("TIPO")});
    const auto y =
        apoio::executar(ferramenta(), {QStringLiteral("receber"), QStringLiteral("--base"), base.caminho(), b});
    EXPECT_NE(y.codigo, 0);
    EXPECT_TRUE(
        QString::fromLocal8Bit(y.saida).endsWith(QStringLiteral(": O pacote %1 não tem o campo TIPO.\n").arg(b)))
        << y.saida.toStdString();

    // No package files given: exit code 2.
    const auto z = apoio::executar(ferramenta(), {QStringLiteral("receber"), QStringLiteral("--base"), base.caminho()});
    EXPECT_EQ(z.codigo, 2);
}

TEST_F(FerramentaReceber, BancoDaConfiguracaoEPastaGravadaNela)
{
    // Written by hand: a comment in Windows-1252, the section in other letter case, a second section.
    const QByteArray antes = "; configura\xe7\xe3o\r\n[Geral]\r\nBD=" + QFile::encodeName(base.caminho())
        + "\r\n\r\n[AVISO]\r\nApresenta=0\r\n";
    apoio::gravar(arquivo(QStringLiteral("Lumaro.INI")), antes);
    QTemporaryDir entrada;
    const QString a = entrada.path() + QStringLiteral("/A.PrefGraf");
    criarPacote(a, pacotePadrao(5));
    // Without --base the tool takes the database from the configuration file beside it.
    const auto x = apoio::executar(ferramenta(), {QStringLiteral("receber"), a});
    EXPECT_EQ(x.codigo, 0) << x.saida.toStdString() << x.erro.toStdString();
    EXPECT_EQ(um(QStringLiteral("select count(*) from SOLIC_AIDF")).toInt(), 1);
    // The file must equal the original with one ARQUIVO_AIDF line added at the end of [Geral],
    // before the blank line, and every other byte unchanged.
    EXPECT_EQ(
        apoio::ler(arquivo(QStringLiteral("Lumaro.INI"))),
        QByteArray(antes).replace("\r\n\r\n", "\r\nARQUIVO_AIDF=" + QFile::encodeName(entrada.path()) + "/\r\n\r\n"));
}

} // namespace
