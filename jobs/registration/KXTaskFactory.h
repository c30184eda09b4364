#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <optional>

class KDManagedObjectContext;

// The task factories' common entry: each operation forwards unchanged to the factory of its kind.
class KXTaskFactory
{
public:
    // KXCopyTaskFactory::copyTasksIDsWithDestinationPathIDs.
    static std::optional<QList<KPManagedObjectID>> copyTasksIDsWithDestinationPathIDs(
        const QList<KPManagedObjectID>& destinationPathIDs, const QString& sourceFolderName,
        const QString& destinationFolderName, const QList<KPManagedObjectID>& videoResourceIDs,
        const QList<KPManagedObjectID>& versionIDs, const KPManagedObjectID& generalCopyOptionID,
        const KPManagedObjectID& jobID, KDManagedObjectContext* context);
};
