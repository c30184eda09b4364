#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

// One backup file of the backups list: the parts of its name and the folder that holds it.
class KDBackupItem : public KPObject
{
    KP_OBJECT(KDBackupItem)
public:
    KDBackupItem() = default;
    KDBackupItem(const QString& backupString, const QString& path);
    void processBackupString(const QString& backupString);

    const std::optional<QDateTime>& backupDate() const { return mBackupDate; }
    void setBackupDate(const std::optional<QDateTime>& date) { mBackupDate = date; }
    const std::optional<qint64>& backupVersion() const { return mBackupVersion; }
    void setBackupVersion(const std::optional<qint64>& version) { mBackupVersion = version; }
    const std::optional<QString>& backupType() const { return mBackupType; }
    void setBackupType(const std::optional<QString>& type) { mBackupType = type; }
    const QString& backupName() const { return mBackupName; }
    void setBackupName(const QString& name) { mBackupName = name; }
    // The folder that holds the file.
    const QString& backupPath() const { return mBackupPath; }
    void setBackupPath(const QString& path) { mBackupPath = path; }
    QString filePath() const;
    // The five fields by key; a missing date, version or type is null.
    QVariant valueForKey(const QString& key) const override;

private:
    std::optional<QDateTime> mBackupDate;
    std::optional<qint64> mBackupVersion;
    std::optional<QString> mBackupType;
    QString mBackupName;
    QString mBackupPath;
};
using KDBackupItemRef = std::shared_ptr<KDBackupItem>;
