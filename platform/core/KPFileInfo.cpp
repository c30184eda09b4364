/*
 * Reads file size and birth time from the kernel, with paths encoded by KPFileNames so that names
 * that aren't valid UTF-8 still reach their file. A failed call gives no value, while a missing
 * birth time leaves only the date unset.
 */
#include "platform/core/KPFileInfo.h"

#include "platform/core/KPFileNames.h"

#include <QFile>
#include <QTimeZone>
#include <fcntl.h>
#include <sys/stat.h>

namespace KPFileInfo {

namespace {
std::optional<QDateTime> kpFileInfoBirthTime(const struct statx& sx)
{
    // The mask tells whether the file system supplied the field; an all-zero time counts as
    // missing too.
    if (!(sx.stx_mask & STATX_BTIME) || (sx.stx_btime.tv_sec == 0 && sx.stx_btime.tv_nsec == 0))
        return std::nullopt;
    // Seconds and nanoseconds become milliseconds: 10 s and 250000000 ns give 10250.
    return QDateTime::fromMSecsSinceEpoch(qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000,
                                          QTimeZone::utc());
}
} // namespace

std::optional<QDateTime> creationDate(const QString& path)
{
    struct statx sx;
    if (statx(AT_FDCWD, KPFileNames::encode(path).constData(), 0, STATX_BTIME, &sx) != 0)
        return std::nullopt;
    return kpFileInfoBirthTime(sx);
}

std::optional<KPFileSizeAndDate> sizeAndCreationDate(const QString& path, bool wantDate)
{
    return sizeAndCreationDateAt(AT_FDCWD, KPFileNames::encode(path).constData(), wantDate);
}

std::optional<KPFileSizeAndDate> sizeAndCreationDateAt(int folder, const char* name, bool wantDate)
{
    struct statx sx;
    // Flags of 0 mean that links are followed.
    if (statx(folder, name, 0, STATX_SIZE | (wantDate ? STATX_BTIME : 0), &sx) != 0)
        return std::nullopt;
    KPFileSizeAndDate facts;
    facts.size = quint64(sx.stx_size);
    if (wantDate)
        facts.creationDate = kpFileInfoBirthTime(sx);
    return facts;
}

std::optional<quint64> fileSize(const QString& path)
{
    struct stat st;
    if (::stat(KPFileNames::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return quint64(st.st_size);
}

} // namespace KPFileInfo
