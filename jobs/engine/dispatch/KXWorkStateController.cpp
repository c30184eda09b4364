/*
 * Answers how many and which jobs are queued, running, or finished and not yet read, and passes
 * the dispatcher's updates on to its own delegate and to notification observers. Counts are asked
 * of the library on every call, while the job lists go through kxWorkStateJobs, which keeps the
 * last result until the context or its fetch stamp changes. For the unread jobs, an optional
 * delegate names those already read, which are then taken off the result. Making the shared
 * controller also makes it the delegate of the shared dispatcher, so no update reaches it before
 * that.
 */
#include "jobs/engine/dispatch/KXWorkStateController.h"

#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXActivityJob.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"
#include "logging/KULogger.h"
#include "platform/store/KPFetchRequest.h"

#include <mutex>

KP_REGISTER_SINGLETON_CLASS(KXWorkStateController, KPObject, KXWorkStateController::sharedControllerRef);

namespace {
const QString kKXWorkStateJobEntity = QStringLiteral("ActivityJob");
const QString kKXWorkStateRenderJobEntity = QStringLiteral("RenderJob");

// Expects a list of one or two states; it must not be empty, since the first is read in either
// case.
KPPredicateRef kxStatePredicate(const QList<KXWorkStateRef>& states)
{
    if (states.size() == 1)
        return KPPredicate::predicateWithFormat(QStringLiteral("( stateIdentifier == %@ )"), {states[0]->identifier()});
    return KPPredicate::predicateWithFormat(QStringLiteral("( stateIdentifier == %@ ) OR ( stateIdentifier == %@ )"),
                                            {states[0]->identifier(), states[1]->identifier()});
}

KPPredicateRef kxUnreadPredicate(const KXWorkStateRef& state)
{
    return KPPredicate::predicateWithFormat(QStringLiteral("( stateIdentifier == %@ ) AND (readFlag == %@)"),
                                            {state->identifier(), false});
}

quint64 kxWorkStateCount(const QString& entity, const KPPredicateRef& predicate)
{
    auto context = KXJobsModelAccess::mainContext();
    // Without a main context the answer is 0.
    return context ? KDFetchUtility::countOfObjectsForEntity(entity, predicate, context.get()) : 0;
}

// One list's jobs as last fetched, kept while a fetch of the same context would answer the same
// (the job status area and the activity views ask for the lists again at every refresh).
struct KXWorkStateJobList
{
    explicit KXWorkStateJobList(KPPredicateRef listPredicate) : predicate(std::move(listPredicate)) {}
    const KPPredicateRef predicate;
    // Guards context, stamp and jobs; the predicate never changes and is read without it. It is
    // not held during a fetch.
    std::mutex lock;
    std::weak_ptr<KDManagedObjectContext> context;
    KPManagedObjectContext::FetchStamp stamp;
    QList<KXActivityJobRef> jobs;
};

std::optional<KPManagedObjectContext::FetchStamp> kxFetchStamp(KDManagedObjectContext& context)
{
    context.lock();
    const auto stamp = context.fetchStamp();
    context.unlock();
    return stamp;
}

QList<KXActivityJobRef> kxWorkStateJobs(KXWorkStateJobList& list)
{
    QList<KXActivityJobRef> jobs;
    auto context = KXJobsModelAccess::mainContext();
    if (!context) {
        // Without a library nothing is kept of the last one.
        std::lock_guard guard(list.lock);
        list.context.reset();
        list.jobs.clear();
        return jobs;
    }
    // Taken before the fetch and compared again after it. If the two differ, the jobs are returned
    // but not kept, since a change may have come in between; without a stamp nothing is kept
    // either.
    const auto stamp = kxFetchStamp(*context);
    if (stamp) {
        std::lock_guard guard(list.lock);
        // The context is compared too, because an equal stamp from another context says nothing
        // about this one.
        if (list.stamp == *stamp && list.context.lock() == context)
            return list.jobs;
    }
    KPFetchRequest request(kKXWorkStateJobEntity);
    request.setIncludesSubentities(true);
    request.setPredicate(list.predicate);
    KPError error;
    context->lock();
    const QList<KPManagedObjectRef> objects = context->executeFetchRequest(request, &error);
    context->unlock();
    // On a failed fetch the caller gets an empty list, and what was kept before stays as it was.
    if (!error.isNull()) {
        KU_LOG_FUNCTION(0, "error", KDLogModule, kpFormat("Error fetching Objects for Entity %@ ", kKXWorkStateJobEntity));
        return jobs;
    }
    for (const KPManagedObjectRef& object : objects)
        if (auto job = std::dynamic_pointer_cast<KXActivityJob>(object))
            jobs.append(job);
    // Kept only when nothing changed during the fetch either.
    if (stamp && kxFetchStamp(*context) == stamp) {
        std::lock_guard guard(list.lock);
        list.context = context;
        list.stamp = *stamp;
        list.jobs = jobs;
    }
    return jobs;
}

KXWorkStateJobList& kxRunningJobList()
{
    static KXWorkStateJobList list(kxStatePredicate({KXWorkState::startedWorkState()}));
    return list;
}

KXWorkStateJobList& kxUnreadJobList(bool failed)
{
    // One list for each outcome, so that asking for failed and successful jobs in turn does not
    // push the other's result out.
    static KXWorkStateJobList unreadFailed(kxUnreadPredicate(KXWorkState::finishedUnsuccessfullyWorkState()));
    static KXWorkStateJobList unreadSuccessful(kxUnreadPredicate(KXWorkState::finishedSuccessfullyWorkState()));
    return failed ? unreadFailed : unreadSuccessful;
}

// Works on its own copy, so the kept list does not lose the jobs taken out. Without a value from
// the delegate the jobs pass unchanged.
QList<KXActivityJobRef> kxWithoutReadJobs(QList<KXActivityJobRef> jobs, const std::optional<QList<KXActivityJobRef>>& read)
{
    if (read)
        for (const KXActivityJobRef& job : *read)
            jobs.removeAll(job);
    return jobs;
}

// The mend of the unsigned subtraction: a read count above the fetched one gives 0.
quint64 kxSaturatingDifference(quint64 count, const std::optional<quint64>& read)
{
    if (!read)
        return count;
    // With 5 fetched and 2 read this gives 3; with 2 fetched and 5 read it gives 0 instead of
    // wrapping round to a huge unsigned number.
    return *read >= count ? 0 : count - *read;
}
} // namespace

std::shared_ptr<KXWorkStateController> KXWorkStateController::sharedControllerRef()
{
    static std::shared_ptr<KXWorkStateController>* shared = [] {
        auto* controller = new std::shared_ptr<KXWorkStateController>(std::make_shared<KXWorkStateController>());
        // The dispatcher keeps a bare pointer, which stays valid because the controller is never
        // deleted.
        KXWorkDispatcher::sharedDispatcher().setDelegate(controller->get());
        return controller;
    }();
    return *shared;
}

KXWorkStateController& KXWorkStateController::sharedController()
{
    return *sharedControllerRef();
}

quint64 KXWorkStateController::queuedJobsCount() const
{
    return kxWorkStateCount(kKXWorkStateJobEntity, kxStatePredicate({KXWorkState::scheduledWorkState()}));
}

QList<KXActivityJobRef> KXWorkStateController::runningJobs() const
{
    return kxWorkStateJobs(kxRunningJobList());
}

quint64 KXWorkStateController::runningJobsCount() const
{
    return kxWorkStateCount(kKXWorkStateJobEntity, kxStatePredicate({KXWorkState::startedWorkState()}));
}

quint64 KXWorkStateController::queuedAndRunningJobsCount() const
{
    // Both states are counted in one request; with two requests, a job that started in between
    // could be counted twice or missed.
    return kxWorkStateCount(kKXWorkStateJobEntity,
                            kxStatePredicate({KXWorkState::startedWorkState(), KXWorkState::scheduledWorkState()}));
}

quint64 KXWorkStateController::queuedAndRunningRenderJobsCount() const
{
    return kxWorkStateCount(kKXWorkStateRenderJobEntity,
                            kxStatePredicate({KXWorkState::startedWorkState(), KXWorkState::scheduledWorkState()}));
}

QList<KXActivityJobRef> KXWorkStateController::unreadFailedJobs()
{
    // Jobs the delegate reports as read are left out even though their readFlag in the library is
    // still false.
    KXWorkStateItemsReadDelegate* d = itemsReadDelegate();
    return kxWithoutReadJobs(kxWorkStateJobs(kxUnreadJobList(true)),
                             d ? d->readFailedJobsForWorkStateController(this) : std::nullopt);
}

quint64 KXWorkStateController::unreadFailedJobsCount()
{
    KXWorkStateItemsReadDelegate* d = itemsReadDelegate();
    // Only numbers are subtracted here, so the delegate's count must cover just jobs that the
    // fetch still counts as unread.
    return kxSaturatingDifference(
        kxWorkStateCount(kKXWorkStateJobEntity, kxUnreadPredicate(KXWorkState::finishedUnsuccessfullyWorkState())),
        d ? d->readFailedJobsCountForWorkStateController(this) : std::nullopt);
}

QList<KXActivityJobRef> KXWorkStateController::unreadSuccessfulJobs()
{
    KXWorkStateItemsReadDelegate* d = itemsReadDelegate();
    return kxWithoutReadJobs(kxWorkStateJobs(kxUnreadJobList(false)),
                             d ? d->readSuccessfulJobsForWorkStateController(this) : std::nullopt);
}

quint64 KXWorkStateController::unreadSuccessfulJobsCount()
{
    KXWorkStateItemsReadDelegate* d = itemsReadDelegate();
    return kxSaturatingDifference(
        kxWorkStateCount(kKXWorkStateJobEntity, kxUnreadPredicate(KXWorkState::finishedSuccessfullyWorkState())),
        d ? d->readSuccessfulJobsCountForWorkStateController(this) : std::nullopt);
}

void KXWorkStateController::workDispatcherDidUpdate(KXWorkDispatcher*)
{
    didUpdateWorkStatus();
}

void KXWorkStateController::workDispatcherDidUpdateJobState(KXWorkDispatcher*)
{
    // The didUpdateDelegate is not called for this; the dispatcher has already reported the
    // general update by then.
    KPNotificationCenter::defaultCenter().post(KXWorkStateControllerDidUpdateJobStateNotification, this);
}

void KXWorkStateController::didUpdateWorkStatus()
{
    // The delegate hears of the update before the notification is posted.
    if (KXWorkStateDidUpdateDelegate* d = didUpdateDelegate())
        d->didUpdateWorkStateOfController(this);
    KPNotificationCenter::defaultCenter().post(KXWorkStateControllerDidUpdateNotification, this);
}
