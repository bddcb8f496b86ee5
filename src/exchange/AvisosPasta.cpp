/*
 * Turns inotify events for one folder into Qt signals. The constructor opens a non-blocking
 * inotify descriptor and a QSocketNotifier that calls ler whenever it is readable; if that fails,
 * vigiar returns false. ler drains every pending event, emits fechado for each named file that was
 * closed after writing or moved in, and emits mudou once per call.
 */
#include "AvisosPasta.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace lumaro {

namespace {

constexpr uint32_t kEventos =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

AvisosPasta::AvisosPasta(QObject *pai) : QObject(pai)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_aviso = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_aviso.get(), &QSocketNotifier::activated, this, &AvisosPasta::ler);
}

AvisosPasta::~AvisosPasta()
{
    // The notifier goes before the descriptor is closed, so it never polls a closed descriptor.
    m_aviso.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AvisosPasta::vigiar(const QString &pasta)
{
    if (m_fd < 0)
        return false;
    m_vigia = ::inotify_add_watch(m_fd, QFile::encodeName(pasta).constData(), kEventos | IN_ONLYDIR);
    return m_vigia >= 0;
}

void AvisosPasta::ler()
{
    alignas(inotify_event) char bloco[8192];
    bool mudanca = false;
    // The descriptor is non-blocking, so the loop ends when read reports nothing more (or an
    // error).
    for (;;) {
        const ssize_t n = ::read(m_fd, bloco, sizeof bloco);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(bloco + i);
            // Each record is the fixed header plus len bytes of padded name, so this steps to the
            // next record.
            i += ssize_t(sizeof(inotify_event) + e->len);
            // The folder itself went away: it is watched again once it is back.
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                m_vigia = -1;
            if ((e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && e->len > 0)
                emit fechado(QFile::decodeName(e->name));
            mudanca = true;
        }
    }
    if (mudanca)
        emit mudou();
}

} // namespace lumaro
