// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXCopyTaskProperties.h"

#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXInputDeviceCopyOptionsBlob.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"

// Links a copy task to its version, its source, its results, its paths and its option objects
// through keys held by the managed object base. Single links are narrowed with a dynamic cast on
// reading; lists are converted element type by element type with kxCastObjects and
// kxManagedObjects. Requested and resolved destination paths are two separate lists of one class,
// and no method here copies from one to the other. The object keeps no state beside the base's
// store.
KXVersionRef KXCopyTaskProperties::version() const
{
    // This key holds a related KXVersion object, not a number, so the result must be checked for
    // null before use.
    return std::dynamic_pointer_cast<KXVersion>(objectForKey(QStringLiteral("version")));
}

void KXCopyTaskProperties::setVersion(const KXVersionRef& value)
{
    setObjectForKey(value, QStringLiteral("version"));
}

KXVideoResourceRef KXCopyTaskProperties::sourceResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("sourceResource")));
}

void KXCopyTaskProperties::setSourceResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceResource"));
}

QList<KXVideoResourceRef> KXCopyTaskProperties::destinationVideoResources() const
{
    // Converts the base's generic pointers into typed ones in a list of its own, so callers may
    // change the returned list without changing the task.
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("destinationVideoResources")));
}

void KXCopyTaskProperties::setDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    // Hands over the whole list in one call, whereas addDestinationVideoResources goes object by
    // object.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationVideoResources"));
}

void KXCopyTaskProperties::addDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    // The shared pointer converts to its base class by itself here; only whole lists need
    // kxManagedObjects.
    addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXCopyTaskProperties::removeDestinationVideoResourcesObject(const KXVideoResourceRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXCopyTaskProperties::addDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    // The elements are passed on one at a time and in order. Duplicates in the list are not
    // filtered out before the base sees them.
    for (const KXVideoResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

void KXCopyTaskProperties::removeDestinationVideoResources(const QList<KXVideoResourceRef>& values)
{
    // Passing the result of destinationVideoResources() to clear the relation works, since that
    // list is separate from the one being changed.
    for (const KXVideoResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationVideoResources"));
}

QList<KXDestinationPathRef> KXCopyTaskProperties::destinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXCopyTaskProperties::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // Resolved paths are not recalculated or emptied when this list changes; code that relies on
    // them must update them itself.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXCopyTaskProperties::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyTaskProperties::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyTaskProperties::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // The same key as the getter and setter above is used, so objects added here show up in
    // destinationPaths().
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyTaskProperties::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

QList<KXDestinationPathRef> KXCopyTaskProperties::resolvedDestinationPaths() const
{
    // Reads its own key and does not fall back to destinationPaths when it is empty.
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("resolvedDestinationPaths")));
}

void KXCopyTaskProperties::setResolvedDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTaskProperties::addResolvedDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTaskProperties::removeResolvedDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTaskProperties::addResolvedDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // With two paths in the list the base receives two add calls under "resolvedDestinationPaths";
    // with none it receives nothing.
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

void KXCopyTaskProperties::removeResolvedDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("resolvedDestinationPaths"));
}

KXInputDeviceCopyOptionsBlobRef KXCopyTaskProperties::inputDeviceCopyOptions() const
{
    // The options are a related object, so a null result stands for missing options or an object
    // of a different class.
    return std::dynamic_pointer_cast<KXInputDeviceCopyOptionsBlob>(objectForKey(QStringLiteral("inputDeviceCopyOptions")));
}

void KXCopyTaskProperties::setInputDeviceCopyOptions(const KXInputDeviceCopyOptionsBlobRef& value)
{
    setObjectForKey(value, QStringLiteral("inputDeviceCopyOptions"));
}

KXGeneralCopyOptionsBlobRef KXCopyTaskProperties::generalCopyOptions() const
{
    return std::dynamic_pointer_cast<KXGeneralCopyOptionsBlob>(objectForKey(QStringLiteral("generalCopyOptions")));
}

void KXCopyTaskProperties::setGeneralCopyOptions(const KXGeneralCopyOptionsBlobRef& value)
{
    // Setting one options object leaves the other in place, since the two have separate keys.
    setObjectForKey(value, QStringLiteral("generalCopyOptions"));
}
