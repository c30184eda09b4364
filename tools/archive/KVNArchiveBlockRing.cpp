/*
 * Three stages hand numbered blocks on through counters kept under one mutex, while the bytes are
 * reached without it. waitFor() holds a stage until the count of the one before allows its block;
 * pass() and finish() update the state and wake the next stage, with the writer's count leading
 * back to the reader. cancel() releases every wait. reset() belongs between slices, when no stage
 * is waiting.
 */
#include "tools/archive/KVNArchiveBlockRing.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

KVNArchiveBlockRing::KVNArchiveBlockRing()
{
    constexpr size_t slabSize = KVNArchiveQueuedBlocks * KVNTapeBlockSize;
    void* slab = nullptr;
    // Aligned to 2 MiB so huge pages can begin at the slab's start; madvise() is only a hint, so
    // its result is not needed.
    if (posix_memalign(&slab, 2 * 1024 * 1024, slabSize) != 0)
        throw std::bad_alloc();
    madvise(slab, slabSize, MADV_HUGEPAGE);
    mSlab.reset(static_cast<char*>(slab));
}

void KVNArchiveBlockRing::reset()
{
    std::lock_guard lock(mMutex);
    for (int stage = Reader; stage <= Writer; ++stage) {
        mPassed[stage] = 0;
        mFinished[stage] = false;
        mWaiting[stage] = false;
        mWaitSeconds[stage] = 0;
    }
    mCancelled = false;
}

bool KVNArchiveBlockRing::waitFor(Stage stage, uint64_t number)
{
    std::unique_lock lock(mMutex);
    if (!isReady(stage, number)) {
        // A reader refused block 1000 sleeps until 1031 is free too. The wait ends early when the
        // stage before finishes.
        mTarget[stage] = number + (stage == Reader ? kArchiveRingRefillBlocks - 1
                                   : stage == Writer ? kArchiveRingWriterBatchBlocks - 1
                                                     : 0);
        mWaiting[stage] = true;
        const auto start = std::chrono::steady_clock::now();
        mCondition[stage].wait(lock, [&] { return isReady(stage, mTarget[stage]); });
        mWaitSeconds[stage] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mWaiting[stage] = false;
    }
    // Tests the block itself, not the target: after an early end it may be available although the
    // batch is incomplete.
    return !mCancelled && isAvailable(stage, number);
}

void KVNArchiveBlockRing::pass(Stage stage, uint64_t number)
{
    std::lock_guard lock(mMutex);
    mPassed[stage] = number;
    wakeNext(stage);
}

void KVNArchiveBlockRing::finish(Stage stage)
{
    std::lock_guard lock(mMutex);
    mFinished[stage] = true;
    wakeNext(stage);
}

void KVNArchiveBlockRing::cancel()
{
    std::lock_guard lock(mMutex);
    mCancelled = true;
    for (std::condition_variable& condition : mCondition)
        condition.notify_all();
}

uint64_t KVNArchiveBlockRing::freeBlocksFrom(uint64_t number)
{
    std::lock_guard lock(mMutex);
    const uint64_t end = mPassed[Writer] + KVNArchiveQueuedBlocks;
    return end > number ? end - number : 0;
}

double KVNArchiveBlockRing::waitSeconds(Stage stage)
{
    std::lock_guard lock(mMutex);
    return mWaitSeconds[stage];
}

bool KVNArchiveBlockRing::isAvailable(Stage stage, uint64_t number) const
{
    if (stage == Reader)
        return number < mPassed[Writer] + KVNArchiveQueuedBlocks;
    return number < mPassed[stageBefore(stage)];
}

bool KVNArchiveBlockRing::isReady(Stage stage, uint64_t number) const
{
    return mCancelled || isAvailable(stage, number) || (stage != Reader && mFinished[stageBefore(stage)]);
}

void KVNArchiveBlockRing::wakeNext(Stage stage)
{
    const Stage next = stage == Writer ? Reader : Stage(stage + 1);
    if (mWaiting[next] && isReady(next, mTarget[next]))
        mCondition[next].notify_one();
}
