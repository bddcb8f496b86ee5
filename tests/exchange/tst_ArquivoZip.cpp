// The encrypted zip container: extraction that stays inside its folder, replacing members,
// Info-ZIP in both directions, wrong passwords and damaged archives.
#include "Apoio.h"

#include "ArquivoZip.h"
#include "Erros.h"
#include "PacotesAidf.h"
#include "uFuncoes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>

using namespace lumaro;

namespace {

// Turns a QString into std::string so it can be streamed into a gtest failure message.
std::string s(const QString &t)
{
    return t.toStdString();
}

// One member for zipBruto: the name bytes go into the archive exactly as given, with no folder or
// separator cleanup, so tests can store names our own writer would refuse.
struct MembroBruto
{
    QByteArray nome;
    QByteArray conteudo;
};

// Writes an archive with libzip directly, names exactly as given: what a careless or hostile
// writer could produce, which our own writer refuses to.
void zipBruto(const QString &caminho, const QList<MembroBruto> &membros, const char *senha,
              zip_int32_t metodo = ZIP_CM_DEFLATE)
{
    int erro = 0;
    // ZIP_TRUNCATE replaces any archive already at the path, so a test can reuse one path and
    // rewrite it with raw names.
    zip_t *z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    // ASSERT_* inside this void helper returns only from the helper: the calling test keeps
    // running but is already marked failed.
    ASSERT_NE(z, nullptr) << erro;
    for (const MembroBruto &m : membros) {
        // With freep 0, libzip does not free the buffer and reads it only when the archive is
        // closed, so the members' QByteArrays must stay alive until zip_close below; the caller's
        // list keeps them alive for the whole call.
        zip_source_t *fonte = zip_source_buffer(z, m.conteudo.constData(), zip_uint64_t(m.conteudo.size()), 0);
        ASSERT_NE(fonte, nullptr);
        // libzip refuses a name already in the archive, so entries that should collide after
        // cleanup (such as "a/dup.txt" and "b\\dup.txt") must differ in their stored bytes.
        const zip_int64_t i = zip_file_add(z, m.nome.constData(), fonte, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0) << m.nome.constData() << ": " << zip_strerror(z);
        // Level 9 is the highest deflate level; passing ZIP_CM_STORE as metodo keeps the data
        // uncompressed instead.
        zip_set_file_compression(z, zip_uint64_t(i), metodo, 9);
        // A null senha leaves members unencrypted, as in the open model of the damaged-archive
        // test.
        if (senha) {
            // Traditional PKWARE encryption is the scheme Info-ZIP's zip -P writes, so both sides
            // share one format.
            ASSERT_EQ(zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, senha), 0);
        }
    }
    // zip_close is where the file is actually written, so compression and encryption errors
    // surface here.
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

QStringList conteudoDaPasta(const QString &pasta)
{
    // Sorted by name, with hidden and system entries included and only . and .. left out, so a
    // leftover temporary or dotfile makes a listing comparison fail.
    return QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns true only when f throws Erro, and fills texto with the message when a pointer is given;
// any other exception propagates and fails the test.
bool daErro(const std::function<void()> &f, QString *texto = nullptr)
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

// Repetitive CRLF lines that deflate well; each line adds about 60 bytes, so textoLongo(100) is
// long enough to put a fixed offset well inside the compressed data.
QByteArray textoLongo(int linhas)
{
    QByteArray b;
    for (int i = 0; i < linhas; ++i)
        b += "Linha " + QByteArray::number(i) + " de um pacote de dados que se comprime bem.\r\n";
    return b;
}

// The same seed always gives the same bytes, so failures repeat across runs; the bytes hardly
// compress, which keeps the stored size close to n.
QByteArray aleatorio(int n, quint32 semente)
{
    QRandomGenerator g(semente);
    QByteArray b(n, 0);
    for (char &c : b)
        c = char(g.bounded(256));
    return b;
}

} // namespace

// Every hostile name is cut to its last component after both / and \; names with nothing left
// ("sub/", "..", ".", "x/..") are skipped, and two names reducing to dup.txt produce one file.
TEST(ZipExtracao, NadaSaiDaPastaQualquerQueSejaONomeGuardado)
{
    QTemporaryDir raiz;
    const QString alvo = raiz.filePath("Aidfs");
    ASSERT_TRUE(QDir().mkpath(alvo));
    const QString arquivo = raiz.filePath("hostil.zip");
    // Confirms the absolute path is absent beforehand, so the final check proves extraction did
    // not create it.
    ASSERT_FALSE(QFileInfo::exists("/abs/root.txt"));
    zipBruto(arquivo,
             {
                 {"sub/X.Aidf", "x"},
                 {"../evil.txt", "evil"},
                 {"../../../../../../../../tmp/fora.txt", "fora"},
                 {"/abs/root.txt", "root"},
                 {"dir\\win.txt", "win"},
                 {"a/../../b.txt", "b"},
                 {"C:\\Windows\\c.txt", "c"},
                 {"sub/", ""},
                 {"..", "ponto-ponto"},
                 {".", "ponto"},
                 {"x/..", "x-ponto-ponto"},
                 {"a/dup.txt", "primeiro"},
                 {"b\\dup.txt", "segundo"},
             },
             ArquivoZip::kSenha);

    // The returned names follow archive order and list dup.txt once, while the folder listing
    // below is sorted by name.
    const QStringList nomes = ArquivoZip::extrairTudo(arquivo, alvo);
    EXPECT_EQ(nomes,
              (QStringList{"X.Aidf", "evil.txt", "fora.txt", "root.txt", "win.txt", "b.txt", "c.txt", "dup.txt"}));
    EXPECT_EQ(conteudoDaPasta(alvo),
              (QStringList{"X.Aidf", "b.txt", "c.txt", "dup.txt", "evil.txt", "fora.txt", "root.txt", "win.txt"}));
    EXPECT_EQ(apoio::ler(alvo + "/X.Aidf"), "x");
    EXPECT_EQ(apoio::ler(alvo + "/root.txt"), "root");
    EXPECT_EQ(apoio::ler(alvo + "/dup.txt"), "segundo");   // archive order: the later one wins
    // Names such as "../evil.txt" would land in raiz, one level above alvo; raiz must hold only
    // the target folder and the archive.
    EXPECT_EQ(conteudoDaPasta(raiz.path()), (QStringList{"Aidfs", "hostil.zip"}));
    EXPECT_FALSE(QFileInfo::exists("/abs/root.txt"));
}

// An existing file must be fully replaced even when the new content is shorter, and a symlink at a
// member's name must be replaced by a regular file rather than written through.
TEST(ZipExtracao, SubstituiArquivoDeMesmoNomeSemSeguirLinks)
{
    QTemporaryDir raiz;
    const QString alvo = raiz.filePath("Aidfs");
    ASSERT_TRUE(QDir().mkpath(alvo));
    apoio::gravar(alvo + "/X.Aidf", "versão antiga, mais longa que a nova");
    apoio::gravar(raiz.filePath("fora.txt"), "não mexa");
    // Y.Aidf points outside alvo: writing through it would change fora.txt.
    ASSERT_TRUE(QFile::link(raiz.filePath("fora.txt"), alvo + "/Y.Aidf"));
    const QString arquivo = raiz.filePath("X.PrefGraf");
    // adicionar creates the archive when it does not exist yet.
    ArquivoZip::adicionar(arquivo, "X.Aidf", "nova");
    ArquivoZip::adicionar(arquivo, "Y.Aidf", "pelo link não");

    EXPECT_EQ(ArquivoZip::extrairTudo(arquivo, alvo), (QStringList{"X.Aidf", "Y.Aidf"}));
    EXPECT_EQ(apoio::ler(alvo + "/X.Aidf"), "nova");
    EXPECT_EQ(apoio::ler(raiz.filePath("fora.txt")), "não mexa");
    EXPECT_FALSE(QFileInfo(alvo + "/Y.Aidf").isSymLink());
    EXPECT_EQ(apoio::ler(alvo + "/Y.Aidf"), "pelo link não");
    EXPECT_EQ(conteudoDaPasta(alvo), (QStringList{"X.Aidf", "Y.Aidf"}));   // no temporary left behind
}

// The expected member comes from the package's file name (X.PrefGraf gives X.Aidf), so an archive
// holding only Y.Aidf extracts Y.Aidf, and reading X.Aidf fails with a message naming it.
TEST(ZipExtracao, PacoteQueGuardaOutroMembroNaoTrazOEsperado)
{
    QTemporaryDir raiz;
    const QString alvo = raiz.filePath("Aidfs");
    ASSERT_TRUE(QDir().mkpath(alvo));
    const QString pacote = raiz.filePath("X.PrefGraf");
    ArquivoZip::adicionar(pacote, "Y.Aidf", "outro pedido");
    EXPECT_EQ(PacotesAidf::nomeMembroDados(pacote), "X.Aidf");
    EXPECT_EQ(ArquivoZip::extrairTudo(pacote, alvo), QStringList{"Y.Aidf"});
    EXPECT_FALSE(QFileInfo::exists(alvo + "/X.Aidf"));
    QString texto;
    EXPECT_TRUE(daErro([&] { ArquivoZip::lerMembro(pacote, "X.Aidf"); }, &texto));
    EXPECT_TRUE(texto.contains("X.Aidf")) << s(texto);
    // The member's name is found whatever its letter case or stored folder.
    zipBruto(pacote, {{"pasta/x.AIDF", "o pedido"}}, ArquivoZip::kSenha);
    // zipBruto rewrote the archive, and "pasta/x.AIDF" must still be found as X.Aidf.
    EXPECT_EQ(ArquivoZip::lerMembro(pacote, PacotesAidf::nomeMembroDados(pacote)), "o pedido");
}

// The base name is the request number padded to 9 digits plus "GrafRe": 1234 gives
// "000001234GrafRe" and the member "000001234GrafRe.Aidf", while 1234567890 already has 10 digits
// and is kept whole.
TEST(ZipExtracao, PacotesDeRetornoPeloNumeroDoPedido)
{
    struct Caso
    {
        qint64 numero;
        const char *base;
    };
    const Caso casos[] = {{1234, "000001234GrafRe"}, {1234567890, "1234567890GrafRe"}, {7, "000000007GrafRe"}};
    QTemporaryDir raiz;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.base);
        const QString base = CompletarZeros(QString::number(c.numero), 9) + "GrafRe";
        ASSERT_EQ(base, c.base);
        const QString arquivo = raiz.filePath(base + ".Graf");
        const QString membro = PacotesAidf::nomeMembroDados(arquivo);
        EXPECT_EQ(membro, base + ".Aidf");
        PacoteDados r = PacotesAidf::novoRetorno();
        r.adicionarRegistro();
        // A value above the largest signed 32-bit integer is stored as null; all three numbers
        // here fit, so each record keeps its number.
        r.definirValor("NUMERO_AIDF", c.numero > 0x7FFFFFFF ? QVariant() : QVariant(c.numero));
        r.definirValor("STATUS", "5");
        ArquivoZip::adicionar(arquivo, membro, r.escrever());
        const QString alvo = raiz.filePath(base);
        QDir().mkpath(alvo);
        EXPECT_EQ(ArquivoZip::extrairTudo(arquivo, alvo), QStringList{membro});
        // Round trip: the records read back from the extracted member equal the ones written.
        EXPECT_EQ(PacoteDados::lerArquivo(alvo + u'/' + membro).registros, r.registros);
    }
}

TEST(ZipAdicionar, SubstituiOMembroDeMesmoNomeEGuardaOsOutros)
{
    QTemporaryDir raiz;
    const QString arquivo = raiz.filePath("000001234GrafRe.Graf");
    const QByteArray outro = aleatorio(5000, 1);
    ArquivoZip::adicionar(arquivo, "000001234GrafRe.Aidf", "primeira versão");
    ArquivoZip::adicionar(arquivo, "outro.bin", outro);
    // Replacing by a name that differs only in letter case keeps the member in its place, first,
    // before outro.bin, rather than adding a third entry.
    ArquivoZip::adicionar(arquivo, "000001234grafre.AIDF", "segunda versão");   // the name, letter case aside
    ArquivoZip::adicionar(arquivo, "000001234GrafRe.Aidf", "terceira versão");

    const QList<ArquivoZip::Membro> membros = ArquivoZip::membros(arquivo);
    ASSERT_EQ(membros.size(), 2);
    EXPECT_EQ(membros[0].nome, "000001234GrafRe.Aidf");
    EXPECT_EQ(membros[1].nome, "outro.bin");
    // Each member is encrypted, the random binary one included.
    EXPECT_TRUE(membros[0].cifrado && membros[1].cifrado);
    EXPECT_EQ(ArquivoZip::lerMembro(arquivo, "000001234GrafRe.Aidf"), "terceira versão");
    EXPECT_EQ(ArquivoZip::lerMembro(arquivo, "outro.bin"), outro);

    // A member stored with a folder by someone else is the same member once folders are ignored.
    zipBruto(arquivo, {{"velho/R.Aidf", "velho"}, {"R.Aidf", "também velho"}, {"S.Aidf", "fica"}}, ArquivoZip::kSenha);
    // Both "velho/R.Aidf" and "R.Aidf" match R.Aidf once folders are dropped, so both are removed,
    // leaving one R.Aidf beside S.Aidf.
    ArquivoZip::adicionar(arquivo, "R.Aidf", "novo");
    QStringList nomes;
    for (const auto &m : ArquivoZip::membros(arquivo))
        nomes << m.nome;
    EXPECT_EQ(nomes, (QStringList{"R.Aidf", "S.Aidf"}));
    EXPECT_EQ(ArquivoZip::lerMembro(arquivo, "R.Aidf"), "novo");

    // From a file: stored under the file's own name.
    const QString solto = raiz.filePath("solto.Aidf");
    apoio::gravar(solto, "conteúdo do arquivo");
    ArquivoZip::adicionarArquivo(arquivo, solto);
    EXPECT_EQ(ArquivoZip::lerMembro(arquivo, "solto.Aidf"), "conteúdo do arquivo");
}

// Empty names, names with either separator, "." and ".." are refused before anything is written,
// so the archive never comes into being.
TEST(ZipAdicionar, RecusaNomesComPastaEArquivosQueNaoSaoZip)
{
    QTemporaryDir raiz;
    const QString arquivo = raiz.filePath("a.Graf");
    for (const char *nome : {"", "sub/x.Aidf", "..\\x.Aidf", "..", "."}) {
        SCOPED_TRACE(nome);
        EXPECT_TRUE(daErro([&] { ArquivoZip::adicionar(arquivo, QString::fromUtf8(nome), "x"); }));
    }
    EXPECT_FALSE(QFileInfo::exists(arquivo));

    const QString texto = raiz.filePath("texto.Graf");
    // 22 bytes is the smallest end-of-central-directory record, so this text is long enough to be
    // judged as an invalid archive rather than a truncated one; the refused add must leave the
    // file unchanged.
    apoio::gravar(texto, "isto é texto, não um arquivo compactado, e é bem mais longo que 22 bytes");
    EXPECT_TRUE(daErro([&] { ArquivoZip::adicionar(texto, "x.Aidf", "x"); }));
    EXPECT_EQ(apoio::ler(texto), "isto é texto, não um arquivo compactado, e é bem mais longo que 22 bytes");
    EXPECT_TRUE(daErro([&] { ArquivoZip::adicionarArquivo(arquivo, raiz.filePath("não existe.Aidf")); }));
}

TEST(ZipInfoZip, NossosArquivosAbremNoUnzipComASenha)
{
    QTemporaryDir raiz;
    const QString arquivo = raiz.filePath("X.PrefGraf");
    const QByteArray pacote = textoLongo(200);
    const QByteArray binario = aleatorio(70000, 2);
    ArquivoZip::adicionar(arquivo, "X.Aidf", pacote);
    ArquivoZip::adicionar(arquivo, "imagem.bin", binario);

    // The password passed to unzip must match the default one ArquivoZip encrypts with; -t checks
    // every member's CRC.
    apoio::Execucao e = apoio::executar("unzip", {"-P", "ZOWK", "-t", arquivo});
    EXPECT_EQ(e.codigo, 0) << e.saida.toStdString();
    EXPECT_TRUE(e.saida.contains("No errors detected")) << e.saida.toStdString();
    // -p writes the member to standard output, so the bytes can be compared exactly.
    e = apoio::executar("unzip", {"-P", "ZOWK", "-p", arquivo, "X.Aidf"});
    EXPECT_EQ(e.codigo, 0);
    EXPECT_EQ(e.saida, pacote);
    e = apoio::executar("unzip", {"-P", "ZOWK", "-p", arquivo, "imagem.bin"});
    EXPECT_EQ(e.saida, binario);

    // Encrypted, deflated at the highest level, stored without folders.
    e = apoio::executar("zipinfo", {"-v", arquivo});
    // Both members must be reported as encrypted, and at least one as deflated at the maximum
    // level.
    EXPECT_EQ(e.saida.count("file security status:                           encrypted"), 2) << e.saida.toStdString();
    EXPECT_GE(e.saida.count("compression sub-type (deflation):               maximum"), 1) << e.saida.toStdString();
    EXPECT_FALSE(e.saida.contains("/X.Aidf"));

    // Both a wrong password and an empty one must make unzip fail.
    e = apoio::executar("unzip", {"-P", "ERRADA", "-t", arquivo});
    EXPECT_NE(e.codigo, 0);
    e = apoio::executar("unzip", {"-t", "-P", "", arquivo});
    EXPECT_NE(e.codigo, 0);
}

// Archives written by Info-ZIP zip -r hold folder entries and "sub/mais/Y.jpg"; extraction keeps
// only file names, flattened into the target folder, with or without a password and whether
// deflated or stored.
TEST(ZipInfoZip, ArquivosDoZipSaoExtraidosAqui)
{
    struct Caso
    {
        const char *nome;
        QStringList opcoes;
    };
    const Caso casos[] = {
        {"comprimido, com senha", {"-9", "-P", "ZOWK"}},
        {"armazenado, com senha", {"-0", "-P", "ZOWK"}},
        {"comprimido, sem senha", {"-9"}},
    };
    QTemporaryDir raiz;
    const QString origem = raiz.filePath("origem");
    QDir().mkpath(origem + "/sub/mais");
    const QByteArray pacote = textoLongo(50);
    const QByteArray imagem = aleatorio(30000, 3);
    apoio::gravar(origem + "/X.Aidf", pacote);
    apoio::gravar(origem + "/sub/mais/Y.jpg", imagem);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = raiz.filePath("X.PrefGraf");
        // Removed first so zip builds a fresh archive instead of updating the previous case's.
        QFile::remove(arquivo);
        const apoio::Execucao z =
            apoio::executar("zip", QStringList{"-q", "-r"} + c.opcoes + QStringList{arquivo, "X.Aidf", "sub"}, origem);
        ASSERT_EQ(z.codigo, 0) << z.erro.toStdString();
        // A separate folder per case ("alvo--9s", "alvo--0s", "alvo--9") keeps one case's files
        // out of the next case's listing check.
        const QString alvo =
            raiz.filePath(QStringLiteral("alvo-%1").arg(c.opcoes.first()) + (c.opcoes.size() > 1 ? "s" : ""));
        QDir().mkpath(alvo);
        const QStringList nomes = ArquivoZip::extrairTudo(arquivo, alvo);
        EXPECT_EQ(nomes, (QStringList{"X.Aidf", "Y.jpg"}));
        EXPECT_EQ(conteudoDaPasta(alvo), (QStringList{"X.Aidf", "Y.jpg"}));
        EXPECT_EQ(apoio::ler(alvo + "/X.Aidf"), pacote);
        EXPECT_EQ(apoio::ler(alvo + "/Y.jpg"), imagem);
        // Lookup ignores letter case and stored folders, so "y.JPG" finds "sub/mais/Y.jpg".
        EXPECT_EQ(ArquivoZip::lerMembro(arquivo, "y.JPG"), imagem);
        // Replacing a member of an Info-ZIP archive keeps the others readable by Info-ZIP.
        ArquivoZip::adicionar(arquivo, "X.Aidf", "substituído");
        // The untouched member is still read by unzip under its original stored path.
        const apoio::Execucao u = apoio::executar("unzip", {"-P", "ZOWK", "-p", arquivo, "sub/mais/Y.jpg"});
        EXPECT_EQ(u.saida, imagem);
        EXPECT_EQ(apoio::executar("unzip", {"-P", "ZOWK", "-p", arquivo, "X.Aidf"}).saida, "substituído");
    }
}

TEST(ZipErros, SenhaErradaSempreDaErroENaoEstragaOQueHavia)
{
    // Traditional encryption checks one byte: some wrong passwords pass the check and only fail
    // on the data. Every one of them must end in an error.
    QTemporaryDir raiz;
    const QString arquivo = raiz.filePath("X.PrefGraf");
    ArquivoZip::adicionar(arquivo, "X.Aidf", textoLongo(400));
    const QString alvo = raiz.filePath("Aidfs");
    QDir().mkpath(alvo);
    apoio::gravar(alvo + "/X.Aidf", "o que já estava");
    // Counts failures whose message lacks "Wrong password", i.e. passwords that passed the
    // one-byte header check and failed only on the data; at about 1 in 256, 600 tries should give
    // a few.
    int passaramDoCabecalho = 0;
    for (int i = 0; i < 600; ++i) {
        const QByteArray senha = "S" + QByteArray::number(i);
        QString texto;
        ASSERT_TRUE(daErro([&] { ArquivoZip::extrairTudo(arquivo, alvo, senha); }, &texto)) << senha.constData();
        // Every wrong password, whichever stage rejects it, gives the same message prefix.
        ASSERT_TRUE(texto.startsWith("Senha incorreta ou arquivo danificado: ")) << s(texto);
        if (!texto.contains("Wrong password"))
            ++passaramDoCabecalho;
    }
    // Each failed extraction must leave the file already in the folder untouched and add nothing
    // beside it.
    EXPECT_EQ(apoio::ler(alvo + "/X.Aidf"), "o que já estava");
    EXPECT_EQ(conteudoDaPasta(alvo), QStringList{"X.Aidf"});
    EXPECT_GT(passaramDoCabecalho, 0);   // the pitfall was really exercised
    EXPECT_TRUE(daErro([&] { ArquivoZip::lerMembro(arquivo, "X.Aidf", "ERRADA"); }));
    EXPECT_EQ(ArquivoZip::lerMembro(arquivo, "X.Aidf"), textoLongo(400));
}

TEST(ZipErros, ArquivosDanificadosDaoErroClaro)
{
    QTemporaryDir raiz;
    const QString modelo = raiz.filePath("modelo.zip");
    ArquivoZip::adicionar(modelo, "X.Aidf", textoLongo(100));
    const QByteArray cifrado = apoio::ler(modelo);
    const QString modeloAberto = raiz.filePath("aberto.zip");
    zipBruto(modeloAberto, {{"X.Aidf", textoLongo(100)}}, nullptr);
    const QByteArray aberto = apoio::ler(modeloAberto);
    // 30 is the fixed local header size and 6 the length of "X.Aidf", so offset 136 is 100 bytes
    // into the member's stored data.
    const qsizetype meioDosDados = 30 + 6 + 100;   // past the local header and name, inside the compressed data

    struct Caso
    {
        const char *nome;
        QByteArray bytes;
        const char *inicioDaMensagem;
    };
    QList<Caso> casos = {
        {"arquivo vazio", QByteArray(), "Arquivo compactado vazio ou danificado: "},
        {"texto", "isto não é um arquivo compactado, só um texto qualquer com mais de 22 bytes",
         "Arquivo compactado inválido ou danificado: "},
        {"só o fim do diretório", cifrado.right(22), nullptr},
        {"diretório central estragado",
         [&] {
             QByteArray b = cifrado;
             // Breaks the last central directory signature by overwriting its first byte.
             b[b.lastIndexOf("PK\x01\x02")] = 'X';
             return b;
         }(),
         nullptr},
        {"dados cifrados estragados",
         [&] {
             QByteArray b = cifrado;
             // Inverting bytes 136 to 143 damages the encrypted data without touching any header.
             for (int i = 0; i < 8; ++i)
                 b[meioDosDados + i] = char(~b[meioDosDados + i]);
             return b;
         }(),
         "Senha incorreta ou arquivo danificado: "},
        {"dados abertos estragados",
         [&] {
             QByteArray b = aberto;
             for (int i = 0; i < 8; ++i)
                 b[meioDosDados + i] = char(~b[meioDosDados + i]);
             return b;
         }(),
         "Arquivo compactado danificado: "},
    };
    // Every truncation from 1 byte to one short of the full size; no message prefix is checked,
    // since where reading stops depends on the cut.
    for (qsizetype n = 1; n < cifrado.size(); ++n)
        casos.append({"truncado", cifrado.left(n), nullptr});

    const QString alvo = raiz.filePath("Aidfs");
    QDir().mkpath(alvo);
    const QString arquivo = raiz.filePath("danificado.PrefGraf");
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.nome) + " (" + std::to_string(c.bytes.size()) + " bytes)");
        apoio::gravar(arquivo, c.bytes);
        QString texto;
        ASSERT_TRUE(daErro([&] { ArquivoZip::extrairTudo(arquivo, alvo); }, &texto));
        // Each message names the archive's path.
        ASSERT_TRUE(texto.contains(arquivo)) << s(texto);
        if (c.inicioDaMensagem) {
            EXPECT_TRUE(texto.startsWith(QString::fromUtf8(c.inicioDaMensagem))) << s(texto);
        }
        ASSERT_TRUE(daErro([&] { ArquivoZip::lerMembro(arquivo, "X.Aidf"); }));
        // No damaged case may leave anything in the target folder.
        ASSERT_TRUE(conteudoDaPasta(alvo).isEmpty());
    }

    QString texto;
    // A missing archive and a missing target folder both end in an Erro.
    EXPECT_TRUE(daErro([&] { ArquivoZip::extrairTudo(raiz.filePath("não existe.PrefGraf"), alvo); }, &texto));
    EXPECT_TRUE(texto.startsWith("Arquivo não encontrado: ")) << s(texto);
    EXPECT_TRUE(daErro([&] { ArquivoZip::extrairTudo(modelo, raiz.filePath("pasta que não existe")); }));
}

// A member that fails halfway through a package takes back the members already written: half a
// package is left nowhere.
TEST(ZipErros, ExtracaoQueFalhaNoMeioNaoDeixaNada)
{
    QTemporaryDir raiz;
    const QString arquivo = raiz.filePath("meio.PrefGraf");
    ArquivoZip::adicionar(arquivo, "A.Aidf", textoLongo(100));
    ArquivoZip::adicionar(arquivo, "B.Aidf", textoLongo(100));
    QByteArray b = apoio::ler(arquivo);
    // Searching from offset 4 skips the first local header, so this finds B.Aidf's header.
    const qsizetype segundo = b.indexOf("PK\x03\x04", 4);
    ASSERT_GT(segundo, 0);
    // Inverts bytes 20 to 27 of B's data, past its 30-byte header and 6-byte name, so A.Aidf
    // extracts correctly and only B.Aidf fails, and A.Aidf must then be removed.
    for (qsizetype i = segundo + 30 + 6 + 20; i < segundo + 30 + 6 + 28; ++i)
        b[i] = char(~b[i]);
    apoio::gravar(arquivo, b);

    const QString alvo = raiz.filePath("Aidfs");
    QDir().mkpath(alvo);
    EXPECT_TRUE(daErro([&] { ArquivoZip::extrairTudo(arquivo, alvo); }));
    EXPECT_TRUE(conteudoDaPasta(alvo).isEmpty()) << s(conteudoDaPasta(alvo).join(u' '));
}
