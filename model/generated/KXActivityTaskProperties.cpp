// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXActivityTaskProperties.h"

#include "model/KXActivityJob.h"

// Nothing stored gives an invalid QDateTime rather than the current time, so a task has a usable
// date only after setCreationDate was given one.
QDateTime KXActivityTaskProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXActivityTaskProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXActivityTaskProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXActivityTaskProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QString KXActivityTaskProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXActivityTaskProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

// Empty when there is no value, so a caller can show "unknown" instead of 0.0.
std::optional<double> KXActivityTaskProperties::progress() const
{
    const QVariant v = valueForKey(QStringLiteral("progress"));
    return kxOptionalReal(v);
}

void KXActivityTaskProperties::setProgress(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("progress"));
}

// The 64-bit type matters for large values: 3000000000 fits, but would overflow a 32-bit int,
// whose limit is 2147483647. Keep callers in qint64 as well.
std::optional<qint64> KXActivityTaskProperties::size() const
{
    const QVariant v = valueForKey(QStringLiteral("size"));
    return kxOptionalInteger(v);
}

void KXActivityTaskProperties::setSize(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("size"));
}

// Free text as far as this accessor goes: the string is returned without being matched against a
// set of known values.
QString KXActivityTaskProperties::status() const
{
    const QVariant v = valueForKey(QStringLiteral("status"));
    return v.toString();
}

void KXActivityTaskProperties::setStatus(const QString& value)
{
    setValueForKey(value, QStringLiteral("status"));
}

// An empty result covers both no stored error and a stored empty text.
QString KXActivityTaskProperties::error() const
{
    const QVariant v = valueForKey(QStringLiteral("error"));
    return v.toString();
}

void KXActivityTaskProperties::setError(const QString& value)
{
    setValueForKey(value, QStringLiteral("error"));
}

// Kept under its own key and not derived from error, so code that sets or clears one text must
// handle the other too.
QString KXActivityTaskProperties::shortError() const
{
    const QVariant v = valueForKey(QStringLiteral("shortError"));
    return v.toString();
}

void KXActivityTaskProperties::setShortError(const QString& value)
{
    setValueForKey(value, QStringLiteral("shortError"));
}

// Null when the task has no job or the linked object is not a KXActivityJob; the cast needs that
// class's full definition, hence the include above.
KXActivityJobRef KXActivityTaskProperties::job() const
{
    return std::dynamic_pointer_cast<KXActivityJob>(objectForKey(QStringLiteral("job")));
}

void KXActivityTaskProperties::setJob(const KXActivityJobRef& value)
{
    setObjectForKey(value, QStringLiteral("job"));
}

// Points to a task, not a job: restarts are linked separately at task level, under the same key
// name the job entity uses for its own.
KXActivityTaskRef KXActivityTaskProperties::restartedFrom() const
{
    return std::dynamic_pointer_cast<KXActivityTask>(objectForKey(QStringLiteral("restartedFrom")));
}

void KXActivityTaskProperties::setRestartedFrom(const KXActivityTaskRef& value)
{
    setObjectForKey(value, QStringLiteral("restartedFrom"));
}

// Returns a copied list of typed pointers, so changing it leaves the stored relationship as it
// was.
QList<KXActivityTaskRef> KXActivityTaskProperties::restartedBy() const
{
    return kxCastObjects<KXActivityTask>(objectsForKey(QStringLiteral("restartedBy")));
}

void KXActivityTaskProperties::setRestartedBy(const QList<KXActivityTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("restartedBy"));
}

void KXActivityTaskProperties::addRestartedByObject(const KXActivityTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityTaskProperties::removeRestartedByObject(const KXActivityTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("restartedBy"));
}

// Makes one store call per task, so observers of the store may see the steps in between;
// setRestartedBy passes the whole list at once.
void KXActivityTaskProperties::addRestartedBy(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("restartedBy"));
}

// Only the listed tasks are passed for removal, and an empty list leaves the relationship
// untouched.
void KXActivityTaskProperties::removeRestartedBy(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("restartedBy"));
}
