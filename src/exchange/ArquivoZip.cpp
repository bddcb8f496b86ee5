/*
 * Reads and writes zip archives through libzip, reporting every failure as an Erro with a
 * Portuguese message that names the archive. Reading paths open the archive through abrirLeitura
 * and stream members through lerConteudo, which passes 64 KiB pieces to a callback and stops at
 * kTamanhoMaximoMembro. extrairPacote first checks member count and declared sizes with
 * excessoDoPacote. It then writes each member to a temporary file that is renamed into place, with
 * one byte budget shared by all members, and removes what it wrote if any member fails. Member
 * names are matched without their folders and regardless of case, code page and Unicode
 * composition. adicionar changes nothing on disk until zip_close succeeds.
 */
#include "ArquivoZip.h"

#include "Erros.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <zip.h>

#include <memory>

namespace lumaro::ArquivoZip {

namespace {

// zip_discard closes the handle without writing pending changes, so a Zip dropped by an exception
// leaves the archive on disk as it was.
struct FecharZip
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, FecharZip>;

// lerConteudo releases this pointer before calling zip_fclose itself, so the close result can be
// checked and the stream is not closed twice.
struct FecharMembro
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ArquivoMembro = std::unique_ptr<zip_file_t, FecharMembro>;

// The string from zip_error_strerror belongs to e and is freed by zip_error_fini, so it is copied
// into a QString first.
QString textoErroZip(int codigo)
{
    zip_error_t e;
    zip_error_init_with_code(&e, codigo);
    const QString t = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return t;
}

QString nativo(const QString &caminho)
{
    return QDir::toNativeSeparators(caminho);
}

// Declared noreturn, so callers can treat the handle as valid after the call. A missing file and a
// non-zip file get plain messages, structural damage adds libzip's reason, and any other code gets
// a generic message with that reason.
[[noreturn]] void erroAbertura(const QString &arquivo, int codigo)
{
    switch (codigo) {
    case ZIP_ER_NOENT:
        throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(nativo(arquivo)));
    case ZIP_ER_NOZIP:
        throw Erro(QStringLiteral("Arquivo compactado inválido ou danificado: %1").arg(nativo(arquivo)));
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_CRC:
    case ZIP_ER_MULTIDISK:
        throw Erro(QStringLiteral("Arquivo compactado danificado: %1 (%2)").arg(nativo(arquivo), textoErroZip(codigo)));
    default:
        throw Erro(QStringLiteral("Não foi possível abrir o arquivo compactado %1: %2")
                       .arg(nativo(arquivo), textoErroZip(codigo)));
    }
}

Zip abrirLeitura(const QString &arquivo)
{
    const QFileInfo info(arquivo);
    if (!info.exists())
        throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(nativo(arquivo)));
    // libzip takes an empty file for an empty archive; for a package it can only be damage.
    if (info.isFile() && info.size() == 0)
        throw Erro(QStringLiteral("Arquivo compactado vazio ou danificado: %1").arg(nativo(arquivo)));
    // QFile::encodeName gives the path in the local 8-bit file name encoding that zip_open
    // expects.
    int codigo = 0;
    zip_t *z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY, &codigo);
    if (!z)
        erroAbertura(arquivo, codigo);
    return Zip(z);
}

QString nomeArmazenado(zip_t *z, zip_uint64_t i)
{
    // With ZIP_FL_ENC_GUESS libzip decodes the name itself. A null result becomes an empty string,
    // which nomeSemPasta and its callers treat as a nameless entry and skip.
    const char *n = zip_get_name(z, i, ZIP_FL_ENC_GUESS);
    return n ? QString::fromUtf8(n) : QString();
}

// The upper half of code page 850, the DOS code page of Brazilian Windows.
// clang-format off
constexpr char16_t kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

QString deCp850(const QByteArray &bytes)
{
    // Each byte yields exactly one UTF-16 unit. Bytes below 0x80 are taken as ASCII, and the
    // others index the table at b - 0x80, so byte 0x80 reads entry 0.
    QString r;
    r.reserve(bytes.size());
    for (const char b : bytes)
        r.append(uchar(b) < 0x80 ? QChar(uchar(b)) : QChar(kCp850[uchar(b) - 0x80]));
    return r;
}

// Without the UTF-8 flag a name is in whatever code page its writer used: Windows writers store
// the DOS code page (850 here, 437 elsewhere, which libzip assumes) or the Windows one (1252).
// Each reading is a candidate.
QStringList leiturasDoNome(zip_t *z, zip_uint64_t i)
{
    // libzip's own reading comes first. The raw bytes follow as UTF-8 only if they decode without
    // error, then as Windows-1252 and code page 850. If the raw name is unavailable, only the
    // first reading is returned.
    QStringList r;
    r << nomeArmazenado(z, i);
    const char *n = zip_get_name(z, i, ZIP_FL_ENC_RAW);
    if (!n)
        return r;
    const QByteArray bruto(n);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString comoUtf8 = utf8(bruto);
    if (!utf8.hasError())
        r << comoUtf8;
    r << deWin1252(bruto) << deCp850(bruto);
    return r;
}

// Whether a stored member, without its folders, is named `nome`: letter case, the code page of
// the stored name and its Unicode composition do not matter.
bool membroChamado(zip_t *z, zip_uint64_t i, const QString &nome)
{
    // Both sides are brought to NFC, so a name stored as "e" plus a combining accent still matches
    // a precomposed "é".
    const QString procurado = nome.normalized(QString::NormalizationForm_C);
    for (const QString &leitura : leiturasDoNome(z, i))
        if (nomeSemPasta(leitura).normalized(QString::NormalizationForm_C).compare(procurado, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Reads one member in pieces, handing each to the sink. The checks after the last piece (CRC)
// are libzip's; any failure becomes an Erro naming the archive and the member.
template <typename Destino>
void lerConteudo(zip_t *z, zip_uint64_t i, const QString &arquivo, const QByteArray &senha, Destino &&destino)
{
    // The declared size is checked before any decompression. When no size is valid, only the
    // running total in the read loop below limits the member.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, 0, &st) != 0)
        throw Erro(QStringLiteral("Arquivo compactado danificado: %1 (%2)")
                       .arg(nativo(arquivo), QString::fromUtf8(zip_strerror(z))));
    const QString nome = nomeArmazenado(z, i);
    // Kept to reword a generic read failure as a password problem when the member is encrypted.
    const bool cifrado = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kTamanhoMaximoMembro))
        throw Erro(QStringLiteral("O membro %1 do arquivo %2 é grande demais (%3 bytes)")
                       .arg(nome, nativo(arquivo))
                       .arg(st.size));

    // Returns the Erro instead of throwing it, so each call site reads `throw falha(...)` and the
    // compiler sees the throw.
    auto falha = [&](int codigo) -> Erro {
        switch (codigo) {
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_NOPASSWD:
            return Erro(
                QStringLiteral("Senha incorreta ou arquivo danificado: %1 (membro %2)").arg(nativo(arquivo), nome));
        case ZIP_ER_ENCRNOTSUPP:
            return Erro(QStringLiteral("O membro %1 do arquivo %2 usa uma criptografia não suportada")
                            .arg(nome, nativo(arquivo)));
        case ZIP_ER_COMPNOTSUPP:
            return Erro(QStringLiteral("O membro %1 do arquivo %2 usa uma compressão não suportada")
                            .arg(nome, nativo(arquivo)));
        default:
            // Traditional encryption checks one byte of the password: a wrong one often gets
            // through and only shows up as bad compressed data or a CRC error.
            if (cifrado)
                return Erro(QStringLiteral("Senha incorreta ou arquivo danificado: %1 (membro %2: %3)")
                                .arg(nativo(arquivo), nome, textoErroZip(codigo)));
            return Erro(QStringLiteral("Arquivo compactado danificado: %1 (membro %2: %3)")
                            .arg(nativo(arquivo), nome, textoErroZip(codigo)));
        }
    };

    ArquivoMembro f(zip_fopen_index_encrypted(z, i, 0, senha.constData()));
    if (!f)
        throw falha(zip_error_code_zip(zip_get_error(z)));
    // total is checked before each piece is handed on, so the sink never receives more than
    // kTamanhoMaximoMembro bytes even when the declared size was understated or missing.
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
        if (n < 0)
            throw falha(zip_error_code_zip(zip_file_get_error(f.get())));
        if (n == 0)
            break;
        total += n;
        if (total > kTamanhoMaximoMembro)
            throw Erro(QStringLiteral("O membro %1 do arquivo %2 é grande demais").arg(nome, nativo(arquivo)));
        destino(buffer, qint64(n));
    }
    // release() hands the stream to zip_fclose, whose return value is the stream's error code. A
    // failure that shows up only at close still goes through falha.
    const int fechou = zip_fclose(f.release());
    if (fechou != 0)
        throw falha(fechou);
}

// Shifting by 20 divides by 1,048,576 and truncates; for example, 3,145,728 bytes shows as 3.
QString textoGrandeDemais(const QString &arquivo)
{
    return QStringLiteral("O arquivo %1 descompactado passa de %2 MiB, o máximo de um pacote")
        .arg(nativo(arquivo))
        .arg(kTamanhoMaximoPacote >> 20);
}

// restante: what the package may still put in the folder; a size the archive understated is
// caught here, as it is read.
void gravarNaPasta(zip_t *z, zip_uint64_t i, const QString &arquivo, const QString &pasta, const QString &nome,
                   const QByteArray &senha, qint64 &restante)
{
    const QString destino = QDir(pasta).filePath(nome);
    // The temporary sits in the target folder so the final rename stays on one file system. If
    // anything throws before setAutoRemove(false), the QTemporaryFile destructor deletes the
    // partial file.
    QTemporaryFile tmp(QDir(pasta).filePath(QStringLiteral(".lumaro-extracao-XXXXXX")));
    if (!tmp.open())
        throw Erro(QStringLiteral("Não foi possível gravar na pasta %1: %2").arg(nativo(pasta), tmp.errorString()));
    lerConteudo(z, i, arquivo, senha, [&](const char *b, qint64 n) {
        // The budget is charged before writing and is shared by every member of one extrairPacote
        // call. If a member's actual bytes push it below zero, the whole package fails.
        restante -= n;
        if (restante < 0)
            throw Erro(textoGrandeDemais(arquivo));
        if (tmp.write(b, n) != n)
            throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(nativo(destino), tmp.errorString()));
    });
    if (!tmp.flush())
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(nativo(destino), tmp.errorString()));
    tmp.close();
    // QTemporaryFile creates owner-only files, so the extracted file is widened to owner
    // read-write and read for everyone else.
    tmp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // The old entry goes first; were it a link, the rename replaces the link, not what it points to.
    const QFileInfo antigo(destino);
    // A real folder under the target name is refused rather than removed. A link to a folder falls
    // through and is removed like any other entry.
    if (antigo.isDir() && !antigo.isSymLink())
        throw Erro(QStringLiteral("Não foi possível extrair %1: existe uma pasta com esse nome em %2")
                       .arg(nome, nativo(pasta)));
    // isSymLink is tested separately because exists() follows the link and is false for a dangling
    // one.
    if ((antigo.exists() || antigo.isSymLink()) && !QFile::remove(destino))
        throw Erro(QStringLiteral("Não foi possível substituir o arquivo %1").arg(nativo(destino)));
    // QFile::rename fails when the target exists, which is why the old entry had to be removed
    // first.
    if (!tmp.rename(destino))
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(nativo(destino), tmp.errorString()));
    // Keeps the temporary's destructor from deleting the file that now lives at destino.
    tmp.setAutoRemove(false);
}

} // namespace

QString nomeSemPasta(const QString &nomeMembro)
{
    // Both slash kinds count as separators. In "a\\b/c.txt" the last '/' is at 3 and the last '\\'
    // is at 1, so mid(4) gives "c.txt". With no separator both are -1 and the whole name stays.
    // "dir/" gives an empty name.
    const qsizetype barra = qMax(nomeMembro.lastIndexOf(u'/'), nomeMembro.lastIndexOf(u'\\'));
    const QString nome = nomeMembro.mid(barra + 1);
    if (nome == u"." || nome == u"..")
        return {};
    return nome;
}

// Entries whose stat fails are left out of the list. A size libzip does not report is listed as 0.
// Names keep their folders.
QList<Membro> membros(const QString &arquivo)
{
    Zip z = abrirLeitura(arquivo);
    QList<Membro> lista;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0)
            continue;
        Membro m;
        m.nome = nomeArmazenado(z.get(), zip_uint64_t(i));
        m.tamanho = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        m.cifrado = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        lista.append(m);
    }
    return lista;
}

QStringList extrairTudo(const QString &arquivo, const QString &pasta, const QByteArray &senha)
{
    return extrairPacote(arquivo, pasta, QString(), senha);
}

// Returns an empty string when the package is within limits, otherwise the message to show. Only
// entries that have a file name are counted. Each declared size is capped at kTamanhoMaximoPacote
// + 1 before it is added, so one absurd size exceeds the limit without overflowing total.
QString excessoDoPacote(const QString &arquivo)
{
    Zip z = abrirLeitura(arquivo);
    int quantidade = 0;
    qint64 total = 0;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        if (nomeSemPasta(nomeArmazenado(z.get(), zip_uint64_t(i))).isEmpty())
            continue;
        ++quantidade;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(kTamanhoMaximoPacote) + 1));
    }
    if (quantidade > kMaximoMembrosPacote)
        return QStringLiteral("O arquivo %1 guarda %2 arquivos; um pacote pode guardar no máximo %3")
            .arg(nativo(arquivo))
            .arg(quantidade)
            .arg(kMaximoMembrosPacote);
    if (total > kTamanhoMaximoPacote)
        return textoGrandeDemais(arquivo);
    return QString();
}

QStringList extrairPacote(const QString &arquivo, const QString &pasta, const QString &nomeDados,
                          const QByteArray &senha)
{
    // The folder is checked first so that no archive work happens for a missing target. The
    // archive is then opened twice, once by excessoDoPacote and once here.
    if (!QFileInfo(pasta).isDir())
        throw Erro(QStringLiteral("A pasta %1 não existe").arg(nativo(pasta)));
    const QString excesso = excessoDoPacote(arquivo);
    if (!excesso.isEmpty())
        throw Erro(excesso);
    Zip z = abrirLeitura(arquivo);
    QStringList extraidos;
    qint64 restante = kTamanhoMaximoPacote;
    try {
        const zip_int64_t n = zip_get_num_entries(z.get(), 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            QString nome = nomeSemPasta(nomeArmazenado(z.get(), zip_uint64_t(i)));
            if (nome.isEmpty())
                continue;   // folder entries, "..", nameless entries
            // A member matching nomeDados under membroChamado's rules is written under nomeDados'
            // exact spelling; for example, a stored "PASTA/DADOS.DB" becomes "dados.db" when
            // nomeDados is "dados.db". When several members reduce to one name, the later one
            // overwrites the earlier, and extraidos lists the name once.
            if (!nomeDados.isEmpty() && membroChamado(z.get(), zip_uint64_t(i), nomeDados))
                nome = nomeDados;
            gravarNaPasta(z.get(), zip_uint64_t(i), arquivo, pasta, nome, senha, restante);
            if (!extraidos.contains(nome))
                extraidos.append(nome);
        }
    } catch (...) {
        // Half a package is of no use to anyone: take back what this extraction wrote.
        for (const QString &nome : std::as_const(extraidos))
            QFile::remove(QDir(pasta).filePath(nome));
        // Only names recorded in extraidos are removed. The member being written when the error
        // hit is still a temporary file, which its own destructor deletes.
        throw;
    }
    return extraidos;
}

// Returns the first member whose name matches nomeMembro; the whole content is held in memory and
// is capped by kTamanhoMaximoMembro.
QByteArray lerMembro(const QString &arquivo, const QString &nomeMembro, const QByteArray &senha)
{
    Zip z = abrirLeitura(arquivo);
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        if (!membroChamado(z.get(), zip_uint64_t(i), nomeMembro))
            continue;
        QByteArray conteudo;
        lerConteudo(z.get(), zip_uint64_t(i), arquivo, senha, [&](const char *b, qint64 k) { conteudo.append(b, k); });
        return conteudo;
    }
    throw Erro(QStringLiteral("O arquivo %1 não contém %2").arg(nativo(arquivo), nomeMembro));
}

void adicionar(const QString &arquivo, const QString &nomeMembro, const QByteArray &conteudo, const QByteArray &senha)
{
    // The name must be bare: no folder part and not "." or "..", since nomeSemPasta would change
    // either.
    if (nomeMembro.isEmpty() || nomeSemPasta(nomeMembro) != nomeMembro)
        throw Erro(QStringLiteral("Nome de membro inválido: \"%1\"").arg(nomeMembro));
    if (conteudo.size() > kTamanhoMaximoMembro)
        throw Erro(QStringLiteral("Conteúdo grande demais para %1").arg(nomeMembro));

    int codigo = 0;
    // ZIP_CREATE opens an existing archive or makes a new one on close, without truncating what is
    // there.
    Zip z(zip_open(QFile::encodeName(arquivo).constData(), ZIP_CREATE, &codigo));
    if (!z)
        erroAbertura(arquivo, codigo);

    const auto falha = [&](const QString &etapa) {
        return Erro(QStringLiteral("Não foi possível %1 %2 no arquivo compactado %3: %4")
                        .arg(etapa, nomeMembro, nativo(arquivo), QString::fromUtf8(zip_strerror(z.get()))));
    };

    // The same name, as extraction would see it, is the same member: keep one, the new one.
    QList<zip_uint64_t> iguais;
    // Stored names are compared case-insensitively after dropping their folders. The first match
    // is replaced in place, and later matches are deleted.
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (nomeSemPasta(nomeArmazenado(z.get(), zip_uint64_t(i))).compare(nomeMembro, Qt::CaseInsensitive) == 0)
            iguais.append(zip_uint64_t(i));

    // With freep 0 libzip does not own conteudo's bytes and reads them at zip_close, which happens
    // while conteudo is still alive. Until the source is attached to an entry, every failure path
    // frees it here. Once zip_file_add or zip_file_replace succeeds, the archive owns it.
    zip_source_t *fonte = zip_source_buffer(z.get(), conteudo.constData(), zip_uint64_t(conteudo.size()), 0);
    if (!fonte)
        throw falha(QStringLiteral("preparar"));
    const QByteArray nomeUtf8 = nomeMembro.toUtf8();
    zip_uint64_t indice;
    if (iguais.isEmpty()) {
        const zip_int64_t novo = zip_file_add(z.get(), nomeUtf8.constData(), fonte, ZIP_FL_ENC_UTF_8);
        if (novo < 0) {
            zip_source_free(fonte);
            throw falha(QStringLiteral("incluir"));
        }
        indice = zip_uint64_t(novo);
    } else {
        indice = iguais.takeFirst();
        for (zip_uint64_t outro : std::as_const(iguais))
            if (zip_delete(z.get(), outro) != 0) {
                zip_source_free(fonte);
                throw falha(QStringLiteral("remover a cópia antiga de"));
            }
        if (zip_file_replace(z.get(), indice, fonte, 0) != 0) {
            zip_source_free(fonte);
            throw falha(QStringLiteral("substituir"));
        }
        // After a replace, the entry keeps its old stored name, so a different spelling or folder
        // is renamed to nomeMembro in UTF-8.
        if (nomeArmazenado(z.get(), indice) != nomeMembro
            && zip_file_rename(z.get(), indice, nomeUtf8.constData(), ZIP_FL_ENC_UTF_8) != 0)
            throw falha(QStringLiteral("renomear"));
    }
    // Compression and encryption are set only on this entry; other members keep their own
    // settings.
    if (zip_set_file_compression(z.get(), indice, ZIP_CM_DEFLATE, 9) != 0)
        throw falha(QStringLiteral("comprimir"));
    if (zip_file_set_encryption(z.get(), indice, ZIP_EM_TRAD_PKWARE, senha.constData()) != 0)
        throw falha(QStringLiteral("criptografar"));
    // Everything above happened only in memory. Any earlier throw lets the Zip deleter discard the
    // changes, so the archive on disk stays unchanged.
    if (zip_close(z.get()) != 0)
        throw falha(QStringLiteral("gravar"));
    // zip_close freed the handle, so the deleter must not call zip_discard on it.
    z.release();   // zip_close freed it
}

void adicionarArquivo(const QString &arquivo, const QString &caminhoArquivo, const QByteArray &senha)
{
    // The member is named after the file without its folders, and the whole file is read into
    // memory. adicionar then rejects it if it exceeds kTamanhoMaximoMembro.
    QFile f(caminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não foi possível ler %1: %2").arg(nativo(caminhoArquivo), f.errorString()));
    adicionar(arquivo, QFileInfo(caminhoArquivo).fileName(), f.readAll(), senha);
}

} // namespace lumaro::ArquivoZip
