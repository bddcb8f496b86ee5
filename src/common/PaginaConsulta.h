#pragma once

// The pages of the query panel's page control PC, by their place in it. The components keep
// the names they were given (TabSheet2 is page 1, TabSheet1 page 2).

namespace lumaro::paginaConsulta {

constexpr int simples = 0;         // TSSimples: the incremental search
constexpr int respSolicitante = 1; // TabSheet2: responsible and requesting companies
constexpr int datas = 2;           // TabSheet1: the three dates
constexpr int prefeitura = 3;      // TabSheet3: the municipality

} // namespace lumaro::paginaConsulta
