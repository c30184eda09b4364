#include "model/KXRestoreJob.h"

#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRestoreJob, KXActivityJob);

KXArchiveRef KXRestoreJob::sourceArchive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("sourceArchive")));
}

void KXRestoreJob::setSourceArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceArchive"));
}

QList<KXDestinationPathRef> KXRestoreJob::destinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXRestoreJob::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXRestoreJob::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXRestoreJob::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXRestoreJob::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXRestoreJob::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}
