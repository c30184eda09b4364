#include "platform/core/KPObserverCalls.h"

#include <algorithm>
#include <chrono>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kpobservation {
namespace {

std::atomic<CallMarks*> gAllMarks{nullptr};
// Set once the process-wide barrier is registered and the first thread marks its calls
// without a barrier of its own.
std::atomic<bool> gLightMarks{false};

bool registerProcessBarrier()
{
    const long commands = ::syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) ||
        !(commands & MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED))
        return false;
    return ::syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

CallMarks* claimMarks()
{
    for (CallMarks* m = gAllMarks.load(std::memory_order_acquire); m; m = m->next)
        if (!m->claimed.load(std::memory_order_relaxed) && !m->claimed.exchange(true, std::memory_order_acquire))
            return m;
    auto* m = new CallMarks;
    m->next = gAllMarks.load(std::memory_order_relaxed);
    while (!gAllMarks.compare_exchange_weak(m->next, m, std::memory_order_acq_rel))
        ;
    return m;
}

thread_local bool tEnded = false;

// Hands the thread's marks back when it ends. Marks taken after that (by destructors that run
// later in the thread's end) stay claimed.
struct MarksRelease
{
    bool armed = false;
    ~MarksRelease()
    {
        if (!tCallMarks)
            return;
        tCallMarks->counted.clear();
        tCallMarks->claimed.store(false, std::memory_order_release);
        tCallMarks = nullptr;
        tEnded = true;
    }
};
thread_local MarksRelease tMarksRelease;

template <typename Busy> void waitWhile(Busy busy)
{
    for (int turns = 0; busy(); ++turns) {
        if (turns < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

} // namespace

[[gnu::tls_model("initial-exec")]] constinit thread_local CallMarks* tCallMarks = nullptr;

CallMarks& claimCallMarks()
{
    CallMarks* m = claimMarks();
    m->depth = 0;
    m->tableDepth = 0;
    m->light = false;
    if (::syscall(SYS_gettid) == ::getpid()) {
        static const bool registered = registerProcessBarrier();
        if (registered) {
            gLightMarks.store(true, std::memory_order_seq_cst);
            // A retirement that did not see the flag yet is seen by every load after this.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            m->light = true;
        }
    }
    tCallMarks = m;
    if (!tEnded)
        tMarksRelease.armed = true;
    return *m;
}

void countDeepCall(CallMarks& marks, ObserverAnchor* anchor)
{
    anchor->calls.fetch_add(1, std::memory_order_seq_cst);
    marks.counted.push_back(anchor);
}

void uncountDeepCall(CallMarks& marks, ObserverAnchor* anchor)
{
    marks.counted.pop_back();
    anchor->calls.fetch_sub(1, std::memory_order_release);
}

// Stops all further calls to the anchor's observer: waits for those running on other threads.
void retire(ObserverAnchor& anchor)
{
    anchor.alive.store(false, std::memory_order_seq_cst);
    if (!anchor.observing.load(std::memory_order_seq_cst))
        return;
    CallMarks& own = callMarks();
    if (!own.light && gLightMarks.load(std::memory_order_seq_cst))
        ::syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    for (CallMarks* m = gAllMarks.load(std::memory_order_acquire); m; m = m->next) {
        if (m == &own)
            continue;
        for (std::atomic<ObserverAnchor*>& mark : m->marks)
            waitWhile([&] { return mark.load(std::memory_order_seq_cst) == &anchor; });
    }
    const int ownCounted = int(std::count(own.counted.begin(), own.counted.end(), &anchor));
    waitWhile([&] { return anchor.calls.load(std::memory_order_seq_cst) > ownCounted; });
}

namespace {

// Replaced tables from threads that would need the process-wide barrier to free them wait
// for this many, so that the barrier is paid once for them all.
constexpr size_t kReplacedBatch = 8;

bool markedByAnyThread(const ObservedKeys* keys)
{
    for (CallMarks* m = gAllMarks.load(std::memory_order_acquire); m; m = m->next)
        for (const std::atomic<const ObservedKeys*>& mark : m->tables)
            if (mark.load(std::memory_order_seq_cst) == keys)
                return true;
    return false;
}

} // namespace

} // namespace kpobservation

void KPObservationInfo::publishLocked()
{
    kpobservation::ObservedKeys* keys = nullptr;
    if (!entries.empty()) {
        keys = new kpobservation::ObservedKeys;
        keys->reserve(entries.size());
        for (const kpobservation::KeyPathEntry& e : entries)
            keys->push_back(kpobservation::ObservedKey{e.keyPath, e.observances, e.options});
    }
    if (const kpobservation::ObservedKeys* old = published.exchange(keys, std::memory_order_seq_cst))
        replaced.push_back(old);
    if (replaced.empty())
        return;
    // Either a delivery marking an old table reads afterwards that it is no longer published,
    // or the scan below sees its mark (the barrier stands in for the first thread's).
    kpobservation::CallMarks& own = kpobservation::callMarks();
    if (!own.light && kpobservation::gLightMarks.load(std::memory_order_seq_cst)) {
        // Tables a long delivery keeps marked do not make every later change pay the barrier.
        if (replaced.size() < replacedHeld + kpobservation::kReplacedBatch)
            return;
        ::syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    }
    std::erase_if(replaced, [](const kpobservation::ObservedKeys* old) {
        if (kpobservation::markedByAnyThread(old))
            return false;
        delete old;
        return true;
    });
    replacedHeld = replaced.size();
}

KPObservationInfo::~KPObservationInfo()
{
    delete published.load(std::memory_order_acquire);
    for (const kpobservation::ObservedKeys* old : replaced)
        delete old;
}
