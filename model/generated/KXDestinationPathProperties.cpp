// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXDestinationPathProperties.h"

#include "model/KXCopyTask.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"

// Describes a destination path through text, flags and links, all kept under string keys in the
// managed object base. Besides project and volume links, a path can point to an origin path and
// list derived paths of its own class, and it lists the copy tasks that use or resolve it. Each
// accessor handles one key, so where two keys describe two ends of a relation, this code writes
// only the end it was called for. Getters read the base again on each call.
QString KXDestinationPathProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXDestinationPathProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXDestinationPathProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXDestinationPathProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXDestinationPathProperties::relativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("relativePath"));
    // An unset key gives a null string, which isEmpty() reports the same way as a stored empty
    // path.
    return v.toString();
}

void KXDestinationPathProperties::setRelativePath(const QString& value)
{
    setValueForKey(value, QStringLiteral("relativePath"));
}

QVariant KXDestinationPathProperties::attributedRelativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("attributedRelativePath"));
    // The variant is returned without conversion, so the caller has to know or test the type it
    // holds. An unset attribute can be told apart only by examining the variant.
    return v;
}

void KXDestinationPathProperties::setAttributedRelativePath(const QVariant& value)
{
    // Writes the attributed form alone. relativePath is a separate key and is not derived from it,
    // so a caller that changes the path must set both to keep them in step.
    setValueForKey(value, QStringLiteral("attributedRelativePath"));
}

std::optional<bool> KXDestinationPathProperties::enabled() const
{
    const QVariant v = valueForKey(QStringLiteral("enabled"));
    // The result has three states. A stored false still makes the optional itself convert to true,
    // so read the flag with value_or or by dereferencing.
    return kxOptionalBool(v);
}

void KXDestinationPathProperties::setEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("enabled"));
}

std::optional<bool> KXDestinationPathProperties::containsNullPlaceholder() const
{
    const QVariant v = valueForKey(QStringLiteral("containsNullPlaceholder"));
    return kxOptionalBool(v);
}

void KXDestinationPathProperties::setContainsNullPlaceholder(std::optional<bool> value)
{
    // The flag is stored as given and is not worked out from the path text, so it must be set
    // again when a new path changes the answer.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("containsNullPlaceholder"));
}

KXProjectInfoRef KXDestinationPathProperties::offloadProjectInfo() const
{
    // Three keys in this class lead to a KXProjectInfo. The cast cannot tell them apart, so only
    // the literal ensures that the right one is returned.
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("offloadProjectInfo")));
}

void KXDestinationPathProperties::setOffloadProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("offloadProjectInfo"));
}

KXProjectInfoRef KXDestinationPathProperties::ingestProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("ingestProjectInfo")));
}

void KXDestinationPathProperties::setIngestProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("ingestProjectInfo"));
}

KXProjectInfoRef KXDestinationPathProperties::offloadSourceProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("offloadSourceProjectInfo")));
}

void KXDestinationPathProperties::setOffloadSourceProjectInfo(const KXProjectInfoRef& value)
{
    // Leaves the offload and ingest project links alone, since each is stored under its own key.
    setObjectForKey(value, QStringLiteral("offloadSourceProjectInfo"));
}

KXVolumeRef KXDestinationPathProperties::volumeInfo() const
{
    // Null when no volume is linked or the linked object is not a KXVolume.
    return std::dynamic_pointer_cast<KXVolume>(objectForKey(QStringLiteral("volumeInfo")));
}

void KXDestinationPathProperties::setVolumeInfo(const KXVolumeRef& value)
{
    setObjectForKey(value, QStringLiteral("volumeInfo"));
}

KXDestinationPathRef KXDestinationPathProperties::originPath() const
{
    // Points to an object of the same class, so paths can form a chain. Code that follows it
    // should stop at null, which marks a path with no origin.
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("originPath")));
}

void KXDestinationPathProperties::setOriginPath(const KXDestinationPathRef& value)
{
    // No call is made here for derivedPaths on the origin, so keeping both ends in agreement is
    // left to the base class or the caller.
    setObjectForKey(value, QStringLiteral("originPath"));
}

QList<KXDestinationPathRef> KXDestinationPathProperties::derivedPaths() const
{
    // Only the direct entries of this key are returned; the derived paths of those paths are not
    // collected.
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("derivedPaths")));
}

void KXDestinationPathProperties::setDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    // The typed list is converted first, because QList does not treat a list of derived pointers
    // as a list of base pointers.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("derivedPaths"));
}

void KXDestinationPathProperties::addDerivedPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPathProperties::removeDerivedPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPathProperties::addDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    // Each path is added by its own call, in the order given. For a list of A and B, the base sees
    // A and then B.
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPathProperties::removeDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    // The loop reads the caller's list and not the stored relation, so passing derivedPaths() is
    // possible: that result is a separate list.
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("derivedPaths"));
}

QList<KXCopyTaskRef> KXDestinationPathProperties::usedByCopyTasks() const
{
    // The result is a list of shared pointers, so holding it keeps those tasks alive in memory for
    // as long as the list exists.
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("usedByCopyTasks")));
}

void KXDestinationPathProperties::setUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    // Passes the full set of tasks in one call; to change a single task, use the add and remove
    // calls below.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPathProperties::addUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPathProperties::removeUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPathProperties::addUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    // An empty list leaves the relation untouched, unlike setUsedByCopyTasks, which passes even an
    // empty list to the base.
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPathProperties::removeUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

QList<KXCopyTaskRef> KXDestinationPathProperties::resolvedByCopyTasks() const
{
    // Kept apart from usedByCopyTasks although both hold KXCopyTask objects: a task added to one
    // list is not added to the other by this code.
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("resolvedByCopyTasks")));
}

void KXDestinationPathProperties::setResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPathProperties::addResolvedByCopyTasksObject(const KXCopyTaskRef& value)
{
    // Writes on the path's side only. The task's resolvedDestinationPaths has its own accessors,
    // and this method does not call them.
    addObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPathProperties::removeResolvedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPathProperties::addResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPathProperties::removeResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    // Removes the tasks one by one from "resolvedByCopyTasks"; the tasks themselves are not
    // deleted by this loop, and usedByCopyTasks is not addressed.
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}
