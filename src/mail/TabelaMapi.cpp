/*
 * Holds the process-wide table pointer in a function-local static, first set to the xdg-email
 * table; tabelaMapi reads it and usarTabelaMapi swaps it.
 */
#include "TabelaMapi.h"

#include "MapiXdgEmail.h"

namespace lumaro {

namespace {

const TabelaMapi *&emUso()
{
    static const TabelaMapi *tabela = &MapiXdgEmail::tabela();
    return tabela;
}

} // namespace

const TabelaMapi *tabelaMapi()
{
    return emUso();
}

const TabelaMapi *usarTabelaMapi(const TabelaMapi *tabela)
{
    const TabelaMapi *anterior = emUso();
    emUso() = tabela;
    return anterior;
}

} // namespace lumaro
