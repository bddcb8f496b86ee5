#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

namespace lumaro {

// What the folder watch knows of its folder: the packages still being written, the ones ready to
// be received, and the ones left in place with their reason, which wait until they change.
class PastaVigiada
{
public:
    struct Prazos
    {
        int quietoMs = 200;        // unchanged this long (or closed by its writer) and a whole archive: ready
        int incompletoMs = 5000;   // unchanged this long, whole or not: ready, to fail with its reason
    };

    PastaVigiada(QString pasta, Prazos prazos);

    const QString &pasta() const { return m_pasta; }
    // Looks at the folder again: the packages ready to be received, oldest first.
    QStringList prontos();
    // Whether a package is still being written, or has not been quiet long enough.
    bool aguardando() const { return m_aguardando; }
    // Whether a package found ready at the last look is still as it was then.
    bool aindaPronto(const QString &pacote) const;
    // Its writer closed the file (or moved it in): as it is now, it needs no quiet time.
    void fechado(const QString &nome);

    // The package stays where it is with its reason beside it, and is not offered again until it
    // changes or its reason file is deleted.
    void deixar(const QString &pacote, const QString &motivo);
    // The package was received or renamed: its reason file goes.
    void concluir(const QString &pacote);
    static QString arquivoMotivo(const QString &pacote);

private:
    struct Estado
    {
        quint64 inode = 0;
        qint64 tamanho = -1;
        qint64 modificado = 0;   // nanoseconds, the later of the data's and the entry's change
        bool operator==(const Estado &o) const = default;
    };
    struct Candidato
    {
        Estado estado;
        QElapsedTimer quieto;
        bool inteiro = false;    // known to be a whole archive
    };

    static bool ler(const QString &arquivo, Estado &e);
    bool deixado(const QString &pacote, const Estado &e) const;
    bool pronto(const QString &pacote, Candidato &c) const;
    void apagarMotivosSemPacote() const;

    QString m_pasta;
    Prazos m_prazos;
    QHash<QString, Candidato> m_candidatos;
    QHash<QString, Estado> m_deixados;   // only those whose reason file could not be written
    QHash<QString, Estado> m_fechados;   // as they were when their writer closed them
    bool m_aguardando = false;
};

} // namespace lumaro
