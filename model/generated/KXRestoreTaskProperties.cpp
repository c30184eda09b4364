// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRestoreTaskProperties.h"

#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "model/KXVideoResource.h"

// Typed access to one restore task's stored values, with the state held by the inherited key-based
// store instead of in members here. Single relations go through objectForKey and setObjectForKey,
// and the list relation goes through the objectsForKey family. Getters narrow the generic object
// to its model class, so a key string must match exactly between a getter and its setters.
KXArchiveRef KXRestoreTaskProperties::sourceArchive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("sourceArchive")));
}

void KXRestoreTaskProperties::setSourceArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceArchive"));
}

KXDestinationPathRef KXRestoreTaskProperties::destinationPath() const
{
    // The cast yields an empty reference both when nothing is stored and when the stored object is
    // of another class, so callers must test the result before using it.
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("destinationPath")));
}

void KXRestoreTaskProperties::setDestinationPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationPath"));
}

QList<KXVideoResourceRef> KXRestoreTaskProperties::destinationVideoResources() const
{
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("destinationVideoResources")));
}

void KXRestoreTaskProperties::setDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    // The typed list is first turned into generic managed objects because the store call is shared
    // by every entity class. This hands over the whole list, unlike the add and remove methods,
    // which name single objects.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationVideoResources"));
}

void KXRestoreTaskProperties::addDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXRestoreTaskProperties::removeDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXRestoreTaskProperties::addDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    // One store call is made per element in list order, so an empty list changes nothing and a
    // repeated element is passed on twice.
    for (const KXVideoResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXRestoreTaskProperties::removeDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}
