#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lumaro::teste {

// A private Firebird server on 127.0.0.1:3051 with its own configuration root and its own
// security database, started and stopped by its PID. The client library of this process reads
// the same root (FIREBIRD), so "localhost" means that server here, as it means the machine's
// own server once its firebird.conf says 3051.
class ServidorFirebirdTeste
{
public:
    static constexpr int kPorta = 3051;

    // Made before anything in this process uses the client library, which reads its root once.
    static ServidorFirebirdTeste &instancia();
    ~ServidorFirebirdTeste();

    bool preparado() const { return m_erro.isEmpty(); }
    QString erro() const { return m_erro; }
    QString raiz() const { return m_raiz.path(); }
    QString endereco(const QString &arquivo) const;

    // A new security database whose only account is SYSDBA with this password (server stopped).
    bool criarSeguranca(const QString &senhaSysdba);
    bool iniciar(int porta = kPorta);   // true once that port answers
    void parar();     // TERM, then KILL after 3 s
    bool ativo() const { return m_processo.state() != QProcess::NotRunning; }

private:
    ServidorFirebirdTeste();
    bool executarIsql(const QByteArray &script);
    static void devolverLog();
    QProcessEnvironment ambiente() const;
    QTemporaryDir m_raiz;
    QProcess m_processo;
    QString m_erro;
};

// Whether something accepts connections on 127.0.0.1 at that port.
bool portaAtende(int porta);

} // namespace lumaro::teste
