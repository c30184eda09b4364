/*
 * Passes one stream of chunks from a reader to several consumers that run at their own pace.
 * addReadBuffer files a chunk under the next number, waitForChunk hands a consumer the chunk after
 * the last one it finished, and finishedDigest and finishedWritingInThread advance that consumer's
 * count. cleanupBuffers then drops what the slowest consumer has passed and wakes the reader,
 * while the chunk's deleter returns the memory for takeEmptyBuffer to hand out again.
 */
#include "tools/copy/KVNCopyBufferManager.h"

#include <algorithm>

KVNCopyBufferManager::KVNCopyBufferManager(int64_t numberOfWriterThreads)
    : mNumWriteThreads(numberOfWriterThreads), mFinishedWriteCounts(static_cast<size_t>(numberOfWriterThreads))
{
    for (auto& count : mFinishedWriteCounts)
        count.store(0);
}

bool KVNCopyBufferManager::willAcceptReadBuffer()
{
    std::lock_guard<std::mutex> counts(mCountsLock);
    // With 10 chunks read the limit is 2: a consumer at 2 still lets the reader add chunk 11, one
    // at 1 holds it back.
    const int64_t limit = mFinishedReadCount.load() - kWindow;
    if (mFinishedDigestCount.load() < limit)
        return false;
    return std::none_of(mFinishedWriteCounts.begin(), mFinishedWriteCounts.end(),
                        [limit](const std::atomic<int64_t>& count) { return count.load() < limit; });
}

void KVNCopyBufferManager::waitUntilAcceptingReadBuffer()
{
    std::unique_lock<std::mutex> lock(mSpaceMutex);
    mSpaceCondition.wait(lock, [this] { return willAcceptReadBuffer(); });
}

KVNCopyBufferManager::~KVNCopyBufferManager()
{
    // A couple of buffers serve the next frame of a sequence; the rest go back to the system
    // before verification needs its own.
    mBuffers.clear();
    // Taken only after the chunks are cleared, since their deleter locks mEmptyLock itself.
    std::lock_guard<std::mutex> empty(mEmptyLock);
    for (size_t i = 0; i < mEmptyBuffers.size() && i < 2; ++i)
        KVNPageBuffer::giveBack(std::move(mEmptyBuffers[i]));
}

// The size counts only for a new buffer; a reused one comes back as it is, so callers must keep to
// one size.
std::unique_ptr<KVNPageBuffer> KVNCopyBufferManager::takeEmptyBuffer(size_t size)
{
    {
        std::lock_guard<std::mutex> empty(mEmptyLock);
        if (!mEmptyBuffers.empty()) {
            std::unique_ptr<KVNPageBuffer> buffer = std::move(mEmptyBuffers.back());
            mEmptyBuffers.pop_back();
            return buffer;
        }
    }
    return KVNPageBuffer::take(size);
}

void KVNCopyBufferManager::addReadBuffer(std::unique_ptr<KVNPageBuffer> buffer, size_t length)
{
    // Reusing the buffers spares the page faults of fresh memory for every chunk.
    Chunk chunk(new KVNCopyChunk{std::move(buffer), length}, [this](const KVNCopyChunk* passed) {
        std::unique_ptr<KVNCopyChunk> owned(const_cast<KVNCopyChunk*>(passed));
        std::lock_guard<std::mutex> empty(mEmptyLock);
        mEmptyBuffers.push_back(std::move(owned->buffer));
    });
    {
        std::lock_guard<std::mutex> buffers(mBuffersLock);
        const int64_t number = mFinishedReadCount.load() + 1;
        mBuffers[number] = std::move(chunk);
        mFinishedReadCount.store(number);
    }
    // Passing through the mutex keeps a waiter from missing the signal between its test and its
    // sleep.
    std::lock_guard<std::mutex> condition(mConditionMutex);
    mBuffersCondition.notify_all();
}

KVNCopyBufferManager::Chunk KVNCopyBufferManager::waitForChunk(const std::atomic<int64_t>& consumed)
{
    std::unique_lock<std::mutex> condition(mConditionMutex);
    mBuffersCondition.wait(condition, [&] { return consumed.load() < mFinishedReadCount.load() || mFinish.load(); });
    std::lock_guard<std::mutex> buffers(mBuffersLock);
    // After the finish the remaining chunks are still handed out; null comes once consumed equals
    // the read count, and ends the consumer's loop.
    const auto found = mBuffers.find(consumed.load() + 1);
    return found == mBuffers.end() ? nullptr : found->second;
}

KVNCopyBufferManager::Chunk KVNCopyBufferManager::nextBufferForDigest()
{
    return waitForChunk(mFinishedDigestCount);
}

KVNCopyBufferManager::Chunk KVNCopyBufferManager::nextBufferForWritingInThread(int64_t writer)
{
    return waitForChunk(mFinishedWriteCounts[static_cast<size_t>(writer)]);
}

void KVNCopyBufferManager::finishedDigest()
{
    {
        // The lock ends before cleanupBuffers, which takes it again inside mBuffersLock.
        std::lock_guard<std::mutex> counts(mCountsLock);
        mFinishedDigestCount.fetch_add(1);
    }
    cleanupBuffers();
}

void KVNCopyBufferManager::finishedWritingInThread(int64_t writer)
{
    {
        std::lock_guard<std::mutex> counts(mCountsLock);
        mFinishedWriteCounts[static_cast<size_t>(writer)].fetch_add(1);
    }
    cleanupBuffers();
}

void KVNCopyBufferManager::cleanupBuffers()
{
    std::vector<Chunk> freed;
    {
        std::lock_guard<std::mutex> buffers(mBuffersLock);
        int64_t passedByAll;
        {
            std::lock_guard<std::mutex> counts(mCountsLock);
            passedByAll = mFinishedDigestCount.load();
            for (const auto& count : mFinishedWriteCounts)
                passedByAll = std::min(passedByAll, count.load());
        }
        // With the digest at 5 and writers at 4 and 7, chunks up to 4 go.
        while (!mBuffers.empty() && mBuffers.begin()->first <= passedByAll) {
            // Each chunk counts once, however many writers there are.
            mCountBytes.fetch_add(static_cast<int64_t>(mBuffers.begin()->second->length));
            freed.push_back(std::move(mBuffers.begin()->second));
            mBuffers.erase(mBuffers.begin());
        }
    }
    // The memory goes back outside the locks; then the reader may go on.
    freed.clear();
    std::lock_guard<std::mutex> space(mSpaceMutex);
    mSpaceCondition.notify_all();
}

void KVNCopyBufferManager::setFinishedReading()
{
    // Must follow the last addReadBuffer, or consumers could stop before that chunk.
    std::lock_guard<std::mutex> condition(mConditionMutex);
    mFinish.store(true);
    mBuffersCondition.notify_all();
}
