#pragma once

// The marks that make an observer's retirement wait for its calls running on other threads.
// Private to this library: no public header includes it.
//
// Each thread that calls observers owns a small stack of marks, the anchors of the observers it
// is calling now, innermost last. A call stores its anchor in the next mark, then reads the
// anchor's alive flag; retire() clears the flag, then waits until no other thread's mark holds
// the anchor. Either the call sees the flag cleared, or retire() sees the mark, so no call starts
// after retire() returns and none is running then.
//
// Both sides need a store-load barrier between their store and their load. The process's first
// thread, where the user interface delivers nearly all its changes, uses a compiler barrier
// only, and retire() on any other thread makes up for it with a process-wide barrier
// (membarrier(2), expedited). The other threads store their marks with a full barrier. Calls
// nested deeper than the marks count on the anchor instead.
//
// A second stack of marks holds the registration tables that deliveries read without the
// observed object's lock (hazard pointers): a delivery marks the published table, then reads
// that it is still the published one; a writer publishes a new table, then frees the old one
// only when no mark holds it, with the same barriers. Deliveries nested deeper than the marks
// take the lock.

#include "platform/core/KPObjectSideTable.h"

#include <atomic>
#include <vector>

namespace kpobservation {

struct CallMarks
{
    static constexpr int kDepth = 16;
    std::atomic<ObserverAnchor*> marks[kDepth] = {};
    std::atomic<const ObservedKeys*> tables[kDepth] = {};
    // Claimed by a thread; a thread that ends leaves its marks to the next one.
    std::atomic<bool> claimed{true};
    // The list of every thread's marks, which are never freed; set before the marks are listed.
    CallMarks* next = nullptr;
    // The owning thread's only.
    int depth = 0;
    int tableDepth = 0;
    bool light = false;
    std::vector<ObserverAnchor*> counted;
};

// The calling thread's marks, once it has them; initial-exec, a plain load off the thread
// pointer (the library is linked, never loaded late).
[[gnu::tls_model("initial-exec")]] extern constinit thread_local CallMarks* tCallMarks;
CallMarks& claimCallMarks();

// The calling thread's marks.
[[gnu::always_inline]] inline CallMarks& callMarks()
{
    if (CallMarks* m = tCallMarks) [[likely]]
        return *m;
    return claimCallMarks();
}

// Calls nested deeper than the marks: counted on the anchor.
void countDeepCall(CallMarks& marks, ObserverAnchor* anchor);
void uncountDeepCall(CallMarks& marks, ObserverAnchor* anchor);

// One call of an observer, from its start to its end. Inlined in every delivery loop; the
// deep calls' counting is out of line.
class ObserverCall
{
public:
    [[gnu::always_inline]] ObserverCall(CallMarks& marks, ObserverAnchor* anchor) : mMarks(marks), mAnchor(anchor)
    {
        const int d = marks.depth++;
        if (d < CallMarks::kDepth) [[likely]] {
            if (marks.light) {
                marks.marks[d].store(anchor, std::memory_order_relaxed);
                std::atomic_signal_fence(std::memory_order_seq_cst);
            } else {
                marks.marks[d].store(anchor, std::memory_order_seq_cst);
            }
        } else {
            countDeepCall(marks, anchor);
        }
    }
    [[gnu::always_inline]] ~ObserverCall()
    {
        const int d = --mMarks.depth;
        if (d < CallMarks::kDepth) [[likely]]
            mMarks.marks[d].store(nullptr, std::memory_order_release);
        else
            uncountDeepCall(mMarks, mAnchor);
    }
    ObserverCall(const ObserverCall&) = delete;
    ObserverCall& operator=(const ObserverCall&) = delete;

    // Whether the observer may be called: false from the start of its retirement on.
    [[gnu::always_inline]] bool admitted() const
    {
        const bool marked = mMarks.depth <= CallMarks::kDepth;
        return mAnchor->alive.load(mMarks.light && marked ? std::memory_order_relaxed : std::memory_order_seq_cst);
    }

private:
    CallMarks& mMarks;
    ObserverAnchor* mAnchor;
};

// The calls of one delivery loop, one observer after another, sharing one mark: it holds each
// observer's anchor from just before its call to the next observer's. A call that is not
// marked (a shared-owned observer's) clears it first, so that no retirement waits for a call
// of another observer. Nested deeper than the marks, each call is counted on its own.
class ObserverCallSequence
{
public:
    [[gnu::always_inline]] explicit ObserverCallSequence(CallMarks& marks) : mMarks(marks), mDepth(marks.depth++) {}
    [[gnu::always_inline]] ~ObserverCallSequence()
    {
        if (marked())
            mMarks.marks[mDepth].store(nullptr, std::memory_order_release);
        --mMarks.depth;
    }
    ObserverCallSequence(const ObserverCallSequence&) = delete;
    ObserverCallSequence& operator=(const ObserverCallSequence&) = delete;

    bool marked() const { return mDepth < CallMarks::kDepth; }
    // Marks the next call; false when its observer is retired and is not to be called.
    [[gnu::always_inline]] bool admit(ObserverAnchor* anchor)
    {
        std::atomic<ObserverAnchor*>& mark = mMarks.marks[mDepth];
        if (mMarks.light) {
            mark.store(anchor, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            return anchor->alive.load(std::memory_order_relaxed);
        }
        mark.store(anchor, std::memory_order_seq_cst);
        return anchor->alive.load(std::memory_order_seq_cst);
    }
    // Before a call the mark does not cover.
    [[gnu::always_inline]] void clear() { mMarks.marks[mDepth].store(nullptr, std::memory_order_release); }

private:
    CallMarks& mMarks;
    int mDepth;
};

// Reads an object's published registrations without its lock, from the start of a delivery
// to its end. Not valid() when nested too deeply: the caller takes the lock instead.
class PublishedKeysRead
{
public:
    [[gnu::always_inline]] PublishedKeysRead(CallMarks& marks, const KPObservationInfo& info) : mMarks(marks)
    {
        const int d = marks.tableDepth;
        if (d >= CallMarks::kDepth) [[unlikely]]
            return;
        mValid = true;
        const ObservedKeys* keys = info.published.load(std::memory_order_acquire);
        if (!keys)
            return;
        std::atomic<const ObservedKeys*>& mark = marks.tables[d];
        for (;;) {
            if (marks.light) {
                mark.store(keys, std::memory_order_relaxed);
                std::atomic_signal_fence(std::memory_order_seq_cst);
            } else {
                mark.store(keys, std::memory_order_seq_cst);
            }
            const ObservedKeys* again = info.published.load(std::memory_order_seq_cst);
            if (again == keys)
                break;
            keys = again;
            if (!keys) {
                mark.store(nullptr, std::memory_order_release);
                return;
            }
        }
        marks.tableDepth = d + 1;
        mMark = &mark;
        mKeys = keys;
    }
    [[gnu::always_inline]] ~PublishedKeysRead()
    {
        if (!mMark)
            return;
        --mMarks.tableDepth;
        mMark->store(nullptr, std::memory_order_release);
    }
    PublishedKeysRead(const PublishedKeysRead&) = delete;
    PublishedKeysRead& operator=(const PublishedKeysRead&) = delete;

    bool valid() const { return mValid; }
    // Null for a key without registrations.
    [[gnu::always_inline]] const ObservedKey* find(const QString& keyPath) const
    {
        return mKeys ? findKeyPath(*mKeys, keyPath) : nullptr;
    }

private:
    CallMarks& mMarks;
    std::atomic<const ObservedKeys*>* mMark = nullptr;
    const ObservedKeys* mKeys = nullptr;
    bool mValid = false;
};

} // namespace kpobservation
