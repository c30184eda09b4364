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

} // namespace KPFileInfo
