#include "jobs/registration/KXTaskFactory.h"

#include "jobs/registration/KXCopyTaskFactory.h"

std::optional<QList<KPManagedObjectID>> KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
    const QList<KPManagedObjectID>& destinationPathIDs, const QString& sourceFolderName,
    const QString& destinationFolderName, const QList<KPManagedObjectID>& videoResourceIDs,
    const QList<KPManagedObjectID>& versionIDs, const KPManagedObjectID& generalCopyOptionID,
    const KPManagedObjectID& jobID, KDManagedObjectContext* context)
{
    return KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs(destinationPathIDs, sourceFolderName,
                                                                 destinationFolderName, videoResourceIDs, versionIDs,
                                                                 generalCopyOptionID, jobID, context);
}
