#include "model/KXRenderConfiguration.h"

#include "model/KXDestinationPath.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRenderConfiguration, KDManagedObject);

QString KXRenderConfiguration::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXRenderConfiguration::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXRenderConfiguration::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXRenderConfiguration::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<bool> KXRenderConfiguration::enabled() const
{
    const QVariant v = valueForKey(QStringLiteral("enabled"));
    return kxOptionalBool(v);
}

void KXRenderConfiguration::setEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("enabled"));
}

KXProjectInfoRef KXRenderConfiguration::project() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("project")));
}

void KXRenderConfiguration::setProject(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("project"));
}

KXRenderPresetRef KXRenderConfiguration::renderPreset() const
{
    return std::dynamic_pointer_cast<KXRenderPreset>(objectForKey(QStringLiteral("renderPreset")));
}

void KXRenderConfiguration::setRenderPreset(const KXRenderPresetRef& value)
{
    setObjectForKey(value, QStringLiteral("renderPreset"));
}

QList<KXRenderJobRef> KXRenderConfiguration::usedInRenderJobs() const
{
    return kxCastObjects<KXRenderJob>(objectsForKey(QStringLiteral("usedInRenderJobs")));
}

void KXRenderConfiguration::setUsedInRenderJobs(const QList<KXRenderJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfiguration::addUsedInRenderJobsObject(const KXRenderJobRef& value)
{
    addObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfiguration::removeUsedInRenderJobsObject(const KXRenderJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfiguration::addUsedInRenderJobs(const QList<KXRenderJobRef>& values)
{
    for (const KXRenderJobRef& value : values)
        addObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfiguration::removeUsedInRenderJobs(const QList<KXRenderJobRef>& values)
{
    for (const KXRenderJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

QList<KXRenderTaskRef> KXRenderConfiguration::usedInRenderTasks() const
{
    return kxCastObjects<KXRenderTask>(objectsForKey(QStringLiteral("usedInRenderTasks")));
}

void KXRenderConfiguration::setUsedInRenderTasks(const QList<KXRenderTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfiguration::addUsedInRenderTasksObject(const KXRenderTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfiguration::removeUsedInRenderTasksObject(const KXRenderTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfiguration::addUsedInRenderTasks(const QList<KXRenderTaskRef>& values)
{
    for (const KXRenderTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfiguration::removeUsedInRenderTasks(const QList<KXRenderTaskRef>& values)
{
    for (const KXRenderTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

KXDestinationPathRef KXRenderConfiguration::destinationPath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("destinationPath")));
}

void KXRenderConfiguration::setDestinationPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationPath"));
}
