#include "model/KXRenderTask.h"

#include "model/KXRenderConfiguration.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRenderTask, KXActivityTask);

QList<KXRenderConfigurationRef> KXRenderTask::renderConfigurations() const
{
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("renderConfigurations")));
}

void KXRenderTask::setRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderConfigurations"));
}

void KXRenderTask::addRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderTask::removeRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderTask::addRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderTask::removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

QList<KXVideoResourceRef> KXRenderTask::sourceResources() const
{
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("sourceResources")));
}

void KXRenderTask::setSourceResources(const QList<KXVideoResourceRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("sourceResources"));
}

void KXRenderTask::addSourceResourcesObject(const KXVideoResourceRef& value)
{
    addObjectForKey(value, QStringLiteral("sourceResources"));
}

void KXRenderTask::removeSourceResourcesObject(const KXVideoResourceRef& value)
{
    removeObjectForKey(value, QStringLiteral("sourceResources"));
}

void KXRenderTask::addSourceResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("sourceResources"));
}

void KXRenderTask::removeSourceResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("sourceResources"));
}

QList<KXVideoVersionRef> KXRenderTask::sourceVersions() const
{
    return kxCastObjects<KXVideoVersion>(objectsForKey(QStringLiteral("sourceVersions")));
}

void KXRenderTask::setSourceVersions(const QList<KXVideoVersionRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("sourceVersions"));
}

void KXRenderTask::addSourceVersionsObject(const KXVideoVersionRef& value)
{
    addObjectForKey(value, QStringLiteral("sourceVersions"));
}

void KXRenderTask::removeSourceVersionsObject(const KXVideoVersionRef& value)
{
    removeObjectForKey(value, QStringLiteral("sourceVersions"));
}

void KXRenderTask::addSourceVersions(const QList<KXVideoVersionRef>& values)
{
    for (const KXVideoVersionRef& value : values)
        addObjectForKey(value, QStringLiteral("sourceVersions"));
}

void KXRenderTask::removeSourceVersions(const QList<KXVideoVersionRef>& values)
{
    for (const KXVideoVersionRef& value : values)
        removeObjectForKey(value, QStringLiteral("sourceVersions"));
}
