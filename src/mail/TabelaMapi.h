#pragma once

// The three Simple MAPI calls that TSendMail goes through. The table in use is process-wide:
// the desktop's one by default (MapiXdgEmail), a fake in the tests.

#include "SimpleMapi.h"

#include <functional>

namespace lumaro {

struct TabelaMapi
{
    // MAPIResolveName(sessao, janelaPai, nome, flags, reservado, resolvido): on success hands back
    // a descriptor that liberarBuffer releases.
    std::function<quint32(quintptr sessao, quintptr janelaPai, const char *nome, quint32 flags, quint32 reservado,
                          MapiRecipDesc **resolvido)>
        resolverNome;
    // MAPISendMail(sessao, janelaPai, mensagem, flags, reservado).
    std::function<quint32(quintptr sessao, quintptr janelaPai, MapiMessage *mensagem, quint32 flags, quint32 reservado)>
        enviarCorreio;
    // MAPIFreeBuffer(memoria).
    std::function<quint32(void *memoria)> liberarBuffer;
};

// The table in use; null when the workstation offers no Simple MAPI.
const TabelaMapi *tabelaMapi();

// Puts a table in use (null: none, every call yields MAPI_USER_ABORT) and returns the one it
// replaces. The table must outlive its use.
const TabelaMapi *usarTabelaMapi(const TabelaMapi *tabela);

} // namespace lumaro
