#include "model/KXRenderJob.h"

#include "model/KXFolder.h"
#include "model/KXRenderConfiguration.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRenderJob, KXActivityJob);

KXFolderRef KXRenderJob::sourceFolder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXRenderJob::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}

QList<KXRenderConfigurationRef> KXRenderJob::renderConfigurations() const
{
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("renderConfigurations")));
}

void KXRenderJob::setRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderConfigurations"));
}

void KXRenderJob::addRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderJob::removeRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderJob::addRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderJob::removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}
