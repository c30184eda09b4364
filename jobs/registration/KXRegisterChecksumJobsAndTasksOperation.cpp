/*
 * Registers a scheduled checksum job for one scanned folder, with verify tasks for the resources
 * that a provider names. main checks its inputs first, then creates the path, the job and the
 * tasks in that order, as each is needed by the next step. All of them belong to one item scope
 * and are discarded together on a refusal.
 */
#include "jobs/registration/KXRegisterChecksumJobsAndTasksOperation.h"

#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXJobRegistrationSupport.h"
#include "model/KXChecksumJob.h"

KXRegisterChecksumJobsAndTasksOperation::KXRegisterChecksumJobsAndTasksOperation(const KPOperationRef& videoResourceProvider,
                                                                                 const QString& absoluteScanPath,
                                                                                 const KPManagedObjectID& projectInfoID)
    : KXRegisterJobsAndTasksOperation(projectInfoID), mAbsoluteScanPath(absoluteScanPath),
      mVideoResourceProvider(videoResourceProvider)
{
}

QString KXRegisterChecksumJobsAndTasksOperation::absoluteScanPath() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAbsoluteScanPath;
}

void KXRegisterChecksumJobsAndTasksOperation::main()
{
    // This operation has no resource list of its own, so an empty optional is passed and the
    // provider has to answer.
    const auto resources = KXJobRegistrationSupport::ownOrProvided(std::optional<KXObjectIDList>(), mVideoResourceProvider.get(),
                                                                   &KXVideoResourceProvider::videoResourceIDs);
    if (!resources)
        return failWithLoggedError(
            QStringLiteral("KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued generating resource IDs"));
    const QString scanPath = absoluteScanPath();
    if (scanPath.isNull())
        return failWithLoggedError(
            QStringLiteral("KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued absolute scan directory"));

    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return failWithLoggedError(QStringLiteral("KXRegisterChecksumJobsAndTasksOperation has no library context"));
    ItemScope inserts(context);
    // The job factory takes the path's identifier. A null one skips the factory, and both refusals
    // meet in the check below.
    const KPManagedObjectID pathID = KXJobFactory::pathIDWithAbsolutePath(scanPath, context);
    const auto job = pathID.isNull() ? nullptr
                                     : KXFactorySupport::objectForID<KXChecksumJob>(
                                           KXJobFactory::checksumJobIDWithSourceDestinationPathID(pathID, context), context);
    if (!job) {
        // The path may already be inserted when the job is refused, so it has to go too.
        inserts.discard();
        return failWithLoggedError(
            QStringLiteral("KXRegisterChecksumJobsAndTasksOperation needs dependency to fill nil-valued verifyJobId"));
    }
    const auto tasks = KXTaskFactory::verifyTaskIDsForVideoResourceIDs(*resources, context);
    // A missing project is logged but does not stop the registration. The entry is skipped when
    // the tasks failed, as that failure is reported below.
    if (projectInfoID().isNull() && tasks)
        logError(QStringLiteral("KXRegisterChecksumJobsAndTasksOperation needs dependency to fill nil-valued projectInfoId"));
    // With true the job is scheduled as part of its completion.
    const KPManagedObjectID id =
        tasks ? KXJobRegistrationSupport::completeJob(job, *tasks, projectInfoID(), true, context) : KPManagedObjectID();
    if (id.isNull()) {
        inserts.discard();
        return failWithLoggedError(QStringLiteral("KXRegisterChecksumJobsAndTasksOperation could not create the verify tasks"));
    }
    inserts.keep();
    setJobID(id);
    scope.end();
}
