/*
 * Tests for reading and writing the INI configuration. Each test writes raw bytes into a temporary
 * Lumaro.INI, runs ArquivoIni or Configuracao over it, and compares either the value read or the
 * exact bytes left on disk. The reading cases cover line breaks, case, spaces, a byte-order mark,
 * quotes, empty values, duplicates and comments. The writing cases check that only the touched
 * line changes, or that one line or section is appended, keeping the file's line break and code
 * page, and that a failed write leaves the file byte for byte as before.
 */
#include "ArquivoImutavel.h"
#include "Arquivos.h"
#include "ArquivoIni.h"
#include "Configuracao.h"
#include "Erros.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumaro;
using namespace lumaro::teste;

namespace {

// Each test gets its own temporary folder, and every helper works on the one Lumaro.INI inside it,
// so no test sees another's file.
struct PastaIni : ::testing::Test
{
    QTemporaryDir pasta;
    QString ini() const { return pasta.filePath(QStringLiteral("Lumaro.INI")); }
    // ASSERT_TRUE inside a void helper only leaves the helper, so a failed write is reported but
    // the calling test goes on.
    void escrever(const QByteArray &bytes) const { ASSERT_TRUE(gravarArquivo(ini(), bytes)); }
    QByteArray conteudo() const { return lerArquivo(ini()); }
};

} // namespace

// What an operator or an installer writes by hand comes back as written.
TEST_F(PastaIni, ValoresLidosComoEstaoNaLinha)
{
    // A nullopt value means the key must read as absent, unlike an empty QString. A repeated key
    // or section yields its first occurrence, and ';' starts a comment only at the start of a
    // line.
    const struct
    {
        const char *arquivo;
        const char *secao;
        const char *chave;
        std::optional<QString> valor;
    } casos[] = {
        {"[GERAL]\r\nBD=192.168.0.10:C:\\Lumaro\\Dados\\Dados.fdb\r\n", "GERAL", "BD",
         QStringLiteral("192.168.0.10:C:\\Lumaro\\Dados\\Dados.fdb")},
        {"[Geral]\nbd = /srv/dados, cópia; 2/Dados.fdb \n", "GERAL", "BD",
         QStringLiteral("/srv/dados, cópia; 2/Dados.fdb")},
        {"[ geral ]\nBd=C:\\Gr\xe1"
         "fica\\Dados.fdb",
         "GERAL", "BD", QStringLiteral("C:\\Gráfica\\Dados.fdb")},
        {"\xEF\xBB\xBF[GERAL]\nBD=Gráfica.fdb\n", "GERAL", "BD", QStringLiteral("Gráfica.fdb")},
        {"[GERAL]\nBD=\"C:\\Meus Dados\\Dados.fdb\"\n", "GERAL", "BD", QStringLiteral("C:\\Meus Dados\\Dados.fdb")},
        {"[GERAL]\nBD=\n", "GERAL", "BD", QString()},
        {"[GERAL]\nBD=primeiro\nBD=segundo\n[GERAL]\nBD=terceiro\n", "GERAL", "BD", QStringLiteral("primeiro")},
        {"[GERAL]\n;BD=comentado\n", "GERAL", "BD", std::nullopt},
        {"BD=fora de seção\n[AVISO]\nBD=outra seção\n[GERAL]\n", "GERAL", "BD", std::nullopt},
        {"[AVISO]\nApresenta=0 ; desligado\n", "aviso", "APRESENTA", QStringLiteral("0 ; desligado")},
    };
    // Every round overwrites the same path and builds a fresh ArquivoIni, so no case inherits an
    // earlier one's content.
    for (const auto &c : casos) {
        escrever(c.arquivo);
        const ArquivoIni arquivo(ini());
        // Several cases ask in a different case from the file ("GERAL" for "[ geral ]"), so lookup
        // must ignore case and the spaces inside brackets.
        EXPECT_EQ(arquivo.valor(QString::fromLatin1(c.secao), QString::fromLatin1(c.chave)), c.valor) << c.arquivo;
    }
    // A file that does not exist reads as having no sections rather than failing.
    EXPECT_FALSE(ArquivoIni(pasta.filePath(QStringLiteral("nenhum.ini"))).temSecao(QStringLiteral("GERAL")));
}

// Writing one key leaves every other byte of the file as it was: comments, blank lines, line
// breaks, letter case and the file's code page.
TEST_F(PastaIni, GravarTocaSoNaPropriaLinha)
{
    const struct
    {
        const char *antes;
        const char *secao;
        const char *chave;
        QString valor;
        const char *depois;
    } casos[] = {
        {"; Configura\xe7\xe3o da gr\xe1"
         "fica\r\n[Geral]\r\nBD=C:\\Gr\xe1"
         "fica\\D.fdb\r\n\r\n[aviso]\r\nApresenta = 1 \r\n",
         "AVISO", "Apresenta", QStringLiteral("0"),
         "; Configura\xe7\xe3o da gr\xe1"
         "fica\r\n[Geral]\r\nBD=C:\\Gr\xe1"
         "fica\\D.fdb\r\n\r\n[aviso]\r\nApresenta = 0\r\n"},
        {"[GERAL]\nBD=x\n\n[AVISO]\nApresenta=1\n", "GERAL", "ARQUIVO_AIDF",
         QStringLiteral("/home/op/Recebidos, 2026/"),
         "[GERAL]\nBD=x\nARQUIVO_AIDF=/home/op/Recebidos, 2026/\n\n[AVISO]\nApresenta=1\n"},
        {"[GERAL]\r\nBD=x", "AVISO", "Apresenta", QStringLiteral("1"), "[GERAL]\r\nBD=x\r\n[AVISO]\r\nApresenta=1\r\n"},
        {"", "GERAL", "ARQUIVO_AIDF", QStringLiteral("/home/op/Gráfica/"),
         "[GERAL]\r\nARQUIVO_AIDF=/home/op/Gr\xe1"
         "fica/\r\n"},
        {"; configuração\n[GERAL]\nBD=x\n", "GERAL", "ARQUIVO_AIDF", QStringLiteral("/Gráfica/"),
         "; configuração\n[GERAL]\nBD=x\nARQUIVO_AIDF=/Gráfica/\n"},
        {"[GERAL]\nBD=x\n", "GERAL", "ARQUIVO_AIDF", QStringLiteral("/印刷/"), "[GERAL]\nBD=x\nARQUIVO_AIDF=/印刷/\n"},
    };
    // When the old text lacks a final line break, one matching the file's own break is added
    // before appending. A new file gets CRLF.
    for (const auto &c : casos) {
        QFile::remove(ini());
        // The file is removed first so the empty-text case starts with no file at all, and gravar
        // must create it.
        if (*c.antes)
            escrever(c.antes);
        ArquivoIni arquivo(ini());
        EXPECT_TRUE(arquivo.gravar(QString::fromLatin1(c.secao), QString::fromLatin1(c.chave), c.valor))
            << c.antes << arquivo.erro().toStdString();
        EXPECT_EQ(conteudo(), QByteArray(c.depois)) << c.antes;
        // Reading back through a new object checks that the bytes written decode to the same
        // value.
        EXPECT_EQ(ArquivoIni(ini()).valor(QString::fromLatin1(c.secao), QString::fromLatin1(c.chave)), c.valor);
    }
}

TEST_F(PastaIni, ValorQueAPaginaDoArquivoNaoGuardaNaoEGravado)
{
    const QByteArray antes("[GERAL]\nBD=C:\\Gr\xe1"
                           "fica\\D.fdb\n");
    escrever(antes);
    ArquivoIni arquivo(ini());
    // The file's bytes are in a single-byte code page that cannot hold this value, so gravar
    // refuses, names the code page in erro() and leaves the file untouched.
    EXPECT_FALSE(arquivo.gravar(QStringLiteral("GERAL"), QStringLiteral("ARQUIVO_AIDF"), QStringLiteral("/印刷/")));
    EXPECT_TRUE(arquivo.erro().contains(QStringLiteral("Windows-1252"))) << arquivo.erro().toStdString();
    EXPECT_EQ(conteudo(), antes);
}

// Start-up's repair adds the missing section and nothing else: the hand-written path, the other
// section's spelling and the comments survive.
TEST_F(PastaIni, ReparoDeUmaSecaoNaoReescreveOResto)
{
    const QByteArray antes("; instalado \xe0 m\xe3o\r\n[Geral]\r\nBD=192.168.0.10:C:\\Lumaro\\Dados\\Dados.fdb\r\n");
    escrever(antes);
    Configuracao cfg(pasta.path());
    cfg.repararSecoes();
    // The missing [AVISO] section is appended with the file's CRLF breaks, and the rest stays
    // unchanged.
    EXPECT_EQ(conteudo(), antes + "[AVISO]\r\nApresenta=1\r\n");
    EXPECT_EQ(cfg.banco(), QStringLiteral("192.168.0.10:C:\\Lumaro\\Dados\\Dados.fdb"));
    EXPECT_TRUE(cfg.apresentarAviso());

    cfg.definirApresentarAviso(false);
    cfg.definirPastaArquivosAidf(QStringLiteral("/home/op/A;B, C/"));
    // The new key is placed after the last line of the existing [Geral] section, before the
    // [AVISO] section appended by the repair.
    EXPECT_EQ(conteudo(),
              QByteArray(antes).replace("Dados.fdb\r\n", "Dados.fdb\r\nARQUIVO_AIDF=/home/op/A;B, C/\r\n")
                  + "[AVISO]\r\nApresenta=0\r\n");
    // New Configuracao objects prove the values came from disk, not from cfg's memory.
    EXPECT_EQ(Configuracao(pasta.path()).pastaArquivosAidf(), QStringLiteral("/home/op/A;B, C/"));
    EXPECT_FALSE(Configuracao(pasta.path()).apresentarAviso());
}

TEST_F(PastaIni, ArquivoQueNaoAceitaEscritaDaErroComOMotivo)
{
    const QByteArray antes("[GERAL]\nBD=x\n");
    escrever(antes);
    ArquivoImutavel bloqueio(ini());
    if (!bloqueio.ok())
        GTEST_SKIP() << "este sistema de arquivos não marca arquivos como imutáveis";
    Configuracao cfg(pasta.path());
    // repararSecoes reports a failed write by throwing Erro, so reaching FAIL means it returned
    // without one.
    try {
        cfg.repararSecoes();
        FAIL() << "gravou num arquivo que não aceita escrita";
    } catch (const Erro &e) {
        EXPECT_TRUE(e.texto().startsWith(QStringLiteral("Não foi possível gravar o arquivo de configuração ")
                                         + QDir::toNativeSeparators(ini()) + QStringLiteral(": ")))
            << e.texto().toStdString();
    }
    EXPECT_EQ(conteudo(), antes);
}
