/*
 * Reads and writes the program's Lumaro.INI in its own folder, opening the file through ArquivoIni
 * on each call. Getters fall back to defaults when a key is missing or unreadable. Every write
 * goes through gravar, which throws Erro with the file's error text when it fails.
 */
#include "Configuracao.h"

#include "ArquivoIni.h"
#include "Erros.h"

#include <QDir>

namespace lumaro {

namespace {

const QString kGeral = QStringLiteral("GERAL");
const QString kAviso = QStringLiteral("AVISO");
const QString kEmail = QStringLiteral("EMAIL");

} // namespace

Configuracao::Configuracao(const QString &pastaPrograma)
    : m_pasta(QDir::cleanPath(pastaPrograma)), m_arquivo(m_pasta + QStringLiteral("/Lumaro.INI"))
{}

void Configuracao::gravar(const QString &secao, const QString &chave, const QString &valor)
{
    ArquivoIni ini(m_arquivo);
    if (!ini.gravar(secao, chave, valor))
        throw Erro(QStringLiteral("Não foi possível gravar o arquivo de configuração %1: %2")
                       .arg(QDir::toNativeSeparators(m_arquivo), ini.erro()));
}

void Configuracao::repararSecoes()
{
    const ArquivoIni ini(m_arquivo);
    // Both checks read the file once, before either write opens it again.
    const bool semGeral = !ini.temSecao(kGeral);
    const bool semAviso = !ini.temSecao(kAviso);
    // A missing GERAL section gets a database path under the program folder, and a missing AVISO
    // section turns the notice on.
    if (semGeral)
        gravar(kGeral, QStringLiteral("BD"), m_pasta + QStringLiteral("/Dados/Dados.fdb"));
    if (semAviso)
        gravar(kAviso, QStringLiteral("Apresenta"), QStringLiteral("1"));
}

QString Configuracao::banco() const
{
    // A missing BD key falls back to a relative path, unlike the absolute path written by
    // repararSecoes.
    return ArquivoIni(m_arquivo).valor(kGeral, QStringLiteral("BD")).value_or(QStringLiteral("./Dados/Dados.fdb"));
}

bool Configuracao::apresentarAviso() const
{
    bool ok = false;
    const int v = texto(kAviso, QStringLiteral("Apresenta")).toInt(&ok);
    // A missing or non-numeric Apresenta shows the notice; only a number equal to 0 turns it off.
    // For example, "abc" gives true and "0" gives false.
    return !ok || v != 0;
}

void Configuracao::definirApresentarAviso(bool apresentar)
{
    gravar(kAviso, QStringLiteral("Apresenta"), apresentar ? QStringLiteral("1") : QStringLiteral("0"));
}

QString Configuracao::pastaArquivosAidf() const
{
    return texto(kGeral, QStringLiteral("ARQUIVO_AIDF"));
}

bool Configuracao::temPastaArquivosAidf() const
{
    // Tells a missing key apart from one set to empty text, which pastaArquivosAidf cannot do.
    return ArquivoIni(m_arquivo).valor(kGeral, QStringLiteral("ARQUIVO_AIDF")).has_value();
}

void Configuracao::definirPastaArquivosAidf(const QString &pasta)
{
    gravar(kGeral, QStringLiteral("ARQUIVO_AIDF"), pasta);
}

QString Configuracao::texto(const QString &secao, const QString &chave) const
{
    // Absent keys read as empty text.
    return ArquivoIni(m_arquivo).valor(secao, chave).value_or(QString());
}

QString Configuracao::servidorSmtpReserva() const
{
    return texto(kEmail, QStringLiteral("SERVIDOR_RESERVA"));
}

QString Configuracao::remetenteReserva() const
{
    return texto(kEmail, QStringLiteral("REMETENTE_RESERVA"));
}

QString Configuracao::certificadosEmail() const
{
    return texto(kEmail, QStringLiteral("CERTIFICADOS"));
}

int Configuracao::tempoLimiteEmail() const
{
    bool ok = false;
    const int segundos = texto(kEmail, QStringLiteral("TEMPO_LIMITE")).toInt(&ok);
    // A missing, non-numeric, zero or negative value gives 30 seconds; "45" gives 45.
    return ok && segundos > 0 ? segundos : 30;
}

QString Configuracao::telefoneSuporte() const
{
    return texto(QStringLiteral("SUPORTE"), QStringLiteral("TELEFONE"));
}

} // namespace lumaro
