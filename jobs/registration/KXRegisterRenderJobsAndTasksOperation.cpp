/*
 * Builds a render job and its tasks from resources, versions, a source folder and render
 * configurations, given either directly or by earlier operations in the chain. main() settles each
 * input first, own value before provider, writes the settled values back for the getters, and only
 * then starts to insert. The job, its tasks and their completion succeed together or are discarded
 * together, and the job identifier is published last.
 */
#include "jobs/registration/KXRegisterRenderJobsAndTasksOperation.h"

#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXJobRegistrationSupport.h"
#include "model/KXFolder.h"
#include "model/KXRenderJob.h"

KXRegisterRenderJobsAndTasksOperation::KXRegisterRenderJobsAndTasksOperation(
    const std::optional<KXObjectIDList>& videoResourceIDs, const std::optional<KXObjectIDList>& renderConfigurationIDs,
    const KPManagedObjectID& projectInfoID, const KPManagedObjectID& sourceFolderID,
    const std::optional<KXObjectIDList>& videoVersionIDs)
    : KXRegisterJobsAndTasksOperation(projectInfoID), mVideoResourceIDs(videoResourceIDs),
      mRenderConfigurationIDs(renderConfigurationIDs), mSourceFolderID(sourceFolderID), mVideoVersionIDs(videoVersionIDs)
{
}

// Leaves the own values unset, so main() asks the providers for them. The operations are kept as
// they are and cast to the needed interface only at that point.
KXRegisterRenderJobsAndTasksOperation::KXRegisterRenderJobsAndTasksOperation(const KPOperationRef& videoResourceProvider,
                                                                             const KPOperationRef& renderConfigurationProvider,
                                                                             const KPManagedObjectID& projectInfoID,
                                                                             const KPOperationRef& sourceFolderProvider,
                                                                             const KPOperationRef& videoVersionProvider)
    : KXRegisterJobsAndTasksOperation(projectInfoID), mVideoVersionProvider(videoVersionProvider),
      mVideoResourceProvider(videoResourceProvider), mSourceFolderProvider(sourceFolderProvider),
      mRenderConfigurationProvider(renderConfigurationProvider)
{
}

std::optional<KXObjectIDList> KXRegisterRenderJobsAndTasksOperation::videoResourceIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVideoResourceIDs;
}

std::optional<KXObjectIDList> KXRegisterRenderJobsAndTasksOperation::renderConfigurationIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRenderConfigurationIDs;
}

KPManagedObjectID KXRegisterRenderJobsAndTasksOperation::sourceFolderID() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSourceFolderID;
}

std::optional<KXObjectIDList> KXRegisterRenderJobsAndTasksOperation::videoVersionIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVideoVersionIDs;
}

void KXRegisterRenderJobsAndTasksOperation::main()
{
    using KXJobRegistrationSupport::ownOrProvided;
    // Opened before the inputs are checked, because finding the source folder through the media
    // bin already needs the context.
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return failWithLoggedError(QStringLiteral("KXRegisterRenderJobsAndTasksOperation has no library context"));
    // Providers are asked here and not in the constructor, since their results exist only after
    // they have run. An operation that lacks the interface casts to null and counts as no
    // provider.
    const auto resources = ownOrProvided(videoResourceIDs(), provider<KXVideoResourceProvider>(mVideoResourceProvider),
                                         &KXVideoResourceProvider::videoResourceIDs);
    if (!resources)
        return failWithLoggedError(QStringLiteral("no videoResourceIDs given"));
    const auto versions = ownOrProvided(videoVersionIDs(), provider<KXVideoVersionProvider>(mVideoVersionProvider),
                                        &KXVideoVersionProvider::videoVersionIDs);
    if (!versions)
        return failWithLoggedError(QStringLiteral("no videoVersionIDs given"));
    // This provider hands on the identifier of a media-bin info, not of a folder, so
    // mediaBinFolder() has to find the folder behind it. An own folder identifier skips that
    // lookup.
    const auto binProvider = provider<KXMediaBinProvider>(mSourceFolderProvider);
    KPManagedObjectID folderID = sourceFolderID();
    if (folderID.isNull() && binProvider)
        folderID = KUManagedObjectCopying::permanentObjectID(KXJobRegistrationSupport::mediaBinFolder(binProvider, context));
    if (folderID.isNull())
        return failWithLoggedError(QStringLiteral("no sourceFolder given"));
    if (projectInfoID().isNull())
        return failWithLoggedError(QStringLiteral("no project ID given"));
    // The one optional input: with neither an own list nor a provided one, the job is registered
    // with an empty configuration list instead of failing.
    const KXObjectIDList configurations =
        ownOrProvided(renderConfigurationIDs(), provider<KXRenderConfigurationProvider>(mRenderConfigurationProvider),
                      &KXRenderConfigurationProvider::renderConfigurationIDs)
            .value_or(KXObjectIDList());
    {
        // From now on the getters report what the run really used, including values that came from
        // providers. The block ends the lock before the factories are called.
        std::lock_guard<std::mutex> lock(mMutex);
        mVideoResourceIDs = resources;
        mVideoVersionIDs = versions;
        mSourceFolderID = folderID;
        mRenderConfigurationIDs = configurations;
    }

    // Everything from the job on: deleted again (the job with its configuration copies) when
    // no task can be made, so that no empty, unscheduled render job is left in the library.
    ItemScope inserts(context);
    const auto job = KXFactorySupport::objectForID<KXRenderJob>(
        KXJobFactory::renderJobIDWithSourceFolderID(folderID, configurations, context), context);
    if (!job)
        return failWithLoggedError(QStringLiteral("could not create renderJob"));
    // Takes the same configuration list as the job, so job and tasks start from the same settings.
    const auto tasks = KXTaskFactory::renderTaskIDsForVideoResourceIDs(*resources, *versions, configurations, false, context);
    // An empty task list counts as a failure, just like none at all: completeJob() is skipped and
    // the identifier stays null. Zero tasks therefore lead to the discard below, not to a
    // scheduled job with nothing to do.
    const KPManagedObjectID id = tasks && !tasks->isEmpty()
                                     ? KXJobRegistrationSupport::completeJob(job, *tasks, projectInfoID(), true, context)
                                     : KPManagedObjectID();
    if (id.isNull()) {
        inserts.discard();
        return failWithLoggedError(QStringLiteral("could not create render tasks"));
    }
    // Must come before the identifier is published, so that jobID() never names an object that
    // could still be discarded.
    inserts.keep();
    setJobID(id);
    scope.end();
}
