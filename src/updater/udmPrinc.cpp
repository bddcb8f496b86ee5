/*
 * Keeps one Firebird attachment and at most one open transaction through the OO API, each held in
 * a ReferenciaFirebird. abrir first closes whatever was open, builds the connection parameter
 * block and attaches to banco. temLinha and executar start a read-committed transaction on first
 * need through transacao, and executar commits straight after its statement. fechar rolls back any
 * transaction before detaching, and the destructor calls fechar. Each call uses its own Status,
 * whose wrapper turns a failed call into an exception.
 */
#include "udmPrinc.h"

#include <firebird/Interface.h>

#include <stdexcept>

using namespace Firebird;
using lumaro::ReferenciaFirebird;

namespace dorvane {

namespace {

constexpr const char *kUsuario = "torvalencio";   // the program's account, in lower case
constexpr const char *kSenha = "plomquez";
constexpr const char *kPapel = "RoleName";
constexpr const char *kConjunto = "WIN1254";
constexpr unsigned kDialeto = 3;

// Fetched once, on first use, and shared by every call after.
IMaster *mestre()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

// The wrapper turns every failed call into a C++ exception; it must be disposed of.
struct Status
{
    IStatus *s = mestre()->getStatus();
    ThrowStatusWrapper w{s};
    ~Status() { w.dispose(); }
};

std::vector<unsigned char> dpb()
{
    Status st;
    // A builder is disposed of rather than released, on every path.
    struct Descartar
    {
        IXpbBuilder *b;
        ~Descartar() { b->dispose(); }
    } d{mestre()->getUtilInterface()->getXpbBuilder(&st.w, IXpbBuilder::DPB, nullptr, 0)};
    d.b->insertString(&st.w, isc_dpb_user_name, kUsuario);
    d.b->insertString(&st.w, isc_dpb_password, kSenha);
    d.b->insertString(&st.w, isc_dpb_sql_role_name, kPapel);
    d.b->insertString(&st.w, isc_dpb_lc_ctype, kConjunto);
    // The buffer belongs to the builder, so it is copied into the vector before Descartar disposes
    // of the builder on return.
    const unsigned char *buffer = d.b->getBuffer(&st.w);
    return std::vector<unsigned char>(buffer, buffer + d.b->getBufferLength(&st.w));
}

// Ends an object with the call that releases it; when that call fails the object is only
// released (the server rolls back what a lost attachment left).
template <class T, class F>
void encerrarSemErro(ReferenciaFirebird<T> &ref, F &&fim)
{
    try {
        Status st;
        ref.encerrar([&](T *x) { fim(x, st); });
    } catch (...) {}
    ref.liberar();
}

std::vector<unsigned char> tpbLeituraConfirmada()
{
    // Read-write, read-committed, reading the latest committed record version, and waiting on lock
    // conflicts.
    return {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
}

} // namespace

TdmPrinc::TdmPrinc() = default;

TdmPrinc::~TdmPrinc()
{
    fechar();
}

void TdmPrinc::abrir()
{
    // Reopening drops any earlier attachment and rolls back its transaction.
    fechar();
    Status st;
    const std::vector<unsigned char> p = dpb();
    ReferenciaFirebird<IProvider> prov(mestre()->getDispatcher());
    m_anexo = ReferenciaFirebird<IAttachment>(
        prov->attachDatabase(&st.w, banco.toLocal8Bit().constData(), unsigned(p.size()), p.data()));
}

void TdmPrinc::fechar()
{
    desfazer();
    encerrarSemErro(m_anexo, [](IAttachment *a, Status &st) { a->detach(&st.w); });
}

ITransaction *TdmPrinc::transacao()
{
    if (!m_anexo)
        throw std::runtime_error("sem conexão");
    // Started once and reused until confirmar or desfazer ends it.
    if (!m_transacao) {
        Status st;
        const std::vector<unsigned char> t = tpbLeituraConfirmada();
        m_transacao = ReferenciaFirebird<ITransaction>(m_anexo->startTransaction(&st.w, unsigned(t.size()), t.data()));
    }
    return m_transacao.get();
}

bool TdmPrinc::temLinha(const QString &sql)
{
    Status st;
    ITransaction *t = transacao();
    ReferenciaFirebird<IResultSet> rs(
        m_anexo->openCursor(&st.w, t, 0, sql.toLatin1().constData(), kDialeto, nullptr, nullptr, nullptr, nullptr, 0));
    std::vector<unsigned char> linha;
    {
        // The metadata only sizes the row buffer, so its reference is dropped in this inner block
        // before the fetch.
        const ReferenciaFirebird<IMessageMetadata> meta(rs->getMetadata(&st.w));
        linha.resize(meta->getMessageLength(&st.w));
    }
    const bool tem = rs->fetchNext(&st.w, linha.data()) == IStatus::RESULT_OK;
    rs.encerrar([&](IResultSet *r) { r->close(&st.w); });
    return tem;
}

void TdmPrinc::executar(const QString &sql)
{
    Status st;
    ITransaction *t = transacao();
    m_anexo->execute(&st.w, t, 0, sql.toLatin1().constData(), kDialeto, nullptr, nullptr, nullptr, nullptr);
    // Each statement is committed at once, so a later failure cannot undo it.
    confirmar();
}

void TdmPrinc::confirmar()
{
    Status st;
    m_transacao.encerrar([&](ITransaction *t) { t->commit(&st.w); });
}

void TdmPrinc::desfazer()
{
    encerrarSemErro(m_transacao, [](ITransaction *t, Status &st) { t->rollback(&st.w); });
}

} // namespace dorvane
