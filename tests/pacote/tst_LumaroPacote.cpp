// lumaro-pacote run as the operator or a test script runs it: real files, real archives.
#include "Apoio.h"

#include "ArquivoZip.h"
#include "Erros.h"
#include "PacoteDados.h"
#include "PacotesAidf.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumaro;

namespace {

// Converts a `QString` so that gtest messages and `SCOPED_TRACE` can stream it.
std::string s(const QString &t)
{
    return t.toStdString();
}

// Runs the tool under test. A non-empty `pasta` is passed on as the working directory, so relative
// paths in `args` resolve against it.
apoio::Execucao pacote(const QStringList &args, const QString &pasta = {})
{
    return apoio::executar(apoio::ferramenta(), args, pasta);
}

// The line "  CAMPO  Tipo  valor" that mostrar prints for a field.
QString linhaDoCampo(const QByteArray &saida, const QString &campo)
{
    // Matches a line that starts with exactly two spaces, then the escaped field name, then one or
    // more spaces. `MultilineOption` makes `^` and `$` match at each line, so for "  NUMERO_AIDF
    // Inteiro 1234" group 1 is "Inteiro 1234".
    const QRegularExpression re(QStringLiteral("^  %1 +(.*)$").arg(QRegularExpression::escape(campo)),
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(saida));
    // `simplified()` drops the column padding so that expectations need not know the alignment. A
    // field with no line gives an empty string, which the tests use to check that a field is
    // absent.
    return m.hasMatch() ? m.captured(1).simplified() : QString();
}

PacoteDados lerPacote(const QString &arquivo)
{
    // Reads the member whose name `nomeMembroDados` derives from the archive path, then parses it.
    // This checks what the tool wrote independently of its own `mostrar` output.
    return PacoteDados::ler(ArquivoZip::lerMembro(arquivo, PacotesAidf::nomeMembroDados(arquivo)));
}

// One line of the description plus the value expected after reading the package back.
struct Valor
{
    const char *campo;
    const char *linha;   // as written in the description
    // The type varies with the field: int for integers, `QDateTime` for date-times, `QByteArray`
    // for images and strings otherwise. The check after reading back relies on `QVariant`
    // equality, so the type must match as well as the value.
    QVariant esperado;
};

} // namespace

TEST(FerramentaCriarAidf, DescricaoCompletaViraPacoteQueSeLeDeVolta)
{
    QTemporaryDir raiz;
    const QString pastaDescricao = raiz.filePath("descricao");
    QDir().mkpath(pastaDescricao + "/imagens");
    const QByteArray brasao = apoio::jpeg(40, 30, 0x2255AA);
    const QByteArray assinatura = apoio::jpeg(60, 20, 0xEEEEEE);
    apoio::gravar(pastaDescricao + "/imagens/brasão.jpg", brasao);
    apoio::gravar(pastaDescricao + "/assinatura.jpg", assinatura);

    // There are 49 rows, one per field that `mostrar` reports. Several rows carry edge cases.
    // `INS_M_SOLI` is empty and must stay an empty string. The quotes on `INS_E_SOLI` keep its
    // inner spaces. The escapes in `OBSERVACAO` become CR LF and tab. `EMITIDAEM` uses
    // day/month/year while `APROVADAEM` uses ISO form. The `ID_SOLI_AIDF_EMISSOR` value is
    // negative. The images must come back as the exact file bytes.
    const Valor valores[] = {
        {"NUMERO_AIDF", "1234", 1234},
        {"CNPJ_PREF", "12345678000195", "12345678000195"},
        {"NOME_PREF", "Prefeitura Municipal de São João d'Aliança",
         QStringLiteral("Prefeitura Municipal de São João d'Aliança")},
        {"NOMEDEPART", "Secretaria da Fazenda — Fiscalização", QStringLiteral("Secretaria da Fazenda — Fiscalização")},
        {"FONE_PREF", "(62) 3459-1234", "(62) 3459-1234"},
        {"EMAIL_PREF", "fiscal@saojoao.go.gov.br", "fiscal@saojoao.go.gov.br"},
        {"CIDADE_PREF", "São João d'Aliança", QStringLiteral("São João d'Aliança")},
        {"UF_PREF", "GO", "GO"},
        {"NOME_RESP", "Contabilidade Exemplo Ltda", "Contabilidade Exemplo Ltda"},
        {"CNPJ_RESP", "98765432000110", "98765432000110"},
        {"ENDERECO_RESP", "Rua 7, nº 45", QStringLiteral("Rua 7, nº 45")},
        {"BAIRRO_RESP", "Centro", "Centro"},
        {"CIDADE_RESP", "Formosa", "Formosa"},
        {"UF_RESP", "GO", "GO"},
        {"INS_M_RESP", "123456", "123456"},
        {"INS_E_RESP", "ISENTO", "ISENTO"},
        {"CEP_RESP", "73800000", "73800000"},
        {"TELEFONE_RESP", "6234321234", "6234321234"},
        {"EMAIL_RESP", "contato@exemplo.com.br", "contato@exemplo.com.br"},
        {"NOME_SOLI", "Padaria Pão Quente ME", QStringLiteral("Padaria Pão Quente ME")},
        {"CNPJ_SOLI", "12345678909", "12345678909"},
        {"ENDERECO_SOLI", "Av. Goiás, 1000", QStringLiteral("Av. Goiás, 1000")},
        {"BAIRRO_SOLI", "Setor Sul", "Setor Sul"},
        {"CIDADE_SOLI", "São João d'Aliança", QStringLiteral("São João d'Aliança")},
        {"UF_SOLI", "GO", "GO"},
        {"CEP_SOLI", "73760000", "73760000"},
        {"INS_M_SOLI", "", ""},
        {"INS_E_SOLI", "\"  10.123.456 \"", "  10.123.456 "},
        {"FONE_SOLI", "62 99999-0000", "62 99999-0000"},
        {"EMAIL_SOLI", "padaria@exemplo.com", "padaria@exemplo.com"},
        {"NOME_GRAF", "Gráfica Modelo", QStringLiteral("Gráfica Modelo")},
        {"CNPJ_GRAF", "11222333000181", "11222333000181"},
        {"MODELO", "Nota Fiscal de Serviços Eletrônica", QStringLiteral("Nota Fiscal de Serviços Eletrônica")},
        {"SERIE", "A", "A"},
        {"SUB_SERIE", "1", "1"},
        {"TIPO", "Talão", QStringLiteral("Talão")},
        {"NUME_INICIAL", "1", 1},
        {"NUME_FINAL", "5000", 5000},
        {"QUANTIDADE", "50", 50},
        {"NUME_VIA", "3", "3"},
        {"NUMERO_ESTADO", "GO-2024/000123", "GO-2024/000123"},
        {"EMITIDAEM", "02/01/2024 03:04:05", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
        {"APROVADAEM", "2024-01-03T16:00:59", QDateTime(QDate(2024, 1, 3), QTime(16, 0, 59))},
        {"OBSERVACAO", "Retirar na sede.\\nTrazer o talão anterior.\\tObrigado",
         QStringLiteral("Retirar na sede.\r\nTrazer o talão anterior.\tObrigado")},
        {"BRASAO", "imagens/brasão.jpg", brasao},
        {"ID_SOLI_AIDF_EMISSOR", "-987654", -987654},
        {"USUARIO_APROVA_AIDF", "José da Silva", QStringLiteral("José da Silva")},
        {"ASSINATURA", "assinatura.jpg", assinatura},
        {"ID_USUARIO_APROV", "42", 42},
    };
    // The text opens with escaped leading bytes, a comment line and a blank line, and uses CRLF
    // line ends throughout, so the parser must accept all of these.
    QByteArray descricao = "\xEF\xBB\xBF# Pedido de teste\r\n\r\n";
    for (const Valor &v : valores)
        descricao += QByteArray(v.campo) + " = " + v.linha + "\r\n";
    apoio::gravar(pastaDescricao + "/pedido.txt", descricao);

    // The same description is built twice, into two separate archives: once plainly and once with
    // `--insercao-pendente`.
    for (bool pendente : {false, true}) {
        SCOPED_TRACE(pendente ? "inclusão pendente" : "dado simples");
        const QString saida = raiz.filePath(pendente ? "Pendente.PrefGraf" : "X.PrefGraf");
        // The working directory is `raiz`, yet `imagens/brasão.jpg` exists only under `descricao`.
        // For the run to succeed, image paths must resolve from the description's own folder.
        QStringList args{"criar-aidf", "descricao/pedido.txt", QFileInfo(saida).fileName()};
        // The option goes right after the subcommand, ahead of the two positional arguments.
        if (pendente)
            args.insert(1, "--insercao-pendente");
        const apoio::Execucao e = pacote(args, raiz.path());
        ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();

        // The archive must hold exactly one encrypted member, and that member's name must derive
        // from the archive's name.
        const QList<ArquivoZip::Membro> membros = ArquivoZip::membros(saida);
        ASSERT_EQ(membros.size(), 1);
        EXPECT_EQ(membros[0].nome, PacotesAidf::nomeMembroDados(saida));
        EXPECT_TRUE(membros[0].cifrado);

        const PacoteDados p = lerPacote(saida);
        const QList<CampoPacote> contrato = PacotesAidf::camposAidf();
        // The written layout must follow the contract field for field, in the same order and with
        // the same name, type and size.
        ASSERT_EQ(p.campos.size(), contrato.size());
        for (qsizetype i = 0; i < contrato.size(); ++i) {
            EXPECT_EQ(p.campos[i].nome, contrato[i].nome);
            EXPECT_EQ(p.campos[i].tipo, contrato[i].tipo) << s(contrato[i].nome);
            EXPECT_EQ(p.campos[i].tamanho, contrato[i].tamanho) << s(contrato[i].nome);
        }
        ASSERT_EQ(p.registros.size(), 1);
        for (const Valor &v : valores)
            EXPECT_EQ(p.valor(v.campo), v.esperado) << v.campo;
        // A pending insertion marks the record with state 4, a plain one with 0.
        EXPECT_EQ(p.linhas()[0].estado, pendente ? 4 : 0);

        // The reference decoder agrees on the stored form.
        if (!apoio::temCorpusExterno())
            continue;
        // The member is extracted to a loose file beside the archive, because the oracle is given
        // file paths.
        const QString membro = raiz.filePath(membros[0].nome);
        apoio::gravar(membro, ArquivoZip::lerMembro(saida, membros[0].nome));
        const QJsonObject o = apoio::oraculo({membro})[membros[0].nome].toObject();
        ASSERT_FALSE(o.contains(u"erro")) << s(o[u"erro"].toString());
        EXPECT_EQ(o[u"linhas"][0][u"estado"].toInt(), pendente ? 4 : 0);
        // Only the pending package carries a parameter entry.
        EXPECT_EQ(o[u"parametros"].toArray().size(), pendente ? 1 : 0);
        EXPECT_EQ(o[u"campos"].toArray().size(), 49);
    }

    // The member shown is named after the archive, so `X.PrefGraf` yields `X.Aidf`.
    const apoio::Execucao m = pacote({"mostrar", raiz.filePath("X.PrefGraf")});
    ASSERT_EQ(m.codigo, 0) << m.erro.toStdString();
    EXPECT_TRUE(m.saida.contains("Membro: X.Aidf\n"));
    EXPECT_TRUE(m.saida.contains("Campos: 49; registros: 1\n"));
    for (const Valor &v : valores)
        EXPECT_FALSE(linhaDoCampo(m.saida, v.campo).isEmpty()) << v.campo;
    EXPECT_EQ(linhaDoCampo(m.saida, "NUMERO_AIDF"), "Inteiro 1234");
    EXPECT_EQ(linhaDoCampo(m.saida, "NOME_PREF"),
              QStringLiteral("Texto(50) \"Prefeitura Municipal de São João d'Aliança\""));
    EXPECT_EQ(linhaDoCampo(m.saida, "EMITIDAEM"), "DataHora 02/01/2024 03:04:05");
    // Control characters are printed escaped, so a multi-line memo stays on its one line of
    // output.
    EXPECT_EQ(linhaDoCampo(m.saida, "OBSERVACAO"),
              QStringLiteral("Memo \"Retirar na sede.\\r\\nTrazer o talão anterior.\\tObrigado\""));
    EXPECT_EQ(linhaDoCampo(m.saida, "BRASAO"), QStringLiteral("Grafico %1 bytes, imagem JPEG").arg(brasao.size()));
    // An empty text is shown as a quoted empty string, which keeps it distinct from "nulo".
    EXPECT_EQ(linhaDoCampo(m.saida, "INS_M_SOLI"), "Texto(15) \"\"");
    LUMARO_EXIGIR_EXTERNO();
}

TEST(FerramentaCriarAidf, CamposOmitidosNulosEEmBranco)
{
    QTemporaryDir raiz;
    const QByteArray naoJpeg = "\x89PNG\r\n\x1a\n não é jpeg";
    apoio::gravar(raiz.filePath("naojpeg.png"), naoJpeg);
    // Field names are accepted in any case. `=` with nothing after it gives an empty string, while
    // whitespace only gives null. `<omitir>` removes the field from the package and `<nulo>`
    // stores null. A non-JPEG file is still stored. A date without a time means midnight. Indented
    // comments are skipped. Only the first `=` splits a line, so "a = b" is the value.
    apoio::gravar(raiz.filePath("d.txt"),
                  "# só alguns campos\n"
                  "numero_aidf = 55\n"
                  "NUMERO_ESTADO =\n"
                  "QUANTIDADE =   \n"
                  "OBSERVACAO = <omitir>\n"
                  "BRASAO = <nulo>\n"
                  "ASSINATURA = naojpeg.png\n"
                  "EMITIDAEM = 31/12/2023\n"
                  "   # comentário recuado\n"
                  "NOME_PREF = a = b\n");
    const apoio::Execucao e = pacote({"criar-aidf", raiz.filePath("d.txt"), raiz.filePath("Y.PrefGraf")});
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();

    PacoteDados p = lerPacote(raiz.filePath("Y.PrefGraf"));
    // This is 48 and not 49 because `OBSERVACAO` was omitted; fields left out of the description
    // are still present.
    EXPECT_EQ(p.campos.size(), 48);
    EXPECT_EQ(p.valor("NUMERO_AIDF"), 55);
    EXPECT_EQ(p.valor("NUMERO_ESTADO"), "");
    EXPECT_FALSE(p.valor("NUMERO_ESTADO").isNull());
    EXPECT_TRUE(p.valor("QUANTIDADE").isNull());
    EXPECT_TRUE(p.valor("BRASAO").isNull());
    EXPECT_TRUE(p.valor("EMAIL_PREF").isNull());   // not in the description: NULL, but there
    EXPECT_EQ(p.valor("EMITIDAEM"), QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    EXPECT_EQ(p.valor("NOME_PREF"), "a = b");
    // The image bytes are stored as read, with no check or conversion.
    EXPECT_FALSE(ehImagemJpeg(p.valor("ASSINATURA").toByteArray()));
    // The package name is set only so that the exception text carries it. Looking up an absent
    // field throws `Erro` and never returns an empty value.
    p.nome = "cdsAIDFEnviGraf";
    try {
        p.valor("OBSERVACAO");
        ADD_FAILURE() << "OBSERVACAO não devia existir";
    } catch (const Erro &erro) {
        EXPECT_EQ(erro.texto(), "cdsAIDFEnviGraf: Field 'OBSERVACAO' not found");
    }

    const apoio::Execucao m = pacote({"mostrar", raiz.filePath("Y.PrefGraf")});
    ASSERT_EQ(m.codigo, 0);
    // An omitted field has no line at all, not even "nulo".
    EXPECT_TRUE(linhaDoCampo(m.saida, "OBSERVACAO").isEmpty());
    EXPECT_EQ(linhaDoCampo(m.saida, "BRASAO"), "Grafico nulo");
    EXPECT_EQ(linhaDoCampo(m.saida, "ASSINATURA"),
              QStringLiteral("Grafico %1 bytes, não é imagem JPEG").arg(naoJpeg.size()));
}

TEST(FerramentaCriarAidf, DescricoesRuinsDaoErroSemCriarPacote)
{
    struct Caso
    {
        const char *descricao;
        const char *trecho;
    };
    const Caso casos[] = {
        {"NUMERO_AIDF = 1\nCAMPO_QUE_NAO_HA = 2\n", "linha 2: campo desconhecido: CAMPO_QUE_NAO_HA"},
        {"NUMERO_AIDF 1\n", "linha 1: esperava CAMPO = valor"},
        {"NUMERO_AIDF = doze\n", "NUMERO_AIDF precisa de um número inteiro"},
        {"NUMERO_AIDF = 99999999999\n", "NUMERO_AIDF precisa de um número inteiro"},
        {"# uf\nUF_PREF = GOI\n", "linha 2: UF_PREF aceita até 2 caracteres"},
        {"EMITIDAEM = 31/02/2024\n", "EMITIDAEM precisa de uma data-hora"},
        {"BRASAO = nao-existe.jpg\n", "não foi possível ler a imagem de BRASAO"},
        {"SERIE = A\nSERIE = B\n", "linha 2: SERIE já foi dado na linha 1"},
        {"NOME_PREF = 世界\n", "NOME_PREF tem caracteres que não existem em Windows-1252"},
    };
    QTemporaryDir raiz;
    const QString saida = raiz.filePath("Z.PrefGraf");
    // Every case writes to the same `saida`, so a case that left a file behind would also show up
    // here.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.descricao);
        apoio::gravar(raiz.filePath("d.txt"), c.descricao);
        const apoio::Execucao e = pacote({"criar-aidf", raiz.filePath("d.txt"), saida});
        EXPECT_EQ(e.codigo, 1);
        EXPECT_TRUE(QString::fromUtf8(e.erro).contains(QString::fromUtf8(c.trecho))) << e.erro.toStdString();
        EXPECT_FALSE(QFileInfo::exists(saida));
    }

    struct Uso
    {
        QStringList args;
        int codigo;
        const char *trecho;
    };
    // Wrong usage exits with 2, while failures at run time, such as a missing file, exit with 1.
    // In both cases nothing goes to standard output.
    const Uso usos[] = {
        {{}, 2, "falta o subcomando"},
        {{"desconhecido"}, 2, "subcomando desconhecido: desconhecido"},
        {{"criar-aidf"}, 2, "indique a descrição e o pacote a criar"},
        {{"criar-aidf", raiz.filePath("d.txt")}, 2, "indique a descrição e o pacote a criar"},
        {{"criar-aidf", "--sem-isso", raiz.filePath("d.txt"), saida}, 2, "opção desconhecida: --sem-isso"},
        {{"criar-aidf", raiz.filePath("nao-existe.txt"), saida}, 1, "arquivo não encontrado"},
        {{"mostrar"}, 2, "falta o arquivo"},
        {{"mostrar", raiz.filePath("nao-existe.PrefGraf")}, 1, "arquivo não encontrado"},
    };
    for (const Uso &u : usos) {
        SCOPED_TRACE(s(u.args.join(u' ')));
        // No working directory is given, so every path here is absolute.
        const apoio::Execucao e = pacote(u.args);
        EXPECT_EQ(e.codigo, u.codigo);
        EXPECT_TRUE(QString::fromUtf8(e.erro).contains(QString::fromUtf8(u.trecho))) << e.erro.toStdString();
        EXPECT_TRUE(e.saida.isEmpty());
    }
    // This confirms that no usage error created the package.
    EXPECT_FALSE(QFileInfo::exists(saida));

    // Help requested at the top level or for either subcommand exits with 0 and prints the usage
    // text on standard output, not as an error.
    for (const QStringList &ajuda :
         {QStringList{"--help"}, QStringList{"mostrar", "--help"}, QStringList{"criar-aidf", "--help"}}) {
        const apoio::Execucao e = pacote(ajuda);
        EXPECT_EQ(e.codigo, 0);
        EXPECT_TRUE(e.saida.startsWith("Uso: lumaro-pacote")) << e.saida.toStdString();
    }
}

// A package that cannot be written whole (a full disk; a file-size limit stands in for it) leaves
// the one made before as it was, and nothing beside it.
TEST(FerramentaCriarAidf, PacoteQueNaoPodeSerGravadoMantemOAnterior)
{
    QTemporaryDir raiz;
    apoio::gravar(raiz.filePath("pequeno.txt"), "NUMERO_AIDF = 5\nCNPJ_GRAF = 12345678000195\n");
    // A small package is made first, so there is a previous version that must survive the failed
    // write.
    ASSERT_EQ(apoio::executar(apoio::ferramenta(), {"criar-aidf", "pequeno.txt", "P.PrefGraf"}, raiz.path()).codigo, 0);
    const QByteArray antes = apoio::ler(raiz.filePath("P.PrefGraf"));
    // This keeps the first package well under the size limit, so only the second write can hit it.
    ASSERT_LT(antes.size(), 20000);

    // An image that does not compress, far larger than the limit.
    QByteArray imagem(200000, Qt::Uninitialized);
    // A fixed seed makes the image the same on every run.
    QRandomGenerator sorteio(42);
    // This fills 200000 / 4 = 50000 words of 32 bits, covering every byte.
    sorteio.fillRange(reinterpret_cast<quint32 *>(imagem.data()), imagem.size() / 4);
    apoio::gravar(raiz.filePath("brasao.jpg"), imagem);
    apoio::gravar(raiz.filePath("grande.txt"), "NUMERO_AIDF = 6\nBRASAO = brasao.jpg\n");
    // dash counts the limit in blocks of 512 bytes: 50 KB.
    const apoio::Execucao e = apoio::executar(
        QStringLiteral("/bin/sh"),
        {"-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" criar-aidf grande.txt P.PrefGraf", apoio::ferramenta()},
        raiz.path());
    EXPECT_EQ(e.codigo, 1) << e.erro.toStdString();
    // The earlier package must be unchanged byte for byte.
    EXPECT_EQ(apoio::ler(raiz.filePath("P.PrefGraf")), antes);
    // No temporary file may be left next to it either.
    EXPECT_FALSE(QFileInfo::exists(raiz.filePath("P.PrefGraf.novo")));
}

TEST(FerramentaMostrar, PacotesDeRetornoDeOutroMembroEAvulsos)
{
    QTemporaryDir raiz;

    // A return package as the return operation writes it.
    PacoteDados r = PacotesAidf::novoRetorno();
    r.adicionarRegistro();
    r.definirValor("NUMERO_AIDF", 1234);
    r.definirValor("FINALIZADAEM", QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
    r.definirValor("STATUS", "5");
    const QString retorno = raiz.filePath("000001234GrafRe.Graf");
    ArquivoZip::adicionar(retorno, "000001234GrafRe.Aidf", r.escrever());
    apoio::Execucao e = pacote({"mostrar", retorno});
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_TRUE(e.saida.contains("Membro: 000001234GrafRe.Aidf\n"));
    // A return package has 8 fields.
    EXPECT_TRUE(e.saida.contains("Campos: 8; registros: 1\n"));
    EXPECT_EQ(linhaDoCampo(e.saida, "FINALIZADAEM"), "DataHora 05/03/2024 14:30:15");
    // A field never set prints as "nulo".
    EXPECT_EQ(linhaDoCampo(e.saida, "OBSERVACAO"), "Memo nulo");
    EXPECT_EQ(linhaDoCampo(e.saida, "STATUS"), "Texto(1) \"5\"");
    // No warning is printed, because the member's name matches the archive's name.
    EXPECT_FALSE(e.erro.contains("aviso")) << e.erro.toStdString();

    // X.PrefGraf without X.Aidf: shows what there is, and says so.
    const QString outro = raiz.filePath("X.PrefGraf");
    // The member name does not match the archive name. The member is still shown, and standard
    // error names the member that was expected.
    ArquivoZip::adicionar(outro, "Y.Aidf", r.escrever());
    e = pacote({"mostrar", outro});
    EXPECT_EQ(e.codigo, 0);
    EXPECT_TRUE(e.saida.contains("Membro: Y.Aidf\n"));
    EXPECT_TRUE(e.erro.contains("X.Aidf")) << e.erro.toStdString();

    const QString outraSenha = raiz.filePath("S.PrefGraf");
    // A member encrypted with a different password cannot be read, and the run exits with 1.
    ArquivoZip::adicionar(outraSenha, "S.Aidf", r.escrever(), "OUTRA");
    e = pacote({"mostrar", outraSenha});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_TRUE(e.erro.contains("Senha incorreta ou arquivo danificado")) << e.erro.toStdString();
    // An empty file is not a valid archive and fails with some message.
    apoio::gravar(raiz.filePath("vazio.PrefGraf"), QByteArray());
    e = pacote({"mostrar", raiz.filePath("vazio.PrefGraf")});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_FALSE(e.erro.isEmpty());

    LUMARO_EXIGIR_EXTERNO();
    // Bare packets, one record or all, and an empty one.
    e = pacote({"mostrar", apoio::pastaFixtures() + "/events.cds"});
    EXPECT_EQ(e.codigo, 0);
    EXPECT_TRUE(e.saida.contains("Registro 1 de 23:\n"));
    EXPECT_FALSE(e.saida.contains("Registro 2 de 23:\n"));
    EXPECT_EQ(linhaDoCampo(e.saida, "Event_Date"), "Data 15/06/1996");
    EXPECT_EQ(linhaDoCampo(e.saida, "Event_Time"), "Hora 10:00:00");
    EXPECT_EQ(linhaDoCampo(e.saida, "Event_Photo"), QStringLiteral("Grafico 27286 bytes, não é imagem JPEG"));
    e = pacote({"mostrar", "--todos", apoio::pastaFixtures() + "/events.cds"});
    EXPECT_TRUE(e.saida.contains("Registro 23 de 23:\n"));
    e = pacote({"mostrar", apoio::pastaFixtures() + "/Clientes_empty.cds"});
    EXPECT_EQ(e.codigo, 0);
    EXPECT_TRUE(e.saida.contains("O pacote não tem registros.\n"));

    // Damaged packets and archives that cannot be opened.
    apoio::gravar(raiz.filePath("curto.cds"), apoio::ler(apoio::pastaFixtures() + "/Vendas.cds").left(300));
    e = pacote({"mostrar", raiz.filePath("curto.cds")});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_TRUE(e.erro.contains("Pacote de dados inválido")) << e.erro.toStdString();
}

// A command-line tool prints only its own words, also where no desktop session gave the process a
// runtime folder (no XDG_RUNTIME_DIR): nothing of the platform's on either stream.
TEST(Ferramenta, SemSessaoDeDesktopImprimeSoOQueEDela)
{
    QTemporaryDir raiz;
    apoio::gravar(raiz.filePath("pedido.txt"), "NUMERO_AIDF = 5\nCNPJ_GRAF = 12345678000195\n");
    struct Caso
    {
        QStringList args;
        const char *inicio;   // what the tool's own answer starts with
    };
    // The cases run in order: `mostrar` reads the `P.PrefGraf` that the previous case created.
    const Caso casos[] = {
        {{"--help"}, "Uso: lumaro-pacote SUBCOMANDO"},
        {{"criar-aidf", "pedido.txt", "P.PrefGraf"}, "P.PrefGraf criado com P.Aidf"},
        {{"mostrar", "P.PrefGraf"}, "Arquivo: "},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(s(c.args.join(u' ')));
        // The fourth argument names `XDG_RUNTIME_DIR`, so the run happens without that variable.
        const apoio::Execucao e =
            apoio::executar(apoio::ferramenta(), c.args, raiz.path(), {QStringLiteral("XDG_RUNTIME_DIR")});
        EXPECT_EQ(e.codigo, 0);
        // Standard error must be exactly empty.
        EXPECT_EQ(e.erro.toStdString(), std::string());
        EXPECT_TRUE(e.saida.startsWith(c.inicio)) << e.saida.left(200).toStdString();
    }
}

// What the tool printed must reach its reader: an answer written to a full device is a failure.
TEST(Ferramenta, SaidaQueNaoPodeSerEscritaEhFalha)
{
    QTemporaryDir raiz;
    apoio::gravar(raiz.filePath("pedido.txt"), "NUMERO_AIDF = 5\nCNPJ_GRAF = 12345678000195\n");
    // A package to show is needed before standard output is pointed at a full device.
    ASSERT_EQ(apoio::executar(apoio::ferramenta(), {"criar-aidf", "pedido.txt", "P.PrefGraf"}, raiz.path()).codigo, 0);
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"mostrar", "P.PrefGraf"}}) {
        SCOPED_TRACE(s(args.join(u' ')));
        QProcess p;
        p.setWorkingDirectory(raiz.path());
        // Every write to `/dev/full` fails with no space left, so the tool's answer cannot be
        // delivered.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(apoio::ferramenta(), args);
        // This waits at most 60000 ms.
        ASSERT_TRUE(p.waitForFinished(60000));
        // A normal exit rules out a crash or a signal. The failure must be reported through exit
        // code 1 and a message on standard error.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardError().contains("não foi possível escrever a saída")) << s(args.join(u' '));
    }
}
