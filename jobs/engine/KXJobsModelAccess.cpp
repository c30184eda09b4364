/*
 * Gives the job engine its library manager and contexts, and reads or writes the states of jobs
 * and tasks. A manager set by hand wins over the registry's instance and takes effect from the
 * next lookup. The state tests compare the stored identifier with those of the shared states, and
 * the job-level subtask tests apply the task-level ones to the children. They take no lock
 * themselves, so the caller must be where the object's context may be read.
 */
#include "jobs/engine/KXJobsModelAccess.h"

#include "datastore/KDModelManager.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXRenderJob.h"
#include "model/KXWorkState.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<KDModelManager*> kxJobsModelManagerOverride{nullptr};

KDModelManager* kxJobsRegistryModelManager()
{
    // The lock covers lookup and storage, so two first callers cannot both fetch an instance. A
    // null answer is not kept and the registry is asked again next time. An instance once found is
    // held from then on, which keeps the returned bare pointer valid; one of another type gives
    // null.
    static std::mutex mutex;
    static KPObjectRef instance;
    std::lock_guard lock(mutex);
    if (!instance)
        instance = KUExtensionRegistry::sharedInstanceForRole(KXJobsModelAccess::KXModelManagerRole);
    return dynamic_cast<KDModelManager*>(instance.get());
}
} // namespace

KDModelManager* KXJobsModelAccess::modelManager()
{
    if (KDModelManager* manager = kxJobsModelManagerOverride.load())
        return manager;
    return kxJobsRegistryModelManager();
}

void KXJobsModelAccess::setModelManager(KDModelManager* manager)
{
    kxJobsModelManagerOverride.store(manager);
}

std::shared_ptr<KDManagedObjectContext> KXJobsModelAccess::mainContext()
{
    KDModelManager* manager = modelManager();
    return manager ? manager->managedObjectContextWithName(KXMainContextName) : nullptr;
}

// The manager is read once and kept, so the destructor deregisters from the manager that
// registered the context even if setModelManager() has changed it meanwhile. The manager must
// outlive this object.
KXJobsModelAccess::BackgroundContext::BackgroundContext(const QString& name) : mManager(modelManager())
{
    if (!mManager)
        return;
    mContext = mManager->registerNewBackgroundManagedObjectContextWithName(name);
    if (mContext)
        mContext->lock();
}

KXJobsModelAccess::BackgroundContext::~BackgroundContext()
{
    if (!mContext)
        return;
    mContext->unlock();
    mManager->deregisterManagedObjectContext(mContext);
}

KXWorkStateRef KXJobStates::stateOfTask(const KXActivityTask& task)
{
    return KXWorkState::workStateWithIdentifier(task.stateIdentifier());
}

KXWorkStateRef KXJobStates::stateOfJob(const KXActivityJob& job)
{
    return KXWorkState::workStateWithIdentifier(job.stateIdentifier());
}

void KXJobStates::setStateOfTask(KXActivityTask& task, const KXWorkStateRef& state)
{
    // No state is stored as a null string, which the tests below take as neither started nor
    // finished.
    task.setStateIdentifier(state ? state->identifier() : QString());
}

void KXJobStates::setStateOfJob(KXActivityJob& job, const KXWorkStateRef& state)
{
    job.setStateIdentifier(state ? state->identifier() : QString());
}

namespace {
// The identifiers of the shared states, read once: the tests below run for every status of a
// batch and compare the stored identifier, as the registry would find the same state by it.
struct KXJobStateIdentifiers
{
    QString started = KXWorkState::startedWorkState()->identifier();
    QString succeeded = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    QString failed = KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
};

const KXJobStateIdentifiers& kxJobStateIdentifiers()
{
    static const KXJobStateIdentifiers identifiers;
    return identifiers;
}

bool kxStateIdentifierIsFinished(const QString& identifier)
{
    const KXJobStateIdentifiers& ids = kxJobStateIdentifiers();
    // An unset state is ruled out first, so it can never match a shared state whose identifier is
    // empty.
    return !identifier.isEmpty() && (identifier == ids.succeeded || identifier == ids.failed);
}
} // namespace

bool KXJobStates::taskIsStarted(const KXActivityTask& task)
{
    const QString identifier = task.stateIdentifier();
    return (!identifier.isEmpty() && identifier == kxJobStateIdentifiers().started) ||
           kxStateIdentifierIsFinished(identifier);
}

bool KXJobStates::taskIsFinished(const KXActivityTask& task)
{
    return kxStateIdentifierIsFinished(task.stateIdentifier());
}

bool KXJobStates::taskIsFailed(const KXActivityTask& task)
{
    const QString identifier = task.stateIdentifier();
    return !identifier.isEmpty() && identifier == kxJobStateIdentifiers().failed;
}

bool KXJobStates::jobIsFinished(const KXActivityJob& job)
{
    return kxStateIdentifierIsFinished(job.stateIdentifier());
}

bool KXJobStates::anySubtaskIsStarted(const KXActivityJob& job)
{
    for (const KXActivityTaskRef& task : job.children())
        if (task && taskIsStarted(*task))
            return true;
    return false;
}

bool KXJobStates::anySubtaskIsFailed(const KXActivityJob& job)
{
    for (const KXActivityTaskRef& task : job.children())
        if (task && taskIsFailed(*task))
            return true;
    return false;
}

bool KXJobStates::allSubtasksAreFinished(const KXActivityJob& job)
{
    // Null children are skipped. With tasks that are succeeded, failed and started, the loop stops
    // at the third and returns false; once that one ends either way, the result is true.
    for (const KXActivityTaskRef& task : job.children())
        if (task && !taskIsFinished(*task))
            return false;
    return true;
}

QString KXJobStates::operationQueueName(const KXActivityJob& job)
{
    // The cast also accepts subclasses of the render job, unlike the operation factory, which goes
    // by the exact class.
    return dynamic_cast<const KXRenderJob*>(&job) ? QStringLiteral("rendering") : QStringLiteral("generic");
}
