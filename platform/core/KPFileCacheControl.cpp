#include "platform/core/KPFileCacheControl.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::optional<QByteArray> kpReadFileHeadUncached(const QString& path, qint64 length, int* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    QByteArray out(qsizetype(qMax<qint64>(length, 0)), Qt::Uninitialized);
    qint64 done = 0;
    bool failed = false;
    while (done < length) {
        const ssize_t got = ::pread(fd, out.data() + done, size_t(length - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = errno;
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    (void)posix_fadvise(fd, 0, off_t(length), POSIX_FADV_DONTNEED);
    ::close(fd);
    if (failed)
        return QByteArray();
    out.truncate(qsizetype(done));
    return out;
}
