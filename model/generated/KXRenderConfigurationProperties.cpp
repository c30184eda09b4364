// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRenderConfigurationProperties.h"

#include "model/KXDestinationPath.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"

// Maps the stored properties of a render configuration to C++ types and back. Plain values pass
// through QVariant, single relations through a dynamic cast, and list relations through
// kxCastObjects when read and kxManagedObjects when set. The list relations can be handed over
// whole or changed element by element, and both routes use the same key. No result is cached, so a
// getter asks the storage again on every call.
QString KXRenderConfigurationProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXRenderConfigurationProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXRenderConfigurationProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // Without a stored value this is an invalid QDateTime, not the current time, so callers have
    // to check isValid().
    return v.toDateTime();
}

void KXRenderConfigurationProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

// Testing the result as a condition asks whether a value is present, not whether it is true: an
// optional holding false still passes an if. Compare with true or use value_or().
std::optional<bool> KXRenderConfigurationProperties::enabled() const
{
    const QVariant v = valueForKey(QStringLiteral("enabled"));
    return kxOptionalBool(v);
}

void KXRenderConfigurationProperties::setEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("enabled"));
}

KXProjectInfoRef KXRenderConfigurationProperties::project() const
{
    // The cast pointer shares ownership with the stored reference, so the project stays alive as
    // long as the caller holds the result.
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("project")));
}

void KXRenderConfigurationProperties::setProject(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("project"));
}

KXRenderPresetRef KXRenderConfigurationProperties::renderPreset() const
{
    return std::dynamic_pointer_cast<KXRenderPreset>(objectForKey(QStringLiteral("renderPreset")));
}

void KXRenderConfigurationProperties::setRenderPreset(const KXRenderPresetRef& value)
{
    setObjectForKey(value, QStringLiteral("renderPreset"));
}

QList<KXRenderJobRef> KXRenderConfigurationProperties::usedInRenderJobs() const
{
    return kxCastObjects<KXRenderJob>(objectsForKey(QStringLiteral("usedInRenderJobs")));
}

void KXRenderConfigurationProperties::setUsedInRenderJobs(const QList<KXRenderJobRef>& values)
{
    // A QList of KXRenderJobRef does not convert implicitly to a QList of another reference type,
    // hence the explicit conversion before the call.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfigurationProperties::addUsedInRenderJobsObject(const KXRenderJobRef& value)
{
    // This method works on the configuration's own key and makes no call on the job's
    // renderConfigurations.
    addObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfigurationProperties::removeUsedInRenderJobsObject(const KXRenderJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfigurationProperties::addUsedInRenderJobs(const QList<KXRenderJobRef>& values)
{
    // Two jobs lead to two addObjectForKey calls, and an empty list leads to none.
    for (const KXRenderJobRef& value : values)
        addObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

void KXRenderConfigurationProperties::removeUsedInRenderJobs(const QList<KXRenderJobRef>& values)
{
    // The getter returns a separate QList, so passing usedInRenderJobs() here to remove all jobs
    // does not walk the list being changed.
    for (const KXRenderJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedInRenderJobs"));
}

QList<KXRenderTaskRef> KXRenderConfigurationProperties::usedInRenderTasks() const
{
    return kxCastObjects<KXRenderTask>(objectsForKey(QStringLiteral("usedInRenderTasks")));
}

void KXRenderConfigurationProperties::setUsedInRenderTasks(const QList<KXRenderTaskRef>& values)
{
    // Hands over the whole list in one call, where addUsedInRenderTasks makes one call per task.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfigurationProperties::addUsedInRenderTasksObject(const KXRenderTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfigurationProperties::removeUsedInRenderTasksObject(const KXRenderTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfigurationProperties::addUsedInRenderTasks(const QList<KXRenderTaskRef>& values)
{
    // Tasks are passed on in list order, and one that is listed twice is passed twice.
    for (const KXRenderTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

void KXRenderConfigurationProperties::removeUsedInRenderTasks(const QList<KXRenderTaskRef>& values)
{
    for (const KXRenderTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedInRenderTasks"));
}

KXDestinationPathRef KXRenderConfigurationProperties::destinationPath() const
{
    // A configuration without a destination path yields null, so check the result before using it.
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("destinationPath")));
}

void KXRenderConfigurationProperties::setDestinationPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationPath"));
}
