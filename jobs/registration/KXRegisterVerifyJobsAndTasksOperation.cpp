/*
 * Registers a verify job with its tasks, filling missing input from providers first. The run
 * settles the resource list before opening a context, then finds the source folder, which supplies
 * the job's name, and has the factories create the job and tasks. completeJob joins them, and the
 * resulting identifier is published through setJobID. From the creation of the job on, an item
 * scope covers the inserts, so a failure leaves no partial job. The mutex guards the resource list
 * and the folder identifier, while the provider links are not locked and must be set before the
 * run.
 */
#include "jobs/registration/KXRegisterVerifyJobsAndTasksOperation.h"

#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXJobRegistrationSupport.h"
#include "model/KXFolder.h"
#include "model/KXVerifyJob.h"

// An absent list, unlike an empty one, stands for "not known yet" and has to be filled by a
// provider set before the run.
KXRegisterVerifyJobsAndTasksOperation::KXRegisterVerifyJobsAndTasksOperation(const std::optional<KXObjectIDList>& verifyingResourceIDs,
                                                                             const KPManagedObjectID& projectInfoID,
                                                                             const KPManagedObjectID& sourceFolderID)
    : KXRegisterJobsAndTasksOperation(projectInfoID), mVerifyingResourceIDs(verifyingResourceIDs), mSourceFolderID(sourceFolderID)
{
}

KXRegisterVerifyJobsAndTasksOperation::KXRegisterVerifyJobsAndTasksOperation(const KPOperationRef& videoResourceProvider,
                                                                             const KPManagedObjectID& projectInfoID,
                                                                             const KPOperationRef& sourceFolderProvider)
    : KXRegisterJobsAndTasksOperation(projectInfoID), mVideoResourceProvider(videoResourceProvider),
      mSourceFolderProvider(sourceFolderProvider)
{
}

std::optional<KXObjectIDList> KXRegisterVerifyJobsAndTasksOperation::verifyingResourceIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVerifyingResourceIDs;
}

KPManagedObjectID KXRegisterVerifyJobsAndTasksOperation::sourceFolderID() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSourceFolderID;
}

void KXRegisterVerifyJobsAndTasksOperation::main()
{
    // Done before any context exists, so a missing list fails the operation without touching the
    // library.
    const auto resources = KXJobRegistrationSupport::ownOrProvided(verifyingResourceIDs(), mVideoResourceProvider.get(),
                                                                   &KXVideoResourceProvider::videoResourceIDs);
    if (!resources)
        return failWithLoggedError(
            QStringLiteral("KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued verifyingResourceIDs"));
    {
        // Stored so that verifyingResourceIDs() reports the list this run works with, even if a
        // later step fails.
        std::lock_guard<std::mutex> lock(mMutex);
        mVerifyingResourceIDs = resources;
    }

    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation has no library context"));
    KPManagedObjectID folderID = sourceFolderID();
    KXFolderRef folder;
    // The provider is asked only when no identifier was given. A given identifier that finds no
    // folder is not replaced by the provider's folder; it fails below.
    if (!folderID.isNull())
        folder = KXFactorySupport::objectForID<KXFolder>(folderID, context);
    else if (const auto provider = mSourceFolderProvider.get()) {
        folder = KXJobRegistrationSupport::mediaBinFolder(provider, context);
        // Only the local variable is filled, for the job factory; sourceFolderID() goes on
        // returning the null it was constructed with.
        folderID = KUManagedObjectCopying::permanentObjectID(folder);
    }
    // Catches three cases: neither identifier nor provider, an identifier without a folder, and a
    // provider that yields none.
    if (!folder)
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued sourceFolder"));
    // Turns a null name into an empty one, so the job factory gets a non-null string.
    const QString name = folder->name().isNull() ? QStringLiteral("") : folder->name();

    // Opened before the factory call, since the factory hands back only an identifier and its
    // inserts are noted through the insert notification.
    ItemScope inserts(context);
    const KPManagedObjectID verifyJobID = KXJobFactory::verifyJobIDWithName(name, folderID, context);
    // Looked up in the same context that the factory inserted into. A null result returns without
    // discard, which the item scope's destructor then performs.
    const auto job = KXFactorySupport::objectForID<KXVerifyJob>(verifyJobID, context);
    if (!job)
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued verifyJobId"));
    const auto tasks = KXTaskFactory::verifyTaskIDsForVideoResourceIDs(*resources, context);
    if (!tasks) {
        inserts.discard();
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation could not create the verify tasks"));
    }
    // Unlike the checks before it, this one logs and carries on: a job without a project is
    // allowed.
    if (projectInfoID().isNull())
        logError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued projectInfoId"));
    const KPManagedObjectID id = KXJobRegistrationSupport::completeJob(job, *tasks, projectInfoID(), true, context);
    // Deletes the job and its tasks together, as both were inserted under the same item scope.
    if (id.isNull()) {
        inserts.discard();
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation could not create the verify tasks"));
    }
    // Needed before scope.end, so that the completed job is no longer subject to deletion when the
    // item scope goes.
    inserts.keep();
    setJobID(id);
    scope.end();
}
