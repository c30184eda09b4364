#include "utilities/operations/KUTransactionMediator.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserverKeys.h"
#include "platform/core/KPTimer.h"

#include <algorithm>
#include <cmath>
#include <functional>

// A one-shot timer on the main thread's event loop, on the current clock (KPTimer), so that a
// test clock times the transactions too. Scheduling from another thread hands the timer to the
// main thread first. An invalidated timer never fires and lets go of its action (and of what the
// action holds) at once.
class KUMainThreadTimer : public std::enable_shared_from_this<KUMainThreadTimer>
{
public:
    using Action = std::function<void(const std::shared_ptr<KUMainThreadTimer>&)>;

    static std::shared_ptr<KUMainThreadTimer> schedule(double seconds, Action action)
    {
        auto timer = std::make_shared<KUMainThreadTimer>();
        timer->mAction = std::move(action);
        const double interval = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
        // The loop holds the platform timer, and it this one, until it fires or is invalidated.
        timer->mTimer = KPTimer::scheduledTimerOnMainLoop(interval, [timer](KPTimer&) { timer->fire(); });
        return timer;
    }

    void invalidate()
    {
        Action released;
        std::shared_ptr<KPTimer> platformTimer;
        {
            std::lock_guard lock(mMutex);
            released.swap(mAction);
            platformTimer = mTimer.lock();
        }
        if (platformTimer)
            platformTimer->invalidate();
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
    std::weak_ptr<KPTimer> mTimer;
};

namespace {

double secondsSince(KUTransactionMediator::Clock::time_point then)
{
    return std::chrono::duration<double>(KUTransactionMediator::Clock::now() - then).count();
}

// A facade's key paths as a tree of their keys: a node's children are the keys observed on the
// object at its key, and a change of a node's key is a change of every key path through it.
struct KUKeyPathTreeNode
{
    QString key;
    QStringList keyPaths; // the facade's key paths through this key, in their order
    std::vector<KUKeyPathTreeNode> children;
    QStringList childKeys; // the children's keys, registered on an object in one call
};

std::shared_ptr<const KUKeyPathTreeNode> makeKeyPathTree(const QSet<QString>& keyPaths)
{
    auto root = std::make_shared<KUKeyPathTreeNode>();
    QStringList sorted = keyPaths.values();
    sorted.sort();
    for (const QString& keyPath : sorted) {
        KUKeyPathTreeNode* node = root.get();
        for (const QString& key : keyPath.split(QLatin1Char('.'))) {
            auto child = std::find_if(node->children.begin(), node->children.end(),
                                      [&key](const KUKeyPathTreeNode& c) { return c.key == key; });
            if (child == node->children.end()) {
                node->children.push_back(KUKeyPathTreeNode{key, {}, {}});
                child = node->children.end() - 1;
            }
            child->keyPaths.append(keyPath);
            node = &*child;
        }
    }
    std::function<void(KUKeyPathTreeNode&)> listKeys = [&listKeys](KUKeyPathTreeNode& node) {
        for (KUKeyPathTreeNode& child : node.children) {
            node.childKeys.append(child.key);
            listKeys(child);
        }
    };
    listKeys(*root);
    return root;
}

// Facades of one class list the same key paths: each set is split into its tree once.
std::shared_ptr<const KUKeyPathTreeNode> keyPathTree(const QSet<QString>& keyPaths)
{
    static constexpr size_t kKeptTrees = 64;
    static std::mutex lock;
    static std::vector<std::pair<QSet<QString>, std::shared_ptr<const KUKeyPathTreeNode>>> trees;
    std::lock_guard guard(lock);
    for (const auto& [paths, tree] : trees)
        if (paths == keyPaths)
            return tree;
    if (trees.size() >= kKeptTrees)
        trees.erase(trees.begin());
    trees.emplace_back(keyPaths, makeKeyPathTree(keyPaths));
    return trees.back().second;
}

class KUKeyPathObserverNode;

} // namespace

// The mediator's observation of its facade: one observer per object along the key paths,
// registered for the keys of its tree node on that object. A change of a key moves the
// observers below it to the key's new value and adds every key path through it to the
// transaction. Paths with a common start share their observers, so a facade's sixteen key
// paths cost one registration per distinct key instead of one per key path and step.
class KUFacadeObservation : public std::enable_shared_from_this<KUFacadeObservation>
{
public:
    KUFacadeObservation(KUTransactionMediator* mediator, std::shared_ptr<const KUKeyPathTreeNode> tree)
        : mediator(mediator), tree(std::move(tree))
    {
    }
    void start(KPObject* facade);
    // With facadeIsGone, the facade's own registrations are left: they went with it.
    void stop(bool facadeIsGone);

    // Held while observers move and while changes reach the mediator; recursive, since a
    // value read while moving may announce changes of its own.
    std::recursive_mutex lock;
    bool stopped = false;            // guarded by lock
    KUTransactionMediator* mediator; // set at construction; used only while not stopped, and
                                     // the mediator stops the observation before it goes
    std::shared_ptr<const KUKeyPathTreeNode> tree;
    std::shared_ptr<KUKeyPathObserverNode> root; // guarded by lock
};

namespace {

class KUKeyPathObserverNode final : public KPObject
{
public:
    KUKeyPathObserverNode(std::shared_ptr<KUFacadeObservation> observation, const KUKeyPathTreeNode& spec)
        : mObservation(std::move(observation)), mSpec(spec)
    {
    }

    // Under the observation's lock: registers this node's keys on target and follows them.
    void attach(KPObject* target)
    {
        if (!target)
            return;
        mTarget = target;
        mWeakTarget = target->weak_from_this();
        mTargetHasWeak = !mWeakTarget.expired();
        mChildren.resize(mSpec.children.size());
        try {
            kpAddObserverForKeys(target, this, mSpec.childKeys);
        } catch (...) {
            // Takes back whatever part of the call was registered before it failed.
            try {
                kpRemoveObserverForKeys(target, this, mSpec.childKeys);
            } catch (...) {
            }
            throw;
        }
        mRegistered = mSpec.children.size();
        for (size_t i = 0; i < mSpec.children.size(); ++i) {
            const KUKeyPathTreeNode& child = mSpec.children[i];
            if (!child.children.empty()) {
                if (!mChildren[i])
                    mChildren[i] = std::make_shared<KUKeyPathObserverNode>(mObservation, child);
                mChildren[i]->attach(kpObjectFromValue(target->valueForKey(child.key)).get());
            }
        }
    }

    // Under the observation's lock: removes this node's registrations and those below it.
    void detach(bool targetIsGone = false)
    {
        for (const auto& child : mChildren)
            if (child)
                child->detach();
        if (!mTarget)
            return;
        std::shared_ptr<KPObject> keep;
        if (mTargetHasWeak)
            keep = mWeakTarget.lock();
        // A shared-owned target that is gone took its registrations along.
        if (!targetIsGone && (!mTargetHasWeak || keep) && mRegistered > 0)
            kpRemoveObserverForKeys(mTarget, this, mSpec.childKeys);
        mRegistered = 0;
        mTarget = nullptr;
        mWeakTarget.reset();
        mTargetHasWeak = false;
    }

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange&) override
    {
        std::lock_guard guard(mObservation->lock);
        if (mObservation->stopped || !mTarget || object != mTarget)
            return;
        for (size_t i = 0; i < mRegistered; ++i) {
            const KUKeyPathTreeNode& child = mSpec.children[i];
            if (child.key != keyPath)
                continue;
            if (const auto& below = mChildren[i]) {
                const KPObjectRef next = kpObjectFromValue(object->valueForKey(keyPath));
                below->detach();
                below->attach(next.get());
            }
            mObservation->mediator->noteChangedKeyPaths(child.keyPaths);
            return;
        }
    }

private:
    // Held until the observation stops and lets go of its root; a call under way on another
    // thread finds it stopped.
    std::shared_ptr<KUFacadeObservation> mObservation;
    const KUKeyPathTreeNode& mSpec; // in the observation's tree
    KPObject* mTarget = nullptr;
    std::weak_ptr<KPObject> mWeakTarget;
    bool mTargetHasWeak = false;
    size_t mRegistered = 0; // the keys of mSpec.children registered on mTarget: all or none
    std::vector<std::shared_ptr<KUKeyPathObserverNode>> mChildren;
};

} // namespace

void KUFacadeObservation::start(KPObject* facade)
{
    std::lock_guard guard(lock);
    root = std::make_shared<KUKeyPathObserverNode>(shared_from_this(), *tree);
    try {
        root->attach(facade);
    } catch (...) {
        root->detach();
        root.reset();
        throw;
    }
}

void KUFacadeObservation::stop(bool facadeIsGone)
{
    std::shared_ptr<KUKeyPathObserverNode> released;
    std::lock_guard guard(lock);
    stopped = true;
    released = std::move(root);
    if (released)
        released->detach(facadeIsGone);
}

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
    stopObservingFacade();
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
    auto observation = std::make_shared<KUFacadeObservation>(this, keyPathTree(observable->transactionObservableKeyPaths()));
    observation->start(mFacadeObject);
    mFacadeObservation = std::move(observation);
    mObservingFacade = true;
}

void KUTransactionMediator::stopObservingFacade()
{
    std::shared_ptr<KUFacadeObservation> observation;
    std::lock_guard lock(mFacadeObservationLock);
    if (!mObservingFacade)
        return;
    mObservingFacade = false;
    observation = std::move(mFacadeObservation);
    if (observation)
        observation->stop(facadeIsGone());
}

void KUTransactionMediator::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange&)
{
    if (object != mFacadeObject)
        return;
    noteChangedKeyPaths(QStringList{keyPath});
}

void KUTransactionMediator::noteChangedKeyPaths(const QStringList& keyPaths)
{
    std::lock_guard lock(mTransactionLock);
    if (!mCurrentTransaction) {
        mCurrentTransaction = std::make_shared<KUTransactionInternal>();
        mTransactionStartDate = Clock::now();
    }
    for (const QString& keyPath : keyPaths)
        mCurrentTransaction->addChangedKeyPath(keyPath);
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
