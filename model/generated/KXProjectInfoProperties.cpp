// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXProjectInfoProperties.h"

#include "model/KXActivityJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXTapeSet.h"
#include "model/KXVolume.h"

// An invalid variant becomes an invalid QDateTime, so a project without a recorded server time has
// to be recognised with isValid() before the result is used in a comparison.
QDateTime KXProjectInfoProperties::lastUpdatedServerTime() const
{
    const QVariant v = valueForKey(QStringLiteral("lastUpdatedServerTime"));
    return v.toDateTime();
}

// Stores the caller's time unchanged. It is not updated by the other setters in this class, so
// code that wants it current must call this itself.
void KXProjectInfoProperties::setLastUpdatedServerTime(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("lastUpdatedServerTime"));
}

// The pointer cast checks the class at run time: a KXFolder or a class derived from it comes
// through, anything else becomes null.
KXFolderRef KXProjectInfoProperties::folder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXProjectInfoProperties::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}

KXProductionInfoRef KXProjectInfoProperties::productionInfo() const
{
    return std::dynamic_pointer_cast<KXProductionInfo>(objectForKey(QStringLiteral("productionInfo")));
}

// Writes the key on the project side. The accessor on the other side is
// KXProductionInfoProperties::setProjectInfo(), which this method does not call itself.
void KXProjectInfoProperties::setProductionInfo(const KXProductionInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("productionInfo"));
}

// The base class deals in generic managed objects, so kxCastObjects gives the list its KXTapeSet
// type. This needs the complete class, hence the model headers included above.
QList<KXTapeSetRef> KXProjectInfoProperties::tapeSets() const
{
    return kxCastObjects<KXTapeSet>(objectsForKey(QStringLiteral("tapeSets")));
}

// kxManagedObjects does the opposite conversion to the getter's, from typed references to the
// generic list the base call accepts. An empty list is still passed on, whereas addTapeSets() with
// an empty list does nothing.
void KXProjectInfoProperties::setTapeSets(const QList<KXTapeSetRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("tapeSets"));
}

void KXProjectInfoProperties::addTapeSetsObject(const KXTapeSetRef& value)
{
    addObjectForKey(value, QStringLiteral("tapeSets"));
}

void KXProjectInfoProperties::removeTapeSetsObject(const KXTapeSetRef& value)
{
    removeObjectForKey(value, QStringLiteral("tapeSets"));
}

void KXProjectInfoProperties::addTapeSets(const QList<KXTapeSetRef>& values)
{
    // Iterating by const reference avoids copying a shared pointer, and so changing its reference
    // count, for each element.
    for (const KXTapeSetRef& value : values)
        addObjectForKey(value, QStringLiteral("tapeSets"));
}

void KXProjectInfoProperties::removeTapeSets(const QList<KXTapeSetRef>& values)
{
    for (const KXTapeSetRef& value : values)
        removeObjectForKey(value, QStringLiteral("tapeSets"));
}

// Elements are typed as the base class KXActivityJob, so different kinds of job can share the
// list. KXOffloadJobProperties derives from it; reaching its extra accessors takes a further
// dynamic_pointer_cast on the element.
QList<KXActivityJobRef> KXProjectInfoProperties::jobs() const
{
    return kxCastObjects<KXActivityJob>(objectsForKey(QStringLiteral("jobs")));
}

void KXProjectInfoProperties::setJobs(const QList<KXActivityJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("jobs"));
}

// Takes one job despite the plural in its name; addJobs() is the list form and makes this same
// base call for each element.
void KXProjectInfoProperties::addJobsObject(const KXActivityJobRef& value)
{
    addObjectForKey(value, QStringLiteral("jobs"));
}

void KXProjectInfoProperties::removeJobsObject(const KXActivityJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("jobs"));
}

void KXProjectInfoProperties::addJobs(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        addObjectForKey(value, QStringLiteral("jobs"));
}

// removeJobs(jobs()) walks the list returned by the getter, not the stored one, so removing
// objects does not disturb the loop. With two jobs it makes two removeObjectForKey calls.
void KXProjectInfoProperties::removeJobs(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("jobs"));
}

// Presets and render configurations are separate lists with different element types, so passing
// one kind to the other's methods fails to compile.
QList<KXRenderPresetRef> KXProjectInfoProperties::renderPresets() const
{
    return kxCastObjects<KXRenderPreset>(objectsForKey(QStringLiteral("renderPresets")));
}

void KXProjectInfoProperties::setRenderPresets(const QList<KXRenderPresetRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderPresets"));
}

void KXProjectInfoProperties::addRenderPresetsObject(const KXRenderPresetRef& value)
{
    addObjectForKey(value, QStringLiteral("renderPresets"));
}

void KXProjectInfoProperties::removeRenderPresetsObject(const KXRenderPresetRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderPresets"));
}

// Adds to what is already under the key, in contrast to setRenderPresets(), which supplies the
// complete list in one call.
void KXProjectInfoProperties::addRenderPresets(const QList<KXRenderPresetRef>& values)
{
    for (const KXRenderPresetRef& value : values)
        addObjectForKey(value, QStringLiteral("renderPresets"));
}

void KXProjectInfoProperties::removeRenderPresets(const QList<KXRenderPresetRef>& values)
{
    for (const KXRenderPresetRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderPresets"));
}

QList<KXRenderConfigurationRef> KXProjectInfoProperties::renderConfigurations() const
{
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("renderConfigurations")));
}

// All six methods for this list must use the same key literal; a difference in one of them would
// make it act on another key without a compile error.
void KXProjectInfoProperties::setRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderConfigurations"));
}

void KXProjectInfoProperties::addRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXProjectInfoProperties::removeRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXProjectInfoProperties::addRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXProjectInfoProperties::removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

// Returns a list by value. Adding a volume to that local list leaves the project as it was; call
// addVolumesObject() to change the project.
QList<KXVolumeRef> KXProjectInfoProperties::volumes() const
{
    return kxCastObjects<KXVolume>(objectsForKey(QStringLiteral("volumes")));
}

void KXProjectInfoProperties::setVolumes(const QList<KXVolumeRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("volumes"));
}

void KXProjectInfoProperties::addVolumesObject(const KXVolumeRef& value)
{
    addObjectForKey(value, QStringLiteral("volumes"));
}

void KXProjectInfoProperties::removeVolumesObject(const KXVolumeRef& value)
{
    removeObjectForKey(value, QStringLiteral("volumes"));
}

void KXProjectInfoProperties::addVolumes(const QList<KXVolumeRef>& values)
{
    for (const KXVolumeRef& value : values)
        addObjectForKey(value, QStringLiteral("volumes"));
}

// Duplicates in the argument are not filtered: a volume listed twice leads to two removal calls
// for it.
void KXProjectInfoProperties::removeVolumes(const QList<KXVolumeRef>& values)
{
    for (const KXVolumeRef& value : values)
        removeObjectForKey(value, QStringLiteral("volumes"));
}

// The offload destination, ingest destination and offload source lists all hold KXDestinationPath.
// The type therefore gives no protection against using the wrong list, and the key literal alone
// decides which one is read.
QList<KXDestinationPathRef> KXProjectInfoProperties::offloadDestinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("offloadDestinationPaths")));
}

void KXProjectInfoProperties::setOffloadDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("offloadDestinationPaths"));
}

void KXProjectInfoProperties::addOffloadDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

void KXProjectInfoProperties::removeOffloadDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

// Touches only "offloadDestinationPaths"; a path that should also serve for ingest has to be added
// through addIngestDestinationPaths() as well.
void KXProjectInfoProperties::addOffloadDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

void KXProjectInfoProperties::removeOffloadDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

// Has its own key, so the result does not depend on the offload lists even though the element type
// is the same.
QList<KXDestinationPathRef> KXProjectInfoProperties::ingestDestinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("ingestDestinationPaths")));
}

void KXProjectInfoProperties::setIngestDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("ingestDestinationPaths"));
}

void KXProjectInfoProperties::addIngestDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

void KXProjectInfoProperties::removeIngestDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

void KXProjectInfoProperties::addIngestDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

// Removes the objects from this list only. The same path object may still be held under one of the
// other path keys.
void KXProjectInfoProperties::removeIngestDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

// A list on the project, while a single offload job has just one sourcePath(). Nothing here copies
// between the two.
QList<KXDestinationPathRef> KXProjectInfoProperties::offloadSourcePaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("offloadSourcePaths")));
}

void KXProjectInfoProperties::setOffloadSourcePaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("offloadSourcePaths"));
}

void KXProjectInfoProperties::addOffloadSourcePathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}

void KXProjectInfoProperties::removeOffloadSourcePathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}

// For two paths this makes two addObjectForKey calls in the order given, and null elements are not
// skipped before the call.
void KXProjectInfoProperties::addOffloadSourcePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}

void KXProjectInfoProperties::removeOffloadSourcePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}
