#pragma once

#include <cstdint>
#include <functional>

// The time source and scheduler that timers and animations go through. The system clock is
// the monotonic clock with Qt timers on the calling thread's event loop; a test installs a clock
// of its own and moves time by hand. Scheduling, cancelling and the callbacks belong to one
// thread (the main thread for timers and animations).
class KPClock
{
public:
    using Callback = std::function<void()>;
    using Ticket = std::uint64_t; // 0 is never a scheduled entry

    KPClock();
    virtual ~KPClock();
    KPClock(const KPClock&) = delete;
    KPClock& operator=(const KPClock&) = delete;

    // Seconds on a monotonic scale with an arbitrary origin.
    virtual double now() const = 0;
    // Runs the callback after the delay (negative counts as none), then every interval when
    // repeats is true, until cancelled.
    virtual Ticket schedule(double seconds, bool repeats, Callback callback) = 0;
    // Cancelling an entry that has run or was never scheduled does nothing.
    virtual void cancel(Ticket ticket) = 0;

    // The installed clock, else the system clock.
    static KPClock& current();
    static KPClock& system();
    // Installs a clock (null restores the system clock); answers the one it replaces.
    static KPClock* install(KPClock* clock);
    // Cancels on a clock that may have been destroyed since it scheduled the entry (a test's).
    static void cancel(KPClock* clock, Ticket ticket);

    // Tells this clock from one made later at the same address.
    std::uint64_t serial() const { return mSerial; }

protected:
    // Unique across all clocks, so that a stale ticket never names another clock's entry.
    static Ticket newTicket();

private:
    const std::uint64_t mSerial;
};
