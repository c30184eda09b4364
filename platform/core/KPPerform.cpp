/*
 * Runs actions after a delay and holds references for a later release, using one queue per thread
 * that is made on first use. Scheduling stores a request together with its timer; when the timer
 * fires, the request is looked up by id, taken out and run, unless a cancel took it out before.
 * Because the queue is thread-local, a cancel or count sees only requests made on the calling
 * thread.
 */
#include "platform/core/KPPerform.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace {

// One pending perform. The target pointer is only an identity to compare on cancel, while
// retainedTarget, null for raw-pointer targets, keeps the object alive. The argument is not passed
// to the action; it serves matching and stays alive with the request.
struct KPPerformRequest
{
    quint64 id = 0;
    const void* target = nullptr;
    QString selector;
    QVariant argument;
    KPObjectRef retainedTarget;
    KPPerform::Action action;
    QTimer* timer = nullptr;
};

// The delayed performs of one thread, living in that thread so that its timers run on its
// event loop. Only its own thread touches it.
class PerformQueue : public QObject
{
public:
    std::vector<KPPerformRequest> requests;
    std::vector<QVariant> heldValues;
    std::vector<std::shared_ptr<const void>> heldPointers;
    bool releaseScheduled = false;
    quint64 nextId = 1;

    void schedule(KPPerformRequest request, double delaySeconds)
    {
        request.id = nextId++;
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // Negative, infinite and NaN delays all become 0, which runs the action on a coming turn
        // of the event loop and not inside this call.
        const double ms = std::isfinite(delaySeconds) ? std::max(0.0, delaySeconds * 1000.0) : 0.0;
        // The cap comes before the conversion, since a double beyond the range of int has no
        // defined result. 2.5 seconds gives 2500.
        timer->setInterval(int(std::min(ms, double(std::numeric_limits<int>::max()))));
        const quint64 id = request.id;
        // Captures the id and not a pointer to the request, because the vector moves its elements
        // as it grows and shrinks.
        QObject::connect(timer, &QTimer::timeout, this, [this, id] { fire(id); });
        request.timer = timer;
        requests.push_back(std::move(request));
        timer->start();
    }

    void fire(quint64 id)
    {
        auto it = std::find_if(requests.begin(), requests.end(), [id](const KPPerformRequest& r) { return r.id == id; });
        if (it == requests.end())
            return;
        // The request leaves the list before its action runs, since the action may itself schedule
        // or cancel and so change the vector. The local copy keeps the target alive until the
        // action is done.
        KPPerformRequest request = std::move(*it);
        requests.erase(it);
        // This runs inside the timer's own timeout signal, so the timer cannot be deleted on the
        // spot.
        request.timer->deleteLater();
        try {
            request.action();
        } catch (const std::exception& e) {
            qWarning("A delayed perform of %s failed: %s", qPrintable(request.selector), e.what());
        }
    }

    template <typename Match> int cancel(Match match)
    {
        // Dropping a last reference can run a destructor that calls back into this queue, which
        // would invalidate the iterator if it happened inside the loop.
        std::vector<KPPerformRequest> cancelled;
        for (auto it = requests.begin(); it != requests.end();) {
            if (match(*it)) {
                it->timer->stop();
                it->timer->deleteLater();
                cancelled.push_back(std::move(*it));
                it = requests.erase(it);
            } else {
                ++it;
            }
        }
        // The requests' references go here, after the list no longer holds them.
        return int(cancelled.size());
    }

    void scheduleRelease()
    {
        // One queued call serves all values handed over before it runs.
        if (releaseScheduled)
            return;
        releaseScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before anything is released, so that a destructor calling releaseLater
                // gets a new queued call.
                releaseScheduled = false;
                std::vector<QVariant> values;
                std::vector<std::shared_ptr<const void>> pointers;
                // The members are emptied first; values added by destructors then go into fresh
                // vectors and wait for the next turn.
                values.swap(heldValues);
                pointers.swap(heldPointers);
            },
            Qt::QueuedConnection);
    }
};

// Destroyed when its thread ends, which drops requests still pending without running them and
// releases the held values.
thread_local std::unique_ptr<PerformQueue> tQueue;

PerformQueue& performQueue()
{
    if (!tQueue)
        tQueue = std::make_unique<PerformQueue>();
    return *tQueue;
}

void schedule(const void* target, KPObjectRef retained, const QString& selector, const QVariant& argument,
              double delaySeconds, KPPerform::Action action)
{
    KPPerformRequest request;
    request.target = target;
    request.retainedTarget = std::move(retained);
    request.selector = selector;
    request.argument = argument;
    request.action = std::move(action);
    performQueue().schedule(std::move(request), delaySeconds);
}

} // namespace

void KPPerform::performAfterDelay(const KPObjectRef& target, const QString& selector, const QVariant& argument,
                                  double delaySeconds, Action action)
{
    schedule(target.get(), target, selector, argument, delaySeconds, std::move(action));
}

void KPPerform::performAfterDelay(const void* target, const QString& selector, const QVariant& argument,
                                  double delaySeconds, Action action)
{
    // With no reference held, the caller must cancel before the target dies if the action uses it.
    schedule(target, nullptr, selector, argument, delaySeconds, std::move(action));
}

int KPPerform::cancelPreviousPerformRequests(const void* target)
{
    if (!tQueue)
        return 0;
    return tQueue->cancel([target](const KPPerformRequest& r) { return r.target == target; });
}

int KPPerform::cancelPreviousPerformRequests(const void* target, const QString& selector, const QVariant& argument)
{
    if (!tQueue)
        return 0;
    return tQueue->cancel([&](const KPPerformRequest& r) {
        return r.target == target && r.selector == selector && r.argument == argument;
    });
}

void KPPerform::releaseLater(const QVariant& value)
{
    if (!value.isValid())
        return;
    PerformQueue& q = performQueue();
    q.heldValues.push_back(value);
    q.scheduleRelease();
}

void KPPerform::releaseLater(std::shared_ptr<const void> value)
{
    if (!value)
        return;
    PerformQueue& q = performQueue();
    q.heldPointers.push_back(std::move(value));
    q.scheduleRelease();
}

int KPPerform::pendingRequestCount()
{
    // A request whose action is running has already left the list and is not counted.
    return tQueue ? int(tQueue->requests.size()) : 0;
}
