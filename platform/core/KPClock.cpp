/*
 * Supplies the time source behind timers: a system clock built on QElapsedTimer and QTimer, and an
 * atomic pointer through which another clock can take its place. Tickets come from one counter
 * shared by all clocks. Each clock also enters itself in a locked set of live clocks, so the
 * static cancel can tell whether a remembered pointer still names an existing clock before calling
 * it.
 */
#include "platform/core/KPClock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace {

int clockMilliseconds(double seconds, bool repeats)
{
    // Written as a negated comparison so that NaN lands here along with zero and negative delays.
    if (!(seconds > 0))
        return repeats ? 1 : 0;
    const double ms = std::round(seconds * 1000.0);
    // Tested before the cast, as converting a double beyond the range of int is undefined.
    if (ms >= double(INT_MAX))
        return INT_MAX;
    // A repeating delay of 0.0004 s rounds to 0 ms and is raised to 1, because a repeating QTimer
    // at 0 would fire on every pass of the event loop.
    return std::max(repeats ? 1 : 0, int(ms));
}

class KPSystemClock final : public KPClock
{
public:
    KPSystemClock() { mElapsed.start(); }

    double now() const override { return double(mElapsed.nsecsElapsed()) / 1e9; }

    Ticket schedule(double seconds, bool repeats, Callback callback) override
    {
        const Ticket ticket = newTicket();
        auto* timer = new QTimer;
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(!repeats);
        timer->setInterval(clockMilliseconds(seconds, repeats));
        QObject::connect(timer, &QTimer::timeout, timer, [this, ticket, repeats, callback = std::move(callback)]() {
            // A single shot is over before its callback runs, which may schedule anew.
            if (!repeats)
                cancel(ticket);
            callback();
        });
        timers().insert(ticket, timer);
        timer->start();
        return ticket;
    }

    void cancel(Ticket ticket) override
    {
        // Taking the entry out makes a second cancel find null and return. The table is per
        // thread, so a ticket has to be cancelled on the thread that scheduled it.
        QTimer* timer = timers().take(ticket);
        if (!timer)
            return;
        timer->stop();
        // Later: the timer may be inside its own timeout signal.
        timer->deleteLater();
    }

private:
    // Per thread: each thread's timers live on its own event loop.
    static QHash<Ticket, QTimer*>& timers()
    {
        thread_local QHash<Ticket, QTimer*> table;
        return table;
    }

    QElapsedTimer mElapsed;
};

std::atomic<KPClock*> gInstalledClock{nullptr};
std::atomic<std::uint64_t> gClockSerials{0};
std::atomic<KPClock::Ticket> gClockTickets{0};

struct KPLiveClocks
{
    std::mutex mutex;
    std::unordered_set<const KPClock*> clocks;
};

KPLiveClocks& liveClocks()
{
    static KPLiveClocks* live = new KPLiveClocks;
    return *live;
}

} // namespace

KPClock::KPClock() : mSerial(++gClockSerials)
{
    std::lock_guard<std::mutex> lock(liveClocks().mutex);
    liveClocks().clocks.insert(this);
}

KPClock::~KPClock()
{
    std::lock_guard<std::mutex> lock(liveClocks().mutex);
    liveClocks().clocks.erase(this);
    // A copy is needed because a failed exchange writes the current value into it. The pointer is
    // cleared only if this clock is still the installed one.
    KPClock* self = this;
    gInstalledClock.compare_exchange_strong(self, nullptr);
}

KPClock::Ticket KPClock::newTicket()
{
    // Incrementing first makes the first ticket 1, which leaves 0 free to mean none.
    return ++gClockTickets;
}

void KPClock::cancel(KPClock* clock, Ticket ticket)
{
    if (!clock || !ticket)
        return;
    {
        // Held for the lookup alone: the mutex is not recursive, and a cancel that creates or
        // destroys a clock would lock it again.
        std::lock_guard<std::mutex> lock(liveClocks().mutex);
        if (!liveClocks().clocks.count(clock))
            return;
    }
    clock->cancel(ticket);
}

KPClock& KPClock::system()
{
    static KPSystemClock* clock = new KPSystemClock;
    return *clock;
}

KPClock& KPClock::current()
{
    KPClock* installed = gInstalledClock.load();
    return installed ? *installed : system();
}

KPClock* KPClock::install(KPClock* clock)
{
    return gInstalledClock.exchange(clock);
}
