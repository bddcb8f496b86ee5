/*
 * Polls one folder for *.PrefGraf packages and decides which can be received, judging each by its
 * stat identity (inode, size, latest change) rather than its contents. A package is ready once it
 * has been quiet long enough, or its writer closed it and it has not changed since, and its zip
 * directory reads; after incompletoMs it is offered even if it is not whole. Callers use prontos()
 * first, then aindaPronto() just before receiving, then deixar() or concluir(). A left package is
 * skipped while a .motivo file at least as new as the package exists, or, when that file could not
 * be written, while it is remembered in memory.
 */
#include "PastaVigiada.h"

#include "ArquivoZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace lumaro {

namespace {

const QString kFiltroPacotes = QStringLiteral("*.PrefGraf");
const QString kExtensaoMotivo = QStringLiteral(".motivo");

qint64 nanossegundos(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The archive's directory sits at its end: until the writer gets there, it cannot be read.
bool arquivoInteiro(const QString &pacote)
{
    try {
        // Any exception while reading the directory counts as not yet whole.
        ArquivoZip::membros(pacote);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

PastaVigiada::PastaVigiada(QString pasta, Prazos prazos) : m_pasta(QDir::cleanPath(pasta)), m_prazos(prazos) {}

QString PastaVigiada::arquivoMotivo(const QString &pacote)
{
    return pacote + kExtensaoMotivo;
}

bool PastaVigiada::ler(const QString &arquivo, Estado &e)
{
    struct stat s;
    // Missing files, and anything other than a regular file, are not packages.
    if (::stat(QFile::encodeName(arquivo).constData(), &s) != 0 || !S_ISREG(s.st_mode))
        return false;
    e.inode = s.st_ino;
    e.tamanho = s.st_size;
    // A package replaced by an older copy (moved, or copied keeping its date) changes its entry.
    e.modificado = std::max(nanossegundos(s.st_mtim), nanossegundos(s.st_ctim));
    return true;
}

QStringList PastaVigiada::prontos()
{
    QHash<QString, Candidato> vistos;
    QList<std::pair<qint64, QString>> prontos;
    m_aguardando = false;
    const QDir dir(m_pasta);
    for (const QString &nome : dir.entryList({kFiltroPacotes}, QDir::Files, QDir::Name)) {
        const QString pacote = dir.filePath(nome);
        Estado e;
        if (!ler(pacote, e) || deixado(pacote, e))
            continue;
        Candidato c = m_candidatos.value(pacote);
        // A new package, or one whose state differs from the last look, restarts its quiet timer
        // and its wholeness check.
        if (!c.quieto.isValid() || !(c.estado == e)) {
            c = Candidato{e, {}, false};
            c.quieto.start();
        }
        if (pronto(pacote, c))
            prontos.append({e.modificado, pacote});
        else
            m_aguardando = true;
        vistos.insert(pacote, c);
    }
    // Only packages found in this listing survive, so vanished ones are forgotten; closed and left
    // records are dropped once their path is gone.
    m_candidatos = std::move(vistos);
    for (QHash<QString, Estado> *h : {&m_deixados, &m_fechados})
        for (auto it = h->begin(); it != h->end();)
            it = QFileInfo::exists(it.key()) ? std::next(it) : h->erase(it);
    apagarMotivosSemPacote();
    // Oldest change first; equal times keep the name order of the listing.
    std::stable_sort(prontos.begin(), prontos.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList r;
    for (const auto &p : prontos)
        r.append(p.second);
    return r;
}

bool PastaVigiada::aindaPronto(const QString &pacote) const
{
    const auto it = m_candidatos.constFind(pacote);
    Estado e;
    // False for a package not seen at the last look, or one that has changed since.
    return it != m_candidatos.cend() && ler(pacote, e) && e == it->estado;
}

void PastaVigiada::fechado(const QString &nome)
{
    // Only names ending in ".PrefGraf", in any letter case, are recorded.
    if (!nome.endsWith(kFiltroPacotes.mid(1), Qt::CaseInsensitive))
        return;
    const QString pacote = m_pasta + QLatin1Char('/') + nome;
    Estado e;
    if (ler(pacote, e))
        m_fechados.insert(pacote, e);
}

bool PastaVigiada::pronto(const QString &pacote, Candidato &c) const
{
    // Quiet since its own last change (a package that was already there), or for as long as
    // this watch has seen it unchanged (a clock that does not agree with the file's).
    timespec agora;
    ::clock_gettime(CLOCK_REALTIME, &agora);
    // In ms. Example: a file last changed 10 s ago and first seen now gives 10000, so it is ready
    // at once if whole. A file time ahead of this clock makes the second term negative, and the
    // timer decides.
    const qint64 quieto = std::max(c.quieto.elapsed(), (nanossegundos(agora) - c.estado.modificado) / 1000000);
    const auto fechado = m_fechados.constFind(pacote);
    if (quieto < m_prazos.quietoMs && (fechado == m_fechados.cend() || !(*fechado == c.estado)))
        return false;
    // The result is cached on the candidate, which prontos() stores back, so the archive is read
    // once per state.
    if (!c.inteiro)
        c.inteiro = arquivoInteiro(pacote);
    return c.inteiro || quieto >= m_prazos.incompletoMs;
}

bool PastaVigiada::deixado(const QString &pacote, const Estado &e) const
{
    const auto it = m_deixados.constFind(pacote);
    if (it != m_deixados.cend() && *it == e)
        return true;
    struct stat s;
    // The reason file's own time must not be older than the package, so a package changed after
    // being left gets a newer time and is offered again.
    return ::stat(QFile::encodeName(arquivoMotivo(pacote)).constData(), &s) == 0
        && nanossegundos(s.st_mtim) >= e.modificado;
}

void PastaVigiada::deixar(const QString &pacote, const QString &motivo)
{
    m_candidatos.remove(pacote);
    QSaveFile f(arquivoMotivo(pacote));
    const QByteArray texto = (motivo + QLatin1Char('\n')).toUtf8();
    if (f.open(QIODevice::WriteOnly) && f.write(texto) == texto.size() && f.commit()) {
        m_deixados.remove(pacote);
        return;
    }
    Estado e;
    if (ler(pacote, e))
        m_deixados.insert(pacote, e);
}

void PastaVigiada::concluir(const QString &pacote)
{
    m_candidatos.remove(pacote);
    m_deixados.remove(pacote);
    QFile::remove(arquivoMotivo(pacote));
}

void PastaVigiada::apagarMotivosSemPacote() const
{
    const QDir dir(m_pasta);
    for (const QString &nome : dir.entryList({kFiltroPacotes + kExtensaoMotivo}, QDir::Files)) {
        const QString motivo = dir.filePath(nome);
        // Chopping ".motivo" gives the package path, and a reason file with no package beside it
        // is deleted.
        if (!QFileInfo::exists(motivo.chopped(kExtensaoMotivo.size())))
            QFile::remove(motivo);
    }
}

} // namespace lumaro
