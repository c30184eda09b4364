// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXResourceOwnerProperties.h"

#include "model/KXFileResource.h"
#include "model/KXHashInfo.h"
#include "model/KXMetadata.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"

// Provides the common properties of a resource owner: identity, name, and relations to versions,
// file resources, hash records, metadata and user info. Plain values are read with a call
// qualified as KDManagedObject::valueForKey, while writes and relation access use ordinary
// unqualified calls. List relations can be replaced in one call or edited by reference. Because
// the values live in keyed storage, a getter and its setter must agree on the exact key string.
QString KXResourceOwnerProperties::uid() const
{
    // The qualified name calls the base implementation directly, even if a subclass overrides
    // valueForKey. An override that calls uid() therefore does not end up calling itself again
    // through this line. Dropping the qualifier would change that.
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXResourceOwnerProperties::setUid(const QString& value)
{
    // Not qualified, unlike the read in uid(), so a setValueForKey declared closer to this class
    // or overridden in a subclass can take part in the write.
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXResourceOwnerProperties::creationDate() const
{
    // Skips subclass overrides of valueForKey in the same way as uid().
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXResourceOwnerProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXResourceOwnerProperties::name() const
{
    // A subclass that computes a display name in its own valueForKey is bypassed here; this getter
    // gives the value from the base implementation.
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXResourceOwnerProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QList<KXVersionRef> KXResourceOwnerProperties::versions() const
{
    // Relation getters use the unqualified call, so the bypass used for the plain values does not
    // apply to them.
    return kxCastObjects<KXVersion>(objectsForKey(QStringLiteral("versions")));
}

void KXResourceOwnerProperties::setVersions(const QList<KXVersionRef>& values)
{
    // Converts to the list type that the storage call takes, which C++ does not do implicitly
    // between different QList types.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("versions"));
}

void KXResourceOwnerProperties::addVersionsObject(const KXVersionRef& value)
{
    addObjectForKey(value, QStringLiteral("versions"));
}

void KXResourceOwnerProperties::removeVersionsObject(const KXVersionRef& value)
{
    removeObjectForKey(value, QStringLiteral("versions"));
}

void KXResourceOwnerProperties::addVersions(const QList<KXVersionRef>& values)
{
    // Each version gets its own storage call, so adding five versions means five calls.
    for (const KXVersionRef& value : values)
        addObjectForKey(value, QStringLiteral("versions"));
}

void KXResourceOwnerProperties::removeVersions(const QList<KXVersionRef>& values)
{
    for (const KXVersionRef& value : values)
        removeObjectForKey(value, QStringLiteral("versions"));
}

QList<KXFileResourceRef> KXResourceOwnerProperties::resources() const
{
    // The result is a list of its own, which can be sorted or filtered without touching the stored
    // relation.
    return kxCastObjects<KXFileResource>(objectsForKey(QStringLiteral("resources")));
}

void KXResourceOwnerProperties::setResources(const QList<KXFileResourceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("resources"));
}

void KXResourceOwnerProperties::addResourcesObject(const KXFileResourceRef& value)
{
    addObjectForKey(value, QStringLiteral("resources"));
}

void KXResourceOwnerProperties::removeResourcesObject(const KXFileResourceRef& value)
{
    removeObjectForKey(value, QStringLiteral("resources"));
}

void KXResourceOwnerProperties::addResources(const QList<KXFileResourceRef>& values)
{
    for (const KXFileResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("resources"));
}

void KXResourceOwnerProperties::removeResources(const QList<KXFileResourceRef>& values)
{
    // If a call throws partway, the resources already handled are not put back.
    for (const KXFileResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("resources"));
}

KXMetadataRef KXResourceOwnerProperties::metadata() const
{
    // Null stands for either no metadata or an object of a different class; the caller cannot tell
    // which.
    return std::dynamic_pointer_cast<KXMetadata>(objectForKey(QStringLiteral("metadata")));
}

void KXResourceOwnerProperties::setMetadata(const KXMetadataRef& value)
{
    setObjectForKey(value, QStringLiteral("metadata"));
}

QList<KXHashInfoRef> KXResourceOwnerProperties::hashInfos() const
{
    return kxCastObjects<KXHashInfo>(objectsForKey(QStringLiteral("hashInfos")));
}

void KXResourceOwnerProperties::setHashInfos(const QList<KXHashInfoRef>& values)
{
    // Passing an empty list hands over an empty relation in one call, whereas removeHashInfos with
    // an empty list does nothing.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("hashInfos"));
}

void KXResourceOwnerProperties::addHashInfosObject(const KXHashInfoRef& value)
{
    addObjectForKey(value, QStringLiteral("hashInfos"));
}

void KXResourceOwnerProperties::removeHashInfosObject(const KXHashInfoRef& value)
{
    removeObjectForKey(value, QStringLiteral("hashInfos"));
}

void KXResourceOwnerProperties::addHashInfos(const QList<KXHashInfoRef>& values)
{
    for (const KXHashInfoRef& value : values)
        addObjectForKey(value, QStringLiteral("hashInfos"));
}

void KXResourceOwnerProperties::removeHashInfos(const QList<KXHashInfoRef>& values)
{
    // Removal goes by the reference itself, not by comparing hash contents in this loop.
    for (const KXHashInfoRef& value : values)
        removeObjectForKey(value, QStringLiteral("hashInfos"));
}

KXUserInfoRef KXResourceOwnerProperties::userInfo() const
{
    return std::dynamic_pointer_cast<KXUserInfo>(objectForKey(QStringLiteral("userInfo")));
}

void KXResourceOwnerProperties::setUserInfo(const KXUserInfoRef& value)
{
    // A null reference is passed through as it is, without a check here.
    setObjectForKey(value, QStringLiteral("userInfo"));
}
