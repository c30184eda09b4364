#pragma once

#include "model/KXModelForward.h"

#include <QList>

class KDManagedObjectContext;

// KDManagedObjectContext(KorvaneJobs): the copy-task insert of the copy task factory and the job
// restarts. It runs inside the caller's transaction and neither begins a transaction nor saves.
namespace KorvaneJobs {
// A "CopyTask" named after the last component of the resource's relative path and sized by its
// file size, with the version, the resource, the destination paths, the resolved destination
// paths and the stored copy options.
KXCopyTaskRef insertNewCopyTaskWithVersion(KDManagedObjectContext* context, const KXVersionRef& version,
                                           const KXVideoResourceRef& sourceResource,
                                           const QList<KXDestinationPathRef>& destinationPaths,
                                           const QList<KXDestinationPathRef>& resolvedDestinationPaths,
                                           const KXGeneralCopyOptionsBlobRef& generalCopyOptionsBlob);

// KXVideoResource(KorvaneJobs): the video resources of the owning clip's sidecars that lie on
// this very resource's volume (none for a resource that no clip owns).
QList<KXVideoResourceRef> sidecarVideoResources(const KXVideoResourceRef& resource);
} // namespace KorvaneJobs
