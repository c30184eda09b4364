/*
 * Runs a callback once or repeatedly from the main event loop. Scheduling builds the timer, stores
 * it in a mutex-guarded set that keeps it alive, and hands start() to the main thread, where a
 * QTimer is made whose timeout calls fire(). Invalidation, a one-shot's firing and a failed
 * hand-over all end in release(), which stops the QTimer and takes the timer out of the set.
 */
#include "platform/core/KPTimer.h"

#include "platform/core/KPMainThread.h"

#include <QTimer>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace {

// The main loop's hold on its scheduled timers.
struct Scheduled
{
    std::mutex mutex;
    std::unordered_set<std::shared_ptr<KPTimer>> timers;
};

Scheduled& scheduled()
{
    static Scheduled* s = new Scheduled;
    return *s;
}

// A repeating timer gets at least 1 ms, since a zero interval would fire on every turn of the
// loop: 0.0004 s rounds to 0 and becomes 1. NaN fails the comparison and counts as zero.
int milliseconds(double seconds, bool repeats)
{
    if (!(seconds > 0))
        return repeats ? 1 : 0;
    const double ms = std::round(seconds * 1000.0);
    if (ms >= double(INT_MAX))
        return INT_MAX;
    return std::max(repeats ? 1 : 0, int(ms));
}

} // namespace

KPTimer::KPTimer(double seconds, Callback callback, const QVariant& userInfo, bool repeats)
    : mInterval(seconds), mCallback(std::move(callback)), mUserInfo(userInfo), mRepeats(repeats)
{
}

KPTimer::~KPTimer() = default;

std::shared_ptr<KPTimer> KPTimer::scheduledTimerOnMainLoop(double seconds, Callback callback,
                                                           const QVariant& userInfo, bool repeats)
{
    std::shared_ptr<KPTimer> timer(new KPTimer(seconds, std::move(callback), userInfo, repeats));
    {
        std::lock_guard<std::mutex> lock(scheduled().mutex);
        scheduled().timers.insert(timer);
    }
    const std::weak_ptr<KPTimer> weak = timer;
    const bool queued = KPMainThread::perform([weak]() {
        if (auto t = weak.lock())
            t->start();
    });
    if (!queued) {
        timer->mValid = false;
        timer->release();
    }
    return timer;
}

void KPTimer::start()
{
    if (!mValid || mTimer)
        return;
    mTimer = new QTimer;
    mTimer->setTimerType(Qt::PreciseTimer);
    mTimer->setSingleShot(!mRepeats);
    mTimer->setInterval(milliseconds(mInterval, mRepeats));
    const std::weak_ptr<KPTimer> weak = weak_from_this();
    QObject::connect(mTimer, &QTimer::timeout, mTimer, [weak]() {
        if (auto t = weak.lock())
            t->fire();
    });
    mTimer->start();
}

void KPTimer::fire()
{
    if (!mValid) return;
    // Keeps the timer alive when the callback invalidates it and so drops the last other
    // reference.
    const std::shared_ptr<KPTimer> self = shared_from_this();
    // Cleared before the callback, so that an invalidate() inside it finds the timer invalid and
    // leaves release() to the line below.
    if (!mRepeats) mValid = false;
    if (mCallback) mCallback(*this);
    if (!mRepeats) release();
}

void KPTimer::invalidate()
{
    if (mValid.exchange(false)) release();
}

// Deletes the Qt timer on the main thread and drops the loop's hold.
void KPTimer::release()
{
    const std::shared_ptr<KPTimer> self = shared_from_this();
    auto stop = [self]() {
        if (self->mTimer) {
            self->mTimer->stop();
            // Later: the timer may be inside its own timeout signal.
            self->mTimer->deleteLater();
            self->mTimer = nullptr;
        }
    };
    if (KPMainThread::isMainThread())
        stop();
    else
        KPMainThread::perform(stop);
    std::lock_guard<std::mutex> lock(scheduled().mutex);
    scheduled().timers.erase(self);
}
