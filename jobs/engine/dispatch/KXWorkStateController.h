#pragma once

#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <atomic>
#include <optional>

class KXWorkStateController;

inline const QString KXWorkStateControllerDidUpdateNotification =
    QStringLiteral("KXWorkStateControllerDidUpdateNotification");
inline const QString KXWorkStateControllerDidUpdateJobStateNotification =
    QStringLiteral("KXWorkStateControllerDidUpdateJobStateNotification");

// The activity views: the jobs the user has seen. Every call is optional (none: not answered).
class KXWorkStateItemsReadDelegate
{
public:
    virtual ~KXWorkStateItemsReadDelegate() = default;
    virtual std::optional<QList<KXActivityJobRef>> readFailedJobsForWorkStateController(KXWorkStateController*)
    {
        return std::nullopt;
    }
    virtual std::optional<QList<KXActivityJobRef>> readSuccessfulJobsForWorkStateController(KXWorkStateController*)
    {
        return std::nullopt;
    }
    virtual std::optional<quint64> readFailedJobsCountForWorkStateController(KXWorkStateController*) { return std::nullopt; }
    virtual std::optional<quint64> readSuccessfulJobsCountForWorkStateController(KXWorkStateController*)
    {
        return std::nullopt;
    }
};

class KXWorkStateDidUpdateDelegate
{
public:
    virtual ~KXWorkStateDidUpdateDelegate() = default;
    virtual void didUpdateWorkStateOfController(KXWorkStateController*) {}
};

// The application's view of the jobs' work states in the main context (main thread only), and
// the work dispatcher's delegate: after every applied batch it calls the did-update delegate and
// posts the update notifications. Unread counts never go below 0.
class KXWorkStateController : public KPObject, public KXWorkDispatcherDelegate
{
    KP_OBJECT(KXWorkStateController)

public:
    // Created on first call; it becomes the shared work dispatcher's delegate.
    static KXWorkStateController& sharedController();
    static std::shared_ptr<KXWorkStateController> sharedControllerRef();

    quint64 queuedJobsCount() const;
    QList<KXActivityJobRef> runningJobs() const;
    quint64 runningJobsCount() const;
    quint64 queuedAndRunningJobsCount() const;
    quint64 queuedAndRunningRenderJobsCount() const;
    QList<KXActivityJobRef> unreadFailedJobs();
    quint64 unreadFailedJobsCount();
    QList<KXActivityJobRef> unreadSuccessfulJobs();
    quint64 unreadSuccessfulJobsCount();

    void workDispatcherDidUpdate(KXWorkDispatcher* dispatcher) override;
    void workDispatcherDidUpdateJobState(KXWorkDispatcher* dispatcher) override;
    void didUpdateWorkStatus();

    KXWorkStateItemsReadDelegate* itemsReadDelegate() const { return mItemsReadDelegate.load(); }
    void setItemsReadDelegate(KXWorkStateItemsReadDelegate* d) { mItemsReadDelegate.store(d); }
    KXWorkStateDidUpdateDelegate* didUpdateDelegate() const { return mDidUpdateDelegate.load(); }
    void setDidUpdateDelegate(KXWorkStateDidUpdateDelegate* d) { mDidUpdateDelegate.store(d); }

    KXWorkStateController() = default;

private:
    std::atomic<KXWorkStateItemsReadDelegate*> mItemsReadDelegate{nullptr};
    std::atomic<KXWorkStateDidUpdateDelegate*> mDidUpdateDelegate{nullptr};
};
