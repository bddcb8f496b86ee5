#pragma once

#include <QString>

namespace lumaro {

// The folder watch's log: one line per package, "data hora<TAB>pacote<TAB>resultado<TAB>número",
// each appended in a single write so that two watches on one database never mix their lines.
class RegistroVigia
{
public:
    explicit RegistroVigia(QString arquivo) : m_arquivo(std::move(arquivo)) {}

    // Beside an embedded database; in the data folder for one on a server ("host/porta:caminho"),
    // whose folder is the server's, not this computer's.
    static QString arquivoPara(const QString &banco, const QString &pastaDados);

    const QString &arquivo() const { return m_arquivo; }
    // The line of a package, stamped with the time now.
    static QString linha(const QString &pacote, const QString &resultado, const QString &numero);
    void escrever(const QString &linha) const;

private:
    QString m_arquivo;
};

} // namespace lumaro
