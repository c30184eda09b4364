#include "platform/core/KPFileCacheControl.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

std::optional<QByteArray> kpReadFileHeadUncached(const QString& path, qint64 length, int* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    QByteArray out(qsizetype(qMax<qint64>(length, 0)), Qt::Uninitialized);
    qint64 done = 0;
    // What the page cache holds already is read from it and stays there.
    if (length > 0) {
        struct iovec vector = {out.data(), size_t(length)};
        const ssize_t cached = ::preadv2(fd, &vector, 1, 0, RWF_NOWAIT);
        if (cached > 0)
            done = cached;
    }
    const qint64 fromDevice = done;
    // Read-ahead is asked for only when the device is read: a header the cache held whole needs
    // no advice (one system call less per frame of a cached sequence).
    if (done < length)
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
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
    if (done > fromDevice) {
        // The kernel drops whole pages only. A file of which nothing was cached loses all its
        // pages again, those of the read-ahead too; otherwise the pages past the cached part.
        const qint64 page = qMax<qint64>(::sysconf(_SC_PAGESIZE), 1);
        const qint64 start = fromDevice == 0 ? 0 : (fromDevice + page - 1) / page * page;
        const qint64 end = fromDevice == 0 ? 0 : (done + page - 1) / page * page;
        if (fromDevice == 0 || end > start)
            (void)posix_fadvise(fd, off_t(start), off_t(end - start), POSIX_FADV_DONTNEED);
    }
    ::close(fd);
    if (failed)
        return QByteArray();
    out.truncate(qsizetype(done));
    return out;
}
