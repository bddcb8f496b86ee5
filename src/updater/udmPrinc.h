#pragma once

// The update library's own data module: one connection BDPrinc and one general statement
// sdsAux, with the account and parameters of the library, nothing of the program's.

#include "ReferenciaFirebird.h"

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
    bool aberta() const { return bool(m_anexo); }

    // sdsAux: whether a query returns a row; a statement run and committed as it completes.
    bool temLinha(const QString &sql);
    void executar(const QString &sql);

    bool emTransacao() const { return bool(m_transacao); }
    void confirmar();
    void desfazer();

private:
    Firebird::ITransaction *transacao();
    lumaro::ReferenciaFirebird<Firebird::IAttachment> m_anexo;
    lumaro::ReferenciaFirebird<Firebird::ITransaction> m_transacao;
};

} // namespace dorvane
