#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <optional>

class KDManagedObjectContext;

// The tasks of a restore job: a changer reset named "init", one restore task for each archive
// to each destination (archives as the outer loop), a changer reset named "reset". Class
// operations only.
class KXRestoreTaskFactory
{
public:
    // The new tasks' permanent identifiers in creation order; none (logged, nothing inserted)
    // when an identifier names no archive or no destination path. Empty lists give the two
    // changer tasks.
    static std::optional<QList<KPManagedObjectID>>
    restoreTaskIDsForArchiveIDs(const QList<KPManagedObjectID>& archiveIDs,
                                const QList<KPManagedObjectID>& destinationPathIDs, KDManagedObjectContext* context);
};
