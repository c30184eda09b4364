#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <memory>

class KDManagedObjectContext;
class KXGeneralCopyOptions;

// KDManagedObjectContext(KorvaneJobs): the inserts that only the jobs library can make. They
// run inside the caller's transaction and neither begin transactions nor save.
namespace KorvaneJobs {
// A "CopyTask" named after the last component of the resource's relative path and sized by its
// file size, with the version, the resource, the destination paths, the resolved destination
// paths and the stored copy options.
KXCopyTaskRef insertNewCopyTaskWithVersion(KDManagedObjectContext* context, const KXVersionRef& version,
                                           const KXVideoResourceRef& sourceResource,
                                           const QList<KXDestinationPathRef>& destinationPaths,
                                           const QList<KXDestinationPathRef>& resolvedDestinationPaths,
                                           const KXGeneralCopyOptionsBlobRef& generalCopyOptionsBlob);
// The stored form of the options: the flags and the identifiers of the selected hash mode and
// wildcard handling.
KXGeneralCopyOptionsBlobRef insertNewGeneralCopyOptionsBlobWithOptions(KDManagedObjectContext* context,
                                                                      const KXGeneralCopyOptions& options);
// New options with the stored overwrite flag and hash mode; the rest as new options have them.
std::shared_ptr<KXGeneralCopyOptions> optionsFromGeneralCopyOptionsBlob(const KXGeneralCopyOptionsBlobRef& blob);

// KXVideoResource(KorvaneJobs): the video resources of the owning clip's sidecars that lie on
// this very resource's volume (none for a resource that no clip owns).
QList<KXVideoResourceRef> sidecarVideoResources(const KXVideoResourceRef& resource);
} // namespace KorvaneJobs
