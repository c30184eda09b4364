/*
 * Creates the application's operation queues once and keeps the widths of the two job queues in
 * step with the user defaults. The constructor registers the defaults, builds the queues and
 * observes defaults changes, which lead back to updateConcurrentJobsCount. Apart from that it
 * keeps a list of futures, one for each abort noted, which can be polled or waited for;
 * mAbortsMutex guards the list but is not held while waiting.
 */
#include "jobs/engine/dispatch/KXOperationManager.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"

#include <algorithm>
#include <atomic>
#include <chrono>

KP_REGISTER_SINGLETON_CLASS(KXOperationManager, KPObject, KXOperationManager::sharedManagerRef);

namespace {
std::atomic<KXOperationManager*> sKXExistingOperationManager{nullptr};
} // namespace

std::shared_ptr<KXOperationManager> KXOperationManager::sharedManagerRef()
{
    // Alive for the whole process: never released.
    static std::shared_ptr<KXOperationManager>* shared = [] {
        auto* made = new std::shared_ptr<KXOperationManager>(std::make_shared<KXOperationManager>());
        // Published only after construction, so existingSharedManager gives either null or a
        // complete manager and never creates one.
        sKXExistingOperationManager.store(made->get());
        return made;
    }();
    return *shared;
}

KXOperationManager* KXOperationManager::existingSharedManager()
{
    return sKXExistingOperationManager.load();
}

KXOperationManager& KXOperationManager::sharedManager()
{
    return *sharedManagerRef();
}

KXOperationManager::KXOperationManager()
{
    KPUserDefaults::standardUserDefaults().registerDefaults(
        {{KXMaxConcurrentJobsCountKey, 1}, {KXMaxConcurrentRenderJobsCountKey, 1}});
    mGenericJobOperationQueue = std::make_shared<KPOperationQueue>();
    mGenericJobOperationQueue->setName(QStringLiteral("genericJobOperationQueue"));
    mRenderingJobOperationQueue = std::make_shared<KPOperationQueue>();
    mRenderingJobOperationQueue->setName(QStringLiteral("renderingJobOperationQueue"));
    // Needs both job queues to exist already, as does the observer set up next, which calls the
    // same method.
    updateConcurrentJobsCount();
    // The change notification names no key: both widths are read again on every change.
    mDefaultsObservation = KPNotificationObservation(KPUserDefaultsDidChangeNotification, nullptr,
                                                     [this](const KPNotification&) { updateConcurrentJobsCount(); });
    mMainOperationQueue = std::make_shared<KPOperationQueue>();
    mMainOperationQueue->setName(QStringLiteral("mainOperationQueue"));
    mMainOperationQueue->setMaxConcurrentOperationCount(1);
}

KXOperationManager::~KXOperationManager() = default;

qint64 KXOperationManager::clampedJobWidth(qint64 value)
{
    // For example, a stored 0 or -3 gives a width of 1, while 4 stays 4.
    return value < 1 ? 1 : value;
}

void KXOperationManager::updateConcurrentJobsCount()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    mGenericJobOperationQueue->setMaxConcurrentOperationCount(
        clampedJobWidth(defaults.integerForKey(KXMaxConcurrentJobsCountKey)));
    mRenderingJobOperationQueue->setMaxConcurrentOperationCount(
        clampedJobWidth(defaults.integerForKey(KXMaxConcurrentRenderJobsCountKey)));
}

void KXOperationManager::noteAbortInProgress(std::shared_future<void> stopped)
{
    std::lock_guard lock(mAbortsMutex);
    mAborts.push_back(std::move(stopped));
}

bool KXOperationManager::hasAbortsInProgress()
{
    std::lock_guard lock(mAbortsMutex);
    return std::any_of(mAborts.begin(), mAborts.end(), [](const std::shared_future<void>& stopped) {
        // A wait of zero seconds only asks for the state, so this does not block on a worker.
        return stopped.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    });
}

bool KXOperationManager::waitUntilAbortedJobsStopped()
{
    if (KPMainThread::isMainThread())
        return false;
    // Each round takes the whole list and waits for it without the mutex, so new aborts can be
    // noted meanwhile; the next round picks them up, and only an empty list ends the loop.
    for (;;) {
        std::vector<std::shared_future<void>> aborts;
        {
            std::lock_guard lock(mAbortsMutex);
            aborts.swap(mAborts);
        }
        if (aborts.empty())
            return true;
        for (const std::shared_future<void>& stopped : aborts)
            stopped.wait();
    }
}
