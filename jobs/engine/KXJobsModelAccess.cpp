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
    task.setStateIdentifier(state ? state->identifier() : QString());
}

void KXJobStates::setStateOfJob(KXActivityJob& job, const KXWorkStateRef& state)
{
    job.setStateIdentifier(state ? state->identifier() : QString());
}

namespace {
bool kxStateIsFinished(const KXWorkStateRef& state)
{
    return state && (state == KXWorkState::finishedSuccessfullyWorkState() ||
                     state == KXWorkState::finishedUnsuccessfullyWorkState());
}
} // namespace

bool KXJobStates::taskIsStarted(const KXActivityTask& task)
{
    const KXWorkStateRef state = stateOfTask(task);
    return state == KXWorkState::startedWorkState() || kxStateIsFinished(state);
}

bool KXJobStates::taskIsFinished(const KXActivityTask& task)
{
    return kxStateIsFinished(stateOfTask(task));
}

bool KXJobStates::taskIsFailed(const KXActivityTask& task)
{
    return stateOfTask(task) == KXWorkState::finishedUnsuccessfullyWorkState();
}

bool KXJobStates::jobIsFinished(const KXActivityJob& job)
{
    return kxStateIsFinished(stateOfJob(job));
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
    for (const KXActivityTaskRef& task : job.children())
        if (task && !taskIsFinished(*task))
            return false;
    return true;
}

QString KXJobStates::operationQueueName(const KXActivityJob& job)
{
    return dynamic_cast<const KXRenderJob*>(&job) ? QStringLiteral("rendering") : QStringLiteral("generic");
}
