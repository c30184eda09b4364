/*
 * Registers a copy job with its tasks, either an offload job for a scanned path or a copy job for
 * a library folder. main first fills missing inputs from the providers, then creates the job,
 * loads the objects the tasks will use, has the task factory make the tasks and attaches them to
 * the job. Everything inserted belongs to one item scope, so a refusal leaves neither a job
 * without tasks nor stray tasks behind. The inputs are shared with the getters and setters under
 * one mutex, and the job's identifier is set last, just before the context scope ends.
 */
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXFactorySupport.h"
#include "model/KXActivityTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/store/KPFetchRequest.h"

namespace {
QString kxRegisterCopyJobIDText(const KPManagedObjectID& id)
{
    return id.isNull() ? QStringLiteral("(null)") : id.description();
}

// The registered owners, their file resources and versions, and the copy tasks that use those
// (the inverses the new tasks join), read in a few queries in place of one read per object: the
// copy task factory then finds them loaded in the context.
void kxRegisterCopyPrefetchOwned(const KXObjectIDList& owners, KDManagedObjectContext* context)
{
    // Limits how many identifiers go into one query. With 1200 owners the slices are 0 to 499, 500
    // to 999 and 1000 to 1199, so the two entities take six queries in place of thousands of
    // single reads.
    constexpr qsizetype kRegisterCopyPrefetchSlice = 500;
    QList<KPManagedObjectRef> ownerObjects;
    ownerObjects.reserve(owners.size());
    // Identifiers that yield no object are left out; this only loads ahead, so a gap here is no
    // failure.
    for (const KPManagedObjectID& id : owners)
        if (KPManagedObjectRef owner = context->objectWithID(id))
            ownerObjects.append(owner);
    context->prefetchObjects(ownerObjects);
    // Each entity is paired with its own relationship to the copy tasks, which is loaded along
    // with the objects fetched.
    const std::pair<QString, QString> owned[] = {{QStringLiteral("FileResource"), QStringLiteral("sourceOfCopyTasks")},
                                                 {QStringLiteral("Version"), QStringLiteral("usedByCopyTasks")}};
    for (const auto& [entity, copyTasks] : owned)
        for (qsizetype first = 0; first < owners.size(); first += kRegisterCopyPrefetchSlice) {
            QVariantList ids;
            // The last slice may be shorter, so its end is capped at the size of the list.
            for (qsizetype i = first; i < std::min(owners.size(), first + kRegisterCopyPrefetchSlice); ++i)
                ids.append(QVariant::fromValue(owners.at(i)));
            KPFetchRequest request(entity);
            request.setPredicate(KPStorePredicate::comparison(QStringLiteral("owner"), KPComparisonOperator::In, ids));
            context->prefetchObjects(context->executeFetchRequest(request), {copyTasks});
        }
}
} // namespace

// The other constructors delegate to this one. Used alone, it leaves the resource list, the
// version list and the copy options unset.
KXRegisterCopyJobsAndTasksOperation::KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs,
                                                                         const KPManagedObjectID& projectInfoID)
    : KXRegisterJobsAndTasksOperation(projectInfoID), mDestinationPathIDs(destinationPathIDs)
{
}

KXRegisterCopyJobsAndTasksOperation::KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs,
                                                                         const KXObjectIDList& videoResourceIDs,
                                                                         const KXObjectIDList& versionIDs,
                                                                         const KPManagedObjectID& generalCopyOptionBlobID,
                                                                         const KPManagedObjectID& projectInfoID)
    : KXRegisterCopyJobsAndTasksOperation(destinationPathIDs, projectInfoID)
{
    // A delegating constructor cannot initialise members itself, hence the assignments. Both lists
    // now have a value, so even an empty one keeps the providers from being asked.
    mVideoResourceIDs = videoResourceIDs;
    mVersionIDs = versionIDs;
    mGeneralCopyOptionBlobID = generalCopyOptionBlobID;
}

KXRegisterCopyJobsAndTasksOperation::KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs,
                                                                         const KXObjectIDList& videoResourceIDs,
                                                                         const KXObjectIDList& versionIDs,
                                                                         const KPOperationRef& copyOptionBlobProvider,
                                                                         const KPManagedObjectID& projectInfoID)
    : KXRegisterCopyJobsAndTasksOperation(destinationPathIDs, projectInfoID)
{
    mVideoResourceIDs = videoResourceIDs;
    mVersionIDs = versionIDs;
    // Only the copy options are open here; they are fetched from this provider when main runs.
    mCopyOptionsBlobProvider = copyOptionBlobProvider;
}

KXRegisterCopyJobsAndTasksOperation::KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs,
                                                                         const KPOperationRef& versionProvider,
                                                                         const KPOperationRef& videoResourceProvider,
                                                                         const KPOperationRef& copyOptionBlobProvider,
                                                                         const KPManagedObjectID& projectInfoID)
    : KXRegisterCopyJobsAndTasksOperation(destinationPathIDs, projectInfoID)
{
    // Nothing but the destinations is known yet, so these three providers have to deliver the rest
    // before main can register a job.
    mVideoVersionProvider = versionProvider;
    mVideoResourceProvider = videoResourceProvider;
    mCopyOptionsBlobProvider = copyOptionBlobProvider;
}

KXObjectIDList KXRegisterCopyJobsAndTasksOperation::destinationPathObjectIDs() const
{
    std::lock_guard lock(mInputsMutex);
    return mDestinationPathIDs;
}

// Without a value until the list is given or main has taken it from the provider.
std::optional<KXObjectIDList> KXRegisterCopyJobsAndTasksOperation::videoResourceIDs() const
{
    std::lock_guard lock(mInputsMutex);
    return mVideoResourceIDs;
}

std::optional<KXObjectIDList> KXRegisterCopyJobsAndTasksOperation::versionIDs() const
{
    std::lock_guard lock(mInputsMutex);
    return mVersionIDs;
}

KPManagedObjectID KXRegisterCopyJobsAndTasksOperation::generalCopyOptionBlobID() const
{
    std::lock_guard lock(mInputsMutex);
    return mGeneralCopyOptionBlobID;
}

QString KXRegisterCopyJobsAndTasksOperation::absoluteScanPath() const
{
    std::lock_guard lock(mInputsMutex);
    return mAbsoluteScanPath;
}

void KXRegisterCopyJobsAndTasksOperation::setAbsoluteScanPath(const QString& path)
{
    std::lock_guard lock(mInputsMutex);
    mAbsoluteScanPath = path;
}

QVariant KXRegisterCopyJobsAndTasksOperation::fileIgnorePredicate() const
{
    std::lock_guard lock(mInputsMutex);
    return mFileIgnorePredicate;
}

void KXRegisterCopyJobsAndTasksOperation::setFileIgnorePredicate(const QVariant& predicate)
{
    std::lock_guard lock(mInputsMutex);
    mFileIgnorePredicate = predicate;
}

// Used as the source only when no scan path is set.
KPManagedObjectID KXRegisterCopyJobsAndTasksOperation::sourceFolderID() const
{
    std::lock_guard lock(mInputsMutex);
    return mSourceFolderID;
}

void KXRegisterCopyJobsAndTasksOperation::setSourceFolderID(const KPManagedObjectID& id)
{
    std::lock_guard lock(mInputsMutex);
    mSourceFolderID = id;
}

// Only the folder's name is used, as an input of the task factory; the destinations themselves are
// the destination path IDs.
KPManagedObjectID KXRegisterCopyJobsAndTasksOperation::destinationFolderID() const
{
    std::lock_guard lock(mInputsMutex);
    return mDestinationFolderID;
}

void KXRegisterCopyJobsAndTasksOperation::setDestinationFolderID(const KPManagedObjectID& id)
{
    std::lock_guard lock(mInputsMutex);
    mDestinationFolderID = id;
}

// Fills the resource list, the version list and the copy options, in that order, asking a provider
// only for what is missing. At the first input that stays missing it reports the failure and
// returns false, and the caller must stop without reporting again. Inputs filled before that stay
// filled.
bool KXRegisterCopyJobsAndTasksOperation::fillInputsFromProviders()
{
    std::unique_lock lock(mInputsMutex);
    if (!mVideoResourceIDs) {
        if (const auto provider = mVideoResourceProvider.get()) {
            mVideoResourceIDs = provider->videoResourceIDs();
            // The same operation may also name the owners of these resources. It is remembered
            // only when the resources come from it, so a list given directly leads to no bulk
            // loading through this provider.
            mResourceOwnerProvider = mVideoResourceProvider.operation();
        }
        if (!mVideoResourceIDs) {
            // Released before the failure is reported, so that nothing the report sets off runs
            // under the lock. The two failures below do the same.
            lock.unlock();
            failWithLoggedError(QStringLiteral("KXRegisterJobsAndTasksOperation needs dependency to fill nil-valued videoResourceIDs"));
            return false;
        }
    }
    if (!mVersionIDs) {
        if (const auto provider = mVideoVersionProvider.get())
            mVersionIDs = provider->versionIDs();
        // Only a missing provider leads here, as a provider returns a list; an empty list counts
        // as filled.
        if (!mVersionIDs) {
            lock.unlock();
            failWithLoggedError(QStringLiteral("KXRegisterJobsAndTasksOperation needs dependency to fill nil-valued versionIDs"));
            return false;
        }
    }
    if (mGeneralCopyOptionBlobID.isNull()) {
        if (const auto provider = mCopyOptionsBlobProvider.get())
            mGeneralCopyOptionBlobID = provider->theCopyOptionBlobID();
        // Unlike the lists, the identifier has no separate unset state, so a provider that returns
        // a null one fails here as well.
        if (mGeneralCopyOptionBlobID.isNull()) {
            lock.unlock();
            failWithLoggedError(
                QStringLiteral("KXRegisterJobsAndTasksOperation needs dependency to fill nil-valued generalCopyOptionBlobID"));
            return false;
        }
    }
    return true;
}

// Describes the inputs that decided the job. Unset values read "(null)", and the destinations are
// joined in parentheses, so none of them gives "()".
QString KXRegisterCopyJobsAndTasksOperation::missingJobText() const
{
    QStringList destinations;
    for (const KPManagedObjectID& id : destinationPathObjectIDs())
        destinations.append(id.description());
    const QString scanPath = absoluteScanPath();
    return kpFormat("copyJobID is null! absoluteScanPath:%@ sourceFolderID:%@ destinationPathObjectIDs:%@",
                    scanPath.isNull() ? QStringLiteral("(null)") : scanPath, kxRegisterCopyJobIDText(sourceFolderID()),
                    QStringLiteral("(%1)").arg(destinations.join(QStringLiteral(", "))));
}

void KXRegisterCopyJobsAndTasksOperation::main()
{
    // Clears an earlier result, so that no failure below leaves an old identifier for readers to
    // pick up.
    setJobID({});
    if (!fillInputsFromProviders())
        return;
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context) {
        failWithoutLibrary();
        return;
    }
    // The job is one item: on a refusal or an exception nothing of it stays in the context.
    ItemScope job(context);
    // Declared after the context scope, the item scope is destroyed before it on each way out.
    const QString scanPath = absoluteScanPath();
    const KXObjectIDList destinations = destinationPathObjectIDs();
    KPManagedObjectID jobID;
    QString sourceFolderName;
    // The scan path wins when a source folder is set too. With neither, the job ID stays null and
    // the check on the registered job ends the run.
    if (!scanPath.isNull()) {
        // The source path needs no identifier of its own: only the job's is handed on.
        const KXDestinationPathRef sourcePath = XMManagedObjectContext::insertNewPathWithFilePath(context, scanPath);
        jobID = KUManagedObjectCopying::permanentObjectID(KXJobFactory::offloadJobWithSourcePath(sourcePath, destinations, context));
        // For an offload the tasks are given the scanned folder's own name, so a path ending in
        // /CARD/A001 gives A001.
        sourceFolderName = kpLastPathComponent(scanPath);
    } else if (const KPManagedObjectID folderID = sourceFolderID(); !folderID.isNull()) {
        jobID = KXJobFactory::copyJobIDWithSourceFolderID(folderID, destinations, context);
        if (const auto folder = KXFactorySupport::objectForID<KXFolder>(folderID, context))
            sourceFolderName = folder->name();
    }
    QString destinationFolderName;
    // Optional: without a destination folder the name stays null and the registration goes on.
    if (const auto folder = KXFactorySupport::objectForID<KXFolder>(destinationFolderID(), context))
        destinationFolderName = folder->name();
    // One check covers each way to get no job: no source, a refusal by the factory, or an
    // identifier that leads to no activity job.
    const KXActivityJobRef registered = KXFactorySupport::objectForID<KXActivityJob>(jobID, context);
    if (!registered) {
        // Discarded before the scope ends, so the source path inserted for an offload does not
        // stay in the context.
        job.discard();
        failWithLoggedError(missingJobText());
        scope.end();
        return;
    }
    // A resource provider that also names the registered owners (the chain's aggregation) lets
    // their resources and versions be read in bulk; without one the factory reads them one by one.
    std::shared_ptr<KXResourceOwnerProvider> owners;
    {
        // The lock covers only taking the shared pointer. It keeps the provider alive during the
        // bulk read, which runs unlocked.
        std::lock_guard lock(mInputsMutex);
        owners = mResourceOwnerProvider.get();
    }
    // Must come before the task factory runs, since the factory is what profits from the loaded
    // objects.
    if (owners)
        kxRegisterCopyPrefetchOwned(owners->resourceOwnerIDs(), context);
    QString failureReason;
    // The factory gets the job's identifier, not the job, and reports through failureReason why it
    // made no tasks.
    const std::optional<KXObjectIDList> taskIDs = KXTaskFactory::copyTasksIDsWithDestinationPathIDs(
        destinations, sourceFolderName, destinationFolderName, videoResourceIDs().value_or(KXObjectIDList()),
        versionIDs().value_or(KXObjectIDList()), generalCopyOptionBlobID(), jobID, context, &failureReason);
    // The tasks are needed as objects to become the job's children. Identifiers that cannot be
    // turned into them count as the same failure as having no tasks.
    const auto tasks = taskIDs ? KXFactorySupport::objectsForIDs<KXActivityTask>(*taskIDs, context) : std::nullopt;
    if (!tasks) {
        // By now the job and perhaps some of its tasks exist; all of them go together.
        job.discard();
        QString text = kpFormat("%@ could not create the copy tasks of job %@", className(), jobID.description());
        if (!failureReason.isEmpty())
            text += QStringLiteral(": ") + failureReason;
        failWithLoggedError(text);
        scope.end();
        return;
    }
    assignProject(registered, context);
    // The ignore predicate is handed only to an offload job; for a job of another class it is left
    // unused.
    if (const auto offload = std::dynamic_pointer_cast<KXOffloadJob>(registered))
        offload->setFileIgnorePredicate(fileIgnorePredicate());
    registered->setChildren(*tasks);
    // Set after the project, the predicate and the tasks, so the job becomes scheduled only when
    // it is complete.
    registered->setState(KXWorkState::scheduledWorkState());
    // From here on the inserts stay. An exception in any earlier step would still have removed the
    // whole job.
    job.keep();
    setJobID(jobID);
    scope.end();
}
