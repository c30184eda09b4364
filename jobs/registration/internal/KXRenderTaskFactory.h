#pragma once

#include "jobs/registration/KXTaskFactory.h"

// The tasks of a render job: one render task per file, or one for the whole timeline, each
// holding its own copies of the render configurations. Class operations only.
class KXRenderTaskFactory : public KXTaskFactory
{
public:
    // The new tasks' permanent identifiers in creation order. Without the timeline flag one task
    // per resource with the version at its position; with it one task with all resources and
    // versions. None (logged, nothing inserted) without versions, when the counts of resources
    // and versions differ, or when an identifier names no object of its kind.
    static std::optional<QList<KPManagedObjectID>> renderTaskIDsForVideoResourceIDs(
        const QList<KPManagedObjectID>& videoResourceIDs, const QList<KPManagedObjectID>& videoVersionIDs,
        const QList<KPManagedObjectID>& renderConfigurationIDs, bool handleAsTimeline, KDManagedObjectContext* context);
};
