#include "model/KXActivityTask.h"

#include "model/KXActivityJob.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXActivityTask, KDManagedObject);

QDateTime KXActivityTask::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXActivityTask::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXActivityTask::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXActivityTask::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QString KXActivityTask::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXActivityTask::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QString KXActivityTask::stateIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("stateIdentifier"));
    return v.toString();
}

void KXActivityTask::setStateIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("stateIdentifier"));
}

QDateTime KXActivityTask::startDate() const
{
    const QVariant v = valueForKey(QStringLiteral("startDate"));
    return v.toDateTime();
}

void KXActivityTask::setStartDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("startDate"));
}

QDateTime KXActivityTask::finishDate() const
{
    const QVariant v = valueForKey(QStringLiteral("finishDate"));
    return v.toDateTime();
}

void KXActivityTask::setFinishDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("finishDate"));
}

std::optional<double> KXActivityTask::progress() const
{
    const QVariant v = valueForKey(QStringLiteral("progress"));
    return kxOptionalReal(v);
}

void KXActivityTask::setProgress(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("progress"));
}

std::optional<qint64> KXActivityTask::size() const
{
    const QVariant v = valueForKey(QStringLiteral("size"));
    return kxOptionalInteger(v);
}

void KXActivityTask::setSize(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("size"));
}

QString KXActivityTask::status() const
{
    const QVariant v = valueForKey(QStringLiteral("status"));
    return v.toString();
}

void KXActivityTask::setStatus(const QString& value)
{
    setValueForKey(value, QStringLiteral("status"));
}

QString KXActivityTask::error() const
{
    const QVariant v = valueForKey(QStringLiteral("error"));
    return v.toString();
}

void KXActivityTask::setError(const QString& value)
{
    setValueForKey(value, QStringLiteral("error"));
}

QString KXActivityTask::shortError() const
{
    const QVariant v = valueForKey(QStringLiteral("shortError"));
    return v.toString();
}

void KXActivityTask::setShortError(const QString& value)
{
    setValueForKey(value, QStringLiteral("shortError"));
}

KXActivityJobRef KXActivityTask::job() const
{
    return std::dynamic_pointer_cast<KXActivityJob>(objectForKey(QStringLiteral("job")));
}

void KXActivityTask::setJob(const KXActivityJobRef& value)
{
    setObjectForKey(value, QStringLiteral("job"));
}

KXActivityTaskRef KXActivityTask::restartedFrom() const
{
    return std::dynamic_pointer_cast<KXActivityTask>(objectForKey(QStringLiteral("restartedFrom")));
}

void KXActivityTask::setRestartedFrom(const KXActivityTaskRef& value)
{
    setObjectForKey(value, QStringLiteral("restartedFrom"));
}

QList<KXActivityTaskRef> KXActivityTask::restartedBy() const
{
    return kxCastObjects<KXActivityTask>(objectsForKey(QStringLiteral("restartedBy")));
}

void KXActivityTask::setRestartedBy(const QList<KXActivityTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("restartedBy"));
}

void KXActivityTask::addRestartedByObject(const KXActivityTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityTask::removeRestartedByObject(const KXActivityTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityTask::addRestartedBy(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityTask::removeRestartedBy(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("restartedBy"));
}
