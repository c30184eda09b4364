/*
 * Gives callers one class through which to reach the task factories, each method passing its
 * arguments on and returning the factory's answer as it is. Nothing is checked, logged or stored
 * here, so preconditions, error entries and transactions are the business of the factory called.
 * An empty optional means failure, which a caller must tell apart from a list that is present.
 */
#include "jobs/registration/KXTaskFactory.h"

#include "jobs/registration/KXCopyTaskFactory.h"
#include "jobs/registration/internal/KXArchiveTaskFactory.h"
#include "jobs/registration/internal/KXRelinkTaskFactory.h"
#include "jobs/registration/internal/KXRenderTaskFactory.h"
#include "jobs/registration/internal/KXRestoreTaskFactory.h"
#include "jobs/registration/internal/KXVerifyTaskFactory.h"

// Several neighbouring parameters share a type (the two folder names, the two lists before the
// options, the last two identifiers), so swapped arguments would still compile; keep the order the
// same as the factory's.
std::optional<QList<KPManagedObjectID>> KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
    const QList<KPManagedObjectID>& destinationPathIDs, const QString& sourceFolderName,
    const QString& destinationFolderName, const QList<KPManagedObjectID>& videoResourceIDs,
    const QList<KPManagedObjectID>& versionIDs, const KPManagedObjectID& generalCopyOptionID,
    const KPManagedObjectID& jobID, KDManagedObjectContext* context, QString* failureReason)
{
    return KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs(destinationPathIDs, sourceFolderName,
                                                                 destinationFolderName, videoResourceIDs, versionIDs,
                                                                 generalCopyOptionID, jobID, context, failureReason);
}

std::optional<QList<KPManagedObjectID>> KXTaskFactory::verifyTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, KDManagedObjectContext* context)
{
    return KXVerifyTaskFactory::verifyTaskIDsForVideoResourceIDs(videoResourceIDs, context);
}

// The paths are matched to the resources by position, and fewer paths than resources makes the
// factory refuse the call.
std::optional<QList<KPManagedObjectID>> KXTaskFactory::relinkTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QStringList& verifyingPaths,
    const KPManagedObjectID& projectID, bool replaceMissing, KDManagedObjectContext* context)
{
    return KXRelinkTaskFactory::relinkTaskIDsForVideoResourceIDs(videoResourceIDs, verifyingPaths, projectID,
                                                                 replaceMissing, context);
}

std::optional<QList<KPManagedObjectID>> KXTaskFactory::archiveTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& tapeSetIDs,
    KDManagedObjectContext* context)
{
    return KXArchiveTaskFactory::archiveTaskIDsForVideoResourceIDs(videoResourceIDs, tapeSetIDs, context);
}

// The answer holds more than the restore tasks: the factory frames them with one extra task at
// each end, so result index 0 is not the first archive's task.
std::optional<QList<KPManagedObjectID>> KXTaskFactory::restoreTaskIDsForArchiveIDs(
    const QList<KPManagedObjectID>& archiveIDs, const QList<KPManagedObjectID>& destinationPathIDs,
    KDManagedObjectContext* context)
{
    return KXRestoreTaskFactory::restoreTaskIDsForArchiveIDs(archiveIDs, destinationPathIDs, context);
}

// handleAsTimeline decides the length of the answer: one identifier for the whole list when true,
// one per resource when false. Both lists must be of equal size and not empty.
std::optional<QList<KPManagedObjectID>> KXTaskFactory::renderTaskIDsForVideoResourceIDs(
    const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& videoVersionIDs,
    const QList<KPManagedObjectID>& renderConfigurationIDs, bool handleAsTimeline, KDManagedObjectContext* context)
{
    return KXRenderTaskFactory::renderTaskIDsForVideoResourceIDs(videoResourceIDs, videoVersionIDs,
                                                                 renderConfigurationIDs, handleAsTimeline, context);
}
