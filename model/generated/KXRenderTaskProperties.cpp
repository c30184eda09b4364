// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRenderTaskProperties.h"

#include "model/KXRenderConfiguration.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"

// Stores what a render task works with: its configurations, source resources and source versions.
// All three are list relations built on the same pattern, in which the getter casts the generic
// objects to the concrete class and the setter converts them back. Single and bulk edits end in
// the same addObjectForKey and removeObjectForKey calls, so they differ in the number of calls and
// not in the kind of change.
QList<KXRenderConfigurationRef> KXRenderTaskProperties::renderConfigurations() const
{
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("renderConfigurations")));
}

void KXRenderTaskProperties::setRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    // Used to supply the complete list at once; to extend an existing list, call
    // addRenderConfigurations instead.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderConfigurations"));
}

void KXRenderTaskProperties::addRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderTaskProperties::removeRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderTaskProperties::addRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    // An empty list makes the loop a no-op, so callers need no check of their own.
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXRenderTaskProperties::removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    // The relation's current content is not consulted here; a configuration that is not in it is
    // still passed to removeObjectForKey.
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

QList<KXVideoResourceRef> KXRenderTaskProperties::sourceResources() const
{
    // The element class is named explicitly because the storage call knows nothing but the key,
    // which carries no type.
    return kxCastObjects<KXVideoResource>(objectsForKey(QStringLiteral("sourceResources")));
}

void KXRenderTaskProperties::setSourceResources(const QList<KXVideoResourceRef>& values)
{
    // The argument is converted into a separate list, so the caller's own list stays unchanged.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("sourceResources"));
}

void KXRenderTaskProperties::addSourceResourcesObject(const KXVideoResourceRef& value)
{
    addObjectForKey(value, QStringLiteral("sourceResources"));
}

void KXRenderTaskProperties::removeSourceResourcesObject(const KXVideoResourceRef& value)
{
    removeObjectForKey(value, QStringLiteral("sourceResources"));
}

void KXRenderTaskProperties::addSourceResources(const QList<KXVideoResourceRef>& values)
{
    // Three resources produce three storage calls, made in the order of the list.
    for (const KXVideoResourceRef& value : values)
        addObjectForKey(value, QStringLiteral("sourceResources"));
}

void KXRenderTaskProperties::removeSourceResources(const QList<KXVideoResourceRef>& values)
{
    for (const KXVideoResourceRef& value : values)
        removeObjectForKey(value, QStringLiteral("sourceResources"));
}

QList<KXVideoVersionRef> KXRenderTaskProperties::sourceVersions() const
{
    // The template argument and the key must be changed together: the compiler checks the first
    // against the return type but cannot check the second.
    return kxCastObjects<KXVideoVersion>(objectsForKey(QStringLiteral("sourceVersions")));
}

void KXRenderTaskProperties::setSourceVersions(const QList<KXVideoVersionRef>& values)
{
    // Setting the versions leaves sourceResources alone, as the two relations have separate keys
    // and this method does not bring them into line.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("sourceVersions"));
}

void KXRenderTaskProperties::addSourceVersionsObject(const KXVideoVersionRef& value)
{
    addObjectForKey(value, QStringLiteral("sourceVersions"));
}

void KXRenderTaskProperties::removeSourceVersionsObject(const KXVideoVersionRef& value)
{
    removeObjectForKey(value, QStringLiteral("sourceVersions"));
}

void KXRenderTaskProperties::addSourceVersions(const QList<KXVideoVersionRef>& values)
{
    // Null entries are not filtered out; they are passed on like other references.
    for (const KXVideoVersionRef& value : values)
        addObjectForKey(value, QStringLiteral("sourceVersions"));
}

void KXRenderTaskProperties::removeSourceVersions(const QList<KXVideoVersionRef>& values)
{
    // Passing sourceVersions() empties the relation one version at a time, working from the list
    // that the getter returned.
    for (const KXVideoVersionRef& value : values)
        removeObjectForKey(value, QStringLiteral("sourceVersions"));
}
