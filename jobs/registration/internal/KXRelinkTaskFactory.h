#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QStringList>
#include <optional>

class KDManagedObjectContext;

// The tasks of a relink job: one relink task per file, paired by position with the candidate
// file found for it. Class operations only.
class KXRelinkTaskFactory
{
public:
    // The new tasks' permanent identifiers in the resources' order, each with the verifying path
    // at its resource's position and the flag. None (logged, nothing inserted) when an identifier
    // names no video resource or no project folder, or when there are fewer paths than
    // resources. A null project identifier raises (a programming error).
    static std::optional<QList<KPManagedObjectID>>
    relinkTaskIDsForVideoResourceIDs(const QList<KPManagedObjectID>& videoResourceIDs, const QStringList& verifyingPaths,
                                     const KPManagedObjectID& projectID, bool replaceMissing, KDManagedObjectContext* context);
};
