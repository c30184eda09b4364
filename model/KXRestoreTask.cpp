#include "model/KXRestoreTask.h"

#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRestoreTask, KXActivityTask);

KXArchiveRef KXRestoreTask::sourceArchive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("sourceArchive")));
}

void KXRestoreTask::setSourceArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceArchive"));
}

KXDestinationPathRef KXRestoreTask::destinationPath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("destinationPath")));
}

void KXRestoreTask::setDestinationPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationPath"));
}

QList<KXVideoResourceRef> KXRestoreTask::destinationVideoResources() const
{
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("destinationVideoResources")));
}

void KXRestoreTask::setDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationVideoResources"));
}

void KXRestoreTask::addDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXRestoreTask::removeDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXRestoreTask::addDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXRestoreTask::removeDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}
