// The data packet reader and writer, checked against the fixtures written by the platform itself and the
// reference decoder.
#include "Apoio.h"

#include "Erros.h"
#include "PacoteDados.h"
#include "PacotesAidf.h"
#include "Win1252.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

using namespace lumaro;

namespace {

std::string s(const QString &t)
{
    return t.toStdString();
}

// Checks our parameters against the reference decoder's JSON list, position by position, after
// first requiring equal counts. A value is compared as text under "s", as an integer string under
// "i", or as a list of integer strings under "lista". A parameter whose JSON value has none of
// these keys only has its name and words checked.
void comparaParametros(const QList<ParametroPacote> &nossos, const QJsonArray &esperados, const QString &onde)
{
    // ASSERT_EQ inside a void helper returns from the helper only. A count mismatch stops the
    // indexing below from running past the JSON array, but the calling test keeps going.
    ASSERT_EQ(nossos.size(), esperados.size()) << s(onde);
    for (qsizetype i = 0; i < nossos.size(); ++i) {
        const QJsonObject e = esperados[i].toObject();
        const ParametroPacote &p = nossos[i];
        EXPECT_EQ(p.nome, e[u"nome"].toString()) << s(onde);
        EXPECT_EQ(p.palavraTamanho, e[u"tamanho"].toInt()) << s(onde + u' ' + p.nome);
        EXPECT_EQ(p.palavraTipo, e[u"tipo"].toInt()) << s(onde + u' ' + p.nome);
        // Parameter values through their own decoding: texts, integers, arrays.
        const QJsonObject v = e[u"valor"].toObject();
        // The value is decoded from the parameter's own bytes by valor(), so this checks that
        // decoding and not just the stored words.
        const QVariant nosso = p.valor();
        if (v.contains(u"s"))
            EXPECT_EQ(nosso.toString(), v[u"s"].toString()) << s(onde + u' ' + p.nome);
        else if (v.contains(u"i"))
            EXPECT_EQ(nosso.toString(), v[u"i"].toString()) << s(onde + u' ' + p.nome);
        else if (v.contains(u"lista")) {
            // Both sides become string lists, so integer arrays compare equal whatever QVariant
            // integer type our side produced.
            QStringList a, b;
            for (const QVariant &x : nosso.toList())
                a << x.toString();
            for (const QJsonValue &x : v[u"lista"].toArray())
                b << x.toObject()[u"i"].toString();
            EXPECT_EQ(a, b) << s(onde + u' ' + p.nome);
        }
    }
}

// Compares field descriptors one level at a time and recurses into nested tables only when the
// oracle lists "filhos" for that field. Each field is checked for name, size word, type word,
// attributes and parameters.
void comparaCampos(const QList<CampoPacote> &nossos, const QJsonArray &esperados, const QString &onde)
{
    ASSERT_EQ(nossos.size(), esperados.size()) << s(onde);
    for (qsizetype i = 0; i < nossos.size(); ++i) {
        const QJsonObject e = esperados[i].toObject();
        const CampoPacote &c = nossos[i];
        // Failure messages carry the full path of parent names, so a mismatch deep in a nested
        // table can be located.
        const QString aqui = onde + QStringLiteral(" campo ") + c.nome;
        EXPECT_EQ(c.nome, e[u"nome"].toString()) << s(onde);
        EXPECT_EQ(c.palavraTamanho, e[u"tamanho"].toInt()) << s(aqui);
        EXPECT_EQ(c.palavraTipo, e[u"tipo"].toInt()) << s(aqui);
        EXPECT_EQ(c.atributos, e[u"atributos"].toInt()) << s(aqui);
        // Even with matching words, every field must have been mapped to a known kind;
        // Desconhecido means the reader fell through its type mapping.
        EXPECT_NE(c.tipo, TipoCampo::Desconhecido) << s(aqui);
        comparaParametros(c.parametros, e[u"parametros"].toArray(), aqui);
        if (e.contains(u"filhos"))
            comparaCampos(c.filhos, e[u"filhos"].toArray(), aqui);
    }
}

// Every field, parameter, stored row and current record against the reference decoder's reading.
void comparaComOraculo(const PacoteDados &p, const QJsonObject &o, const QString &nome)
{
    // The oracle reports a file it could not decode with an "erro" key; nothing else in that
    // object is meaningful, so the comparison stops here.
    ASSERT_FALSE(o.contains(u"erro")) << s(nome) << ": " << s(o[u"erro"].toString());
    const QJsonArray versao = o[u"versao"].toArray();
    // Only the major version number is compared.
    EXPECT_EQ(p.versaoPrincipal(), versao[0].toInt()) << s(nome);
    comparaCampos(p.campos, o[u"campos"].toArray(), nome);

    // The oracle lists CHANGE_LOG among the packet parameters, but our packet-level parameter list
    // is expected without it, so it is filtered out before comparing.
    QJsonArray semLog;
    for (const QJsonValue &x : o[u"parametros"].toArray())
        if (x.toObject()[u"nome"].toString() != u"CHANGE_LOG")
            semLog.append(x);
    comparaParametros(p.parametros, semLog, nome + QStringLiteral(" (pacote)"));

    // Stored rows are compared in file order, each with its status word and one mark per field,
    // before any change log is applied.
    const QJsonArray linhas = o[u"linhas"].toArray();
    ASSERT_EQ(p.linhas().size(), linhas.size()) << s(nome);
    for (qsizetype r = 0; r < linhas.size(); ++r) {
        const QJsonObject l = linhas[r].toObject();
        const LinhaPacote &nossa = p.linhas()[r];
        EXPECT_EQ(nossa.estado, l[u"estado"].toInt()) << s(nome) << " linha " << r;
        const QJsonArray valores = l[u"valores"].toArray();
        ASSERT_EQ(nossa.valores.size(), valores.size());
        for (qsizetype i = 0; i < valores.size(); ++i) {
            const QJsonObject v = valores[i].toObject();
            const QString k = v[u"k"].toString();
            // Maps the oracle's kind to our mark: "nulo" to Nulo, "inalterado" to NaoAlterado,
            // anything else to Valor.
            const quint8 marca = k == u"nulo" ? LinhaPacote::Nulo
                : k == u"inalterado"          ? LinhaPacote::NaoAlterado
                                              : LinhaPacote::Valor;
            EXPECT_EQ(nossa.marcas[i], marca) << s(nome) << " linha " << r << " " << s(p.campos[i].nome);
            // An unchanged value carries no data in the row, so only its mark is compared.
            if (marca != LinhaPacote::NaoAlterado) {
                // apoio::diferenca returns an empty string when the values agree, otherwise a
                // description that goes into the failure message.
                const QString d = apoio::diferenca(p.campos[i], nossa.valores[i], v);
                EXPECT_TRUE(d.isEmpty()) << s(nome) << " linha " << r << " " << s(p.campos[i].nome) << ": " << s(d);
            }
        }
    }

    // Current records, the result of applying the change log to the stored rows, are compared
    // value by value with the oracle's "registros".
    const QJsonArray registros = o[u"registros"].toArray();
    ASSERT_EQ(p.registros.size(), registros.size()) << s(nome);
    for (qsizetype r = 0; r < registros.size(); ++r) {
        const QJsonArray valores = registros[r].toArray();
        ASSERT_EQ(p.registros[r].size(), valores.size());
        for (qsizetype i = 0; i < valores.size(); ++i) {
            const QString d = apoio::diferenca(p.campos[i], p.registros[r][i], valores[i].toObject());
            EXPECT_TRUE(d.isEmpty()) << s(nome) << " registro " << r << " " << s(p.campos[i].nome) << ": " << s(d);
        }
    }
}

// Where two byte strings first differ, or -1; keeps a failing comparison of large packets readable.
qsizetype diferenca(const QByteArray &a, const QByteArray &b)
{
    // Only the common length is scanned. For example, "abcd" against "abXd" gives 2, "ab" against
    // "abc" gives 2 (the shorter length), and identical arrays give -1.
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? -1 : n;
}

// Runs f and reports whether it threw Erro, copying the message into *texto when a pointer is
// given. If nothing is thrown, the result is false and texto is left as it was. Exceptions of
// other types are not caught, so they fail the calling test.
bool ehInvalido(const std::function<void()> &f, QString *texto = nullptr)
{
    try {
        f();
    } catch (const Erro &e) {
        if (texto)
            *texto = e.texto();
        return true;
    }
    return false;
}

// Writes v little-endian, low byte first; positions pos and pos + 1 must already exist in b.
void poe16(QByteArray &b, qsizetype pos, quint16 v)
{
    b[pos] = char(v);
    b[pos + 1] = char(v >> 8);
}

// Writes v little-endian at pos: 0x12345678 becomes the bytes 78 56 34 12.
void poe32(QByteArray &b, qsizetype pos, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char(v >> (8 * i));
}

// Reads a little-endian unsigned 16-bit word: the bytes 10 27 give 0x2710, which is 10000.
quint16 le16(const QByteArray &b, qsizetype pos)
{
    return quint16(uchar(b[pos]) | (uchar(b[pos + 1]) << 8));
}

// Builds a packet with the given fields and one record. The record length is not checked here, so
// a mismatch first shows up when escrever is called, which one test relies on.
PacoteDados pacoteDe(QList<CampoPacote> campos, QVariantList registro)
{
    PacoteDados p(std::move(campos));
    p.registros.append(std::move(registro));
    return p;
}

} // namespace

// Reads every fixture from disk and compares it field by field and value by value with the
// oracle's decoding of the same files, obtained in a single call.
TEST(PacoteFixtures, CadaFixtureLidaComoOOraculoLe)
{
    LUMARO_EXIGIR_EXTERNO();
    const QStringList arquivos = apoio::fixtures();
    ASSERT_FALSE(arquivos.isEmpty());
    const QJsonObject oraculo = apoio::oraculo(arquivos);
    for (const QString &a : arquivos) {
        const QString nome = QFileInfo(a).fileName();
        SCOPED_TRACE(s(nome));
        PacoteDados p;
        // ASSERT_NO_THROW ends the whole test at the first fixture that fails to parse, so the
        // fixtures after it are not checked in that run.
        ASSERT_NO_THROW(p = PacoteDados::lerArquivo(a));
        comparaComOraculo(p, oraculo[nome].toObject(), nome);
    }
}

// Spot checks of known values, kinds, subtypes and flags in particular fixtures, complementing the
// generic oracle comparison.
TEST(PacoteFixtures, OQueAProcedenciaDescreve)
{
    LUMARO_EXIGIR_EXTERNO();
    const QString pasta = apoio::pastaFixtures() + u'/';
    const PacoteDados events = PacoteDados::lerArquivo(pasta + "events.cds");
    EXPECT_EQ(events.valor("Event_Date"), QDate(1996, 6, 15));
    EXPECT_EQ(events.valor("Event_Time"), QTime(10, 0));
    EXPECT_EQ(events.campo("Ticket_price").subtipo, "Money");
    // Masking with SomenteLeitura checks that one flag whatever other attribute bits are set.
    EXPECT_EQ(events.campo("EventNo").atributos & CampoPacote::SomenteLeitura, CampoPacote::SomenteLeitura);
    EXPECT_EQ(events.campo("Event_Photo").tipo, TipoCampo::Grafico);
    EXPECT_EQ(events.campo("Event_Description").tipo, TipoCampo::Memo);

    const PacoteDados customer = PacoteDados::lerArquivo(pasta + "customer.cds");
    EXPECT_EQ(customer.valor("Company"), "Kauai Dive Shoppe");
    EXPECT_EQ(customer.valor("LastInvoiceDate"), QDateTime(QDate(1995, 2, 2), QTime(1, 5, 3)));

    const PacoteDados vendas = PacoteDados::lerArquivo(pasta + "Vendas.cds");
    EXPECT_EQ(vendas.linhas().size(), 9);
    EXPECT_EQ(vendas.registros.size(), 9);
    // A first-row status of 4 is the same status the rewrite test below treats as a pending
    // insertion.
    EXPECT_EQ(vendas.linhas()[0].estado, 4);
    EXPECT_EQ(vendas.valor("DataVenda"), QDate(2001, 6, 21));

    // Windows-1252 text, and a change log whose edits replace earlier versions.
    const PacoteDados clientes = PacoteDados::lerArquivo(pasta + "Clientes.cds");
    EXPECT_EQ(clientes.linhas().size(), 18);
    EXPECT_EQ(clientes.valor("Nome"), QStringLiteral("Carlos Maçaranduba"));

    // An appended row whose fields were never assigned reads as all NULL, not as missing.
    const PacoteDados dados = PacoteDados::lerArquivo(pasta + "bingo_dados.cds");
    ASSERT_EQ(dados.registros.size(), 1);
    for (const QVariant &v : dados.registros[0])
        EXPECT_TRUE(v.isNull());

    const PacoteDados premios = PacoteDados::lerArquivo(pasta + "bingo_premios.cds");
    ASSERT_EQ(premios.registros.size(), 1);
    // In contrast with bingo_dados, every value here is present but empty, so the reader must keep
    // an empty string distinct from NULL.
    for (const QVariant &v : premios.registros[0]) {
        EXPECT_FALSE(v.isNull());
        EXPECT_EQ(v.toString(), QString());
    }

    const PacoteDados vazio = PacoteDados::lerArquivo(pasta + "Clientes_empty.cds");
    EXPECT_EQ(vazio.campos.size(), 7);
    EXPECT_TRUE(vazio.registros.isEmpty());
    // Reading an existing field from a packet with no records gives a null value rather than
    // throwing.
    EXPECT_TRUE(vazio.valor(vazio.campos[0].nome).isNull());

    const PacoteDados biolife = PacoteDados::lerArquivo(pasta + "biolife.cds");
    // Names containing spaces and parentheses are found exactly as stored.
    EXPECT_GE(biolife.indiceCampo("species name"), 0);
    EXPECT_GE(biolife.indiceCampo("Length (cm)"), 0);

    const PacoteDados vendors = PacoteDados::lerArquivo(pasta + "vendors.cds");
    int verdadeiros = 0, falsos = 0;
    const int i = vendors.indiceCampo("Preferred");
    ASSERT_GE(i, 0);
    // NULL values are skipped; both counters must end up positive, which proves booleans decode to
    // both true and false.
    for (const QVariantList &r : vendors.registros)
        if (!r[i].isNull())
            (r[i].toBool() ? verdadeiros : falsos)++;
    EXPECT_GT(verdadeiros, 0);
    EXPECT_GT(falsos, 0);

    // Deleted rows of the change log are not current records.
    const PacoteDados products = PacoteDados::lerArquivo(pasta + "Products.cds");
    EXPECT_EQ(products.linhas().size(), 206);
    // Fewer records than the 206 stored rows shows that some rows, like the one at index 117 with
    // status 0x0E, do not become current records.
    EXPECT_EQ(products.linhas()[117].estado, 0x0E);
    EXPECT_LT(products.registros.size(), 206);
}

// For each fixture, a byte-exact rewrite is checked whenever the right form can be inferred from
// the row statuses. The current records must then survive a write and read in both forms.
TEST(PacoteFixtures, ReescritaDaOsMesmosBytesOuOsMesmosRegistros)
{
    for (const QString &a : apoio::fixtures()) {
        SCOPED_TRACE(s(QFileInfo(a).fileName()));
        const QByteArray original = apoio::ler(a);
        const PacoteDados p = PacoteDados::ler(original);

        // simples holds when every row has status 0, which means the Dados form. pendentes holds
        // when there are rows and every one has status 4 with no unchanged marks, which means
        // InsercaoPendente. A packet with no rows is simples, so it must rewrite identically as
        // Dados.
        bool simples = true, pendentes = !p.linhas().isEmpty();
        for (const LinhaPacote &l : p.linhas()) {
            simples = simples && l.estado == 0;
            pendentes = pendentes && l.estado == 4 && !l.marcas.contains(LinhaPacote::NaoAlterado);
        }
        // Fixtures with edits, deletions or mixed statuses get no byte check, only the record
        // round trip below.
        if (simples) {
            EXPECT_EQ(diferenca(p.escrever(PacoteDados::Forma::Dados), original), -1);
        } else if (pendentes) {
            EXPECT_EQ(diferenca(p.escrever(PacoteDados::Forma::InsercaoPendente), original), -1);
        }

        // Whatever the form, the current records survive a write and a read in both forms.
        for (auto forma : {PacoteDados::Forma::Dados, PacoteDados::Forma::InsercaoPendente}) {
            const PacoteDados de_novo = PacoteDados::ler(p.escrever(forma));
            ASSERT_EQ(de_novo.campos.size(), p.campos.size());
            // Only current records are compared, so differences in stored rows or statuses between
            // the two forms do not matter here.
            EXPECT_EQ(de_novo.registros, p.registros);
        }
    }
}

TEST(PacoteTiposRaros, LidosComoOOraculoLeEReescritosIguais)
{
    LUMARO_EXIGIR_EXTERNO();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The oracle's "raros" mode writes the two files named below into the temporary directory.
    apoio::oraculoGerar({QStringLiteral("raros"), dir.path()});
    const QStringList arquivos = {dir.filePath("tipos_raros.cds"), dir.filePath("aninhado.cds")};
    const QJsonObject oraculo = apoio::oraculo(arquivos);
    for (const QString &a : arquivos) {
        const QString nome = QFileInfo(a).fileName();
        SCOPED_TRACE(s(nome));
        const QByteArray original = apoio::ler(a);
        const PacoteDados p = PacoteDados::ler(original);
        comparaComOraculo(p, oraculo[nome].toObject(), nome);
        // With no argument, escrever must reproduce the oracle-written bytes exactly for both
        // files.
        EXPECT_EQ(diferenca(p.escrever(), original), -1);
    }

    const PacoteDados raros = PacoteDados::lerArquivo(arquivos[0]);
    EXPECT_EQ(raros.campo("NOME_U").tamanho, 20);   // WIDTH counts bytes, the field counts characters
    EXPECT_EQ(raros.valor("PRECO", 1), "-12345.61");
    EXPECT_EQ(raros.valor("SQLTZ").toDateTime().offsetFromUtc(), -3 * 3600);
    // A text of 290 characters must come back whole.
    EXPECT_EQ(raros.valor("LONGO").toString().size(), 290);
    const PacoteDados aninhado = PacoteDados::lerArquivo(arquivos[1]);
    // A nested table's value is a list of rows, each itself a list of values; [0][1] is the second
    // value of the first nested row.
    EXPECT_EQ(aninhado.valor("ITENS").toList().size(), 2);
    EXPECT_EQ(aninhado.valor("ITENS").toList()[0].toList()[1], "dez");
    EXPECT_EQ(aninhado.valor("NOTA", 2), QStringLiteral("três"));
}

TEST(PacoteLeitura, LogDeAlteracoesDaOsRegistrosAtuais)
{
    LUMARO_EXIGIR_EXTERNO();
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("log.cds");
    // The oracle's "log" mode writes a packet with six stored rows that resolve to two records, as
    // the assertions below spell out.
    apoio::oraculoGerar({QStringLiteral("log"), arquivo});
    const PacoteDados p = PacoteDados::lerArquivo(arquivo);
    ASSERT_EQ(p.linhas().size(), 6);
    ASSERT_EQ(p.registros.size(), 2);
    // Row 3 edits row 2, which edits row 1: unchanged fields come from the oldest version that has them.
    EXPECT_EQ(p.registros[0], (QVariantList{1, QStringLiteral("novo"), QStringLiteral("obs 1")}));
    // Row 6 edits row 4, whose NOME was never assigned: NULL. The deleted row 5 is gone.
    EXPECT_EQ(p.registros[1], (QVariantList{2, QVariant(), QStringLiteral("obs 4")}));
    // Here valor without a record index reads "novo", the NOME of the first record.
    EXPECT_EQ(p.valor("NOME"), "novo");
}

// For each case, the JSON drives the reference encoder, and our packet with the same five fields
// and record must produce the same bytes. The bytes are compared as hex strings so a failure shows
// both dumps.
TEST(PacoteEscrita, AmostraIgualAoCodificadorDeReferencia)
{
    LUMARO_EXIGIR_EXTERNO();
    // registro holds our values in the field order ID, NAME, STAMP, NOTES, PIC. largura is the
    // NAME width and pendente selects the written form.
    struct Caso
    {
        const char *json;
        QVariantList registro;
        int largura;
        bool pendente;
    };
    // The eight PNG signature bytes followed by eight more, the same sixteen bytes the first
    // case's "PIC" spells in hex.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray::fromHex("000102030405fffe");
    // The cases cover non-ASCII text with milliseconds, a pending insertion, a negative ID with
    // empty texts and a 1899-12-30 midnight stamp at width 300, and all-NULL values except ID.
    // Where the JSON omits "largura", our side uses 40, which must agree with the encoder's own
    // width for the bytes to match.
    const Caso casos[] = {
        {R"({"registro": {"ID": 42, "NAME": "Zoë Müller", "STAMP": "2024-02-29T13:45:30.250", "NOTES": "linha 1\r\nlinha 2", "PIC": "89504e470d0a1a0a000102030405fffe"}})",
         {42, QStringLiteral("Zoë Müller"), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 250)),
          QStringLiteral("linha 1\r\nlinha 2"), png},
         40,
         false},
        {R"({"registro": {"ID": 1, "NAME": "Ann", "STAMP": "2024-01-02T03:04:05", "NOTES": "hi", "PIC": "47494638"}, "pendente": true})",
         {1, QStringLiteral("Ann"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), QStringLiteral("hi"),
          QByteArray("GIF8")},
         40,
         true},
        {R"({"registro": {"ID": -7, "NAME": "", "STAMP": "1899-12-30T00:00:00", "NOTES": "", "PIC": "424d"}, "largura": 300, "pendente": true})",
         {-7, QString(""), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QString(""), QByteArray("BM")},
         300,
         true},
        {R"({"registro": {"ID": 1, "NAME": null, "STAMP": null, "NOTES": null, "PIC": null}, "largura": 20})",
         {1, QVariant(), QVariant(), QVariant(), QVariant()},
         20,
         false},
    };
    QTemporaryDir dir;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.json);
        // The same path is reused for every case and rewritten by the oracle each time.
        const QString arquivo = dir.filePath("amostra.cds");
        apoio::oraculoGerar({QStringLiteral("amostra"), arquivo, QString::fromUtf8(c.json)});
        // The field list is rebuilt for each case because the NAME width varies.
        PacoteDados p({CampoPacote::inteiro("ID"), CampoPacote::texto("NAME", c.largura),
                       CampoPacote::dataHora("STAMP"), CampoPacote::memo("NOTES"), CampoPacote::grafico("PIC")});
        p.registros.append(c.registro);
        EXPECT_EQ(p.escrever(c.pendente ? PacoteDados::Forma::InsercaoPendente : PacoteDados::Forma::Dados)
                      .toHex()
                      .toStdString(),
                  apoio::ler(arquivo).toHex().toStdString());
    }
}

// Builds the eight-field return packet, fills one record and rereads it. It then has the oracle
// check the header, descriptors, parameters and single row against the contract table.
TEST(PacoteRetorno, OsOitoCamposComoAOutraPonteLe)
{
    LUMARO_EXIGIR_EXTERNO();
    struct Caso
    {
        const char *nome;
        QString status;
        QVariant observacao;
        QDateTime finalizada;
    };
    const Caso casos[] = {
        {"aceita sem observação", "5", QVariant(), QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15))},
        {"recusada com observação", "3", QStringLiteral("Recusado: falta o código de verificação\r\nAção à parte"),
         QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))},
    };
    // The contract: name, stored size word, type word and WIDTH/SUBTYPE parameters.
    struct Esperado
    {
        const char *nome;
        int tamanho;
        int tipo;
        const char *parametro;
    };
    // parametro is the field's parameters written as NAME=value and joined by commas, or empty
    // when the field has none.
    const Esperado esperados[] = {
        {"NUMERO_AIDF", 4, 0x01, ""},          {"CNPJ_PREF", 1, 0x49, "WIDTH=14"},
        {"CNPJ_RESP", 1, 0x49, "WIDTH=14"},    {"CNPJ_SOLI", 1, 0x49, "WIDTH=14"},
        {"FINALIZADAEM", 8, 0x08, ""},         {"OBSERVACAO", 4, 0x4B, "SUBTYPE=Text"},
        {"ID_SOLI_AIDF_EMISSOR", 4, 0x01, ""}, {"STATUS", 1, 0x49, "WIDTH=1"},
    };
    QTemporaryDir dir;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        PacoteDados r = PacotesAidf::novoRetorno();
        // A record must be added before definirValor, which writes into it.
        r.adicionarRegistro();
        r.definirValor("NUMERO_AIDF", 1234);
        r.definirValor("CNPJ_PREF", "12345678000195");
        r.definirValor("CNPJ_RESP", "98765432000110");
        r.definirValor("CNPJ_SOLI", "12345678909");
        r.definirValor("FINALIZADAEM", c.finalizada);
        // In the first case OBSERVACAO is a null QVariant, and it must read back as null, not as
        // empty text.
        r.definirValor("OBSERVACAO", c.observacao);
        r.definirValor("ID_SOLI_AIDF_EMISSOR", 987654);
        r.definirValor("STATUS", c.status);
        const QByteArray bytes = r.escrever();

        const PacoteDados lido = PacoteDados::ler(bytes);
        ASSERT_EQ(lido.campos.size(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(lido.campos[i].nome, esperados[i].nome);
        EXPECT_EQ(lido.linhas().size(), 1);
        // The default written form gives a plain row with status 0, not a pending insertion.
        EXPECT_EQ(lido.linhas()[0].estado, 0);
        EXPECT_EQ(lido.valor("NUMERO_AIDF"), 1234);
        EXPECT_EQ(lido.valor("CNPJ_SOLI"), "12345678909");
        EXPECT_EQ(lido.valor("FINALIZADAEM"), c.finalizada);
        EXPECT_EQ(lido.valor("OBSERVACAO"), c.observacao);
        EXPECT_EQ(lido.valor("ID_SOLI_AIDF_EMISSOR"), 987654);
        EXPECT_EQ(lido.valor("STATUS"), c.status);

        const QString arquivo = dir.filePath("000001234GrafRe.Aidf");
        apoio::gravar(arquivo, bytes);
        // The oracle's result is keyed by the file name, so the key must match the name just
        // written.
        const QJsonObject o = apoio::oraculo({arquivo})[u"000001234GrafRe.Aidf"].toObject();
        ASSERT_FALSE(o.contains(u"erro")) << s(o[u"erro"].toString());
        // What the platform's loader needs: version 1.0, metadata and data offset flags, data right after the metadata.
        EXPECT_EQ(o[u"versao"].toArray(), (QJsonArray{1, 0}));
        EXPECT_EQ(o[u"propriedades"].toInt(), 3);
        EXPECT_EQ(o[u"inicioDados"].toInt(), o[u"fimMetadados"].toInt());
        EXPECT_EQ(o[u"colunas"].toInt(), 8);
        EXPECT_TRUE(o[u"parametros"].toArray().isEmpty());
        const QJsonArray campos = o[u"campos"].toArray();
        ASSERT_EQ(campos.size(), 8);
        for (int i = 0; i < 8; ++i) {
            const QJsonObject f = campos[i].toObject();
            EXPECT_EQ(f[u"nome"].toString(), esperados[i].nome);
            EXPECT_EQ(f[u"tamanho"].toInt(), esperados[i].tamanho) << esperados[i].nome;
            EXPECT_EQ(f[u"tipo"].toInt(), esperados[i].tipo) << esperados[i].nome;
            EXPECT_EQ(f[u"atributos"].toInt(), 0);
            QStringList params;
            for (const QJsonValue &p : f[u"parametros"].toArray()) {
                const QJsonObject v = p.toObject()[u"valor"].toObject();
                params << p.toObject()[u"nome"].toString() + u'='
                        + (v.contains(u"s") ? v[u"s"].toString() : v[u"i"].toString());
            }
            EXPECT_EQ(params.join(u','), esperados[i].parametro) << esperados[i].nome;
        }
        // Beyond the contract checks, the reread packet must agree with the oracle on every value.
        comparaComOraculo(lido, o, QStringLiteral("retorno"));
        ASSERT_EQ(o[u"linhas"].toArray().size(), 1);
        EXPECT_EQ(o[u"linhas"][0][u"estado"].toInt(), 0);
    }
}

// Writes the full AIDF packet with one empty record and checks each descriptor the oracle reads
// against the table. Integers must be type 0x01 with size 4 and no parameters, strings 0x49 with
// size 1 and a WIDTH parameter, and date-times 0x08 with size 8. Memo and graphic fields must be
// 0x4B with size 4 and a SUBTYPE of Text or Graphics.
TEST(PacoteAidf, TodosOsCamposComTiposETamanhosDoContrato)
{
    LUMARO_EXIGIR_EXTERNO();
    // Name, kind and width as the municipality's system declares them.
    struct Campo
    {
        const char *nome;
        char tipo; // I integer, S string, D date-time, M memo, G graphic
        int largura;
    };
    const Campo tabela[] = {
        {"NUMERO_AIDF", 'I', 0},
        {"CNPJ_PREF", 'S', 14},
        {"NOME_PREF", 'S', 50},
        {"NOMEDEPART", 'S', 100},
        {"FONE_PREF", 'S', 30},
        {"EMAIL_PREF", 'S', 100},
        {"CIDADE_PREF", 'S', 30},
        {"UF_PREF", 'S', 2},
        {"NOME_RESP", 'S', 50},
        {"CNPJ_RESP", 'S', 14},
        {"ENDERECO_RESP", 'S', 50},
        {"BAIRRO_RESP", 'S', 30},
        {"CIDADE_RESP", 'S', 30},
        {"UF_RESP", 'S', 2},
        {"INS_M_RESP", 'S', 15},
        {"INS_E_RESP", 'S', 15},
        {"CEP_RESP", 'S', 8},
        {"TELEFONE_RESP", 'S', 15},
        {"EMAIL_RESP", 'S', 80},
        {"NOME_SOLI", 'S', 50},
        {"CNPJ_SOLI", 'S', 14},
        {"ENDERECO_SOLI", 'S', 50},
        {"BAIRRO_SOLI", 'S', 30},
        {"CIDADE_SOLI", 'S', 50},
        {"UF_SOLI", 'S', 2},
        {"CEP_SOLI", 'S', 8},
        {"INS_M_SOLI", 'S', 15},
        {"INS_E_SOLI", 'S', 15},
        {"FONE_SOLI", 'S', 30},
        {"EMAIL_SOLI", 'S', 100},
        {"NOME_GRAF", 'S', 50},
        {"CNPJ_GRAF", 'S', 14},
        {"MODELO", 'S', 50},
        {"SERIE", 'S', 3},
        {"SUB_SERIE", 'S', 3},
        {"TIPO", 'S', 50},
        {"NUME_INICIAL", 'I', 0},
        {"NUME_FINAL", 'I', 0},
        {"QUANTIDADE", 'I', 0},
        {"NUME_VIA", 'S', 1},
        {"NUMERO_ESTADO", 'S', 20},
        {"EMITIDAEM", 'D', 0},
        {"APROVADAEM", 'D', 0},
        {"OBSERVACAO", 'M', 0},
        {"BRASAO", 'G', 0},
        {"ID_SOLI_AIDF_EMISSOR", 'I', 0},
        {"USUARIO_APROVA_AIDF", 'S', 50},
        {"ASSINATURA", 'G', 0},
        {"ID_USUARIO_APROV", 'I', 0},
    };
    PacoteDados p = PacotesAidf::novoAidf();
    p.adicionarRegistro();
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("X.Aidf");
    apoio::gravar(arquivo, p.escrever());
    const QJsonObject todos = apoio::oraculo({arquivo});
    const QJsonArray campos = todos[u"X.Aidf"][u"campos"].toArray();
    // The comparison is by index, so the table order must be exactly the descriptor order the
    // packet writes.
    ASSERT_EQ(campos.size(), std::size(tabela));
    for (qsizetype i = 0; i < campos.size(); ++i) {
        const Campo &t = tabela[i];
        const QJsonObject f = campos[i].toObject();
        SCOPED_TRACE(t.nome);
        EXPECT_EQ(f[u"nome"].toString(), t.nome);
        const QJsonArray params = f[u"parametros"].toArray();
        switch (t.tipo) {
        case 'I':
            EXPECT_EQ(f[u"tipo"].toInt(), 0x01);
            EXPECT_EQ(f[u"tamanho"].toInt(), 4);
            EXPECT_TRUE(params.isEmpty());
            break;
        case 'S':
            EXPECT_EQ(f[u"tipo"].toInt(), 0x49);
            EXPECT_EQ(f[u"tamanho"].toInt(), 1);
            ASSERT_EQ(params.size(), 1);
            EXPECT_EQ(params[0][u"nome"].toString(), "WIDTH");
            // The WIDTH integer is compared as its decimal string, the form the oracle reports.
            EXPECT_EQ(params[0][u"valor"][u"i"].toString(), QString::number(t.largura));
            break;
        case 'D':
            EXPECT_EQ(f[u"tipo"].toInt(), 0x08);
            EXPECT_EQ(f[u"tamanho"].toInt(), 8);
            EXPECT_TRUE(params.isEmpty());
            break;
        case 'M':
        case 'G':
            EXPECT_EQ(f[u"tipo"].toInt(), 0x4B);
            EXPECT_EQ(f[u"tamanho"].toInt(), 4);
            ASSERT_EQ(params.size(), 1);
            EXPECT_EQ(params[0][u"nome"].toString(), "SUBTYPE");
            EXPECT_EQ(params[0][u"valor"][u"s"].toString(), t.tipo == 'M' ? "Text" : "Graphics");
            break;
        }
    }
}

// Reverses the AIDF field list, inserts one extra text field and appends an extra integer. Every
// value must then be found by name, including through names written in other letter cases.
TEST(PacoteLeitura, CamposExtrasEEmOutraOrdemSaoLidosPeloNome)
{
    QList<CampoPacote> campos = PacotesAidf::camposAidf();
    std::reverse(campos.begin(), campos.end());
    campos.insert(3, CampoPacote::texto("CAMPO_NOVO", 10));
    campos.append(CampoPacote::inteiro("OUTRO_EXTRA"));
    PacoteDados p(campos);
    p.adicionarRegistro();
    p.definirValor("NUMERO_AIDF", 77);
    p.definirValor("CNPJ_GRAF", "11222333000181");
    p.definirValor("OBSERVACAO", "obs");
    p.definirValor("CAMPO_NOVO", "extra");
    p.definirValor("OUTRO_EXTRA", -1);
    p.definirValor("APROVADAEM", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));

    const PacoteDados lido = PacoteDados::ler(p.escrever(PacoteDados::Forma::InsercaoPendente));
    // Reversing puts NUMERO_AIDF last, and the insertion at index 3 leaves its distance from the
    // end unchanged. Appending OUTRO_EXTRA then makes it second to last, at campos.size() - 2,
    // which requires NUMERO_AIDF to be first in camposAidf.
    EXPECT_EQ(lido.indiceCampo("NUMERO_AIDF"), int(campos.size()) - 2);
    EXPECT_EQ(lido.valor("numero_aidf"), 77);
    EXPECT_EQ(lido.valor("Cnpj_Graf"), "11222333000181");
    EXPECT_EQ(lido.valor("OBSERVACAO"), "obs");
    EXPECT_EQ(lido.valor("APROVADAEM"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    // BRASAO was never set, so after the pending-insertion round trip it reads as NULL.
    EXPECT_TRUE(lido.valor("BRASAO").isNull());
    EXPECT_EQ(lido.valor("CAMPO_NOVO"), "extra");
    EXPECT_EQ(lido.valor("OUTRO_EXTRA"), -1);
}

TEST(PacoteLeitura, CampoAusenteDaOErroDaPlataforma)
{
    // Removes OBSERVACAO so that every lookup of it fails in the same way; the remaining fields
    // must still be readable.
    QList<CampoPacote> campos = PacotesAidf::camposAidf();
    campos.removeIf([](const CampoPacote &c) { return c.nome == u"OBSERVACAO"; });
    PacoteDados p(campos);
    p.adicionarRegistro();
    PacoteDados lido = PacoteDados::ler(p.escrever());

    QString texto;
    EXPECT_TRUE(ehInvalido([&] { lido.valor("OBSERVACAO"); }, &texto));
    EXPECT_EQ(texto, "Field 'OBSERVACAO' not found");
    // Once the packet has a nome, it is put in front of later error messages followed by ": ".
    lido.nome = "cdsAIDFEnviGraf";
    EXPECT_TRUE(ehInvalido([&] { lido.campo("OBSERVACAO"); }, &texto));
    EXPECT_EQ(texto, "cdsAIDFEnviGraf: Field 'OBSERVACAO' not found");
    EXPECT_TRUE(ehInvalido([&] { lido.definirValor("OBSERVACAO", "x"); }));
    EXPECT_EQ(lido.indiceCampo("OBSERVACAO"), -1);
    EXPECT_NO_THROW(lido.valor("NUMERO_ESTADO"));
}

// Each case pairs one field with a value it cannot hold; escrever must throw Erro with a message
// naming the field.
TEST(PacoteEscrita, ValoresQueNaoCabemSaoRecusados)
{
    struct Caso
    {
        const char *nome;
        CampoPacote campo;
        QVariant valor;
    };
    CampoPacote pequeno = CampoPacote::inteiro("P");
    // Narrowing the integer field to 2 bytes applies the 16-bit range: 40000 is above 32767 and is
    // refused, while -32768 fits.
    pequeno.tamanho = 2;
    const Caso casos[] = {
        {"texto maior que a largura", CampoPacote::texto("CNPJ", 14), QStringLiteral("123456789012345")},
        {"acentos contam em bytes de 1252 e cabem", CampoPacote::texto("UF", 2), QStringLiteral("ÇÃO")},
        {"inteiro acima de 32 bits", CampoPacote::inteiro("N"), qint64(1) << 31},
        {"inteiro de 16 bits estourado", pequeno, 40000},
        {"texto que não é número", CampoPacote::inteiro("N"), QStringLiteral("12a")},
        {"data-hora inválida", CampoPacote::dataHora("D"), QStringLiteral("ontem")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh one-field packet is built per case because the field differs each time.
        const PacoteDados p = pacoteDe({c.campo}, {c.valor});
        QString texto;
        EXPECT_TRUE(ehInvalido([&] { p.escrever(); }, &texto));
        EXPECT_TRUE(texto.contains(c.campo.nome)) << s(texto);
    }
    // What does fit, right at the limits.
    const PacoteDados cabe = pacoteDe({CampoPacote::texto("CNPJ", 14), CampoPacote::inteiro("N"), pequeno},
                                      {QStringLiteral("12345678901234"), std::numeric_limits<qint32>::min(), -32768});
    // The limit values are a 14-character text at width 14, the smallest qint32 and -32768 in the
    // 16-bit field; all of them must round-trip unchanged.
    EXPECT_EQ(PacoteDados::ler(cabe.escrever()).registros, cabe.registros);
    // A record that does not match the fields is a programming error reported, not written.
    EXPECT_TRUE(ehInvalido([] { pacoteDe({CampoPacote::inteiro("A"), CampoPacote::inteiro("B")}, {1}).escrever(); }));
    EXPECT_TRUE(ehInvalido([] { PacoteDados().escrever(); }));
}

// 1000 text fields, each with a 60-byte name padded with X, put 60000 bytes of names alone into
// the metadata. The per-field words and a WIDTH parameter then push it past 0xFFFF, as checked
// below.
TEST(PacoteEscrita, MetadadosAlemDe64KiBDispensamODeslocamento)
{
    LUMARO_EXIGIR_EXTERNO();
    // Past 0xFFFF the 16-bit data offset cannot be written; the header then only flags the metadata.
    QList<CampoPacote> campos;
    QVariantList registro;
    for (int i = 0; i < 1000; ++i) {
        campos.append(
            CampoPacote::texto(QStringLiteral("CAMPO_%1_").arg(i, 4, 10, QChar(u'0')).leftJustified(60, u'X'), 5));
        // The values run from "0" to "99", at most two characters, so they fit width 5.
        registro.append(QString::number(i % 100));
    }
    const PacoteDados p = pacoteDe(campos, registro);
    const QByteArray bytes = p.escrever();
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("largo.cds");
    apoio::gravar(arquivo, bytes);
    const QJsonObject o = apoio::oraculo({arquivo})[u"largo.cds"].toObject();
    ASSERT_FALSE(o.contains(u"erro")) << s(o[u"erro"].toString());
    EXPECT_GT(o[u"fimMetadados"].toInt(), 0xFFFF);
    // With the offset dropped, the properties word carries only the metadata flag, 1, and the data
    // offset is written as 0. The records must still round-trip.
    EXPECT_EQ(o[u"propriedades"].toInt(), 1);
    EXPECT_EQ(o[u"inicioDados"].toInt(), 0);
    EXPECT_EQ(PacoteDados::ler(bytes).registros, p.registros);
}

// Every full packet must parse, and every proper prefix, from empty up to one byte short, must be
// refused with the invalid-packet prefix. Many of the cuts fall inside descriptors, change logs,
// blobs or nested rows.
TEST(PacoteLeitura, PacotesTruncadosEmQualquerPontoSaoRecusados)
{
    LUMARO_EXIGIR_EXTERNO();
    QList<QByteArray> pacotes;
    for (const char *f : {"Vendas.cds", "bingo_dados.cds", "Clientes.cds", "Clientes_empty.cds", "custoly.cds"})
        pacotes.append(apoio::ler(apoio::pastaFixtures() + u'/' + QLatin1String(f)));
    PacoteDados aidf = PacotesAidf::novoAidf();
    aidf.adicionarRegistro();
    aidf.definirValor("NUMERO_AIDF", 1);
    aidf.definirValor("OBSERVACAO", "uma observação");
    // A real 16×16 JPEG puts a sizeable blob in the graphic field, so many cuts land inside it.
    aidf.definirValor("BRASAO", apoio::jpeg(16, 16, 0x336699));
    pacotes.append(aidf.escrever(PacoteDados::Forma::InsercaoPendente));
    QTemporaryDir dir;
    apoio::oraculoGerar({QStringLiteral("raros"), dir.path()});
    pacotes.append(apoio::ler(dir.filePath("aninhado.cds")));
    pacotes.append(apoio::ler(dir.filePath("tipos_raros.cds")));

    for (const QByteArray &inteiro : pacotes) {
        ASSERT_NO_THROW(PacoteDados::ler(inteiro));
        for (qsizetype n = 0; n < inteiro.size(); ++n) {
            QString texto;
            ASSERT_TRUE(ehInvalido([&] { PacoteDados::ler(inteiro.left(n)); }, &texto))
                << n << " de " << inteiro.size();
            ASSERT_TRUE(texto.startsWith(u"Pacote de dados inválido: ")) << s(texto);
        }
    }
}

// Each case patches a small packet built or read here at a known offset, and the reader must
// refuse it with Erro carrying the invalid-packet prefix.
TEST(PacoteLeitura, PacotesDanificadosOuHostisSaoRecusados)
{
    LUMARO_EXIGIR_EXTERNO();
    // Bases whose layout the cases below patch.
    const QByteArray umInteiro =
        pacoteDe({CampoPacote::inteiro("ID")}, {5}).escrever(PacoteDados::Forma::InsercaoPendente);
    const QByteArray memo =
        pacoteDe({CampoPacote::inteiro("ID"), CampoPacote::memo("NOTA")}, {1, QStringLiteral("abcdef")}).escrever();
    CampoPacote campoHora;
    campoHora.nome = QStringLiteral("H");
    campoHora.tipo = TipoCampo::Hora;
    const QByteArray hora = pacoteDe({campoHora}, {QTime(10, 0)}).escrever();
    const QByteArray dataHora =
        pacoteDe({CampoPacote::dataHora("DH")}, {QDateTime(QDate(2024, 1, 1), QTime(0, 0))}).escrever();
    const QByteArray texto = pacoteDe({CampoPacote::texto("T", 10)}, {QStringLiteral("abc")}).escrever();
    const QByteArray vazio = apoio::ler(apoio::pastaFixtures() + "/Clientes_empty.cds");
    QTemporaryDir dir;
    apoio::oraculoGerar({QStringLiteral("raros"), dir.path()});
    const QByteArray aninhado = apoio::ler(dir.filePath("aninhado.cds"));

    // Reads the 16-bit data offset stored at header byte 22, which is where the data section
    // begins.
    const auto dados = [](const QByteArray &b) { return qsizetype(le16(b, 22)); };
    const auto log = [](const QByteArray &b) { return b.indexOf("CHANGE_LOG") + 10 + 4; }; // its element count

    // A header of version 2 with its descriptors included, and a nested table's descriptor "T".
    const auto cabecalho = [](quint16 descritores, quint32 registros) {
        QByteArray b(24, 0);
        poe32(b, 0, 0xBDE01996);
        poe16(b, 4, 2);
        poe32(b, 8, 24);
        poe16(b, 12, descritores);
        poe32(b, 14, registros);
        poe32(b, 18, 1);
        return b;
    };
    // A descriptor with a one-byte name length, the name "T", the count of descriptors below it in
    // the size word at 2 and type word 0x050E at 4. The last four zero bytes stand for attributes
    // and a parameter count of zero.
    const auto tabelaAninhada = [](quint16 descritoresAbaixo) {
        QByteArray d = QByteArray("\x01T", 2) + QByteArray(8, 0); // then attributes and parameters, none
        poe16(d, 2, descritoresAbaixo);
        poe16(d, 4, 0x050E);
        return d;
    };

    // Nested tables declared inside each other, each one level deeper, until the budget runs out.
    QByteArray profundo = cabecalho(2000, 0);
    for (int k = 0; k < 2000; ++k)
        profundo += tabelaAninhada(quint16(2000 - 1 - k));

    // One row whose nested table has no fields and a million rows of one byte each: rows that
    // carry no value still fill the memory.
    QByteArray semCampos = cabecalho(1, 1) + tabelaAninhada(0);
    semCampos += QByteArray(2 + 2, 0); // the child dataset's parameters, the packet's
    semCampos += QByteArray(2, 0); // the row's status and null marks
    semCampos += QByteArray(4, 0);
    // The row count 1 << 20 (1048576) goes in the last four bytes and is followed by that many
    // zero bytes, one per nested row.
    poe32(semCampos, semCampos.size() - 4, 1 << 20);
    semCampos += QByteArray(1 << 20, 0);

    struct Caso
    {
        const char *nome;
        QByteArray base;
        std::function<void(QByteArray &)> estragar;
    };
    // Offsets follow the descriptor layout the patches use: name length at 24, then the name, size
    // word, type word, attributes word and parameter count. For "ID" that puts the size at 27, the
    // type at 29 and the parameter count at 33. The packet parameter count sits three bytes before
    // "CHANGE_LOG".
    const Caso casos[] = {
        {"arquivo vazio", umInteiro, [](QByteArray &b) { b.clear(); }},
        {"cabeçalho curto", umInteiro, [](QByteArray &b) { b.truncate(23); }},
        {"assinatura errada", umInteiro, [](QByteArray &b) { b[0] = 'X'; }},
        {"texto qualquer", umInteiro,
         [](QByteArray &b) { b = QByteArray("<?xml version=\"1.0\"?><DATAPACKET/>").leftJustified(64, ' '); }},
        {"versão desconhecida", umInteiro, [](QByteArray &b) { poe16(b, 4, 4); }},
        {"cabeçalho maior que o arquivo", umInteiro, [](QByteArray &b) { poe32(b, 8, 100000); }},
        {"cabeçalho menor que 24", umInteiro, [](QByteArray &b) { poe32(b, 8, 4); }},
        {"sem campos", umInteiro, [](QByteArray &b) { poe16(b, 12, 0); }},
        {"campos demais", umInteiro, [](QByteArray &b) { poe16(b, 12, 0xFFFF); }},
        {"registros demais", vazio, [](QByteArray &b) { poe32(b, 14, 0xFFFFFFFF); }},
        {"registros a mais que os bytes", umInteiro, [](QByteArray &b) { poe32(b, 14, 2); }},
        {"sem metadados", umInteiro, [](QByteArray &b) { poe32(b, 18, 0); }},
        {"corpo em XML", umInteiro, [](QByteArray &b) { poe32(b, 18, 0x8003); }},
        {"início dos dados errado", umInteiro, [&](QByteArray &b) { poe16(b, 22, quint16(dados(b) + 1)); }},
        {"byte a mais no fim", umInteiro, [](QByteArray &b) { b.append('\0'); }},
        {"nome de campo vazio", umInteiro, [](QByteArray &b) { b[24] = 0; }},
        {"nome de campo além do fim", umInteiro, [](QByteArray &b) { b[24] = char(200); }},
        {"parâmetros de campo demais", umInteiro, [](QByteArray &b) { poe16(b, 24 + 1 + 2 + 6, 0xFFFF); }},
        {"parâmetros do pacote demais", umInteiro,
         [](QByteArray &b) { poe16(b, b.indexOf("CHANGE_LOG") - 3, 0xFFFF); }},
        {"registro de alterações gigante", umInteiro, [&](QByteArray &b) { poe32(b, log(b), 0x3FFFFFFF); }},
        {"registro de alterações aponta além", umInteiro, [&](QByteArray &b) { poe32(b, log(b) + 4, 2); }},
        {"registro de alterações aponta o zero", umInteiro, [&](QByteArray &b) { poe32(b, log(b) + 4, 0); }},
        {"modificação de si mesmo", umInteiro,
         [&](QByteArray &b) {
             // Patches the first change-log entry so that row 1 refers to itself.
             poe32(b, log(b) + 8, 1);
             poe32(b, log(b) + 12, 8);
         }},
        {"registro de alterações de 2 bytes", umInteiro, [&](QByteArray &b) { poe16(b, log(b) - 4, 2); }},
        {"marca de nulo 3", umInteiro, [&](QByteArray &b) { b[dados(b) + 1] = 3; }},
        {"memo mais longo que o pacote", memo, [&](QByteArray &b) { poe32(b, b.indexOf("abcdef") - 4, 7); }},
        {"memo de 4 GiB", memo, [&](QByteArray &b) { poe32(b, b.indexOf("abcdef") - 4, 0x7FFFFFF0); }},
        {"texto mais longo que o pacote", texto, [&](QByteArray &b) { b[b.indexOf("abc", 30) - 1] = char(200); }},
        {"prefixo de 3 bytes", texto, [](QByteArray &b) { poe16(b, 24 + 1 + 1, 3); }},
        {"tipo composto", umInteiro, [](QByteArray &b) { poe16(b, 24 + 1 + 2 + 2, 12); }},
        {"hora além do dia", hora, [&](QByteArray &b) { poe32(b, dados(b) + 2, 86400000); }},
        {"hora negativa", hora, [&](QByteArray &b) { poe32(b, dados(b) + 2, 0xFFFFFFFF); }},
        {"data-hora NaN", dataHora,
         [&](QByteArray &b) {
             // Low word 0 with high word 0x7FF80000 forms an IEEE 754 quiet NaN double; the next
             // case's 0x7FF00000 forms positive infinity.
             poe32(b, dados(b) + 2, 0);
             poe32(b, dados(b) + 6, 0x7FF80000);
         }},
        {"data-hora infinita", dataHora,
         [&](QByteArray &b) {
             poe32(b, dados(b) + 2, 0);
             poe32(b, dados(b) + 6, 0x7FF00000);
         }},
        {"tabela aninhada com mais filhos que o pacote", aninhado,
         [](QByteArray &b) { poe16(b, b.indexOf("ITENS") + 5, 40); }},
        {"linhas aninhadas demais", aninhado, [&](QByteArray &b) { poe32(b, dados(b) + 6, 0x7FFFFFFF); }},
        {"aninhamento profundo", profundo, [](QByteArray &) {}},
        {"um milhão de registros sem campos", semCampos, [](QByteArray &) {}},
    };
    // Each case starts from a copy, so patches never leak into the shared bases or into other
    // cases.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QByteArray b = c.base;
        c.estragar(b);
        QString erro;
        EXPECT_TRUE(ehInvalido([&] { PacoteDados::ler(b); }, &erro));
        EXPECT_TRUE(erro.startsWith(u"Pacote de dados inválido: ")) << s(erro);
    }
}

// A graphic blob may start with an 8-byte header, four fixed bytes then the 32-bit image length.
// ehImagemJpeg must see through that header, and bytesDaImagem strips it while returning bare
// images unchanged.
TEST(PacoteImagem, JpegReconhecidoComOuSemCabecalhoDeGrafico)
{
    LUMARO_EXIGIR_EXTERNO();
    const QByteArray jpeg = apoio::jpeg(24, 12, 0xCC2200);
    QByteArray comCabecalho("\x01\x00\x00\x01", 4);
    comCabecalho += QByteArray(4, 0);
    poe32(comCabecalho, 4, quint32(jpeg.size()));
    comCabecalho += jpeg;

    EXPECT_TRUE(ehImagemJpeg(jpeg));
    EXPECT_TRUE(ehImagemJpeg(comCabecalho));
    EXPECT_EQ(bytesDaImagem(comCabecalho), jpeg);
    EXPECT_EQ(bytesDaImagem(jpeg), jpeg);

    // A fixture bitmap, once stripped, starts with "BM" but must not be taken for a JPEG.
    const QByteArray bmp = PacoteDados::lerArquivo(apoio::pastaFixtures() + "/animals.cds").valor("BMP").toByteArray();
    EXPECT_TRUE(bytesDaImagem(bmp).startsWith("BM"));
    EXPECT_FALSE(ehImagemJpeg(bmp));
    EXPECT_FALSE(ehImagemJpeg(QByteArray()));
    // The leading bytes match the start of a JPEG but the rest is text, so detection must look
    // past the first bytes.
    EXPECT_FALSE(ehImagemJpeg(QByteArray("\xFF\xD8\xFF\xE0 isto não é uma imagem", 30)));
    EXPECT_FALSE(ehImagemJpeg(QByteArray("\x89PNG\r\n\x1a\n", 8)));
}
