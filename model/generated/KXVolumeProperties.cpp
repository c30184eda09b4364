// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXVolumeProperties.h"

#include "model/KXDestinationPath.h"
#include "model/KXProjectInfo.h"
#include "model/KXVideoResource.h"

// Returns the stored text as it is. An invalid variant gives an empty QString, and no identifier
// is created on reading, so a caller that needs one must handle the empty case.
QString KXVolumeProperties::uid() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXVolumeProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

// An invalid variant, or one that cannot be converted, becomes an invalid QDateTime; check
// isValid() before comparing or formatting it.
QDateTime KXVolumeProperties::creationDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXVolumeProperties::setCreationDate(const QDateTime& value)
{
    // The date is passed on unchanged: its time zone is not normalised here, and an invalid
    // QDateTime is not filtered out.
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXVolumeProperties::label() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("label"));
    return v.toString();
}

void KXVolumeProperties::setLabel(const QString& value)
{
    setValueForKey(value, QStringLiteral("label"));
}

QString KXVolumeProperties::diskUuid() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("diskUuid"));
    return v.toString();
}

void KXVolumeProperties::setDiskUuid(const QString& value)
{
    setValueForKey(value, QStringLiteral("diskUuid"));
}

// Returns the path last stored, without asking the file system whether something is mounted there.
QString KXVolumeProperties::mountPath() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("mountPath"));
    return v.toString();
}

void KXVolumeProperties::setMountPath(const QString& value)
{
    setValueForKey(value, QStringLiteral("mountPath"));
}

// The key keeps the "is" prefix, so generic lookups must use "isRemovable" too; "removable" would
// be a different key.
std::optional<bool> KXVolumeProperties::isRemovable() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("isRemovable"));
    return kxOptionalBool(v);
}

void KXVolumeProperties::setIsRemovable(std::optional<bool> value)
{
    // Wrapping through kxVariantFromOptional keeps an empty optional apart from false, which a
    // plain bool argument could not do.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isRemovable"));
}

// Reads a stored flag and does not probe the disk. An empty result means unknown, and code that
// treats it as false would count such a volume as online.
std::optional<bool> KXVolumeProperties::isOffline() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("isOffline"));
    return kxOptionalBool(v);
}

void KXVolumeProperties::setIsOffline(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isOffline"));
}

// The number comes from the store and is not measured here, so it can differ from the real free
// space. An empty optional is not the same as 0, which is a value in its own right.
std::optional<qint64> KXVolumeProperties::availableCapacity() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("availableCapacity"));
    return kxOptionalInteger(v);
}

void KXVolumeProperties::setAvailableCapacity(std::optional<qint64> value)
{
    // Negative numbers are not rejected, since qint64 is signed and no range check is made before
    // the write.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("availableCapacity"));
}

QString KXVolumeProperties::comment() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("comment"));
    return v.toString();
}

void KXVolumeProperties::setComment(const QString& value)
{
    setValueForKey(value, QStringLiteral("comment"));
}

// Without a stored priority the optional is empty, and an empty optional sorts below every number:
// below 0 and also below -5. Use value_or() if sorting needs another place for it.
std::optional<qint64> KXVolumeProperties::playbackPriority() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("playbackPriority"));
    return kxOptionalInteger(v);
}

void KXVolumeProperties::setPlaybackPriority(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("playbackPriority"));
}

// Gives the path as text only; whether the icon file still exists is for the caller to check.
QString KXVolumeProperties::cachedIconFilePath() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("cachedIconFilePath"));
    return v.toString();
}

void KXVolumeProperties::setCachedIconFilePath(const QString& value)
{
    setValueForKey(value, QStringLiteral("cachedIconFilePath"));
}

// The returned list is a value of its own, so a loop over it is not disturbed when projects are
// added or removed meanwhile, but it does not show those changes either.
QList<KXProjectInfoRef> KXVolumeProperties::projects() const
{
    return kxCastObjects<KXProjectInfo>(objectsForKey(QStringLiteral("projects")));
}

void KXVolumeProperties::setProjects(const QList<KXProjectInfoRef>& values)
{
    // The conversion to general references is needed because QList<KXProjectInfoRef> is unrelated
    // to a QList of the base reference, even though the items themselves convert.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("projects"));
}

void KXVolumeProperties::addProjectsObject(const KXProjectInfoRef& value)
{
    addObjectForKey(value, QStringLiteral("projects"));
}

void KXVolumeProperties::removeProjectsObject(const KXProjectInfoRef& value)
{
    removeObjectForKey(value, QStringLiteral("projects"));
}

void KXVolumeProperties::addProjects(const QList<KXProjectInfoRef>& values)
{
    // Runs one addObjectForKey call per project in list order, so the relation passes through
    // intermediate states: with two projects, the first is added before the second is handled.
    for (const KXProjectInfoRef& value : values)
        addObjectForKey(value, QStringLiteral("projects"));
}

void KXVolumeProperties::removeProjects(const QList<KXProjectInfoRef>& values)
{
    for (const KXProjectInfoRef& value : values)
        removeObjectForKey(value, QStringLiteral("projects"));
}

QList<KXVideoResourceRef> KXVolumeProperties::videoResources() const
{
    // The cast needs the complete KXVideoResource class, which is why its header is included here
    // and not just a forward declaration.
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("videoResources")));
}

void KXVolumeProperties::setVideoResources(const QList<KXVideoResourceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("videoResources"));
}

void KXVolumeProperties::addVideoResourcesObject(const KXVideoResourceRef& value)
{
    addObjectForKey(value, QStringLiteral("videoResources"));
}

void KXVolumeProperties::removeVideoResourcesObject(const KXVideoResourceRef& value)
{
    // Acts on this volume's list; the method does not call setVolume on the resource, so any
    // change to that side depends on removeObjectForKey.
    removeObjectForKey(value, QStringLiteral("videoResources"));
}

void KXVolumeProperties::addVideoResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("videoResources"));
}

void KXVolumeProperties::removeVideoResources(const QList<KXVideoResourceRef>& values)
{
    // An empty list leaves the relation untouched, so it cannot serve to clear it; pass the
    // current videoResources() for that.
    for (const KXVideoResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("videoResources"));
}

QList<KXDestinationPathRef> KXVolumeProperties::usedByDestinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("usedByDestinationPaths")));
}

void KXVolumeProperties::setUsedByDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // Replaces item-by-item work with a single call on the complete list, which avoids the
    // in-between states of the add and remove loops.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedByDestinationPaths"));
}

void KXVolumeProperties::addUsedByDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("usedByDestinationPaths"));
}

void KXVolumeProperties::removeUsedByDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedByDestinationPaths"));
}

void KXVolumeProperties::addUsedByDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("usedByDestinationPaths"));
}

void KXVolumeProperties::removeUsedByDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // The items are matched against the same key that the add calls use; the paths themselves are
    // not deleted by this method.
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedByDestinationPaths"));
}
