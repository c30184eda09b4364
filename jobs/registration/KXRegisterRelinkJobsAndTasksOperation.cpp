/*
 * Builds a relink job for clips whose files are looked for under a searched path, with one
 * candidate file per resource. main() takes its inputs from the constructor's values alone, checks
 * them, resolves folder and project in the context, then creates the job, its tasks and the
 * completed whole. The job identifier is published only after the inserted objects are kept, so a
 * reader of jobID() never gets one from a failed attempt.
 */
#include "jobs/registration/KXRegisterRelinkJobsAndTasksOperation.h"

#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "jobs/registration/internal/KXJobRegistrationSupport.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXRelinkJob.h"

KXRegisterRelinkJobsAndTasksOperation::KXRegisterRelinkJobsAndTasksOperation(
    const std::optional<KXObjectIDList>& verifyingResourceIDs, const KPManagedObjectID& projectInfoID, const QString& sourcePath,
    const KPManagedObjectID& sourceFolderID, const std::optional<QStringList>& verifyPaths, bool replaceMissing)
    : KXRegisterJobsAndTasksOperation(projectInfoID), mVerifyingResourceIDs(verifyingResourceIDs), mSourcePath(sourcePath),
      mSourceFolderID(sourceFolderID), mVerifyPaths(verifyPaths), mReplaceMissing(replaceMissing)
{
}

std::optional<KXObjectIDList> KXRegisterRelinkJobsAndTasksOperation::verifyingResourceIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVerifyingResourceIDs;
}

QString KXRegisterRelinkJobsAndTasksOperation::sourcePath() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSourcePath;
}

KPManagedObjectID KXRegisterRelinkJobsAndTasksOperation::sourceFolderID() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSourceFolderID;
}

std::optional<QStringList> KXRegisterRelinkJobsAndTasksOperation::verifyPaths() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVerifyPaths;
}

bool KXRegisterRelinkJobsAndTasksOperation::replaceMissing() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReplaceMissing;
}

void KXRegisterRelinkJobsAndTasksOperation::main()
{
    // Local copies taken through the locking getters; the checks and the factory calls below then
    // work on the same values without holding mMutex.
    const auto resources = verifyingResourceIDs();
    const QString searched = sourcePath();
    const auto paths = verifyPaths();
    const KPManagedObjectID folderID = sourceFolderID();
    // Only an absent list fails here. A list that is present but empty passes, and then an empty
    // path list is long enough too.
    if (!resources)
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs verifyingResourceIDs"));
    if (searched.isNull())
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs sourcePath"));
    if (projectInfoID().isNull())
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs projectInfoId"));
    // Each resource is relinked to the path at its own position: a shorter list would leave
    // resources without a candidate.
    if (!paths || paths->size() < resources->size())
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs verifyPaths"));
    // With three resources, two paths have already failed above, while three or four pass.
    if (folderID.isNull())
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs sourceFolderID"));

    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation has no library context"));
    const auto folder = KXFactorySupport::objectForID<KXFolder>(folderID, context);
    if (!folder)
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs sourceFolderID"));
    // A null name becomes an empty, non-null string, so the job factory gets a name in either
    // case.
    const QString name = folder->name().isNull() ? QStringLiteral("") : folder->name();
    const auto projectInfo = KXFactorySupport::objectForID<KXProjectInfo>(projectInfoID(), context);
    // Two identifiers are in play: projectInfoID() names the KXProjectInfo, while the job and task
    // factories take the folder that it belongs to. An info that cannot be found, or that yields
    // no permanent folder identifier, fails like a missing one.
    const KPManagedObjectID projectID =
        projectInfo ? KUManagedObjectCopying::permanentObjectID(projectInfo->folder()) : KPManagedObjectID();
    if (projectID.isNull())
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation needs projectInfoId"));

    // Opened before the first insert, so that discard() below covers the job as well as its tasks.
    ItemScope inserts(context);
    const auto job = KXFactorySupport::objectForID<KXRelinkJob>(
        KXJobFactory::relinkJobIDWithName(name, searched, folderID, projectID, context), context);
    if (!job)
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation failed to create verifyJobId"));
    const auto tasks = KXTaskFactory::relinkTaskIDsForVideoResourceIDs(*resources, *paths, projectID, replaceMissing(), context);
    const KPManagedObjectID id =
        tasks ? KXJobRegistrationSupport::completeJob(job, *tasks, projectInfoID(), true, context) : KPManagedObjectID();
    // Null either because the task factory gave no list or because completeJob() refused; both
    // undo the inserts.
    if (id.isNull()) {
        inserts.discard();
        return failWithLoggedError(QStringLiteral("KXRegisterVerifyAndTasksOperation failed to create relink tasks"));
    }
    // Keep first, then publish the identifier, then end the context scope: from here on no step
    // fails the registration.
    inserts.keep();
    setJobID(id);
    scope.end();
}
