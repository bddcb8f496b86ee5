/*
 * Supports exchange tests that compare this program's packets with an external reference decoder.
 * It locates fixture .cds files and tools under directories fixed at build time. It runs child
 * processes with time limits and reads the reference's JSON through a Python oracle script.
 * diferenca checks one field value against the oracle's tagged representation and returns an empty
 * string on a match, or a description of the first mismatch. criarPacote writes a one-record
 * packet from pacotePadrao-style value maps, and jpeg produces small test images.
 */
#include "Apoio.h"

#include "ArquivoZip.h"
#include "PacotesAidf.h"
#include "Win1252.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTime>

#include <gtest/gtest.h>
#include <zip.h>

using namespace lumaro;

namespace apoio {

namespace {

// Path of the reference decoder. Its presence is one of the two conditions checked by
// faltaCorpusExterno.
QString decodificador()
{
    return QStringLiteral(LUMARO_SHARED_DIR "/tools/cds_decode.py");
}
// The oracle script lives in the source tree and always receives the decoder path as its second
// argument.
QString scriptOraculo()
{
    return QStringLiteral(LUMARO_SOURCE_DIR "/tests/exchange/oraculo_cds.py");
}

} // namespace

QString pastaFixtures()
{
    return QStringLiteral(LUMARO_SHARED_DIR "/fixtures/cds");
}

// Returns an empty string only when at least one .cds fixture exists and the decoder script
// exists. Otherwise it returns a skip message naming the shared directory and the CMake option.
QString faltaCorpusExterno()
{
    if (!fixtures().isEmpty() && QFileInfo::exists(decodificador()))
        return {};
    return QStringLiteral("corpus de referência externo ausente em %1 (opção LUMARO_EXTERNO do CMake): teste pulado")
        .arg(QStringLiteral(LUMARO_SHARED_DIR));
}

// Returns full paths of regular *.cds files sorted by name, so the test order is stable. A missing
// or empty directory gives an empty list.
QStringList fixtures()
{
    QStringList r;
    const QDir d(pastaFixtures());
    for (const QString &n : d.entryList({QStringLiteral("*.cds")}, QDir::Files, QDir::Name))
        r.append(d.filePath(n));
    return r;
}

QString ferramenta()
{
    return QStringLiteral(LUMARO_BIN_DIR "/lumaro-pacote");
}

// On an open failure it records a non-fatal gtest failure and returns an empty array, so an empty
// file and an unreadable one differ only in the recorded failure.
QByteArray ler(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "não abriu " << caminho.toStdString();
        return {};
    }
    return f.readAll();
}

// Truncate replaces any earlier content. A short write counts as a failure just like a failed
// open.
void gravar(const QString &caminho, const QByteArray &dados)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
        ADD_FAILURE() << "não gravou " << caminho.toStdString();
}

// The environment is replaced only when semVariaveis is non-empty, using a copy of the system
// environment with those variables removed. The process gets 10 s to start and 120 s to finish. On
// a timeout or start failure it is killed and reaped, and a default Execucao is returned after a
// recorded failure.
Execucao executar(const QString &programa, const QStringList &args, const QString &pasta,
                  const QStringList &semVariaveis)
{
    QProcess p;
    if (!pasta.isEmpty())
        p.setWorkingDirectory(pasta);
    if (!semVariaveis.isEmpty()) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        for (const QString &v : semVariaveis)
            ambiente.remove(v);
        p.setProcessEnvironment(ambiente);
    }
    p.start(programa, args);
    Execucao e;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        ADD_FAILURE() << programa.toStdString() << " não rodou: " << p.errorString().toStdString();
        p.kill();
        p.waitForFinished();
        return e;
    }
    // A crash is reported as -1, so a crashed process never passes a check for exit code 0.
    e.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.saida = p.readAllStandardOutput();
    e.erro = p.readAllStandardError();
    return e;
}

// Runs the oracle's "decodificar" command on the given files with python3. Failures are non-fatal:
// a non-zero exit or bad JSON is recorded, and the returned object is then empty.
QJsonObject oraculo(const QStringList &arquivos)
{
    const Execucao e =
        executar(QStringLiteral("/usr/bin/python3"),
                 QStringList{scriptOraculo(), decodificador(), QStringLiteral("decodificar")} + arquivos);
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    QJsonParseError erro;
    const QJsonDocument d = QJsonDocument::fromJson(e.saida, &erro);
    EXPECT_EQ(erro.error, QJsonParseError::NoError) << erro.errorString().toStdString();
    return d.object();
}

// Because the check is an ASSERT inside a void helper, a failure returns only from this function.
// The caller keeps running unless it checks HasFatalFailure.
void oraculoGerar(const QStringList &args)
{
    const Execucao e =
        executar(QStringLiteral("/usr/bin/python3"), QStringList{scriptOraculo(), decodificador()} + args);
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
}

// The oracle tags each value with "k": "nulo" or "valor". A "valor" carries an object under "v"
// whose single key names the representation. Comparison follows that key and the field's type.
QString diferenca(const CampoPacote &campo, const QVariant &nosso, const QJsonObject &o)
{
    const QString k = o.value(QStringLiteral("k")).toString();
    if (k == u"nulo")
        return nosso.isNull() ? QString() : QStringLiteral("esperava nulo, veio %1").arg(nosso.toString());
    if (k != u"valor")
        return QStringLiteral("marca inesperada do oráculo: %1").arg(k);
    if (nosso.isNull())
        return QStringLiteral("veio nulo");
    const QJsonObject v = o.value(QStringLiteral("v")).toObject();
    // With no key, chave is empty and falls through to the "representação desconhecida" message at
    // the end.
    const QString chave = v.keys().value(0);
    const QJsonValue x = v.value(chave);
    auto igual = [](bool ok, const QString &a, const QString &b) {
        return ok ? QString() : QStringLiteral("esperava %1, veio %2").arg(a, b);
    };
    // Integers arrive as text, so 64-bit values keep full precision. Unsigned types go through
    // toULongLong so that, for example, 18446744073709551615 is not printed as -1.
    if (chave == u"i") {
        const QString s = x.toString();
        const QString nossoTexto = campo.tipo == TipoCampo::SemSinal64 || campo.tipo == TipoCampo::SemSinal
            ? QString::number(nosso.toULongLong())
            : QString::number(nosso.toLongLong());
        return igual(s == nossoTexto, s, nossoTexto);
    }
    // The value must really hold a bool: an int 1 that converts to true still fails.
    if (chave == u"b")
        return igual(nosso.typeId() == QMetaType::Bool && nosso.toBool() == x.toBool(), x.toBool() ? "true" : "false",
                     nosso.toString());
    // The expected double is parsed from text and compared exactly. Ours is printed with 17
    // significant digits, so a difference in the last bits shows up in the message.
    if (chave == u"f") {
        const double esperado = x.toString().toLatin1().toDouble();
        return igual(nosso.toDouble() == esperado, x.toString(), QString::number(nosso.toDouble(), 'g', 17));
    }
    if (chave == u"d")
        return igual(nosso.toDate().toString(Qt::ISODate) == x.toString(), x.toString(),
                     nosso.toDate().toString(Qt::ISODate));
    if (chave == u"t") {
        const QString n = nosso.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        return igual(n == x.toString(), x.toString(), n);
    }
    // Built as date, 'T', then time with milliseconds, for example "2024-01-02T03:04:05.678".
    if (chave == u"dt") {
        const QDateTime dt = nosso.toDateTime();
        const QString n = dt.date().toString(Qt::ISODate) + u'T' + dt.time().toString(QStringLiteral("hh:mm:ss.zzz"));
        return igual(n == x.toString(), x.toString(), n);
    }
    // A Memo is compared after encoding to Windows-1252. A MemoUnicode is compared as UTF-16
    // little-endian: 'é' (U+00E9) becomes E9 00. Other fields are compared as raw bytes. Messages
    // show the size and the first 16 bytes in hex.
    if (chave == u"hex") {
        const QByteArray esperado = QByteArray::fromHex(x.toString().toLatin1());
        QByteArray n;
        if (campo.tipo == TipoCampo::Memo)
            n = paraWin1252(nosso.toString());
        else if (campo.tipo == TipoCampo::MemoUnicode) {
            for (QChar c : nosso.toString()) {
                n.append(char(c.unicode() & 0xFF));
                n.append(char(c.unicode() >> 8));
            }
        } else
            n = nosso.toByteArray();
        return igual(
            n == esperado,
            QStringLiteral("%1 bytes %2").arg(esperado.size()).arg(QString::fromLatin1(esperado.left(16).toHex())),
            QStringLiteral("%1 bytes %2").arg(n.size()).arg(QString::fromLatin1(n.left(16).toHex())));
    }
    if (chave == u"s") {
        const QString s = x.toString();
        if (campo.tipo == TipoCampo::DataHoraSql || campo.tipo == TipoCampo::DataHoraFuso) {
            // The oracle prints "YYYY-MM-DD hh:mm:ss.fffffffff[ +hh:mm]" with the stored fraction.
            const QDateTime dt = nosso.toDateTime();
            QString n = dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss."))
                + QString::number(dt.time().msec()).rightJustified(9, u'0');
            // The offset is appended as sign, hours and minutes: -10800 s becomes " -03:00".
            if (campo.tipo == TipoCampo::DataHoraFuso) {
                const int fuso = dt.offsetFromUtc();
                n += QStringLiteral(" %1%2:%3")
                         .arg(QChar(fuso < 0 ? u'-' : u'+'))
                         .arg(qAbs(fuso) / 3600, 2, 10, QChar(u'0'))
                         .arg(qAbs(fuso) % 3600 / 60, 2, 10, QChar(u'0'));
            }
            return igual(n == s, s, n);
        }
        // Every other field is compared through its text form.
        return igual(nosso.toString() == s, s, nosso.toString());
    }
    // Nested rows must match in count. Each row must have as many values as the oracle's row and
    // as campo.filhos. Children are compared recursively, and the message for the first mismatch
    // names the row index and the child field.
    if (chave == u"linhas") {
        const QJsonArray linhas = x.toArray();
        const QVariantList nossas = nosso.toList();
        if (nossas.size() != linhas.size())
            return QStringLiteral("esperava %1 linhas aninhadas, vieram %2").arg(linhas.size()).arg(nossas.size());
        for (qsizetype r = 0; r < linhas.size(); ++r) {
            const QJsonArray valores = linhas[r].toArray();
            const QVariantList nossa = nossas[r].toList();
            if (nossa.size() != valores.size() || nossa.size() != campo.filhos.size())
                return QStringLiteral("linha aninhada %1 com %2 valores").arg(r).arg(nossa.size());
            for (qsizetype i = 0; i < valores.size(); ++i) {
                const QString d = diferenca(campo.filhos[i], nossa[i], valores[i].toObject());
                if (!d.isEmpty())
                    return QStringLiteral("linha aninhada %1, %2: %3").arg(r).arg(campo.filhos[i].nome, d);
            }
        }
        return {};
    }
    return QStringLiteral("representação desconhecida: %1").arg(chave);
}

// The image is filled with rgb, then a line of varying colours is drawn so the JPEG is not
// uniform. Each point goes on row x % altura, so in a 100x40 image x = 45 lands on row 5.
QByteArray jpeg(int largura, int altura, unsigned rgb)
{
    QImage i(largura, altura, QImage::Format_RGB32);
    i.fill(QColor::fromRgb(rgb));
    for (int x = 0; x < largura; ++x)
        i.setPixel(x, x % altura, qRgb(x * 7 % 256, 30, 200));
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(i.save(&buf, "JPEG", 90));
    return b;
}

// Sample values keyed by AIDF field name. Only the request number and the city hall's CNPJ vary.
// The datetimes carry milliseconds (678 and 999), so a precision loss would show. OBSERVACAO
// contains CRLF, and BRASAO and ASSINATURA are null.
QVariantMap pacotePadrao(int numero, const QString &cnpjPref)
{
    return {
        {QStringLiteral("NUMERO_AIDF"), numero},
        {QStringLiteral("CNPJ_PREF"), cnpjPref},
        {QStringLiteral("NOME_PREF"), QStringLiteral("Prefeitura Municipal de Itaquera")},
        {QStringLiteral("NOMEDEPART"), QStringLiteral("Departamento de Tributos")},
        {QStringLiteral("FONE_PREF"), QStringLiteral("(11) 3333-4444")},
        {QStringLiteral("EMAIL_PREF"), QStringLiteral("tributos@itaquera.sp.gov.br")},
        {QStringLiteral("CIDADE_PREF"), QStringLiteral("Itaquera")},
        {QStringLiteral("UF_PREF"), QStringLiteral("SP")},
        {QStringLiteral("NOME_RESP"), QStringLiteral("Contábil Horizonte Ltda")},
        {QStringLiteral("CNPJ_RESP"), QStringLiteral("11222333000181")},
        {QStringLiteral("ENDERECO_RESP"), QStringLiteral("Av. Brasil, 100")},
        {QStringLiteral("BAIRRO_RESP"), QStringLiteral("Jardim América")},
        {QStringLiteral("CIDADE_RESP"), QStringLiteral("Itaquera")},
        {QStringLiteral("UF_RESP"), QStringLiteral("SP")},
        {QStringLiteral("INS_M_RESP"), QStringLiteral("12345")},
        {QStringLiteral("INS_E_RESP"), QStringLiteral("110042490114")},
        {QStringLiteral("CEP_RESP"), QStringLiteral("08210000")},
        {QStringLiteral("TELEFONE_RESP"), QStringLiteral("(11) 2222-1111")},
        {QStringLiteral("EMAIL_RESP"), QStringLiteral("contato@horizonte.com.br")},
        {QStringLiteral("NOME_SOLI"), QStringLiteral("Padaria Pão Quente ME")},
        {QStringLiteral("CNPJ_SOLI"), QStringLiteral("45997418000153")},
        {QStringLiteral("ENDERECO_SOLI"), QStringLiteral("Rua do Trigo, 7")},
        {QStringLiteral("BAIRRO_SOLI"), QStringLiteral("Vila Nova")},
        {QStringLiteral("CIDADE_SOLI"), QStringLiteral("Guarulhos")},
        {QStringLiteral("UF_SOLI"), QStringLiteral("SP")},
        {QStringLiteral("CEP_SOLI"), QStringLiteral("07010000")},
        {QStringLiteral("INS_M_SOLI"), QStringLiteral("998")},
        {QStringLiteral("INS_E_SOLI"), QStringLiteral("336001234110")},
        {QStringLiteral("FONE_SOLI"), QStringLiteral("(11) 4444-5555")},
        {QStringLiteral("EMAIL_SOLI"), QStringLiteral("padaria@paoquente.com.br")},
        {QStringLiteral("NOME_GRAF"), QStringLiteral("Gráfica Exemplo Ltda")},
        {QStringLiteral("CNPJ_GRAF"), kCnpjGrafica},
        {QStringLiteral("MODELO"), QStringLiteral("Nota Fiscal de Serviços")},
        {QStringLiteral("SERIE"), QStringLiteral("A")},
        {QStringLiteral("SUB_SERIE"), QStringLiteral("1")},
        {QStringLiteral("TIPO"), QStringLiteral("Bloco")},
        {QStringLiteral("NUME_INICIAL"), 1001},
        {QStringLiteral("NUME_FINAL"), 1500},
        {QStringLiteral("QUANTIDADE"), 500},
        {QStringLiteral("NUME_VIA"), QStringLiteral("3")},
        {QStringLiteral("NUMERO_ESTADO"), QStringLiteral("SP-2024-0077")},
        {QStringLiteral("EMITIDAEM"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678))},
        {QStringLiteral("APROVADAEM"), QDateTime(QDate(2024, 1, 9), QTime(16, 30, 59, 999))},
        {QStringLiteral("OBSERVACAO"), QStringLiteral("Aprovada com ressalvas.\r\nConferir a série.")},
        {QStringLiteral("BRASAO"), QVariant()},
        {QStringLiteral("ID_SOLI_AIDF_EMISSOR"), 7001},
        {QStringLiteral("USUARIO_APROVA_AIDF"), QStringLiteral("Maria Fiscal")},
        {QStringLiteral("ASSINATURA"), QVariant()},
        {QStringLiteral("ID_USUARIO_APROV"), 42},
    };
}

void criarPacote(const QString &arquivo, const QVariantMap &valores, const QStringList &omitir,
                 const QByteArray &nomeBruto)
{
    QList<CampoPacote> campos;
    // Starts from the standard AIDF field list and drops every name in omitir.
    for (CampoPacote c : PacotesAidf::camposAidf()) {
        if (omitir.contains(c.nome))
            continue;
        // The packet's own definitions govern: a longer text comes in a wider field, and a text
        // for a number or a date-time in a text field.
        const QVariant v = valores.value(c.nome);
        // A string given for a non-text field turns that field into a text field, which the next
        // step widens to fit. For example, "12A" for NUMERO_AIDF yields a 3-character text field.
        if (v.typeId() == QMetaType::QString && c.tipo != TipoCampo::Texto && c.tipo != TipoCampo::Memo)
            c = CampoPacote::texto(c.nome, 1);
        if (c.tipo == TipoCampo::Texto && v.typeId() == QMetaType::QString)
            c.tamanho = qMax(c.tamanho, int(v.toString().size()));
        campos << c;
    }
    PacoteDados p(campos, QStringLiteral("cdsAIDFEnviGraf"));
    p.adicionarRegistro();
    // Values whose key matches no field in the packet are ignored.
    for (auto it = valores.begin(); it != valores.end(); ++it)
        if (p.indiceCampo(it.key()) >= 0)
            p.definirValor(it.key(), it.value());
    // Removing the old file first makes every run start from a fresh archive.
    QFile::remove(arquivo);
    // With no raw name, the member name comes from nomeMembroDados for this archive path.
    if (nomeBruto.isEmpty()) {
        ArquivoZip::adicionar(arquivo, PacotesAidf::nomeMembroDados(arquivo), p.escrever());
        return;
    }
    // As a Windows writer stores it: the name's bytes as they are, without the UTF-8 flag.
    const QByteArray dados = p.escrever();
    int codigo = 0;
    zip_t *z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
    ASSERT_NE(z, nullptr) << codigo;
    // With freep 0, libzip neither copies nor frees the buffer, so dados must stay alive until
    // zip_close. As a local variable, it does.
    zip_source_t *fonte = zip_source_buffer(z, dados.constData(), zip_uint64_t(dados.size()), 0);
    const zip_int64_t i = zip_file_add(z, nomeBruto.constData(), fonte, ZIP_FL_ENC_CP437);
    ASSERT_GE(i, 0) << zip_strerror(z);
    // The member is encrypted with traditional PKWARE using the shared ArquivoZip password.
    ASSERT_EQ(zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, ArquivoZip::kSenha), 0);
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// Returns a copy of base with each entry of mudancas overriding it or added to it. For example,
// com(pacotePadrao(1, c), {{"SERIE", "B"}}) changes only the series.
QVariantMap com(QVariantMap base, const QVariantMap &mudancas)
{
    for (auto it = mudancas.begin(); it != mudancas.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

} // namespace apoio
