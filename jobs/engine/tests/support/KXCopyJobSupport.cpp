/*
 * Builds the library objects of a copy-job test and hands the finished job to the engine. Volumes
 * and clips are inserted first; their object IDs then feed the task factory while the offload job
 * is put together, and the job's own ID is what the submit operation gets. The volume and clip
 * helpers open no transaction and save nothing, whereas making a job runs two transactions of its
 * own and saves after each.
 */
#include "jobs/engine/tests/support/KXCopyJobSupport.h"

#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/tools/KXTask.h"
#include "jobs/registration/KXTaskFactory.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/predicates/KPPredicate.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>

namespace {
// The dynamic cast gives null when the object made for the entity is not a T. The callers below
// use the result unchecked, so entity name and type must fit together.
template <typename T> std::shared_ptr<T> kxCopyJobInsert(KDManagedObjectContext* context, const QString& entity)
{
    return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
}
} // namespace

KXVolumeRef kxCopyJobInsertVolume(KDManagedObjectContext* context, const QString& label, const QString& mountPath)
{
    // Creates missing parent folders as well and succeeds on a folder that exists, so a test may
    // prepare the mount path beforehand.
    QDir().mkpath(mountPath);
    auto volume = kxCopyJobInsert<KXVolume>(context, QStringLiteral("Volume"));
    volume->setLabel(label);
    volume->setMountPath(mountPath);
    volume->setDiskUuid(CreateUUID());
    return volume;
}

KXVideoClipRef kxCopyJobInsertClip(KDManagedObjectContext* context, const KXVolumeRef& card, const QString& name,
                                   const QString& relativePath, bool sequence, qint64 size)
{
    auto clip = kxCopyJobInsert<KXVideoClip>(context, QStringLiteral("VideoClip"));
    clip->setUid(CreateUUID());
    clip->setName(name);
    auto userInfo = kxCopyJobInsert<KXUserInfo>(context, QStringLiteral("UserInfo"));
    clip->setUserInfo(userInfo);
    auto version = kxCopyJobInsert<KXVideoVersion>(context, QStringLiteral("VideoVersion"));
    version->setUid(CreateUUID());
    // The owner links, here and for the resource below, tie both objects to the clip; making a job
    // later reads them back as the clip's first version and first resource.
    version->setOwner(clip);
    auto resource = kxCopyJobInsert<KXVideoResource>(context, QStringLiteral("VideoResource"));
    resource->setVolume(card);
    resource->setRelativePath(relativePath);
    resource->setRelativeScanPath(QStringLiteral("/Card"));
    // Type 0 stands for a frame sequence and 1 for a single movie file.
    resource->setResourceType(sequence ? 0 : 1);
    resource->setFileSize(size);
    resource->setOwner(clip);
    return clip;
}

// Works in two saved steps: first the options, paths and job, then the tasks. The factory is given
// object IDs, not objects, so what they refer to is stored before it runs.
KXOffloadJobRef kxCopyJobMakeOffloadJob(KDManagedObjectContext* context, const KXVolumeRef& card, const QString& sourceFolder,
                                        const QList<KXCopyJobDestination>& destinations, const QList<KXVideoClipRef>& clips,
                                        const std::function<void(KXGeneralCopyOptions&)>& configure)
{
    auto transaction = context->beginTransactionWithName(QStringLiteral("job"));
    KXGeneralCopyOptions options;
    // Set before configure runs, so that a caller can pick another mode. The blob is made after
    // both, so it holds the final options.
    options.hashMode()->setSelectedElement(XBEnumHashModeSHA1());
    if (configure)
        configure(options);
    const auto blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(options, context);
    QList<KXDestinationPathRef> paths;
    for (const auto& [volume, relativePath] : destinations) {
        auto path = kxCopyJobInsert<KXDestinationPath>(context, QStringLiteral("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(relativePath);
        paths.append(path);
    }
    // The resolved path needs the leading slash, while the factory below gets the bare name: for
    // "A001" the source path is "/A001" and the factory's folder is "A001".
    auto source =
        XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(context, card, QLatin1Char('/') + sourceFolder);
    auto job = XMManagedObjectContext::insertNewOffloadJobWithSourcePath(context, source, paths);
    job->setUid(CreateUUID());
    job->setCreationDate(QDateTime::currentDateTime());
    job->setState(KXWorkState::scheduledWorkState());
    // The slash is part of the pattern: "Clips/IGNORED/" matches, while "Clips/IGNORED" does not.
    job->setFileIgnorePredicate(kpObjectValue(std::const_pointer_cast<KPPredicate>(
        KPPredicate::predicateWithFormat(QStringLiteral("SELF ENDSWITH 'IGNORED/'"), {}))));
    context->endTransaction(transaction);
    context->save();

    QList<KPManagedObjectID> destinationIDs, resources, versions;
    for (const KXDestinationPathRef& path : paths)
        destinationIDs.append(path->objectID());
    // Fills two parallel lists, so the same index in both means the same clip. Each clip must have
    // at least one resource and one version, as first() must not be called on an empty list.
    for (const KXVideoClipRef& owner : clips) {
        resources.append(owner->videoResources().first()->objectID());
        versions.append(owner->versions().first()->objectID());
    }
    transaction = context->beginTransactionWithName(QStringLiteral("tasks"));
    const auto tasks = KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
        destinationIDs, sourceFolder, QString(), resources, versions, blob->objectID(), job->objectID(), context);
    // Without a result from the factory this loop runs zero times, and the transaction is still
    // closed and saved. IDs that do not lead to a task are skipped.
    for (const KPManagedObjectID& id : tasks.value_or(QList<KPManagedObjectID>()))
        if (auto task = std::dynamic_pointer_cast<KXActivityTask>(context->existingObjectWithPermanentID(id)))
            job->addChildrenObject(task);
    // An identifier that a task already has is kept; only empty ones are filled.
    for (const KXActivityTaskRef& task : job->children()) {
        task->setState(KXWorkState::scheduledWorkState());
        if (task->uid().isEmpty())
            task->setUid(CreateUUID());
    }
    context->endTransaction(transaction);
    context->save();
    // Null depends on the factory's optional alone: an empty but present list still returns the
    // job. When null is returned, the job saved in the first step stays in the context.
    return tasks ? job : nullptr;
}

KXJobOperationRef kxCopyJobSubmit(const KXActivityJobRef& job)
{
    KPOperationQueue& queue = KXOperationManager::sharedManager().genericJobOperationQueue();
    auto submit = std::make_shared<KXSubmitJobOperation>(job->objectID());
    // Calling main directly runs the submission on this thread, so it has returned before the
    // queue is searched.
    submit->main();
    // The search does not stop at the first hit, so if the queue holds several operations for this
    // job, the last one is returned.
    KXJobOperationRef operation;
    for (const KPOperationRef& queued : queue.operations())
        if (auto candidate = std::dynamic_pointer_cast<KXJobOperation>(queued);
            candidate && candidate->jobID() == job->objectID())
            operation = candidate;
    return operation;
}

QStringList kxCopyJobBundlesBelow(const QString& folder)
{
    QStringList bundles;
    // Only directories are visited, hidden ones included, so a plain file with the suffix is not
    // listed. The order is that of the file system; sort the result before comparing it with a
    // fixed list.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".kvncopy")))
            bundles.append(path);
    }
    return bundles;
}
