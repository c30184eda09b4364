#include "extensions/strings/KUStringBackup.h"

#include "platform/core/KPPathString.h"
#include "platform/core/KPScanner.h"

namespace KUStringBackup {

namespace {

// Names on file systems that refuse ':' (vfat, exFAT, NTFS) carry '_' in its place.
const QString kTypeMarker = QStringLiteral("-type:");
const QString kTypeMarkerUnderscore = QStringLiteral("-type_");
const QString kVersionMarker = QStringLiteral("-mv:");
const QString kVersionMarkerUnderscore = QStringLiteral("-mv_");
const QString kExtensionMarker = QStringLiteral(".kxdb");

// The first place of the marker in either form; -1 when neither is there.
qsizetype markerIndex(const QString& name, const QString& marker, const QString& underscoreForm)
{
    const qsizetype colon = name.indexOf(marker);
    return colon >= 0 ? colon : name.indexOf(underscoreForm);
}

// The text between the end of the first start marker (of the same length in both forms) and the
// first end marker.
std::optional<QString> between(const QString& name, qsizetype start, qsizetype markerLength, qsizetype end)
{
    if (start < 0 || end < 0)
        return std::nullopt;
    const qsizetype from = start + markerLength;
    if (end < from)
        return std::nullopt;
    return name.mid(from, end - from);
}

} // namespace

std::optional<QDateTime> backupDate(const QString& fileName)
{
    QString stem = kpStringByDeletingPathExtension(kpStringByDeletingPathExtension(fileName));
    const qsizetype type = markerIndex(stem, kTypeMarker, kTypeMarkerUnderscore);
    if (type >= 0)
        stem.truncate(type);
    QDateTime date = QDateTime::fromString(stem, QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<qint64> backupVersion(const QString& fileName)
{
    const auto text = between(fileName, markerIndex(fileName, kVersionMarker, kVersionMarkerUnderscore), kVersionMarker.size(),
                              fileName.indexOf(kExtensionMarker));
    if (!text)
        return std::nullopt;
    return kpLongLongValue(*text);
}

std::optional<QString> backupType(const QString& fileName)
{
    qsizetype end = markerIndex(fileName, kVersionMarker, kVersionMarkerUnderscore);
    if (end < 0)
        end = fileName.indexOf(kExtensionMarker);
    return between(fileName, markerIndex(fileName, kTypeMarker, kTypeMarkerUnderscore), kTypeMarker.size(), end);
}

} // namespace KUStringBackup
