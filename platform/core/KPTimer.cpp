#include "platform/core/KPTimer.h"

#include "platform/core/KPMainThread.h"

#include <QCoreApplication>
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
    bool started = false;
    if (QCoreApplication::instance() && KPMainThread::isMainThread()) {
        timer->start();
        started = true;
    } else {
        started = KPMainThread::perform([weak]() {
            if (auto t = weak.lock())
                t->start();
        });
    }
    if (!started) {
        timer->mValid = false;
        timer->release();
    }
    return timer;
}

void KPTimer::start()
{
    if (!mValid || mClock)
        return;
    mClock = &KPClock::current();
    const std::weak_ptr<KPTimer> weak = weak_from_this();
    mTicket = mClock->schedule(mInterval, mRepeats, [weak]() {
        if (auto t = weak.lock())
            t->fire();
    });
}

void KPTimer::fire()
{
    if (!mValid) return;
    const std::shared_ptr<KPTimer> self = shared_from_this();
    if (!mRepeats) mValid = false;
    if (mCallback) mCallback(*this);
    if (!mRepeats) release();
}

void KPTimer::invalidate()
{
    if (mValid.exchange(false)) release();
}

// Cancels the clock's entry on the main thread and drops the loop's hold.
void KPTimer::release()
{
    const std::shared_ptr<KPTimer> self = shared_from_this();
    auto stop = [self]() {
        if (self->mClock) {
            KPClock::cancel(self->mClock, self->mTicket);
            self->mTicket = 0;
        }
    };
    if (KPMainThread::isMainThread())
        stop();
    else
        KPMainThread::perform(stop);
    std::lock_guard<std::mutex> lock(scheduled().mutex);
    scheduled().timers.erase(self);
}
