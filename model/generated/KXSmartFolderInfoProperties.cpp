// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXSmartFolderInfoProperties.h"

#include "model/KXFolder.h"

// Typed access to a smart folder's identity, creation date, predicate text and linked folder. Text
// and date go through the QVariant calls, and the folder goes through the object calls.
QString KXSmartFolderInfoProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXSmartFolderInfoProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXSmartFolderInfoProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // Invalid when no date is stored, so check it before use.
    return v.toDateTime();
}

void KXSmartFolderInfoProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXSmartFolderInfoProperties::predicateString() const
{
    const QVariant v = valueForKey(QStringLiteral("predicateString"));
    // The predicate is handed back as raw text and is neither parsed nor validated here; an unset
    // one reads as an empty string.
    return v.toString();
}

void KXSmartFolderInfoProperties::setPredicateString(const QString& value)
{
    setValueForKey(value, QStringLiteral("predicateString"));
}

KXFolderRef KXSmartFolderInfoProperties::folder() const
{
    // Empty when no folder is linked or the object is not a KXFolder, so callers must check before
    // dereferencing.
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXSmartFolderInfoProperties::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}
