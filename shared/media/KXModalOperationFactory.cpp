/*
 * Builds the operation graph on demand: an accessor answers its kept node, else checks its inputs,
 * asks the accessors of the nodes it needs, links them and keeps the result. Asking for a late
 * node therefore builds the nodes before it, so inputs have to be set before the first request.
 * Registrations feed the joins, the joins feed the media-bin copy, the thumbnails and the job, and
 * the job feeds its submission. The preview runs a shorter chain of the same nodes at once and
 * reads the resulting job back from the factory's own context.
 */
#include "shared/media/KXModalOperationFactory.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterChecksumJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterCopyOptionsOperation.h"
#include "jobs/registration/KXRegisterMediaBinOperation.h"
#include "jobs/registration/KXRegisterResidualsOperation.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPPathString.h"
#include "platform/rendering/KRRenderer.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXSharedLog.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXMediaBinOperations.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"

#include <QFile>
#include <QUuid>

KP_REGISTER_CLASS(KXModalOperationFactory, KPObject);

namespace {

// The accessors test and then fill their members without a lock; keeping them to one thread is
// what guarantees one node per member.
void kxRequireMainThread(const char* accessor)
{
    if (!KPMainThread::isMainThread())
        KPException::raise(
            KPInternalInconsistencyException,
            kpFormat("-[KXModalOperationFactory %@] must be called on the main thread", QString::fromLatin1(accessor)));
}

// The object's permanent identifier, obtained from its context when it has a temporary one;
// null for no object.
KPManagedObjectID kxPermanentID(const KPManagedObjectRef& object)
{
    if (!object)
        return {};
    // An object that has a temporary identifier but no context gets no permanent one; its
    // temporary identifier is then answered as it is.
    if (object->objectID().isTemporaryID())
        if (KPManagedObjectContext* context = object->managedObjectContext())
            context->obtainPermanentIDsForObjects({object});
    return object->objectID();
}

void kxAppendIfSet(QList<KPOperationRef>& list, const KPOperationRef& operation)
{
    if (operation)
        list.append(operation);
}

// Takes the dependency as an accessor answers it, null included, so that callers can link optional
// nodes without testing each one.
void kxDependIfSet(KPOperation& operation, const KPOperationRef& dependency)
{
    if (dependency)
        operation.addDependency(dependency);
}

// A join of the operations that exist, in their order, depending on each (as an order only when
// ordering is true); null when none exists.
std::shared_ptr<KXAggregateResourceOwnersOperation> kxJoin(const QList<KPOperationRef>& candidates, bool ordering)
{
    QList<KPOperationRef> providers;
    for (const KPOperationRef& candidate : candidates)
        kxAppendIfSet(providers, candidate);
    // Without any provider there is no join at all, so callers read a null join as nothing to
    // register instead of waiting on an empty operation.
    if (providers.isEmpty())
        return nullptr;
    auto join = std::make_shared<KXAggregateResourceOwnersOperation>(providers);
    for (const KPOperationRef& provider : providers) {
        // The two registration joins pass false and so need their registrations; the thumbnail
        // join passes true and merely comes after its nodes.
        if (ordering)
            join->addOrderingDependency(provider);
        else
            join->addDependency(provider);
    }
    return join;
}

} // namespace

KXModalOperationFactory::KXModalOperationFactory() = default;
KXModalOperationFactory::~KXModalOperationFactory() = default;

// Called once for each registration node, while it is being built. A context set on the factory
// later does not reach nodes that are already kept.
void KXModalOperationFactory::handContext(const std::shared_ptr<KXRegistrationOperation>& operation) const
{
    if (operation && mContext)
        operation->setContext(mContext);
}

// Null without a project folder, and also when the folder has no project info, as kxPermanentID
// answers null for no object.
KPManagedObjectID KXModalOperationFactory::projectInfoID() const
{
    return mProjectFolder ? kxPermanentID(mProjectFolder->projectInfo()) : KPManagedObjectID();
}

// A null string means that no scan path is known (no directory, no context, or a failed lookup),
// while an empty relative path becomes "/". The registrations can thus tell a scan of the volume's
// root from no scan path.
QString KXModalOperationFactory::relativeScanPath(KDManagedObjectContext* context) const
{
    if (mAbsoluteScanDirectory.isEmpty() || !context)
        return QString();
    QString relative;
    try {
        if (const KXVolumeRef volume = XMManagedObjectContext::volumeForPath(context, mAbsoluteScanDirectory, true))
            relative = kpStringByStandardizingPath(volume->relativePathForPath(mAbsoluteScanDirectory));
    } catch (const KPException& exception) {
        // A scan directory outside its volume's mount path: the registration then stores none.
        KU_LOG(0, "error", KXSharedLogModule,
               kpFormat("No scan path relative to a volume for %@: %@", mAbsoluteScanDirectory, exception.reason()));
        return QString();
    }
    return relative.isEmpty() ? QStringLiteral("/") : relative;
}

std::shared_ptr<KXRegisterMediaBinOperation> KXModalOperationFactory::registerMediaBinOperation()
{
    kxRequireMainThread("registerMediaBinOperation");
    if (mRegisterMediaBin)
        return mRegisterMediaBin;
    // The destination folder takes precedence; the project folder is the parent only when no
    // destination is set.
    const KXFolderRef parent = mDestinationFolder ? mDestinationFolder : mProjectFolder;
    // An existing bin's identifier rules out a new bin even when a name is set. The name is tested
    // for null, not for empty, so an empty but non-null name passes.
    if (!mShouldCopyVersionsToMediaBin || mMediaBinName.isNull() || !parent || !mMediaBinID.isNull())
        return nullptr;
    mRegisterMediaBin = std::make_shared<KXRegisterMediaBinOperation>(mMediaBinName, kxPermanentID(parent));
    handContext(mRegisterMediaBin);
    return mRegisterMediaBin;
}

std::shared_ptr<KXRegisterCameraRollOperation> KXModalOperationFactory::registerCameraRollOperation()
{
    kxRequireMainThread("registerCameraRollOperation");
    if (mRegisterCameraRoll)
        return mRegisterCameraRoll;
    // Both the name and the folder are needed. With either missing, clips and residuals are
    // registered with a null camera-roll provider and no dependency on one.
    if (mCameraRollName.isNull() || !mCameraRollFolder)
        return nullptr;
    mRegisterCameraRoll = std::make_shared<KXRegisterCameraRollOperation>(kxPermanentID(mCameraRollFolder), mCameraRollName);
    handContext(mRegisterCameraRoll);
    return mRegisterCameraRoll;
}

std::shared_ptr<KXRegisterResidualsOperation> KXModalOperationFactory::registerResidualsOperation()
{
    kxRequireMainThread("registerResidualsOperation");
    if (mRegisterResiduals)
        return mRegisterResiduals;
    // Tests whether the list was set, not whether it has items: an empty list still builds the
    // registration, and with it the joins that follow.
    if (!mResidualImportItems)
        return nullptr;
    // Worked out in the main context, which belongs to the main thread.
    const std::shared_ptr<KDManagedObjectContext> main = KXJobsModelAccess::mainContext();
    const QString scanPath = relativeScanPath(main.get());
    const std::shared_ptr<KXRegisterCameraRollOperation> roll = registerCameraRollOperation();
    // The camera roll is handed over as a provider, whose result exists only once it has run; the
    // dependency added next makes sure of that order.
    mRegisterResiduals = std::make_shared<KXRegisterResidualsOperation>(*mResidualImportItems, roll, scanPath);
    kxDependIfSet(*mRegisterResiduals, roll);
    handContext(mRegisterResiduals);
    return mRegisterResiduals;
}

std::shared_ptr<KXRegisterClipsOperation> KXModalOperationFactory::registerClipsOperation()
{
    kxRequireMainThread("registerClipsOperation");
    if (mRegisterClips)
        return mRegisterClips;
    // Either list of existing identifiers is enough to suppress the clip registration, whereas the
    // copy job needs both lists before it copies existing resources.
    if (!mClipImportItems || mVideoResourceIDs || mVideoVersionIDs)
        return nullptr;
    // Worked out in a temporary context of its own, locked only meanwhile.
    QString scanPath;
    // Without a model manager the scan path stays null and the clips are registered all the same.
    if (KDModelManager* manager = KXJobsModelAccess::modelManager()) {
        // A fresh UUID as the name keeps this short-lived context from clashing with any other
        // registered under a name.
        const std::shared_ptr<KDManagedObjectContext> temporary =
            manager->registerNewBackgroundManagedObjectContextWithName(QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (temporary) {
            temporary->lock();
            try {
                scanPath = relativeScanPath(temporary.get());
            } catch (...) {
                // relativeScanPath handles KPException itself, so only other exceptions arrive
                // here. Without this branch they would leave the context locked and registered.
                // The clip node is not yet built at this point, so a later call tries again.
                temporary->unlock();
                manager->deregisterManagedObjectContext(temporary);
                throw;
            }
            // Unlocked before it is deregistered, in the same order as in the failure branch; this
            // method saves nothing in the context.
            temporary->unlock();
            manager->deregisterManagedObjectContext(temporary);
        }
    }
    const std::shared_ptr<KXRegisterCameraRollOperation> roll = registerCameraRollOperation();
    mRegisterClips = std::make_shared<KXRegisterClipsOperation>(*mClipImportItems, roll, scanPath);
    kxDependIfSet(*mRegisterClips, roll);
    handContext(mRegisterClips);
    return mRegisterClips;
}

std::shared_ptr<KXAggregateResourceOwnersOperation> KXModalOperationFactory::aggregateRegisterResourceOwnerOperations()
{
    kxRequireMainThread("aggregateRegisterResourceOwnerOperations");
    // Residuals come first here and clips second, the reverse of the sidecar join. Building the
    // list also builds both registrations, and a null result is not kept, so items set later can
    // still produce a join.
    if (!mResourceOwnerJoin)
        mResourceOwnerJoin = kxJoin({registerResidualsOperation(), registerClipsOperation()}, false);
    return mResourceOwnerJoin;
}

std::shared_ptr<KXAggregateResourceOwnersOperation> KXModalOperationFactory::aggregateRegisterSidecarResidualVersionOperations()
{
    kxRequireMainThread("aggregateRegisterSidecarResidualVersionOperations");
    // A second join over the same two registration nodes, kept separately because its providers
    // are in the other order; residual thumbnails read from this one.
    if (!mSidecarResidualJoin)
        mSidecarResidualJoin = kxJoin({registerClipsOperation(), registerResidualsOperation()}, false);
    return mSidecarResidualJoin;
}

// Only constructs the node with its provider. The dependencies are added by
// createClipThumbnailsOperation, so an override need not add them.
std::shared_ptr<KXCreateThumbnailsOperation> KXModalOperationFactory::newClipThumbnailsOperation(const KPOperationRef& provider)
{
    return std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), provider);
}

std::shared_ptr<KXCreateThumbnailsOperation> KXModalOperationFactory::createClipThumbnailsOperation()
{
    kxRequireMainThread("createClipThumbnailsOperation");
    if (mClipThumbnails)
        return mClipThumbnails;
    const std::shared_ptr<KXRegisterClipsOperation> clips = registerClipsOperation();
    // The rendering check applies to clips alone; residual thumbnails are built without it.
    if (!clips || !KRRenderer::canRender())
        return nullptr;
    // The versions come from the clip registration, but the node waits for the resource-owner
    // join, which covers clips and residuals, and then for the media-bin copy if there is one.
    mClipThumbnails = newClipThumbnailsOperation(clips);
    kxDependIfSet(*mClipThumbnails, aggregateRegisterResourceOwnerOperations());
    kxDependIfSet(*mClipThumbnails, copyVersionsToMediaBinOperation());
    return mClipThumbnails;
}

std::shared_ptr<KXCreateResidualThumbnailsOperation> KXModalOperationFactory::createResidualThumbnailsOperation()
{
    kxRequireMainThread("createResidualThumbnailsOperation");
    if (mResidualThumbnails)
        return mResidualThumbnails;
    const std::shared_ptr<KXAggregateResourceOwnersOperation> join = aggregateRegisterSidecarResidualVersionOperations();
    // The join is asked for before the flag is tested, so it is built and kept even when residual
    // thumbnails are switched off.
    if (!join || mShouldOnlyCreateThumbnailsForClips)
        return nullptr;
    mResidualThumbnails = std::make_shared<KXCreateResidualThumbnailsOperation>(join);
    mResidualThumbnails->addDependency(join);
    // Puts the residual thumbnails after the media-bin copy, as for the clips, so registration,
    // bin copy and thumbnails follow one another.
    kxDependIfSet(*mResidualThumbnails, copyVersionsToMediaBinOperation());
    return mResidualThumbnails;
}

std::shared_ptr<KXAggregateResourceOwnersOperation> KXModalOperationFactory::aggregateCreateThumbnailOperations()
{
    kxRequireMainThread("aggregateCreateThumbnailOperations");
    // Thumbnails that fail or never run still let the join, and so the copy, go on.
    if (!mThumbnailJoin)
        mThumbnailJoin = kxJoin({createClipThumbnailsOperation(), createResidualThumbnailsOperation()}, true);
    return mThumbnailJoin;
}

std::shared_ptr<KXCopyVersionsToMediaBinOperation> KXModalOperationFactory::copyVersionsToMediaBinOperation()
{
    kxRequireMainThread("copyVersionsToMediaBinOperation");
    if (mCopyToMediaBin)
        return mCopyToMediaBin;
    // Only versions registered by this factory are copied into the bin; when either list of
    // existing identifiers is set, there is no bin copy.
    if (!mShouldCopyVersionsToMediaBin || mVideoResourceIDs || mVideoVersionIDs)
        return nullptr;
    const std::shared_ptr<KXAggregateResourceOwnersOperation> join = aggregateRegisterResourceOwnerOperations();
    if (!join)
        return nullptr;
    // An existing bin is known now and passed by its identifier. A new bin has no identifier until
    // its registration has run, so that operation is passed as provider and made a dependency.
    if (!mMediaBinID.isNull()) {
        mCopyToMediaBin = std::make_shared<KXCopyVersionsToMediaBinOperation>(join, mMediaBinID);
    } else {
        const std::shared_ptr<KXRegisterMediaBinOperation> bin = registerMediaBinOperation();
        mCopyToMediaBin = std::make_shared<KXCopyVersionsToMediaBinOperation>(join, bin);
        kxDependIfSet(*mCopyToMediaBin, bin);
    }
    mCopyToMediaBin->addDependency(join);
    handContext(mCopyToMediaBin);
    return mCopyToMediaBin;
}

std::shared_ptr<KXRegisterCopyOptionsOperation> KXModalOperationFactory::registerCopyOptionsOperation()
{
    kxRequireMainThread("registerCopyOptionsOperation");
    if (mRegisterCopyOptions)
        return mRegisterCopyOptions;
    if (!mCopyOptions)
        return nullptr;
    mRegisterCopyOptions = std::make_shared<KXRegisterCopyOptionsOperation>(mCopyOptions);
    handContext(mRegisterCopyOptions);
    return mRegisterCopyOptions;
}

// Works in one of two modes: copying existing resources and versions when both identifier lists
// are set, else copying what the registrations in this graph produce. Set destination path
// identifiers are the one input required in both.
std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> KXModalOperationFactory::registerCopyJobsAndTasksOperation()
{
    kxRequireMainThread("registerCopyJobsAndTasksOperation");
    if (mCopyJob)
        return mCopyJob;
    if (!mDestinationPathIDs)
        return nullptr;
    const std::shared_ptr<KXRegisterCopyOptionsOperation> options = registerCopyOptionsOperation();
    const std::shared_ptr<KXAggregateResourceOwnersOperation> join = aggregateRegisterResourceOwnerOperations();
    if (mVideoResourceIDs && mVideoVersionIDs) {
        mCopyJob = std::make_shared<KXRegisterCopyJobsAndTasksOperation>(*mDestinationPathIDs, *mVideoResourceIDs,
                                                                         *mVideoVersionIDs, options, projectInfoID());
        // Existing material has a single folder: the source folder serves as the job's source and
        // destination alike, and mDestinationFolder is not used in this mode.
        const KPManagedObjectID source = kxPermanentID(mSourceFolder);
        mCopyJob->setSourceFolderID(source);
        mCopyJob->setDestinationFolderID(source);
    } else {
        // The join is passed twice because it stands in for both lists of the other mode, first
        // the resources and then the versions.
        mCopyJob =
            std::make_shared<KXRegisterCopyJobsAndTasksOperation>(*mDestinationPathIDs, join, join, options, projectInfoID());
        mCopyJob->setDestinationFolderID(kxPermanentID(mDestinationFolder));
    }
    mCopyJob->setAbsoluteScanPath(mAbsoluteScanDirectory);
    // The setter takes a variant holding a non-const KPObject pointer, so the predicate is cast up
    // to KPObject and its const removed. Both casts share the one object; nothing is copied.
    if (mFileIgnorePredicate)
        mCopyJob->setFileIgnorePredicate(QVariant::fromValue(
            std::const_pointer_cast<KPObject>(std::static_pointer_cast<const KPObject>(mFileIgnorePredicate))));
    // Also matters for existing resources: residual items may still give a join there, and the job
    // then waits for it although it takes no identifiers from it.
    kxDependIfSet(*mCopyJob, join);
    kxDependIfSet(*mCopyJob, options);
    kxDependIfSet(*mCopyJob, copyVersionsToMediaBinOperation());
    handContext(mCopyJob);
    return mCopyJob;
}

std::shared_ptr<KXRegisterChecksumJobsAndTasksOperation> KXModalOperationFactory::registerChecksumJobsAndTasksOperation()
{
    kxRequireMainThread("registerChecksumJobsAndTasksOperation");
    if (mChecksumJob)
        return mChecksumJob;
    // The project folder is required here, unlike for the copy job, which passes a null project
    // info without one.
    if (!mShouldGenerateChecksums || !mProjectFolder)
        return nullptr;
    const std::shared_ptr<KXAggregateResourceOwnersOperation> join = aggregateRegisterResourceOwnerOperations();
    mChecksumJob = std::make_shared<KXRegisterChecksumJobsAndTasksOperation>(join, mAbsoluteScanDirectory, projectInfoID());
    kxDependIfSet(*mChecksumJob, join);
    kxDependIfSet(*mChecksumJob, copyVersionsToMediaBinOperation());
    handContext(mChecksumJob);
    return mChecksumJob;
}

std::shared_ptr<KXSubmitJobOperation> KXModalOperationFactory::submitOperationWithJobProvider(const KPOperationRef& jobProvider)
{
    kxRequireMainThread("submitOperationWithJobProvider:");
    // Covers two cases: a kept node is answered whatever provider is passed, and without a node a
    // null provider gives null.
    if (mSubmit || !jobProvider)
        return mSubmit;
    mSubmit = KXSubmitJobOperation::operationWithJobProviderOperation(jobProvider);
    kxDependIfSet(*mSubmit, copyVersionsToMediaBinOperation());
    // After the thumbnails, whatever became of them.
    if (const std::shared_ptr<KXAggregateResourceOwnersOperation> thumbnails = aggregateCreateThumbnailOperations())
        mSubmit->addOrderingDependency(thumbnails);
    return mSubmit;
}

// The list has to hold every node that another listed node depends on, since a dependency that is
// never queued would never finish and would hold up its dependents. A node added to the graph
// belongs here too.
QList<KPOperationRef> KXModalOperationFactory::allOperations()
{
    kxRequireMainThread("allOperations");
    QList<KPOperationRef> operations;
    kxAppendIfSet(operations, registerMediaBinOperation());
    kxAppendIfSet(operations, registerCameraRollOperation());
    kxAppendIfSet(operations, registerClipsOperation());
    kxAppendIfSet(operations, registerResidualsOperation());
    kxAppendIfSet(operations, aggregateRegisterResourceOwnerOperations());
    kxAppendIfSet(operations, aggregateRegisterSidecarResidualVersionOperations());
    kxAppendIfSet(operations, createClipThumbnailsOperation());
    kxAppendIfSet(operations, createResidualThumbnailsOperation());
    kxAppendIfSet(operations, aggregateCreateThumbnailOperations());
    kxAppendIfSet(operations, copyVersionsToMediaBinOperation());
    kxAppendIfSet(operations, registerCopyOptionsOperation());
    KPOperationRef job = registerCopyJobsAndTasksOperation();
    // The checksum accessor is asked only when there is no copy job, so a graph has one job at
    // most; with both wanted, the copy wins and no checksum node is built.
    if (!job)
        job = registerChecksumJobsAndTasksOperation();
    // Without a job there is no submission, but the registrations, bin copy and thumbnails are
    // still answered and can run on their own.
    if (job) {
        operations.append(job);
        kxAppendIfSet(operations, submitOperationWithJobProvider(job));
    }
    return operations;
}

QList<KPOperationRef> KXModalOperationFactory::dummyVersionOperations()
{
    kxRequireMainThread("dummyVersionOperations");
    QList<KPOperationRef> operations;
    kxAppendIfSet(operations, registerCameraRollOperation());
    kxAppendIfSet(operations, registerClipsOperation());
    kxAppendIfSet(operations, registerResidualsOperation());
    return operations;
}

// Leaves out thumbnails, the sidecar join and the submission, so no job is submitted. Nothing
// listed depends on the nodes left out, which lets the shorter list run to its end.
QList<KPOperationRef> KXModalOperationFactory::dummyCopyJobOperations()
{
    kxRequireMainThread("dummyCopyJobOperations");
    QList<KPOperationRef> operations;
    kxAppendIfSet(operations, registerMediaBinOperation());
    kxAppendIfSet(operations, registerCameraRollOperation());
    kxAppendIfSet(operations, registerClipsOperation());
    kxAppendIfSet(operations, registerResidualsOperation());
    kxAppendIfSet(operations, aggregateRegisterResourceOwnerOperations());
    kxAppendIfSet(operations, copyVersionsToMediaBinOperation());
    kxAppendIfSet(operations, registerCopyOptionsOperation());
    kxAppendIfSet(operations, registerCopyJobsAndTasksOperation());
    return operations;
}

std::optional<QStringList> KXModalOperationFactory::resolvedDestinationPathsByExecutingDummyCopyJobOperations()
{
    kxRequireMainThread("resolvedDestinationPathsByExecutingDummyCopyJobOperations");
    const QList<KPOperationRef> operations = dummyCopyJobOperations();
    {
        // Operations that can never become ready (a failed registration upstream) are dropped,
        // so the wait ends.
        KUSingleThreadOperationQueue queue;
        queue.addOperations(operations, true);
    }
    // Read from the member, since dummyCopyJobOperations has just built the node if the inputs
    // allowed it.
    const std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> job = mCopyJob;
    // A job that was dropped never finished, so it is caught here as well. The factory's context
    // is needed because the job is looked up there by its identifier; without one there is nothing
    // to read from.
    if (!job || !job->isFinished() || job->isFailed() || job->jobID().isNull() || !mContext)
        return std::nullopt;
    QStringList paths;
    // Locked only after the queue has finished, so this thread does not hold the lock while it
    // waits for operations that work in the same context.
    mContext->lock();
    // Releases the lock on every way out of the method, including the early return below and an
    // exception while the paths are read.
    struct Unlock
    {
        KDManagedObjectContext& context;
        ~Unlock() { context.unlock(); }
    } unlock{*mContext};
    const auto stored = std::dynamic_pointer_cast<KXActivityJob>(mContext->existingObjectWithPermanentID(job->jobID()));
    if (!stored)
        return std::nullopt;
    // Children that are not copy tasks are skipped. The paths of one task stay together: two tasks
    // with two destinations each give four entries, the first two from the first task. A job
    // without copy tasks gives an empty list, not std::nullopt.
    for (const KXActivityTaskRef& child : stored->children())
        if (const auto task = std::dynamic_pointer_cast<KXCopyTask>(child))
            for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
                if (path)
                    paths.append(path->absolutePath());
    return paths;
}

// Nodes appear only as ends of an edge, so an operation with neither dependencies nor dependents
// is not drawn. An empty list gives a graph with an empty body.
QString KXModalOperationFactory::dotStringFromOperations(const QList<KPOperationRef>& operations)
{
    QString text = QStringLiteral("digraph G\n{\n");
    for (const KPOperationRef& operation : operations) {
        if (!operation)
            continue;
        // The address is part of the node name because several operations share a class: the three
        // joins would otherwise merge into one node.
        for (const KPOperationRef& dependency : operation->dependencies())
            text += kpFormat("  %@%p -> %@%p\n", dependency->className(), static_cast<const void*>(dependency.get()),
                             operation->className(), static_cast<const void*>(operation.get()));
    }
    return text + QStringLiteral("}\n");
}

void KXModalOperationFactory::writeDotStringFromOperations(const QList<KPOperationRef>& operations, const QString& path)
{
    QFile file(kpStringByExpandingTildeInPath(path));
    // An existing file at the path is replaced. If it can't be opened, the method returns without
    // telling the caller.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(dotStringFromOperations(operations).toUtf8());
}
