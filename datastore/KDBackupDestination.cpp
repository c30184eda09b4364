/*
 * Reads and writes the fields of a backup destination record, a plain variant map, through one
 * fixed key per field, and decides whether a changed folder lies in a watched tree. A setter
 * changes the map it is handed, and a getter reads a missing key as an empty string, false or no
 * date. The path test discards unrelated paths early, then climbs from the event path towards the
 * root.
 */
#include "datastore/KDBackupDestination.h"

#include "platform/core/KPPathString.h"

#include <QStringList>

namespace {
const QString kKDDestinationAbsolutePathKey = QStringLiteral("absoluteFilePath");
const QString kKDDestinationRelativePathKey = QStringLiteral("relativeFilePath");
const QString kKDDestinationVolumeNameKey = QStringLiteral("volumeName");
const QString kKDDestinationLastSyncKey = QStringLiteral("lastSync");
const QString kKDDestinationReachableKey = QStringLiteral("isReachable");
} // namespace

namespace KDBackupDestination {

QString absoluteFilePath(const QVariantMap& record)
{
    return record.value(kKDDestinationAbsolutePathKey).toString();
}

void setAbsoluteFilePath(QVariantMap& record, const QString& path)
{
    record.insert(kKDDestinationAbsolutePathKey, path);
}

QString relativeFilePath(const QVariantMap& record)
{
    return record.value(kKDDestinationRelativePathKey).toString();
}

void setRelativeFilePath(QVariantMap& record, const QString& path)
{
    record.insert(kKDDestinationRelativePathKey, path);
}

QString volumeName(const QVariantMap& record)
{
    return record.value(kKDDestinationVolumeNameKey).toString();
}

void setVolumeName(QVariantMap& record, const QString& name)
{
    record.insert(kKDDestinationVolumeNameKey, name);
}

std::optional<QDateTime> lastSync(const QVariantMap& record)
{
    const QDateTime date = record.value(kKDDestinationLastSyncKey).toDateTime();
    // An absent key and a value that does not convert to a date both arrive here as an invalid
    // QDateTime.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void setLastSync(QVariantMap& record, const QDateTime& date)
{
    record.insert(kKDDestinationLastSyncKey, date);
}

bool isReachable(const QVariantMap& record)
{
    return record.value(kKDDestinationReachableKey).toBool();
}

void setIsReachable(QVariantMap& record, bool reachable)
{
    record.insert(kKDDestinationReachableKey, qlonglong(reachable ? 1 : 0));
}

} // namespace KDBackupDestination

namespace KDFileSystemEvent {

namespace {
// The path's components, the root "/" counting as one.
QStringList kdEventPathComponents(const QString& path)
{
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        components.prepend(QStringLiteral("/"));
    return components;
}
} // namespace

bool occurredInPath(const QString& eventPath, const QString& path)
{
    const QStringList given = kdEventPathComponents(path);
    const QStringList event = kdEventPathComponents(eventPath);
    // Early rejection for long paths: "/home/a/b" splits into "/", "home", "a", "b", which is 4.
    // Joined names can agree for different folders ("ab" + "c", "a" + "bc"), so passing proves
    // nothing yet and the loop decides.
    if (given.size() > 3) {
        if (event.size() < 3 || given[1] + given[2] != event[1] + event[2])
            return false;
    }
    QString candidate = eventPath;
    // "/b/k/Today" against "/b/k" misses once, then matches as its parent. Whole strings are
    // compared, so a trailing slash on either path prevents a match.
    while (kdEventPathComponents(candidate).size() >= 2) {
        if (candidate == path)
            return true;
        candidate = kpStringByDeletingLastPathComponent(candidate);
    }
    return false;
}

} // namespace KDFileSystemEvent
