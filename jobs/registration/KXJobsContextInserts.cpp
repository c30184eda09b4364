/*
 * Builds a copy task from objects the caller has already resolved, and gathers the sidecar files
 * that lie beside a clip's resource on the same volume.
 */
#include "jobs/registration/KXJobsContextInserts.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXSidecar.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPPathString.h"

#include <QSet>

namespace KorvaneJobs {

KXCopyTaskRef insertNewCopyTaskWithVersion(KDManagedObjectContext* context, const KXVersionRef& version,
                                           const KXVideoResourceRef& sourceResource,
                                           const QList<KXDestinationPathRef>& destinationPaths,
                                           const QList<KXDestinationPathRef>& resolvedDestinationPaths,
                                           const KXGeneralCopyOptionsBlobRef& generalCopyOptionsBlob)
{
    if (!context)
        return nullptr;
    auto task = std::dynamic_pointer_cast<KXCopyTask>(context->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
    if (!task)
        return nullptr;
    task->setSourceResource(sourceResource);
    // A task without a source resource is still made; its size and name just stay as inserted. A
    // relative path of "A001/C001.mov" gives the name "C001.mov".
    if (sourceResource) {
        task->setSize(sourceResource->fileSize());
        task->setName(kpLastPathComponent(sourceResource->relativePath()));
    }
    task->setDestinationPaths(destinationPaths);
    task->setGeneralCopyOptions(generalCopyOptionsBlob);
    task->setResolvedDestinationPaths(resolvedDestinationPaths);
    task->setVersion(version);
    return task;
}

QList<KXVideoResourceRef> sidecarVideoResources(const KXVideoResourceRef& resource)
{
    QList<KXVideoResourceRef> result;
    if (!resource)
        return result;
    // A resource can also belong to a sidecar; the cast then answers null and the result is empty,
    // so sidecars are not searched for sidecars of their own.
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource->owner());
    if (!clip)
        return result;
    const KXVolumeRef volume = resource->volume();
    // The raw pointers serve only as identity keys. A resource reached through two sidecars is
    // listed once, at the place where it was first met.
    QSet<const KXVideoResource*> seen;
    for (const KXSidecarRef& sidecar : clip->sidecars()) {
        if (!sidecar)
            continue;
        for (const KXVideoResourceRef& candidate : sidecar->videoResources()) {
            // A resource without a volume matches only candidates that have none either.
            if (candidate && candidate->volume() == volume && !seen.contains(candidate.get())) {
                seen.insert(candidate.get());
                result.append(candidate);
            }
        }
    }
    return result;
}

} // namespace KorvaneJobs
