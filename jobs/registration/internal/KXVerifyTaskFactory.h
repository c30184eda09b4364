#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <optional>

class KDManagedObjectContext;

// The tasks of a verify or checksum job: one verify task per file. Class operations only.
class KXVerifyTaskFactory
{
public:
    // The new tasks' permanent identifiers in the resources' order; none (logged, nothing
    // inserted) when an identifier names no video resource.
    static std::optional<QList<KPManagedObjectID>>
    verifyTaskIDsForVideoResourceIDs(const QList<KPManagedObjectID>& videoResourceIDs, KDManagedObjectContext* context);
};
