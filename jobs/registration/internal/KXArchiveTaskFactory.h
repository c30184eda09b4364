#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <optional>

class KDManagedObjectContext;

// The tasks of an archive job: a changer reset named "init", one archive task for each file on
// each tape set (files as the outer loop), a changer reset named "reset". Class operations only.
class KXArchiveTaskFactory
{
public:
    // The new tasks' permanent identifiers in creation order; none (logged, nothing inserted)
    // when an identifier names no video resource or no tape set, so that a job never archives
    // less than it was given. Empty lists give the two changer tasks.
    static std::optional<QList<KPManagedObjectID>>
    archiveTaskIDsForVideoResourceIDs(const QList<KPManagedObjectID>& videoResourceIDs,
                                      const QList<KPManagedObjectID>& tapeSetIDs, KDManagedObjectContext* context);
};
