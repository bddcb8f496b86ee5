#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace lumaro::teste {

// A message as the server received it: its envelope and Python's own reading of it.
struct EmailRecebido
{
    QString arquivo;          // the .eml file
    QString remetente;        // MAIL FROM
    QStringList destinatarios;// RCPT TO
    QString login;            // the account that authenticated, empty when none
    bool tls = false;         // the message travelled encrypted
    QJsonObject leitura;      // see leitor_email.py

    QString cabecalho(const char *nome) const;
    QString texto(const char *subtipo) const;   // "plain", "html"
    QByteArray anexo(int i = 0) const;
};

// A throwaway certificate authority and a certificate it signed for 127.0.0.1 and localhost.
struct CertificadosTeste
{
    QString ca, certificado, chave;
    static const CertificadosTeste &instancia();   // made once per test program
};

// A real SMTP server on 127.0.0.1 (aiosmtpd), started for one test and stopped by its PID.
class ServidorSmtp
{
public:
    enum class Tls { Nenhum, StartTls, Implicito };
    struct Opcoes
    {
        QString usuario = QStringLiteral("grafica@exemplo.com.br");
        QString senha = QStringLiteral("s3gr3do");
        bool exigirLogin = true;
        double atraso = 0;                  // seconds before each reply to MAIL, RCPT and DATA
        QStringList naoQualificados;        // refused with "need fully-qualified address"
        QStringList desconhecidos;          // refused as unknown users
        bool mudo = false;                  // accepts the connection and never answers
        Tls tls = Tls::Nenhum;
        int porta = 0;                      // 0: any free port
    };

    ServidorSmtp() : ServidorSmtp(Opcoes{}) {}
    explicit ServidorSmtp(const Opcoes &opcoes);
    ~ServidorSmtp();
    ServidorSmtp(const ServidorSmtp &) = delete;
    ServidorSmtp &operator=(const ServidorSmtp &) = delete;

    bool iniciou() const { return m_porta > 0; }
    int porta() const { return m_porta; }
    QString erroInicio() const { return m_erro; }
    const Opcoes &opcoes() const { return m_opcoes; }
    void parar();

    // Every message received so far, in order, after waiting up to a few seconds for `esperadas`.
    QList<EmailRecebido> mensagens(int esperadas = 0) const;

private:
    Opcoes m_opcoes;
    QTemporaryDir m_pasta;
    QProcess m_processo;
    int m_porta = 0;
    QString m_erro;
};

} // namespace lumaro::teste
