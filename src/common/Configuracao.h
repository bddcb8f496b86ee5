#pragma once

#include <QString>

namespace lumaro {

// The INI file beside the program ("Lumaro.INI"), read and written as a profile file (ArquivoIni):
// only whole missing sections are repaired. Every write throws Erro when the file cannot take it.
class Configuracao
{
public:
    explicit Configuracao(const QString &pastaPrograma);

    QString arquivo() const { return m_arquivo; }

    // Start-up: writes GERAL/BD and AVISO/Apresenta when their sections are missing.
    void repararSecoes();
    // GERAL/BD, or "./Dados/Dados.fdb" (relative to the working directory) when the key is missing.
    QString banco() const;
    // AVISO/Apresenta read as an integer: non-zero, missing or not a number means shown.
    bool apresentarAviso() const;
    void definirApresentarAviso(bool apresentar);

    // GERAL/ARQUIVO_AIDF: the folder of the last received package; empty when the key is missing.
    QString pastaArquivosAidf() const;
    bool temPastaArquivosAidf() const;
    void definirPastaArquivosAidf(const QString &pasta);

    // EMAIL: the deployment's fallback mail account and how to reach mail servers.
    // SERVIDOR_RESERVA: host of the fallback SMTP server; REMETENTE_RESERVA: its sender address.
    QString servidorSmtpReserva() const;
    QString remetenteReserva() const;
    // CERTIFICADOS: a file of extra certificate authorities trusted besides the system's.
    QString certificadosEmail() const;
    // TEMPO_LIMITE: seconds a mail server may stay silent; 30 when missing or not a positive number.
    int tempoLimiteEmail() const;

    // SUPORTE/TELEFONE: the support telephone number of this installation; empty when missing.
    QString telefoneSuporte() const;

private:
    QString texto(const QString &secao, const QString &chave) const;
    void gravar(const QString &secao, const QString &chave, const QString &valor);
    QString m_pasta;
    QString m_arquivo;
};

} // namespace lumaro
