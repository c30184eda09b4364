#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/common/KVNPageBuffer.h"

// One chunk of the source as read, shared by the digest consumer and every writer.
struct KVNCopyChunk {
    std::unique_ptr<KVNPageBuffer> buffer;
    size_t length = 0;
    const char* data() const { return buffer->data(); }
};

// Numbers the chunks the reader adds (from 1), hands them to the digest consumer and to each
// writer in order, holds the reader back while any consumer is more than 8 chunks behind, and
// frees a chunk once every consumer has passed it. Lock order: condition, buffers, counts.
class KVNCopyBufferManager {
public:
    using Chunk = std::shared_ptr<const KVNCopyChunk>;

    explicit KVNCopyBufferManager(int64_t numberOfWriterThreads);
    ~KVNCopyBufferManager();

    // An empty buffer for the reader: one the consumers have passed, or a new one.
    std::unique_ptr<KVNPageBuffer> takeEmptyBuffer(size_t size);
    bool willAcceptReadBuffer();
    // Sleeps until willAcceptReadBuffer holds; woken whenever a consumer frees space.
    void waitUntilAcceptingReadBuffer();
    void addReadBuffer(std::unique_ptr<KVNPageBuffer> buffer, size_t length);
    Chunk nextBufferForDigest();
    void finishedDigest();
    Chunk nextBufferForWritingInThread(int64_t writer);
    void finishedWritingInThread(int64_t writer);
    void setFinishedReading();
    int64_t bytesWritten() const { return mCountBytes.load(); }

    static constexpr int64_t kWindow = 8;

private:
    Chunk waitForChunk(const std::atomic<int64_t>& consumed);
    void cleanupBuffers();

    // Lock order: mBuffersLock before mCountsLock; mEmptyLock, mConditionMutex and mSpaceMutex
    // are taken alone. The counters are atomics so that the waits' predicates can read them;
    // mCountsLock makes the digest and write counts move together against the read window.
    const int64_t mNumWriteThreads;
    std::atomic<int64_t> mFinishedReadCount{0};  // stored under mBuffersLock with the chunk it counts
    std::atomic<int64_t> mFinishedDigestCount{0};  // changed under mCountsLock
    std::vector<std::atomic<int64_t>> mFinishedWriteCounts;  // changed under mCountsLock
    std::mutex mCountsLock;
    // Declared before the chunks, whose release puts their buffers back here.
    std::mutex mEmptyLock;
    std::vector<std::unique_ptr<KVNPageBuffer>> mEmptyBuffers;  // guarded by mEmptyLock
    std::map<int64_t, Chunk> mBuffers;  // guarded by mBuffersLock
    std::mutex mBuffersLock;
    std::mutex mConditionMutex;  // pairs with mBuffersCondition: a new chunk or the finish
    std::condition_variable mBuffersCondition;
    std::mutex mSpaceMutex;  // pairs with mSpaceCondition: consumers freed space
    std::condition_variable mSpaceCondition;
    std::atomic<bool> mFinish{false};  // set under mConditionMutex
    std::atomic<int64_t> mCountBytes{0};
};
