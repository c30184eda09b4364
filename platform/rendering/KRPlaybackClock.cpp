/*
 * Provides the two clocks that the player's clock thread waits on. The steady one sleeps on a
 * condition variable until a point of the system's monotonic clock, while the stepped one keeps
 * its own time, which advance() moves. In the stepped clock the waiter and advance() share one
 * State under one mutex: waitUntil() publishes its deadline, advance() sets the time to it and
 * then waits for the count of ended waits to change before it looks for the next deadline.
 */
#include "platform/rendering/KRPlaybackClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Due times closer than this count as reached: frame times are sums of fractions.
constexpr double kClockTolerance = 1e-9;
// How long a stepped clock waits for a player that never comes back (a test's fault, not a hang).
constexpr auto kClockHandOverLimit = std::chrono::seconds(10);

class KRSteadyPlaybackClock final : public KRPlaybackClock
{
public:
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void waitUntil(double deadline, const std::function<bool()>& interrupted) override
    {
        const auto due = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
        std::unique_lock lock(mMutex);
        // The predicate is checked before sleeping and after each wake-up, so a request made
        // before the wait began ends it at once, and a stray wake-up does not.
        mCondition.wait_until(lock, due, [&] { return interrupted(); });
    }
    void wake() override
    {
        // Taking the mutex keeps the notification from falling between a waiter's check of
        // interrupted() and its sleep, where it would be lost.
        std::lock_guard lock(mMutex);
        mCondition.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
};

} // namespace

KRPlaybackClock::~KRPlaybackClock() = default;

std::shared_ptr<KRPlaybackClock> KRPlaybackClock::steady()
{
    return std::make_shared<KRSteadyPlaybackClock>();
}

struct KRSteppedPlaybackClock::State
{
    mutable std::mutex mutex;
    std::condition_variable condition;
    double now = 1000.0;
    bool waiting = false;
    double deadline = 0.0;
    const std::function<bool()>* interrupted = nullptr; // the waiter's, while it waits
    unsigned long long waits = 0;                       // counts the waits that ended
    int activity = 0;
};

KRSteppedPlaybackClock::KRSteppedPlaybackClock() : d(std::make_unique<State>()) {}
KRSteppedPlaybackClock::~KRSteppedPlaybackClock() = default;

double KRSteppedPlaybackClock::now() const
{
    std::lock_guard lock(d->mutex);
    return d->now;
}

void KRSteppedPlaybackClock::waitUntil(double deadline, const std::function<bool()>& interrupted)
{
    std::unique_lock lock(d->mutex);
    d->waiting = true;
    d->deadline = deadline;
    d->interrupted = &interrupted;
    d->condition.notify_all();
    d->condition.wait(lock, [&] { return d->now + kClockTolerance >= deadline || interrupted(); });
    d->waiting = false;
    d->interrupted = nullptr;
    ++d->waits;
    d->condition.notify_all();
}

void KRSteppedPlaybackClock::wake()
{
    std::lock_guard lock(d->mutex);
    d->condition.notify_all();
}

void KRSteppedPlaybackClock::beginActivity()
{
    std::lock_guard lock(d->mutex);
    ++d->activity;
    d->condition.notify_all();
}

void KRSteppedPlaybackClock::endActivity()
{
    std::lock_guard lock(d->mutex);
    d->activity = std::max(0, d->activity - 1);
    d->condition.notify_all();
}

void KRSteppedPlaybackClock::advance(double seconds)
{
    std::unique_lock lock(d->mutex);
    // A negative step counts as zero. With frames at 24 per second from 1000.0, advancing by 0.1
    // serves the deadlines near 1000.042 and 1000.083, then stops since 1000.125 lies beyond
    // 1000.1.
    const double target = d->now + std::max(0.0, seconds);
    for (;;) {
        // A waiter that has been interrupted is about to wait again, for another due time.
        d->condition.wait_for(lock, kClockHandOverLimit,
                              [&] { return (d->waiting && !(*d->interrupted)()) || d->activity == 0; });
        if (!d->waiting || d->deadline > target + kClockTolerance)
            break;
        // A deadline may already lie in the past, and the time must not run backwards to meet it.
        d->now = std::max(d->now, d->deadline);
        const unsigned long long waits = d->waits;
        d->condition.notify_all();
        d->condition.wait_for(lock, kClockHandOverLimit, [&] { return d->waits != waits; });
    }
    d->now = target;
    d->condition.notify_all();
}
