/*
 * Registers the smart folder record and supplies its stored attributes and its link to a folder
 * through string-keyed storage. The predicate is handled purely as text here; nothing parses or
 * evaluates it.
 */
#include "model/KXSmartFolderInfo.h"

#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSmartFolderInfo, KDManagedObject);

QString KXSmartFolderInfo::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXSmartFolderInfo::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXSmartFolderInfo::creationDate() const
{
    // An unset date converts to an invalid QDateTime, so callers must test isValid before using
    // it.
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXSmartFolderInfo::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXSmartFolderInfo::predicateString() const
{
    const QVariant v = valueForKey(QStringLiteral("predicateString"));
    return v.toString();
}

void KXSmartFolderInfo::setPredicateString(const QString& value)
{
    setValueForKey(value, QStringLiteral("predicateString"));
}

KXFolderRef KXSmartFolderInfo::folder() const
{
    // Gives null when no folder is linked or the stored object is not a KXFolder.
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXSmartFolderInfo::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}
