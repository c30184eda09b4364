/*
 * Splits a backup's file name into date, version and type, and offers these with the name and
 * folder by key.
 */
#include "datastore/KDBackupItem.h"

#include "extensions/strings/KUStringBackup.h"
#include "platform/core/KPClassRegistry.h"

#include <QDir>

KP_REGISTER_CLASS(KDBackupItem, KPObject);

KDBackupItem::KDBackupItem(const QString& backupString, const QString& path) : mBackupName(backupString), mBackupPath(path)
{
    processBackupString(backupString);
}

// Rewrites only the three parsed fields; name and folder stay, and setBackupName does not parse
// again. A date read as 14:30 at two hours ahead of UTC keeps both its 14:30 and its moment.
void KDBackupItem::processBackupString(const QString& backupString)
{
    mBackupDate = KUStringBackup::backupDate(backupString);
    // The same moment and wall-clock time at a fixed offset: comparing local times looks up the
    // time zone every time, which made sorting a long list slow.
    if (mBackupDate && mBackupDate->isValid())
        mBackupDate = mBackupDate->toOffsetFromUtc(mBackupDate->offsetFromUtc());
    mBackupVersion = KUStringBackup::backupVersion(backupString);
    mBackupType = KUStringBackup::backupType(backupString);
}

// Only joins folder and name; whether the file exists is not looked up.
QString KDBackupItem::filePath() const
{
    return QDir(mBackupPath).filePath(mBackupName);
}

// An unset field gives an invalid QVariant, and other keys go to the base class.
QVariant KDBackupItem::valueForKey(const QString& key) const
{
    if (key == QLatin1String("backupDate"))
        return mBackupDate ? QVariant(*mBackupDate) : QVariant();
    if (key == QLatin1String("backupVersion"))
        return mBackupVersion ? QVariant(*mBackupVersion) : QVariant();
    if (key == QLatin1String("backupType"))
        return mBackupType ? QVariant(*mBackupType) : QVariant();
    if (key == QLatin1String("backupName"))
        return mBackupName;
    if (key == QLatin1String("backupPath"))
        return mBackupPath;
    return KPObject::valueForKey(key);
}
