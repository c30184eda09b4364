// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXVideoResourceProperties.h"

#include "model/KXCopyTask.h"
#include "model/KXVerifyTask.h"
#include "model/KXVolume.h"

// The qualified call fixes the lookup to KDManagedObject's version, even if a class in between
// overrides valueForKey. An invalid variant turns into an empty QString, so isEmpty() covers that
// case too.
QString KXVideoResourceProperties::relativePath() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("relativePath"));
    return v.toString();
}

void KXVideoResourceProperties::setRelativePath(const QString& value)
{
    // The value goes first and the key second. Both are QStrings here, so the compiler would not
    // catch a swap.
    setValueForKey(value, QStringLiteral("relativePath"));
}

QString KXVideoResourceProperties::relativeScanPath() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("relativeScanPath"));
    return v.toString();
}

void KXVideoResourceProperties::setRelativeScanPath(const QString& value)
{
    setValueForKey(value, QStringLiteral("relativeScanPath"));
}

KXVolumeRef KXVideoResourceProperties::volume() const
{
    // The lookup yields a general object reference, and the cast gives null when there is no
    // object or it is not a KXVolume. The cast needs the complete class, hence the KXVolume.h
    // include.
    return std::dynamic_pointer_cast<KXVolume>(objectForKey(QStringLiteral("volume")));
}

void KXVideoResourceProperties::setVolume(const KXVolumeRef& value)
{
    setObjectForKey(value, QStringLiteral("volume"));
}

// Returns the list by value: appending to the result does not change the stored relation, which
// goes through the setter or the add and remove calls.
QList<KXCopyTaskRef> KXVideoResourceProperties::sourceOfCopyTasks() const
{
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("sourceOfCopyTasks")));
}

void KXVideoResourceProperties::setSourceOfCopyTasks(const QList<KXCopyTaskRef>& values)
{
    // A QList of derived references does not convert to a QList of base references, so
    // kxManagedObjects builds the general list first.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("sourceOfCopyTasks"));
}

void KXVideoResourceProperties::addSourceOfCopyTasksObject(const KXCopyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("sourceOfCopyTasks"));
}

void KXVideoResourceProperties::removeSourceOfCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("sourceOfCopyTasks"));
}

void KXVideoResourceProperties::addSourceOfCopyTasks(const QList<KXCopyTaskRef>& values)
{
    // Three tasks mean three separate addObjectForKey calls in list order; an empty list makes
    // none.
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("sourceOfCopyTasks"));
}

void KXVideoResourceProperties::removeSourceOfCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("sourceOfCopyTasks"));
}

KXCopyTaskRef KXVideoResourceProperties::destinationOfCopyTask() const
{
    // Holds one task at most, unlike sourceOfCopyTasks, so a null result has to be expected.
    return std::dynamic_pointer_cast<KXCopyTask>(objectForKey(QStringLiteral("destinationOfCopyTask")));
}

void KXVideoResourceProperties::setDestinationOfCopyTask(const KXCopyTaskRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationOfCopyTask"));
}

QList<KXVerifyTaskRef> KXVideoResourceProperties::verifyTasks() const
{
    return kxCastObjects<KXVerifyTask>(objectsForKey(QStringLiteral("verifyTasks")));
}

void KXVideoResourceProperties::setVerifyTasks(const QList<KXVerifyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("verifyTasks"));
}

void KXVideoResourceProperties::addVerifyTasksObject(const KXVerifyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("verifyTasks"));
}

void KXVideoResourceProperties::removeVerifyTasksObject(const KXVerifyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("verifyTasks"));
}

void KXVideoResourceProperties::addVerifyTasks(const QList<KXVerifyTaskRef>& values)
{
    for (const KXVerifyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("verifyTasks"));
}

void KXVideoResourceProperties::removeVerifyTasks(const QList<KXVerifyTaskRef>& values)
{
    // Each task is removed by its own call, so the relation changes step by step rather than in
    // one replacement as in setVerifyTasks.
    for (const KXVerifyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("verifyTasks"));
}
