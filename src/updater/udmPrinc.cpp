#include "udmPrinc.h"

#include <firebird/Interface.h>

#include <stdexcept>

using namespace Firebird;

namespace dorvane {

namespace {

constexpr const char *kUsuario = "torvalencio";   // the program's account, in lower case
constexpr const char *kSenha = "plomquez";
constexpr const char *kPapel = "RoleName";
constexpr const char *kConjunto = "WIN1254";
constexpr unsigned kDialeto = 3;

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
    IXpbBuilder *b = mestre()->getUtilInterface()->getXpbBuilder(&st.w, IXpbBuilder::DPB, nullptr, 0);
    b->insertString(&st.w, isc_dpb_user_name, kUsuario);
    b->insertString(&st.w, isc_dpb_password, kSenha);
    b->insertString(&st.w, isc_dpb_sql_role_name, kPapel);
    b->insertString(&st.w, isc_dpb_lc_ctype, kConjunto);
    const unsigned char *buffer = b->getBuffer(&st.w);
    std::vector<unsigned char> v(buffer, buffer + b->getBufferLength(&st.w));
    b->dispose();
    return v;
}

std::vector<unsigned char> tpbLeituraConfirmada()
{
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
    fechar();
    Status st;
    const std::vector<unsigned char> p = dpb();
    IProvider *prov = mestre()->getDispatcher();
    try {
        m_anexo = prov->attachDatabase(&st.w, banco.toLocal8Bit().constData(), unsigned(p.size()), p.data());
    } catch (...) {
        prov->release();
        throw;
    }
    prov->release();
}

void TdmPrinc::fechar()
{
    desfazer();
    if (!m_anexo)
        return;
    try {
        Status st;
        m_anexo->detach(&st.w);
    } catch (...) {
        m_anexo->release();
    }
    m_anexo = nullptr;
}

ITransaction *TdmPrinc::transacao()
{
    if (!m_anexo)
        throw std::runtime_error("sem conexão");
    if (!m_transacao) {
        Status st;
        const std::vector<unsigned char> t = tpbLeituraConfirmada();
        m_transacao = m_anexo->startTransaction(&st.w, unsigned(t.size()), t.data());
    }
    return m_transacao;
}

bool TdmPrinc::temLinha(const QString &sql)
{
    Status st;
    ITransaction *t = transacao();
    IResultSet *rs = m_anexo->openCursor(&st.w, t, 0, sql.toLatin1().constData(), kDialeto, nullptr, nullptr, nullptr,
                                        nullptr, 0);
    IMessageMetadata *meta = rs->getMetadata(&st.w);
    std::vector<unsigned char> linha(meta->getMessageLength(&st.w));
    meta->release();
    bool tem = false;
    try {
        tem = rs->fetchNext(&st.w, linha.data()) == IStatus::RESULT_OK;
        rs->close(&st.w);
    } catch (...) {
        rs->release();
        throw;
    }
    return tem;
}

void TdmPrinc::executar(const QString &sql)
{
    Status st;
    ITransaction *t = transacao();
    m_anexo->execute(&st.w, t, 0, sql.toLatin1().constData(), kDialeto, nullptr, nullptr, nullptr, nullptr);
    confirmar();
}

void TdmPrinc::confirmar()
{
    if (!m_transacao)
        return;
    Status st;
    m_transacao->commit(&st.w);
    m_transacao = nullptr;
}

void TdmPrinc::desfazer()
{
    if (!m_transacao)
        return;
    try {
        Status st;
        m_transacao->rollback(&st.w);
    } catch (...) {
        m_transacao->release();
    }
    m_transacao = nullptr;
}

} // namespace dorvane
