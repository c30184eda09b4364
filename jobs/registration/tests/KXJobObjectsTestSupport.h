#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>

// What the task factory and job registration tests work on, saved in the context: three clip
// files on the volume "CARD" (under a mount path of its own) with their versions, the tape sets
// "SetA" and "SetB", the archives "ARC1" and "ARC2", the restore destinations "Restore1" and
// "Restore2", a project with two render configurations (writing to "Renders" in the folder)
// whose presets belong to it, and the identifier of a resource deleted again.
struct KXJobObjectsFixture
{
    // False when the objects could not be saved.
    bool make(KDManagedObjectContext* context, const QString& folder, const QString& projectName);

    KXVolumeRef card;
    QList<KXVideoResourceRef> resources;
    QList<KXVideoVersionRef> versions;
    QList<KXTapeSetRef> tapeSets;
    QList<KXArchiveRef> archives;
    QList<KXDestinationPathRef> destinations;
    QList<KXRenderConfigurationRef> configurations;
    KXFolderRef project;
    KPManagedObjectID goneResourceID;
};

// The identifiers of the objects, in order.
template <typename T> QList<KPManagedObjectID> kxJobObjectIDs(const QList<std::shared_ptr<T>>& objects)
{
    QList<KPManagedObjectID> ids;
    for (const auto& object : objects)
        ids.append(object->objectID());
    return ids;
}
