#include "Processos.h"

#include <QProcess>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace lumaro {

namespace {

constexpr unsigned kFecharNoExec = 1U << 2;   // CLOSE_RANGE_CLOEXEC

// Runs in the child between fork and exec: only async-signal-safe calls.
void marcarFecharNoExec()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, kFecharNoExec) == 0)
        return;
#endif
    const long limite = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limite; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

void naoHerdarArquivos(QProcess &processo)
{
    processo.setChildProcessModifier(marcarFecharNoExec);
}

} // namespace lumaro
