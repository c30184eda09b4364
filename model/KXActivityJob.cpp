#include "model/KXActivityJob.h"

#include "model/KXActivityTask.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXActivityJob, KDManagedObject);

QString KXActivityJob::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXActivityJob::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXActivityJob::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXActivityJob::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXActivityJob::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXActivityJob::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QString KXActivityJob::jobTypeIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("jobTypeIdentifier"));
    return v.toString();
}

void KXActivityJob::setJobTypeIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("jobTypeIdentifier"));
}

QString KXActivityJob::iconIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("iconIdentifier"));
    return v.toString();
}

void KXActivityJob::setIconIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("iconIdentifier"));
}

QString KXActivityJob::stateIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("stateIdentifier"));
    return v.toString();
}

void KXActivityJob::setStateIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("stateIdentifier"));
}

QDateTime KXActivityJob::startDate() const
{
    const QVariant v = valueForKey(QStringLiteral("startDate"));
    return v.toDateTime();
}

void KXActivityJob::setStartDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("startDate"));
}

QDateTime KXActivityJob::finishDate() const
{
    const QVariant v = valueForKey(QStringLiteral("finishDate"));
    return v.toDateTime();
}

void KXActivityJob::setFinishDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("finishDate"));
}

std::optional<double> KXActivityJob::progress() const
{
    const QVariant v = valueForKey(QStringLiteral("progress"));
    return kxOptionalReal(v);
}

void KXActivityJob::setProgress(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("progress"));
}

std::optional<bool> KXActivityJob::readFlag() const
{
    const QVariant v = valueForKey(QStringLiteral("readFlag"));
    return kxOptionalBool(v);
}

void KXActivityJob::setReadFlag(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("readFlag"));
}

std::optional<bool> KXActivityJob::waitForPostprocessing() const
{
    const QVariant v = valueForKey(QStringLiteral("waitForPostprocessing"));
    return kxOptionalBool(v);
}

void KXActivityJob::setWaitForPostprocessing(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("waitForPostprocessing"));
}

KXProjectInfoRef KXActivityJob::project() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("project")));
}

void KXActivityJob::setProject(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("project"));
}

QList<KXActivityTaskRef> KXActivityJob::children() const
{
    return kxCastObjects<KXActivityTask>(objectsForKey(QStringLiteral("children")));
}

void KXActivityJob::setChildren(const QList<KXActivityTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("children"));
}

void KXActivityJob::addChildrenObject(const KXActivityTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("children"));
}

void KXActivityJob::removeChildrenObject(const KXActivityTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("children"));
}

void KXActivityJob::addChildren(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("children"));
}

void KXActivityJob::removeChildren(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("children"));
}

KXActivityJobRef KXActivityJob::restartedFrom() const
{
    return std::dynamic_pointer_cast<KXActivityJob>(objectForKey(QStringLiteral("restartedFrom")));
}

void KXActivityJob::setRestartedFrom(const KXActivityJobRef& value)
{
    setObjectForKey(value, QStringLiteral("restartedFrom"));
}

QList<KXActivityJobRef> KXActivityJob::restartedBy() const
{
    return kxCastObjects<KXActivityJob>(objectsForKey(QStringLiteral("restartedBy")));
}

void KXActivityJob::setRestartedBy(const QList<KXActivityJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("restartedBy"));
}

void KXActivityJob::addRestartedByObject(const KXActivityJobRef& value)
{
    addObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityJob::removeRestartedByObject(const KXActivityJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityJob::addRestartedBy(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        addObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityJob::removeRestartedBy(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("restartedBy"));
}
