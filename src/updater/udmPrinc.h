#pragma once

// The update library's own data module: one connection BDPrinc and one general statement
// sdsAux, with the account and parameters of the library, nothing of the program's.

#include <QString>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace dorvane {

class TdmPrinc
{
public:
    TdmPrinc();
    ~TdmPrinc();
    TdmPrinc(const TdmPrinc &) = delete;
    TdmPrinc &operator=(const TdmPrinc &) = delete;

    // BDPrinc's DATABASE parameter.
    QString banco;

    void abrir();             // throws on failure
    void fechar();
    bool aberta() const { return m_anexo != nullptr; }

    // sdsAux: whether a query returns a row; a statement run and committed as it completes.
    bool temLinha(const QString &sql);
    void executar(const QString &sql);

    bool emTransacao() const { return m_transacao != nullptr; }
    void confirmar();
    void desfazer();

private:
    Firebird::ITransaction *transacao();
    Firebird::IAttachment *m_anexo = nullptr;
    Firebird::ITransaction *m_transacao = nullptr;
};

} // namespace dorvane
