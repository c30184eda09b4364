#include "utilities/operations/KUTransactionMediator.h"

#include "platform/core/KPClassRegistry.h"
#include "extensions/foundation/KUObservingSimple.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

// A one-shot timer on the main thread's event loop. Scheduling from another thread hands the
// timer to the main thread first. An invalidated timer never fires and lets go of its action
// (and of what the action holds) at once.
class KUMainThreadTimer : public std::enable_shared_from_this<KUMainThreadTimer>
{
public:
    using Action = std::function<void(const std::shared_ptr<KUMainThreadTimer>&)>;

    static std::shared_ptr<KUMainThreadTimer> schedule(double seconds, Action action)
    {
        auto timer = std::make_shared<KUMainThreadTimer>();
        timer->mAction = std::move(action);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return timer;
        const int ms = int(std::clamp(std::isfinite(seconds) ? seconds * 1000.0 : 0.0, 0.0, 2.0e9));
        auto start = [timer, ms, app] {
            QTimer::singleShot(ms, Qt::PreciseTimer, app, [timer] { timer->fire(); });
        };
        if (QThread::currentThread() == app->thread())
            start();
        else
            QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
        return timer;
    }

    void invalidate()
    {
        Action released;
        std::lock_guard lock(mMutex);
        released.swap(mAction);
    }

private:
    void fire()
    {
        Action action;
        {
            std::lock_guard lock(mMutex);
            action.swap(mAction);
        }
        if (action)
            action(shared_from_this());
    }

    std::mutex mMutex;
    Action mAction;
};

namespace {

double secondsSince(KUTransactionMediator::Clock::time_point then)
{
    return std::chrono::duration<double>(KUTransactionMediator::Clock::now() - then).count();
}

} // namespace

KP_REGISTER_ABSTRACT_CLASS(KUTransactionInternal, KPObject);
KP_REGISTER_ABSTRACT_CLASS(KUTransactionObserverInternal, KPObject);
KP_REGISTER_ABSTRACT_CLASS(KUTransactionMediator, KPObject);

KUTransactionObserverInternal::KUTransactionObserverInternal(KPObject* observer, const QString& name,
                                                             const QSet<QString>& observingKeyPaths,
                                                             double notificationInterval)
    : mObserverIdentity(observer),
      mWeakObserver(observer ? observer->weak_from_this() : std::weak_ptr<KPObject>()),
      mHasWeak(!mWeakObserver.expired()),
      mObservingKeyPaths(observingKeyPaths),
      mNotificationInterval(notificationInterval),
      mName(name)
{
}

KPObject* KUTransactionObserverInternal::observer() const
{
    if (mHasWeak && mWeakObserver.expired())
        return nullptr;
    return const_cast<KPObject*>(mObserverIdentity);
}

bool KUTransactionObserverInternal::isEqual(const KUTransactionObserverInternal& other) const
{
    return this == &other || (mObserverIdentity == other.mObserverIdentity &&
                              mObservingKeyPaths == other.mObservingKeyPaths &&
                              mNotificationInterval == other.mNotificationInterval);
}

KUTransactionMediator::KUTransactionMediator(KPObject* facadeObject)
    : mFacadeObject(facadeObject),
      mWeakFacade(facadeObject ? facadeObject->weak_from_this() : std::weak_ptr<KPObject>()),
      mFacadeHasWeak(!mWeakFacade.expired())
{
}

KUTransactionMediator::~KUTransactionMediator()
{
    std::shared_ptr<KUMainThreadTimer> endTimer;
    {
        std::lock_guard lock(mTransactionLock);
        endTimer = std::move(mTransactionEndTimer);
    }
    if (endTimer)
        endTimer->invalidate();
    std::lock_guard lock(mObserversLock);
    for (const auto& registration : mObservers)
        if (registration->checkForLastChangeTimer)
            registration->checkForLastChangeTimer->invalidate();
}

void KUTransactionMediator::startObservingFacade()
{
    const auto* observable = dynamic_cast<const KUTransactionObservable*>(mFacadeObject);
    std::lock_guard lock(mFacadeObservationLock);
    if (!observable || mObservingFacade || facadeIsGone())
        return;
    mObservedKeyPaths = observable->transactionObservableKeyPaths();
    mObservingFacade = true;
    KUSimpleObserving::addObserverForKeyPathsInArray(mFacadeObject, this, mObservedKeyPaths.values());
}

void KUTransactionMediator::stopObservingFacade()
{
    std::lock_guard lock(mFacadeObservationLock);
    if (!mObservingFacade)
        return;
    mObservingFacade = false;
    if (!facadeIsGone())
        KUSimpleObserving::removeObserverForKeyPathsInArray(mFacadeObject, this, mObservedKeyPaths.values());
    mObservedKeyPaths.clear();
}

void KUTransactionMediator::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange&)
{
    if (object != mFacadeObject)
        return;
    std::lock_guard lock(mTransactionLock);
    if (mCurrentTransaction) {
        mCurrentTransaction->addChangedKeyPath(keyPath);
    } else {
        mCurrentTransaction = std::make_shared<KUTransactionInternal>();
        mCurrentTransaction->addChangedKeyPath(keyPath);
        mTransactionStartDate = Clock::now();
    }
    // Later changes never push the end of a transaction out.
    if (mTransactionStartDate && !mTransactionEndTimer)
        scheduleEndTimerLocked(secondsSince(*mTransactionStartDate) < kTransactionWindow ? kTransactionWindow : 0.0);
}

void KUTransactionMediator::scheduleEndTimerLocked(double seconds)
{
    auto self = std::static_pointer_cast<KUTransactionMediator>(shared_from_this());
    mTransactionEndTimer = KUMainThreadTimer::schedule(seconds, [self](const auto&) { self->endTransaction(); });
}

void KUTransactionMediator::endTransaction()
{
    std::shared_ptr<KUTransactionInternal> transaction;
    std::shared_ptr<KUMainThreadTimer> endTimer;
    {
        std::lock_guard lock(mTransactionLock);
        if (!mCurrentTransaction)
            return;
        endTimer = std::move(mTransactionEndTimer);
        transaction = std::move(mCurrentTransaction);
    }
    // A timer left behind by an early end must not end the next transaction before its time.
    if (endTimer)
        endTimer->invalidate();
    notifyObserversWithTransaction(transaction);
}

void KUTransactionMediator::mayEndTransaction()
{
    bool end;
    {
        std::lock_guard lock(mTransactionLock);
        end = !mTransactionStartDate || secondsSince(*mTransactionStartDate) > kTransactionWindow;
    }
    if (end)
        endTransaction();
}

void KUTransactionMediator::addTransactionObserver(KPObject* observer, const QString& name,
                                                   const QSet<QString>& keyPaths, double notificationInterval)
{
    auto registration = std::make_shared<KUTransactionObserverInternal>(observer, name, keyPaths, notificationInterval);
    std::lock_guard lock(mObserversLock);
    for (const auto& existing : mObservers)
        if (existing->isEqual(*registration))
            return;
    mObservers.push_back(std::move(registration));
}

void KUTransactionMediator::removeTransactionObserver(KPObject* observer, const QString& name)
{
    bool empty;
    {
        std::lock_guard lock(mObserversLock);
        for (auto it = mObservers.begin(); it != mObservers.end();) {
            if ((*it)->observerIdentity() == observer && (*it)->name() == name) {
                if ((*it)->checkForLastChangeTimer)
                    (*it)->checkForLastChangeTimer->invalidate();
                (*it)->checkForLastChangeTimer.reset();
                it = mObservers.erase(it);
            } else {
                ++it;
            }
        }
        empty = mObservers.empty();
    }
    if (!empty)
        return;
    // Keeps this mediator alive until the registry's release has finished with it.
    auto self = shared_from_this();
    stopObservingFacade();
    KUTransactionMediatorRegistry::sharedRegistry().deregisterMediatorForFacadeObject(mFacadeObject);
}

void KUTransactionMediator::tell(const std::shared_ptr<KUTransactionObserverInternal>& registration)
{
    KPObject* observer = registration->observer();
    auto* listener = dynamic_cast<KUTransactionListener*>(observer);
    if (!listener || facadeIsGone())
        return;
    // Keeps a shared-owned listener alive through its call.
    const std::shared_ptr<KPObject> keep = observer->weak_from_this().lock();
    listener->observeTransactionWithName(registration->name(), mFacadeObject, registration->observingKeyPaths());
    std::lock_guard lock(mObserversLock);
    registration->lastTimeNotified = Clock::now();
}

void KUTransactionMediator::notifyObserversWithTransaction(const std::shared_ptr<KUTransactionInternal>& transaction)
{
    std::vector<std::shared_ptr<KUTransactionObserverInternal>> due;
    {
        std::lock_guard lock(mObserversLock);
        const QSet<QString>& changed = transaction->pendingKeyPathChanges();
        for (const auto& registration : mObservers) {
            if (!registration->observingKeyPaths().intersects(changed))
                continue;
            const double interval = registration->notificationInterval();
            if (interval > 0 && registration->lastTimeNotified &&
                interval > secondsSince(*registration->lastTimeNotified)) {
                // Held back: told once the full interval has passed since this change.
                if (registration->checkForLastChangeTimer)
                    registration->checkForLastChangeTimer->invalidate();
                auto self = std::static_pointer_cast<KUTransactionMediator>(shared_from_this());
                std::weak_ptr<KUTransactionObserverInternal> weakRegistration = registration;
                registration->checkForLastChangeTimer = KUMainThreadTimer::schedule(
                    interval, [self, weakRegistration](const std::shared_ptr<KUMainThreadTimer>& timer) {
                        self->lastChangeDetectionTimerFired(weakRegistration.lock(), timer);
                    });
                continue;
            }
            if (registration->checkForLastChangeTimer)
                registration->checkForLastChangeTimer->invalidate();
            registration->checkForLastChangeTimer.reset();
            due.push_back(registration);
        }
    }
    // Listeners are called outside both locks: one may register, remove or change the facade,
    // and a listener waiting for another thread cannot block that thread's changes.
    for (const auto& registration : due)
        tell(registration);
}

void KUTransactionMediator::lastChangeDetectionTimerFired(
    const std::shared_ptr<KUTransactionObserverInternal>& registration, const std::shared_ptr<KUMainThreadTimer>& timer)
{
    if (!registration)
        return;
    {
        std::lock_guard lock(mTransactionLock);
        if (mCurrentTransaction)
            return;
    }
    {
        std::lock_guard lock(mObserversLock);
        if (registration->checkForLastChangeTimer != timer)
            return;
    }
    tell(registration);
    std::lock_guard lock(mObserversLock);
    registration->lastTimeNotified = Clock::now();
}

std::vector<std::shared_ptr<KUTransactionObserverInternal>> KUTransactionMediator::observers() const
{
    std::lock_guard lock(mObserversLock);
    return mObservers;
}

std::shared_ptr<KUTransactionInternal> KUTransactionMediator::currentTransaction() const
{
    std::lock_guard lock(mTransactionLock);
    return mCurrentTransaction;
}

std::optional<KUTransactionMediator::Clock::time_point> KUTransactionMediator::transactionStartDate() const
{
    std::lock_guard lock(mTransactionLock);
    return mTransactionStartDate;
}

KUTransactionMediatorRegistry& KUTransactionMediatorRegistry::sharedRegistry()
{
    static KUTransactionMediatorRegistry* registry = new KUTransactionMediatorRegistry();
    return *registry;
}

std::shared_ptr<KUTransactionMediator> KUTransactionMediatorRegistry::transactionMediatorForFacadeObject(KPObject* facade)
{
    std::shared_ptr<KUTransactionMediator> made;
    {
        std::lock_guard lock(mMutex);
        for (auto it = mRegisteredMediators.begin(); it != mRegisteredMediators.end(); ++it) {
            if (it->first != facade)
                continue;
            // A facade that is gone left its entry behind: a new object at its address starts afresh.
            if (!it->second.hasWeak || !it->second.weakFacade.expired())
                return it->second.mediator;
            mRegisteredMediators.erase(it);
            break;
        }
        made = std::make_shared<KUTransactionMediator>(facade);
        Registration registration;
        registration.weakFacade = facade->weak_from_this();
        registration.hasWeak = !registration.weakFacade.expired();
        registration.mediator = made;
        mRegisteredMediators.emplace_back(facade, std::move(registration));
    }
    made->startObservingFacade();
    return made;
}

void KUTransactionMediatorRegistry::deregisterMediatorForFacadeObject(KPObject* facade)
{
    std::shared_ptr<KUTransactionMediator> released;
    std::lock_guard lock(mMutex);
    for (auto it = mRegisteredMediators.begin(); it != mRegisteredMediators.end(); ++it) {
        if (it->first == facade) {
            released = std::move(it->second.mediator);
            mRegisteredMediators.erase(it);
            return;
        }
    }
}

bool KUTransactionMediatorRegistry::hasMediatorForFacadeObject(const KPObject* facade) const
{
    std::lock_guard lock(mMutex);
    return std::any_of(mRegisteredMediators.begin(), mRegisteredMediators.end(),
                       [facade](const auto& entry) { return entry.first == facade; });
}

namespace KUTransactionObservableMediation {

std::shared_ptr<KUTransactionMediator> transactionMediator(KPObject* facade)
{
    return KUTransactionMediatorRegistry::sharedRegistry().transactionMediatorForFacadeObject(facade);
}

void addTransactionObserver(KPObject* facade, KPObject* observer, const QString& name, const QSet<QString>& keyPaths,
                            double notificationInterval)
{
    transactionMediator(facade)->addTransactionObserver(observer, name, keyPaths, notificationInterval);
}

void addTransactionObserver(KPObject* facade, KPObject* observer, const QString& name, const QSet<QString>& keyPaths)
{
    addTransactionObserver(facade, observer, name, keyPaths, 0);
}

void addTransactionObserver(KPObject* facade, KPObject* observer, const QString& name)
{
    const auto* observable = dynamic_cast<const KUTransactionObservable*>(facade);
    addTransactionObserver(facade, observer, name,
                           observable ? observable->transactionObservableKeyPaths() : QSet<QString>(), 0);
}

void removeTransactionObserver(KPObject* facade, KPObject* observer, const QString& name)
{
    transactionMediator(facade)->removeTransactionObserver(observer, name);
}

void mayEndTransaction(KPObject* facade)
{
    transactionMediator(facade)->mayEndTransaction();
}

} // namespace KUTransactionObservableMediation
