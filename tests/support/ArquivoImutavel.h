#pragma once

// A file that really cannot be written, also by root: root ignores permission bits and a folder
// made read-only still lets it open the file, so as root the file is marked immutable (what
// chattr +i does); any other user gets a file without write permission.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lumaro::teste {

class ArquivoImutavel
{
public:
    explicit ArquivoImutavel(const QString &caminho) : m_caminho(caminho)
    {
        if (geteuid() != 0) {
            m_ok = QFile::setPermissions(caminho, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            return;
        }
        m_ok = marcar(true);
    }
    ~ArquivoImutavel()
    {
        if (geteuid() == 0)
            marcar(false);
        else
            QFile::setPermissions(m_caminho, QFile::ReadOwner | QFile::WriteOwner);
    }
    ArquivoImutavel(const ArquivoImutavel &) = delete;
    ArquivoImutavel &operator=(const ArquivoImutavel &) = delete;

    // False where the file system has no such mark (tmpfs, for one).
    bool ok() const { return m_ok; }

private:
    bool marcar(bool imutavel)
    {
        const int fd = ::open(QFile::encodeName(m_caminho).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = imutavel ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_caminho;
    bool m_ok = false;
};

} // namespace lumaro::teste
