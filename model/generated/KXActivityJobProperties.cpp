// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXActivityJobProperties.h"

#include "model/KXActivityTask.h"
#include "model/KXProjectInfo.h"

// An invalid variant converts to an empty string, so a caller cannot tell a uid that was never
// stored from one stored as empty text.
QString KXActivityJobProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXActivityJobProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

// With nothing stored the conversion gives an invalid QDateTime, so check isValid() before
// comparing or formatting it.
QDateTime KXActivityJobProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXActivityJobProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXActivityJobProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXActivityJobProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QString KXActivityJobProperties::jobTypeIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("jobTypeIdentifier"));
    return v.toString();
}

void KXActivityJobProperties::setJobTypeIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("jobTypeIdentifier"));
}

QString KXActivityJobProperties::iconIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("iconIdentifier"));
    return v.toString();
}

void KXActivityJobProperties::setIconIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("iconIdentifier"));
}

// The optional keeps "no progress stored" apart from a stored 0.0; value_or(0.0) would merge the
// two.
std::optional<double> KXActivityJobProperties::progress() const
{
    const QVariant v = valueForKey(QStringLiteral("progress"));
    return kxOptionalReal(v);
}

// No range check or clamping happens before the store call: 1.5 is handed on just as 0.5 is, so
// keeping to a range is up to the caller.
void KXActivityJobProperties::setProgress(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("progress"));
}

// Three results are possible: true, false and no value. Testing the optional itself only asks
// whether a value exists, so a stored false would pass such a test.
std::optional<bool> KXActivityJobProperties::readFlag() const
{
    const QVariant v = valueForKey(QStringLiteral("readFlag"));
    return kxOptionalBool(v);
}

void KXActivityJobProperties::setReadFlag(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("readFlag"));
}

std::optional<bool> KXActivityJobProperties::waitForPostprocessing() const
{
    const QVariant v = valueForKey(QStringLiteral("waitForPostprocessing"));
    return kxOptionalBool(v);
}

void KXActivityJobProperties::setWaitForPostprocessing(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("waitForPostprocessing"));
}

// The store hands back a general object pointer, and the checked cast turns it into a project. An
// empty link or an object of another class both come out as null, so test the result before use.
KXProjectInfoRef KXActivityJobProperties::project() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("project")));
}

void KXActivityJobProperties::setProject(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("project"));
}

// The list is returned by value. Appending to it changes only the caller's copy; use
// addChildrenObject or setChildren to change the relationship itself.
QList<KXActivityTaskRef> KXActivityJobProperties::children() const
{
    return kxCastObjects<KXActivityTask>(objectsForKey(QStringLiteral("children")));
}

// Converts the typed list to base-object pointers and hands it over in one call, unlike
// addChildren, which goes through the store once per task.
void KXActivityJobProperties::setChildren(const QList<KXActivityTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("children"));
}

void KXActivityJobProperties::addChildrenObject(const KXActivityTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("children"));
}

void KXActivityJobProperties::removeChildrenObject(const KXActivityTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("children"));
}

// Three tasks make three separate add calls, in list order, and an empty list makes none. The loop
// does not look for null or repeated entries first.
void KXActivityJobProperties::addChildren(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("children"));
}

// Passing the result of children() to empty the relationship works on a copied list, so the
// removals do not disturb the loop.
void KXActivityJobProperties::removeChildren(const QList<KXActivityTaskRef>& values)
{
    for (const KXActivityTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("children"));
}

// Links a job to another job, so following it repeatedly walks back through earlier runs until it
// returns null.
KXActivityJobRef KXActivityJobProperties::restartedFrom() const
{
    return std::dynamic_pointer_cast<KXActivityJob>(objectForKey(QStringLiteral("restartedFrom")));
}

// Names only the restartedFrom key; the method itself makes no call for restartedBy on the other
// job.
void KXActivityJobProperties::setRestartedFrom(const KXActivityJobRef& value)
{
    setObjectForKey(value, QStringLiteral("restartedFrom"));
}

// The many-valued side of the restart link: one job can have several entries here, while
// restartedFrom holds a single one.
QList<KXActivityJobRef> KXActivityJobProperties::restartedBy() const
{
    return kxCastObjects<KXActivityJob>(objectsForKey(QStringLiteral("restartedBy")));
}

void KXActivityJobProperties::setRestartedBy(const QList<KXActivityJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("restartedBy"));
}

void KXActivityJobProperties::addRestartedByObject(const KXActivityJobRef& value)
{
    addObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityJobProperties::removeRestartedByObject(const KXActivityJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("restartedBy"));
}

// Adds to what is already linked, whereas setRestartedBy passes a complete new list.
void KXActivityJobProperties::addRestartedBy(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        addObjectForKey(value, QStringLiteral("restartedBy"));
}

void KXActivityJobProperties::removeRestartedBy(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("restartedBy"));
}
