#pragma once

#include "tools/archive/KVNTapeLibrary.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// The writer's blocks: a ring of KVNArchiveQueuedBlocks blocks in one slab allocated once, on huge
// pages where the system gives them (the kernel's copies into and out of the blocks cost far less
// there than on small pages). Each block passes three stages in order, without being copied: the
// reader fills it with headers and the source's bytes, the hasher adds its bytes of each file to
// that file's SHA-1 and writes the digest records the reader left room for, the writer sends it
// to the drive. Block numbers count up from 0 over the slice; a stage waits only when the stage
// before it has not passed the block yet (the reader: until the writer has sent the block that
// last used the slot).
class KVNArchiveBlockRing {
public:
    enum Stage { Reader = 0, Hasher = 1, Writer = 2 };

    KVNArchiveBlockRing();

    // Ready for the next slice: every block free, no stage begun.
    void reset();

    char* block(uint64_t number) const { return mSlab.get() + slot(number) * KVNTapeBlockSize; }
    static size_t slot(uint64_t number) { return size_t(number % KVNArchiveQueuedBlocks); }

    // Waits until the stage may work on the block; false when the run was cancelled or the stage
    // before has finished without passing the block. A reader that has to wait resumes only once
    // several blocks are free, so that a drive taking one block at a time does not wake it for
    // each one; a writer that has to wait resumes once several blocks are hashed, so that the
    // hasher does not wake it for each block it passes.
    bool waitFor(Stage stage, uint64_t number);
    // The stage is done with the blocks before the number.
    void pass(Stage stage, uint64_t number);
    // The stage passes no further blocks.
    void finish(Stage stage);
    void cancel();
    // Blocks from the number on that are free for the reader now.
    uint64_t freeBlocksFrom(uint64_t number);
    double waitSeconds(Stage stage);

private:
    static constexpr uint64_t kArchiveRingRefillBlocks = 32;
    static constexpr uint64_t kArchiveRingWriterBatchBlocks = 8;

    static Stage stageBefore(Stage stage) { return stage == Reader ? Writer : Stage(stage - 1); }
    // The block's slot is free for the reader, or the stage before has passed the block.
    bool isAvailable(Stage stage, uint64_t number) const;
    bool isReady(Stage stage, uint64_t number) const;
    void wakeNext(Stage stage);

    struct SlabFree {
        void operator()(char* slab) const { free(slab); }
    };
    std::unique_ptr<char, SlabFree> mSlab;
    std::mutex mMutex;
    std::condition_variable mCondition[3];
    uint64_t mPassed[3] = {};    // blocks each stage is done with
    bool mFinished[3] = {};
    bool mWaiting[3] = {};
    uint64_t mTarget[3] = {};    // the block a waiting stage waits for
    double mWaitSeconds[3] = {};
    bool mCancelled = false;
};
