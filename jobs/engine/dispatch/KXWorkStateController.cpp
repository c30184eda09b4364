#include "jobs/engine/dispatch/KXWorkStateController.h"

#include "datastore/KDFetchUtility.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXActivityJob.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPNotificationCenter.h"

KP_REGISTER_SINGLETON_CLASS(KXWorkStateController, KPObject, KXWorkStateController::sharedControllerRef);

namespace {
const QString kKXWorkStateJobEntity = QStringLiteral("ActivityJob");
const QString kKXWorkStateRenderJobEntity = QStringLiteral("RenderJob");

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
    return context ? KDFetchUtility::countOfObjectsForEntity(entity, predicate, context.get()) : 0;
}

QList<KXActivityJobRef> kxWorkStateJobs(const KPPredicateRef& predicate)
{
    QList<KXActivityJobRef> jobs;
    auto context = KXJobsModelAccess::mainContext();
    if (!context)
        return jobs;
    if (const auto objects = KDFetchUtility::allObjectsForEntity(kKXWorkStateJobEntity, predicate, context.get()))
        for (const KPManagedObjectRef& object : *objects)
            if (auto job = std::dynamic_pointer_cast<KXActivityJob>(object))
                jobs.append(job);
    return jobs;
}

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
    return *read >= count ? 0 : count - *read;
}
} // namespace

std::shared_ptr<KXWorkStateController> KXWorkStateController::sharedControllerRef()
{
    static std::shared_ptr<KXWorkStateController>* shared = [] {
        auto* controller = new std::shared_ptr<KXWorkStateController>(std::make_shared<KXWorkStateController>());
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
    return kxWorkStateJobs(kxStatePredicate({KXWorkState::startedWorkState()}));
}

quint64 KXWorkStateController::runningJobsCount() const
{
    return kxWorkStateCount(kKXWorkStateJobEntity, kxStatePredicate({KXWorkState::startedWorkState()}));
}

quint64 KXWorkStateController::queuedAndRunningJobsCount() const
{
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
    KXWorkStateItemsReadDelegate* d = itemsReadDelegate();
    return kxWithoutReadJobs(kxWorkStateJobs(kxUnreadPredicate(KXWorkState::finishedUnsuccessfullyWorkState())),
                             d ? d->readFailedJobsForWorkStateController(this) : std::nullopt);
}

quint64 KXWorkStateController::unreadFailedJobsCount()
{
    KXWorkStateItemsReadDelegate* d = itemsReadDelegate();
    return kxSaturatingDifference(
        kxWorkStateCount(kKXWorkStateJobEntity, kxUnreadPredicate(KXWorkState::finishedUnsuccessfullyWorkState())),
        d ? d->readFailedJobsCountForWorkStateController(this) : std::nullopt);
}

QList<KXActivityJobRef> KXWorkStateController::unreadSuccessfulJobs()
{
    KXWorkStateItemsReadDelegate* d = itemsReadDelegate();
    return kxWithoutReadJobs(kxWorkStateJobs(kxUnreadPredicate(KXWorkState::finishedSuccessfullyWorkState())),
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
    KPNotificationCenter::defaultCenter().post(KXWorkStateControllerDidUpdateJobStateNotification, this);
}

void KXWorkStateController::didUpdateWorkStatus()
{
    if (KXWorkStateDidUpdateDelegate* d = didUpdateDelegate())
        d->didUpdateWorkStateOfController(this);
    KPNotificationCenter::defaultCenter().post(KXWorkStateControllerDidUpdateNotification, this);
}
