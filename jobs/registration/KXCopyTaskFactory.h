#pragma once

#include "jobs/common/KXCopyItem.h"
#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class KDManagedObjectContext;

// Turns one copy or offload job's selection into copy tasks: one task for every file to copy
// (a clip's file and the sidecars its import plug-in copies along, sidecar and residual files),
// each with one resolved destination path per destination, and the job's folder restore paths.
// Unique tokens ("%u%") are left for the copy job. Class operations only; nothing outlives a call
// but what it inserted, and a failed call leaves nothing of its own behind.
class KXCopyTaskFactory
{
public:
    // The new tasks' permanent identifiers in creation order; none on failure, after deleting
    // every object this call inserted, with the reason in failureReason. Each destination pattern
    // is parsed once; every path of the call resolves the submission date and time to the moment
    // of the call. Files whose resolved paths would meet in one place (a pattern without a value
    // of its own for each file, or one destination given twice) fail the call. An empty folder
    // structure takes its component with it ("Shoot/$sourceFolderStructure$/" gives
    // "Shoot/A001C001.mov" for a file at the scan folder's root).
    static std::optional<QList<KPManagedObjectID>> copyTasksIDsWithDestinationPathIDs(
        const QList<KPManagedObjectID>& destinationPathIDs, const QString& sourceFolderName,
        const QString& destinationFolderName, const QList<KPManagedObjectID>& videoResourceIDs,
        const QList<KPManagedObjectID>& versionIDs, const KPManagedObjectID& generalCopyOptionID,
        const KPManagedObjectID& jobID, KDManagedObjectContext* context,
        QString* failureReason = nullptr);

    // A new resolved destination path (in the destination path's context) for one file. Without
    // fallback items (none, not an empty list) a version that is no video version takes the
    // pattern's fixed part with the default tokens. A null destination path raises.
    static KXDestinationPathRef resolvedDestinationPathForDestinationPath(
        const KXDestinationPathRef& destinationPath, const QString& sourceFolderName,
        const QString& destinationFolderName, const KXVideoResourceRef& videoResource, const KXVersionRef& version,
        const std::optional<QList<KXCopyItemRef>>& fallbackCopyItems);

    // The first task whose source resource is that very resource, or null.
    static KXCopyTaskRef copyTaskForVideoResource(const KXVideoResourceRef& videoResource,
                                                  const QList<KXCopyTaskRef>& copyTasks);

    // Test seam: asked before each copy-task insert of a call with its index in the call (0
    // first); true refuses the insert as the store would.
    static void setCopyTaskInsertRefusal(std::function<bool(qsizetype insertIndex)> refusal);
    // The folder comparisons made by the residual fallback in this process (benchmarks).
    static quint64 residualFolderComparisonCount();
};
