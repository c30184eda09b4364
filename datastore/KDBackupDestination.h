#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

// The user default holding the list of backup destination records.
inline const QString kKeyBackupDestinations = QStringLiteral("backupDestinations");

// NSMutableDictionary(KDBackupDestination): a backup destination record, a dictionary of
// property-list values.
namespace KDBackupDestination {

QString absoluteFilePath(const QVariantMap& record);
void setAbsoluteFilePath(QVariantMap& record, const QString& path);
// The package's path relative to its volume's mount point, without the "kxdbb" extension.
QString relativeFilePath(const QVariantMap& record);
void setRelativeFilePath(QVariantMap& record, const QString& path);
QString volumeName(const QVariantMap& record);
void setVolumeName(QVariantMap& record, const QString& name);
// Absent until the first complete copy.
std::optional<QDateTime> lastSync(const QVariantMap& record);
void setLastSync(QVariantMap& record, const QDateTime& date);
// Stored as a number; absent reads as false.
bool isReachable(const QVariantMap& record);
void setIsReachable(QVariantMap& record, bool reachable);

} // namespace KDBackupDestination

// The file-system watcher's event: true when the event path (a changed folder, no trailing
// separator) is the given path or lies below it; the root "/" never matches.
namespace KDFileSystemEvent {
bool occurredInPath(const QString& eventPath, const QString& path);
}
