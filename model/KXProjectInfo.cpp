#include "model/KXProjectInfo.h"

#include "model/KXActivityJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXTapeSet.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXProjectInfo, KPManagedObject);

QDateTime KXProjectInfo::lastUpdatedServerTime() const
{
    const QVariant v = valueForKey(QStringLiteral("lastUpdatedServerTime"));
    return v.toDateTime();
}

void KXProjectInfo::setLastUpdatedServerTime(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("lastUpdatedServerTime"));
}

KXFolderRef KXProjectInfo::folder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXProjectInfo::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}

KXProductionInfoRef KXProjectInfo::productionInfo() const
{
    return std::dynamic_pointer_cast<KXProductionInfo>(objectForKey(QStringLiteral("productionInfo")));
}

void KXProjectInfo::setProductionInfo(const KXProductionInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("productionInfo"));
}

QList<KXTapeSetRef> KXProjectInfo::tapeSets() const
{
    return kxCastObjects<KXTapeSet>(objectsForKey(QStringLiteral("tapeSets")));
}

void KXProjectInfo::setTapeSets(const QList<KXTapeSetRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("tapeSets"));
}

void KXProjectInfo::addTapeSetsObject(const KXTapeSetRef& value)
{
    addObjectForKey(value, QStringLiteral("tapeSets"));
}

void KXProjectInfo::removeTapeSetsObject(const KXTapeSetRef& value)
{
    removeObjectForKey(value, QStringLiteral("tapeSets"));
}

void KXProjectInfo::addTapeSets(const QList<KXTapeSetRef>& values)
{
    for (const KXTapeSetRef& value : values)
        addObjectForKey(value, QStringLiteral("tapeSets"));
}

void KXProjectInfo::removeTapeSets(const QList<KXTapeSetRef>& values)
{
    for (const KXTapeSetRef& value : values)
        removeObjectForKey(value, QStringLiteral("tapeSets"));
}

QList<KXActivityJobRef> KXProjectInfo::jobs() const
{
    return kxCastObjects<KXActivityJob>(objectsForKey(QStringLiteral("jobs")));
}

void KXProjectInfo::setJobs(const QList<KXActivityJobRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("jobs"));
}

void KXProjectInfo::addJobsObject(const KXActivityJobRef& value)
{
    addObjectForKey(value, QStringLiteral("jobs"));
}

void KXProjectInfo::removeJobsObject(const KXActivityJobRef& value)
{
    removeObjectForKey(value, QStringLiteral("jobs"));
}

void KXProjectInfo::addJobs(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        addObjectForKey(value, QStringLiteral("jobs"));
}

void KXProjectInfo::removeJobs(const QList<KXActivityJobRef>& values)
{
    for (const KXActivityJobRef& value : values)
        removeObjectForKey(value, QStringLiteral("jobs"));
}

QList<KXRenderPresetRef> KXProjectInfo::renderPresets() const
{
    return kxCastObjects<KXRenderPreset>(objectsForKey(QStringLiteral("renderPresets")));
}

void KXProjectInfo::setRenderPresets(const QList<KXRenderPresetRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderPresets"));
}

void KXProjectInfo::addRenderPresetsObject(const KXRenderPresetRef& value)
{
    addObjectForKey(value, QStringLiteral("renderPresets"));
}

void KXProjectInfo::removeRenderPresetsObject(const KXRenderPresetRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderPresets"));
}

void KXProjectInfo::addRenderPresets(const QList<KXRenderPresetRef>& values)
{
    for (const KXRenderPresetRef& value : values)
        addObjectForKey(value, QStringLiteral("renderPresets"));
}

void KXProjectInfo::removeRenderPresets(const QList<KXRenderPresetRef>& values)
{
    for (const KXRenderPresetRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderPresets"));
}

QList<KXRenderConfigurationRef> KXProjectInfo::renderConfigurations() const
{
    return kxCastObjects<KXRenderConfiguration>(objectsForKey(QStringLiteral("renderConfigurations")));
}

void KXProjectInfo::setRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("renderConfigurations"));
}

void KXProjectInfo::addRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXProjectInfo::removeRenderConfigurationsObject(const KXRenderConfigurationRef& value)
{
    removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXProjectInfo::addRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        addObjectForKey(value, QStringLiteral("renderConfigurations"));
}

void KXProjectInfo::removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values)
{
    for (const KXRenderConfigurationRef& value : values)
        removeObjectForKey(value, QStringLiteral("renderConfigurations"));
}

QList<KXVolumeRef> KXProjectInfo::volumes() const
{
    return kxCastObjects<KXVolume>(objectsForKey(QStringLiteral("volumes")));
}

void KXProjectInfo::setVolumes(const QList<KXVolumeRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("volumes"));
}

void KXProjectInfo::addVolumesObject(const KXVolumeRef& value)
{
    addObjectForKey(value, QStringLiteral("volumes"));
}

void KXProjectInfo::removeVolumesObject(const KXVolumeRef& value)
{
    removeObjectForKey(value, QStringLiteral("volumes"));
}

void KXProjectInfo::addVolumes(const QList<KXVolumeRef>& values)
{
    for (const KXVolumeRef& value : values)
        addObjectForKey(value, QStringLiteral("volumes"));
}

void KXProjectInfo::removeVolumes(const QList<KXVolumeRef>& values)
{
    for (const KXVolumeRef& value : values)
        removeObjectForKey(value, QStringLiteral("volumes"));
}

QList<KXDestinationPathRef> KXProjectInfo::offloadDestinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("offloadDestinationPaths")));
}

void KXProjectInfo::setOffloadDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("offloadDestinationPaths"));
}

void KXProjectInfo::addOffloadDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

void KXProjectInfo::removeOffloadDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

void KXProjectInfo::addOffloadDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

void KXProjectInfo::removeOffloadDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("offloadDestinationPaths"));
}

QList<KXDestinationPathRef> KXProjectInfo::ingestDestinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("ingestDestinationPaths")));
}

void KXProjectInfo::setIngestDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("ingestDestinationPaths"));
}

void KXProjectInfo::addIngestDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

void KXProjectInfo::removeIngestDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

void KXProjectInfo::addIngestDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

void KXProjectInfo::removeIngestDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("ingestDestinationPaths"));
}

QList<KXDestinationPathRef> KXProjectInfo::offloadSourcePaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("offloadSourcePaths")));
}

void KXProjectInfo::setOffloadSourcePaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("offloadSourcePaths"));
}

void KXProjectInfo::addOffloadSourcePathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}

void KXProjectInfo::removeOffloadSourcePathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}

void KXProjectInfo::addOffloadSourcePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}

void KXProjectInfo::removeOffloadSourcePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("offloadSourcePaths"));
}
