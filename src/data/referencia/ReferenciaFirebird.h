#pragma once

// Owns one reference to an interface of Firebird's client library and releases it on every path,
// errors included. The calls that end an object's life (close, free, commit, rollback, detach)
// release it themselves when they succeed; encerrar runs one of them and gives the object up
// only then, so that a failed one still leaves the release to this owner.

#include <utility>

namespace lumaro {

template <class T>
class ReferenciaFirebird
{
public:
    ReferenciaFirebird() = default;
    explicit ReferenciaFirebird(T *p) noexcept : m_p(p) {}
    ReferenciaFirebird(const ReferenciaFirebird &) = delete;
    ReferenciaFirebird &operator=(const ReferenciaFirebird &) = delete;
    ReferenciaFirebird(ReferenciaFirebird &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ReferenciaFirebird &operator=(ReferenciaFirebird &&o) noexcept
    {
        if (this != &o) {
            liberar();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    ~ReferenciaFirebird() { liberar(); }

    T *get() const noexcept { return m_p; }
    T *operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // f(T *) ends the object's life; it is given up only when f returns.
    template <class F>
    void encerrar(F &&f)
    {
        if (!m_p)
            return;
        f(m_p);
        m_p = nullptr;
    }
    void liberar() noexcept
    {
        if (m_p)
            std::exchange(m_p, nullptr)->release();
    }

private:
    T *m_p = nullptr;
};

} // namespace lumaro
