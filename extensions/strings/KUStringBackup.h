#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// NSString(KUBackup): the parts of a library backup file name such as
// "2013-05-01_120000-type:manual-mv:7.kxdb.zip" (older names lack the type and version parts).
// The form "…-type_manual-mv_7.kxdb.zip" of backup destinations whose file system refuses ':'
// reads the same.
namespace KUStringBackup {

// The date in the local time zone; std::nullopt when the name does not parse.
std::optional<QDateTime> backupDate(const QString& fileName);
// The model version; text that is not a number reads as 0.
std::optional<qint64> backupVersion(const QString& fileName);
std::optional<QString> backupType(const QString& fileName);

} // namespace KUStringBackup
