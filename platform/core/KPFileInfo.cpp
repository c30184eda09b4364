#include "platform/core/KPFileInfo.h"

#include <QFile>
#include <QTimeZone>
#include <fcntl.h>
#include <sys/stat.h>

namespace KPFileInfo {

std::optional<QDateTime> creationDate(const QString& path)
{
    struct statx sx;
    if (statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx) != 0)
        return std::nullopt;
    if (!(sx.stx_mask & STATX_BTIME) || (sx.stx_btime.tv_sec == 0 && sx.stx_btime.tv_nsec == 0))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000,
                                          QTimeZone::utc());
}

std::optional<quint64> fileSize(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return quint64(st.st_size);
}

} // namespace KPFileInfo
