#include "model/KXCopyTask.h"

#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXInputDeviceCopyOptionsBlob.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCopyTask, KXActivityTask);

KXVersionRef KXCopyTask::version() const
{
    return std::dynamic_pointer_cast<KXVersion>(objectForKey(QStringLiteral("version")));
}

void KXCopyTask::setVersion(const KXVersionRef& value)
{
    setObjectForKey(value, QStringLiteral("version"));
}

KXVideoResourceRef KXCopyTask::sourceResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("sourceResource")));
}

void KXCopyTask::setSourceResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceResource"));
}

QList<KXVideoResourceRef> KXCopyTask::destinationVideoResources() const
{
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("destinationVideoResources")));
}

void KXCopyTask::setDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationVideoResources"));
}

void KXCopyTask::addDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXCopyTask::removeDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXCopyTask::addDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXCopyTask::removeDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

QList<KXDestinationPathRef> KXCopyTask::destinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXCopyTask::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXCopyTask::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyTask::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyTask::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyTask::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

QList<KXDestinationPathRef> KXCopyTask::resolvedDestinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("resolvedDestinationPaths")));
}

void KXCopyTask::setResolvedDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTask::addResolvedDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTask::removeResolvedDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTask::addResolvedDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTask::removeResolvedDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

KXInputDeviceCopyOptionsBlobRef KXCopyTask::inputDeviceCopyOptions() const
{
    return std::dynamic_pointer_cast<KXInputDeviceCopyOptionsBlob>(objectForKey(QStringLiteral("inputDeviceCopyOptions")));
}

void KXCopyTask::setInputDeviceCopyOptions(const KXInputDeviceCopyOptionsBlobRef& value)
{
    setObjectForKey(value, QStringLiteral("inputDeviceCopyOptions"));
}

KXGeneralCopyOptionsBlobRef KXCopyTask::generalCopyOptions() const
{
    return std::dynamic_pointer_cast<KXGeneralCopyOptionsBlob>(objectForKey(QStringLiteral("generalCopyOptions")));
}

void KXCopyTask::setGeneralCopyOptions(const KXGeneralCopyOptionsBlobRef& value)
{
    setObjectForKey(value, QStringLiteral("generalCopyOptions"));
}

bool KXCopyTask::isRestartable() const
{
    return sourceResource() && version() && generalCopyOptions() && !objectsForKey(QStringLiteral("resolvedDestinationPaths")).isEmpty();
}
