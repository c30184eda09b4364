// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXMediaBinInfoProperties.h"

#include "model/KXFolder.h"
#include "model/KXVersion.h"

// A variant that is invalid or cannot become text yields an empty QString rather than an error, so
// callers test isEmpty() instead of expecting a failure.
QString KXMediaBinInfoProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXMediaBinInfoProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXMediaBinInfoProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXMediaBinInfoProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

// The optional keeps a stored 0 apart from no number at all. The key "version" is one letter short
// of the list key "versions", so a slip between them would still compile.
std::optional<qint64> KXMediaBinInfoProperties::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXMediaBinInfoProperties::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

// The cast needs the complete KXFolder type, which is why its header is included here. It gives
// null when there is no object or the object is of another class.
KXFolderRef KXMediaBinInfoProperties::folder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXMediaBinInfoProperties::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}

QList<KXVersionRef> KXMediaBinInfoProperties::versions() const
{
    return kxCastObjects<KXVersion>(objectsForKey(QStringLiteral("versions")));
}

// Hands over the whole list in one call, even when it is empty.
void KXMediaBinInfoProperties::setVersions(const QList<KXVersionRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("versions"));
}

void KXMediaBinInfoProperties::addVersionsObject(const KXVersionRef& value)
{
    addObjectForKey(value, QStringLiteral("versions"));
}

void KXMediaBinInfoProperties::removeVersionsObject(const KXVersionRef& value)
{
    removeObjectForKey(value, QStringLiteral("versions"));
}

// Works one object at a time: three values make three addObjectForKey calls, and an empty list
// makes none.
void KXMediaBinInfoProperties::addVersions(const QList<KXVersionRef>& values)
{
    for (const KXVersionRef& value : values)
        addObjectForKey(value, QStringLiteral("versions"));
}

void KXMediaBinInfoProperties::removeVersions(const QList<KXVersionRef>& values)
{
    for (const KXVersionRef& value : values)
        removeObjectForKey(value, QStringLiteral("versions"));
}
