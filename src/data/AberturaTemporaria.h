#pragma once

#include "ConjuntoDados.h"
#include "Dialogos.h"

namespace lumaro {

// Opens a dataset for the length of a scope when nobody had it open, and closes it again then;
// one that was already open stays as it was.
class AberturaTemporaria
{
public:
    explicit AberturaTemporaria(ConjuntoDados &ds) : m_ds(ds), m_abriu(!ds.ativo())
    {
        if (m_abriu)
            m_ds.abrir();
    }
    ~AberturaTemporaria()
    {
        if (m_abriu)
            protegido([this] { m_ds.fechar(); });
    }
    AberturaTemporaria(const AberturaTemporaria &) = delete;
    AberturaTemporaria &operator=(const AberturaTemporaria &) = delete;

private:
    ConjuntoDados &m_ds;
    bool m_abriu;
};

} // namespace lumaro
