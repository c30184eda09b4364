#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class KDManagedObjectContext;

// The task factories' common entry: each operation forwards unchanged to the factory of its
// kind. Every factory works in a transaction of its own, ended on every path, and answers the
// new tasks' permanent identifiers in creation order, or none after a logged failure that left
// nothing of the call behind.
class KXTaskFactory
{
public:
    // KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs.
    static std::optional<QList<KPManagedObjectID>> copyTasksIDsWithDestinationPathIDs(
        const QList<KPManagedObjectID>& destinationPathIDs, const QString& sourceFolderName,
        const QString& destinationFolderName, const QList<KPManagedObjectID>& videoResourceIDs,
        const QList<KPManagedObjectID>& versionIDs, const KPManagedObjectID& generalCopyOptionID,
        const KPManagedObjectID& jobID, KDManagedObjectContext* context,
        QString* failureReason = nullptr);
    // KXVerifyTaskFactory::verifyTaskIDsForVideoResourceIDs.
    static std::optional<QList<KPManagedObjectID>> verifyTaskIDsForVideoResourceIDs(
        const QList<KPManagedObjectID>& videoResourceIDs, KDManagedObjectContext* context);
    // KXRelinkTaskFactory::relinkTaskIDsForVideoResourceIDs.
    static std::optional<QList<KPManagedObjectID>> relinkTaskIDsForVideoResourceIDs(
        const QList<KPManagedObjectID>& videoResourceIDs, const QStringList& verifyingPaths,
        const KPManagedObjectID& projectID, bool replaceMissing, KDManagedObjectContext* context);
    // KXArchiveTaskFactory::archiveTaskIDsForVideoResourceIDs.
    static std::optional<QList<KPManagedObjectID>> archiveTaskIDsForVideoResourceIDs(
        const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& tapeSetIDs,
        KDManagedObjectContext* context);
    // KXRestoreTaskFactory::restoreTaskIDsForArchiveIDs.
    static std::optional<QList<KPManagedObjectID>> restoreTaskIDsForArchiveIDs(
        const QList<KPManagedObjectID>& archiveIDs, const QList<KPManagedObjectID>& destinationPathIDs,
        KDManagedObjectContext* context);
    // KXRenderTaskFactory::renderTaskIDsForVideoResourceIDs, which hides this one.
    static std::optional<QList<KPManagedObjectID>> renderTaskIDsForVideoResourceIDs(
        const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& videoVersionIDs,
        const QList<KPManagedObjectID>& renderConfigurationIDs, bool handleAsTimeline,
        KDManagedObjectContext* context);
};
