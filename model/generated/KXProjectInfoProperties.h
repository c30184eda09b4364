/*
 * Declares the typed view of a project record: a server time, single links to a folder and
 * production details, and several lists of related objects. Nothing is stored in the class itself;
 * the accessors read and write string keys through KPManagedObject. Each list follows one pattern:
 * a getter returning a typed list by value, a setter taking the complete list, and add and remove
 * methods in a form for one object and a form for many. Changing a returned list has no effect on
 * the project until it is passed back.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ProjectInfo".
class KXProjectInfoProperties : public KPManagedObject
{
public:
    QDateTime lastUpdatedServerTime() const;
    void setLastUpdatedServerTime(const QDateTime& value);
    KXFolderRef folder() const;
    void setFolder(const KXFolderRef& value);
    // Can be null, so check it before following the link to the production details.
    KXProductionInfoRef productionInfo() const;
    void setProductionInfo(const KXProductionInfoRef& value);
    QList<KXTapeSetRef> tapeSets() const;
    void setTapeSets(const QList<KXTapeSetRef>& values);
    // In the names ending in Object the argument is one reference; the form without that ending
    // takes a list. The same naming holds for the lists below.
    void addTapeSetsObject(const KXTapeSetRef& value);
    void removeTapeSetsObject(const KXTapeSetRef& value);
    void addTapeSets(const QList<KXTapeSetRef>& values);
    void removeTapeSets(const QList<KXTapeSetRef>& values);
    // Holds base class references, which lets an offload job sit beside other kinds of job.
    QList<KXActivityJobRef> jobs() const;
    void setJobs(const QList<KXActivityJobRef>& values);
    void addJobsObject(const KXActivityJobRef& value);
    void removeJobsObject(const KXActivityJobRef& value);
    void addJobs(const QList<KXActivityJobRef>& values);
    void removeJobs(const QList<KXActivityJobRef>& values);
    QList<KXRenderPresetRef> renderPresets() const;
    void setRenderPresets(const QList<KXRenderPresetRef>& values);
    void addRenderPresetsObject(const KXRenderPresetRef& value);
    void removeRenderPresetsObject(const KXRenderPresetRef& value);
    void addRenderPresets(const QList<KXRenderPresetRef>& values);
    void removeRenderPresets(const QList<KXRenderPresetRef>& values);
    QList<KXRenderConfigurationRef> renderConfigurations() const;
    void setRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void addRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    void removeRenderConfigurationsObject(const KXRenderConfigurationRef& value);
    void addRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    void removeRenderConfigurations(const QList<KXRenderConfigurationRef>& values);
    QList<KXVolumeRef> volumes() const;
    void setVolumes(const QList<KXVolumeRef>& values);
    void addVolumesObject(const KXVolumeRef& value);
    void removeVolumesObject(const KXVolumeRef& value);
    void addVolumes(const QList<KXVolumeRef>& values);
    void removeVolumes(const QList<KXVolumeRef>& values);
    // This group and the two after it have identical signatures apart from their names, so a call
    // to the wrong group compiles; check the name at each call.
    QList<KXDestinationPathRef> offloadDestinationPaths() const;
    void setOffloadDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addOffloadDestinationPathsObject(const KXDestinationPathRef& value);
    void removeOffloadDestinationPathsObject(const KXDestinationPathRef& value);
    void addOffloadDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeOffloadDestinationPaths(const QList<KXDestinationPathRef>& values);
    QList<KXDestinationPathRef> ingestDestinationPaths() const;
    void setIngestDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addIngestDestinationPathsObject(const KXDestinationPathRef& value);
    void removeIngestDestinationPathsObject(const KXDestinationPathRef& value);
    void addIngestDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeIngestDestinationPaths(const QList<KXDestinationPathRef>& values);
    // Sources use the same KXDestinationPath type as destinations, so an element's type does not
    // tell which role it plays; only the list it came from does.
    QList<KXDestinationPathRef> offloadSourcePaths() const;
    void setOffloadSourcePaths(const QList<KXDestinationPathRef>& values);
    void addOffloadSourcePathsObject(const KXDestinationPathRef& value);
    void removeOffloadSourcePathsObject(const KXDestinationPathRef& value);
    void addOffloadSourcePaths(const QList<KXDestinationPathRef>& values);
    void removeOffloadSourcePaths(const QList<KXDestinationPathRef>& values);
};
