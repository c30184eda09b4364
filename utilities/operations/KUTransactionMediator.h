#pragma once

#include "platform/core/KPKeyValueObserving.h"

#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A facade's class lists the key paths whose changes make up transactions. An object that is
// not a KUTransactionObservable produces no transactions.
class KUTransactionObservable
{
public:
    virtual ~KUTransactionObservable() = default;
    virtual QSet<QString> transactionObservableKeyPaths() const = 0;
};

// A listener is told once per transaction that touched one of its key paths, under the name
// it registered with, with the whole set of key paths it registered. An object that is not a
// KUTransactionListener is never called.
class KUTransactionListener
{
public:
    virtual ~KUTransactionListener() = default;
    virtual void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) = 0;
};

class KUMainThreadTimer;

// The key paths changed while one transaction was open.
class KUTransactionInternal : public KPObject
{
    KP_OBJECT(KUTransactionInternal)
public:
    void addChangedKeyPath(const QString& keyPath) { mPendingKeyPathChanges.insert(keyPath); }
    const QSet<QString>& pendingKeyPathChanges() const { return mPendingKeyPathChanges; }

private:
    QSet<QString> mPendingKeyPathChanges;
};

// One registration of a listener. Equal registrations have the same listener, equal key paths
// and an equal interval; the name takes no part.
class KUTransactionObserverInternal : public KPObject
{
    KP_OBJECT(KUTransactionObserverInternal)
public:
    using Clock = std::chrono::steady_clock;

    KUTransactionObserverInternal(KPObject* observer, const QString& name, const QSet<QString>& observingKeyPaths,
                                  double notificationInterval);

    // Null once the listener is gone (a shared-owned listener is held weakly).
    KPObject* observer() const;
    const KPObject* observerIdentity() const { return mObserverIdentity; }
    const QSet<QString>& observingKeyPaths() const { return mObservingKeyPaths; }
    double notificationInterval() const { return mNotificationInterval; }
    const QString& name() const { return mName; }
    bool isEqual(const KUTransactionObserverInternal& other) const;

    // Guarded by the mediator's observers lock.
    std::optional<Clock::time_point> lastTimeNotified;
    std::shared_ptr<KUMainThreadTimer> checkForLastChangeTimer;

private:
    const KPObject* mObserverIdentity;
    std::weak_ptr<KPObject> mWeakObserver;
    bool mHasWeak;
    QSet<QString> mObservingKeyPaths;
    double mNotificationInterval;
    QString mName;
};

// Turns the key-value changes of one facade into transactions: the first change opens one,
// changes within the next 0.01 s join it, and when it ends every listener whose key paths were
// touched is told once (at most once per its notification interval; a change held back by the
// interval is delivered when the interval has passed). Transactions end on the main thread's
// event loop, or early on the caller's thread through mayEndTransaction().
class KUTransactionMediator : public KPObject
{
    KP_OBJECT(KUTransactionMediator)
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kTransactionWindow = 0.01;

    explicit KUTransactionMediator(KPObject* facadeObject);
    ~KUTransactionMediator() override;

    KPObject* facadeObject() const { return mFacadeObject; }

    void endTransaction();
    void mayEndTransaction();
    void addTransactionObserver(KPObject* observer, const QString& name, const QSet<QString>& keyPaths,
                                double notificationInterval);
    void removeTransactionObserver(KPObject* observer, const QString& name);
    void notifyObserversWithTransaction(const std::shared_ptr<KUTransactionInternal>& transaction);
    void startObservingFacade();
    void stopObservingFacade();
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    void lastChangeDetectionTimerFired(const std::shared_ptr<KUTransactionObserverInternal>& observer,
                                       const std::shared_ptr<KUMainThreadTimer>& timer);

    std::vector<std::shared_ptr<KUTransactionObserverInternal>> observers() const;
    std::shared_ptr<KUTransactionInternal> currentTransaction() const;
    std::optional<Clock::time_point> transactionStartDate() const;

private:
    void scheduleEndTimerLocked(double seconds);
    void tell(const std::shared_ptr<KUTransactionObserverInternal>& registration);

    bool facadeIsGone() const { return mFacadeHasWeak && mWeakFacade.expired(); }

    // Set in the constructor, then only read: no lock.
    KPObject* mFacadeObject;
    // A shared-owned facade is held weakly, so that nothing touches it once it is gone.
    std::weak_ptr<KPObject> mWeakFacade;
    bool mFacadeHasWeak;

    // Held across adding and removing the facade observation: the registry starts it on the
    // creating thread while another thread may already remove the last observer.
    std::mutex mFacadeObservationLock;
    QSet<QString> mObservedKeyPaths; // guarded by mFacadeObservationLock
    bool mObservingFacade = false;   // guarded by mFacadeObservationLock

    mutable std::recursive_mutex mObserversLock;
    std::vector<std::shared_ptr<KUTransactionObserverInternal>> mObservers;  // guarded by mObserversLock

    mutable std::recursive_mutex mTransactionLock;
    std::shared_ptr<KUTransactionInternal> mCurrentTransaction;       // guarded by mTransactionLock
    std::shared_ptr<KUMainThreadTimer> mTransactionEndTimer;          // guarded by mTransactionLock
    std::optional<Clock::time_point> mTransactionStartDate;           // guarded by mTransactionLock
};

// The process-wide registry: one mediator per facade, created on first request.
class KUTransactionMediatorRegistry
{
public:
    static KUTransactionMediatorRegistry& sharedRegistry();

    std::shared_ptr<KUTransactionMediator> transactionMediatorForFacadeObject(KPObject* facade);
    void deregisterMediatorForFacadeObject(KPObject* facade);
    bool hasMediatorForFacadeObject(const KPObject* facade) const;

private:
    KUTransactionMediatorRegistry() = default;
    struct Registration
    {
        std::weak_ptr<KPObject> weakFacade;
        bool hasWeak = false;
        std::shared_ptr<KUTransactionMediator> mediator;
    };
    mutable std::mutex mMutex;
    std::vector<std::pair<const KPObject*, Registration>> mRegisteredMediators;
};

// The registration calls on any object (the facade); each goes through the facade's mediator,
// so even a removal creates one when there is none. Shared-owned listeners and facades are held
// weakly; others must remove their registrations before they go away.
namespace KUTransactionObservableMediation {

void addTransactionObserver(KPObject* facade, KPObject* observer, const QString& name, const QSet<QString>& keyPaths,
                            double notificationInterval);
void addTransactionObserver(KPObject* facade, KPObject* observer, const QString& name, const QSet<QString>& keyPaths);
// With the facade's transactionObservableKeyPaths() (none for a facade that has none).
void addTransactionObserver(KPObject* facade, KPObject* observer, const QString& name);
void removeTransactionObserver(KPObject* facade, KPObject* observer, const QString& name);
void mayEndTransaction(KPObject* facade);
std::shared_ptr<KUTransactionMediator> transactionMediator(KPObject* facade);

} // namespace KUTransactionObservableMediation
