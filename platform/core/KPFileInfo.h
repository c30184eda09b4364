#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// File facts the platform's file attributes give and plain stat() does not.
namespace KPFileInfo {

// The birth time through statx; nothing where the file system keeps none (never the epoch).
std::optional<QDateTime> creationDate(const QString& path);
// The byte size of the file's data, following links; nothing when it cannot be read.
std::optional<quint64> fileSize(const QString& path);

// Both of the above from one statx call: nothing when the file cannot be read; the creation
// date is asked for only when wanted and stays unset where the file system keeps none.
struct KPFileSizeAndDate
{
    quint64 size = 0;
    std::optional<QDateTime> creationDate;
};
std::optional<KPFileSizeAndDate> sizeAndCreationDate(const QString& path, bool wantDate = true);
// The same for a name relative to an open folder (AT_FDCWD for the working folder), for loops
// over many files of one folder that encode the folder's path once.
std::optional<KPFileSizeAndDate> sizeAndCreationDateAt(int folder, const char* name, bool wantDate);

} // namespace KPFileInfo
