#include "tools/archive/KVNArchiveTool.h"

#include "tools/archive/KVNPaxFormat.h"
#include "tools/archive/KVNRealTapeLibrary.h"
#include "tools/archive/KVNVirtualTapeLibrary.h"
#include "tools/common/KVNCacheControl.h"
#include "tools/common/KVNDigest.h"
#include "tools/common/KVNFileSequence.h"
#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPath.h"

#include <QFile>
#include <QString>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

namespace {

using KVNArchiveSequence = KVNBasicFileSequence<uint64_t>;

// A tape with less room than this for a slice counts as full.
constexpr uint64_t kArchiveMinimumSliceBytes = 4 * KVNTapeBlockSize;
// The reader reads up to this many blocks at a time (8 MiB), where they are free and follow each
// other in the slab: a direct read this large keeps two of the device's largest requests (4 MiB
// here) in flight at once, as the kernel's read-ahead does for buffered reads, and costs fewer
// requests than small ones.
constexpr uint64_t kArchiveReadBlocks = 32;
// Up to this many restored files are flushed one by one; more take one flush of the file system.
constexpr size_t kRestoreFilesFlushedOneByOne = 32;

KVNRealLibraryOpener& archiveRealOpener()
{
    static KVNRealLibraryOpener opener = [](std::unique_ptr<KVNTapeLibrary>& library) {
        return kvnOpenConfiguredTapeLibrary(library);
    };
    return opener;
}

bool archiveDebug = false;

KVNArchivePipelineTimes archiveLastPipelineTimes;

double archiveSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time the calling thread has taken so far.
double archiveThreadProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void archiveDebugLine(const std::string& text)
{
    // Into the system log: the job engine reads standard output and error as one stream.
    if (archiveDebug)
        syslog(LOG_DEBUG, "%s", text.c_str());
}

int archiveFail(const KVNArchiveFailure& failure)
{
    KVNOutput::write("ERROR: " + KVNOutput::printable(failure.message) + "\n");
    return failure.status;
}

std::vector<std::string> archiveSplit(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// ---- Archive ---------------------------------------------------------------------------------

struct ArchiveItem {
    std::string name;  // relative to the source's folder
    std::string path;
    uint64_t size = 0;
    uint32_t mode = 0644;
    int64_t modificationTime = 0;
};

struct ArchiveSliceEntry {
    size_t item = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool isPart = false;
    bool completesItem = false;
};

KVNArchiveFailure archiveCollectSource(const std::string& source, std::vector<ArchiveItem>& items,
                                       std::string& writingName)
{
    const std::string folder = KVNPath::deletingLastPathComponent(source);
    const std::string last = KVNPath::lastPathComponent(source);
    auto addFile = [&](const std::string& name) -> KVNArchiveFailure {
        const std::string path = KVNPath::appendingPathComponent(folder, name);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), R_OK) != 0)
            return {KVNArchiveSourceInvalid, "source file " + path + " is missing or unreadable"};
        items.push_back({name, path, uint64_t(info.st_size), uint32_t(info.st_mode & 07777), int64_t(info.st_mtime)});
        return {};
    };
    writingName = last;
    if (last.find('#') == std::string::npos)
        return addFile(last);
    const std::optional<KVNArchiveSequence> sequence = KVNArchiveSequence::fromIdentifier(last);
    if (!sequence || sequence->endFrameInclusive() < sequence->startFrame())
        return {KVNArchiveSourceInvalid, "source sequence " + source + " cannot be read"};
    for (uint64_t index = 0; index < sequence->duration(); ++index) {
        const std::optional<std::string> name = sequence->filenameForIndex(index);
        if (!name)
            return {KVNArchiveSourceInvalid, "source sequence " + source + " cannot be read"};
        if (KVNArchiveFailure failure = addFile(*name))
            return failure;
    }
    return {};
}

// A source file, read with direct I/O where the file system allows it: the device then puts the
// bytes straight into the writer's blocks, without a copy through the page cache. Where it
// refuses (tmpfs, some network and FUSE file systems), or a read falls off the alignment, the
// file is read through the cache.
class ArchiveSourceFile {
public:
    ArchiveSourceFile() = default;
    ArchiveSourceFile(const ArchiveSourceFile&) = delete;
    ArchiveSourceFile& operator=(const ArchiveSourceFile&) = delete;
    ~ArchiveSourceFile()
    {
        if (mFd >= 0)
            ::close(mFd);
    }

    bool open(const std::string& path)
    {
        mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
        mDirect = mFd >= 0;
        if (mFd < 0)
            mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (mFd >= 0 && !mDirect)
            posix_fadvise(mFd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return mFd >= 0;
    }

    // At most length bytes from the offset into the buffer, which has room for capacity bytes (a
    // direct read asks for whole records of 512 bytes, and gives back no more than length); -1
    // with errno set, or 0 at the end of the file.
    ssize_t read(char* buffer, size_t length, size_t capacity, off_t offset)
    {
        while (true) {
            const bool direct = mDirect && reinterpret_cast<uintptr_t>(buffer) % KVNPax::kRecordSize == 0 &&
                                uint64_t(offset) % KVNPax::kRecordSize == 0 &&
                                KVNPax::paddedSize(length) <= capacity;
            if (mDirect && !direct && !fallBackToBuffered())
                return -1;
            const ssize_t got = ::pread(mFd, buffer, direct ? size_t(KVNPax::paddedSize(length)) : length, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EINVAL && fallBackToBuffered())
                continue;
            return got < 0 ? got : std::min<ssize_t>(got, ssize_t(length));
        }
    }

private:
    bool fallBackToBuffered()
    {
        if (!mDirect)
            return false;
        mDirect = false;
        if (fcntl(mFd, F_SETFL, fcntl(mFd, F_GETFL) & ~O_DIRECT) != 0)
            return false;
        posix_fadvise(mFd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }

    int mFd = -1;
    bool mDirect = false;
};

// The writer's blocks: a ring of KVNArchiveQueuedBlocks blocks in one slab allocated once, on huge
// pages where the system gives them (the kernel's copies into and out of the blocks cost far less
// there than on small pages). Each block passes three stages in order, without being copied: the
// reader fills it with headers and the source's bytes, the hasher adds its bytes of each file to
// that file's SHA-1 and writes the digest records the reader left room for, the writer sends it
// to the drive. Block numbers count up from 0 over the slice; a stage waits only when the stage
// before it has not passed the block yet (the reader: until the writer has sent the block that
// last used the slot).
class ArchiveBlockRing {
public:
    enum Stage { Reader = 0, Hasher = 1, Writer = 2 };

    ArchiveBlockRing()
    {
        constexpr size_t slabSize = KVNArchiveQueuedBlocks * KVNTapeBlockSize;
        void* slab = nullptr;
        if (posix_memalign(&slab, 2 * 1024 * 1024, slabSize) != 0)
            throw std::bad_alloc();
        madvise(slab, slabSize, MADV_HUGEPAGE);
        mSlab.reset(static_cast<char*>(slab));
    }

    // Ready for the next slice: every block free, no stage begun.
    void reset()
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

    char* block(uint64_t number) const { return mSlab.get() + slot(number) * KVNTapeBlockSize; }
    static size_t slot(uint64_t number) { return size_t(number % KVNArchiveQueuedBlocks); }

    // Waits until the stage may work on the block; false when the run was cancelled or the stage
    // before has finished without passing the block. A reader that has to wait resumes only once
    // several blocks are free, so that a drive taking one block at a time does not wake it for
    // each one; a writer that has to wait resumes once several blocks are hashed, so that the
    // hasher does not wake it for each block it passes.
    bool waitFor(Stage stage, uint64_t number)
    {
        std::unique_lock lock(mMutex);
        if (!isReady(stage, number)) {
            mTarget[stage] = number + (stage == Reader ? kArchiveRingRefillBlocks - 1
                                       : stage == Writer ? kArchiveRingWriterBatchBlocks - 1
                                                         : 0);
            mWaiting[stage] = true;
            const auto start = std::chrono::steady_clock::now();
            mCondition[stage].wait(lock, [&] { return isReady(stage, mTarget[stage]); });
            mWaitSeconds[stage] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            mWaiting[stage] = false;
        }
        return !mCancelled && isAvailable(stage, number);
    }

    // The stage is done with the blocks before the number.
    void pass(Stage stage, uint64_t number)
    {
        std::lock_guard lock(mMutex);
        mPassed[stage] = number;
        wakeNext(stage);
    }

    // The stage passes no further blocks.
    void finish(Stage stage)
    {
        std::lock_guard lock(mMutex);
        mFinished[stage] = true;
        wakeNext(stage);
    }

    void cancel()
    {
        std::lock_guard lock(mMutex);
        mCancelled = true;
        for (std::condition_variable& condition : mCondition)
            condition.notify_all();
    }

    // Blocks from the number on that are free for the reader now.
    uint64_t freeBlocksFrom(uint64_t number)
    {
        std::lock_guard lock(mMutex);
        const uint64_t end = mPassed[Writer] + KVNArchiveQueuedBlocks;
        return end > number ? end - number : 0;
    }

    double waitSeconds(Stage stage)
    {
        std::lock_guard lock(mMutex);
        return mWaitSeconds[stage];
    }

private:
    static constexpr uint64_t kArchiveRingRefillBlocks = 32;
    static constexpr uint64_t kArchiveRingWriterBatchBlocks = 8;

    static Stage stageBefore(Stage stage) { return stage == Reader ? Writer : Stage(stage - 1); }
    // The block's slot is free for the reader, or the stage before has passed the block.
    bool isAvailable(Stage stage, uint64_t number) const
    {
        if (stage == Reader)
            return number < mPassed[Writer] + KVNArchiveQueuedBlocks;
        return number < mPassed[stageBefore(stage)];
    }
    bool isReady(Stage stage, uint64_t number) const
    {
        return mCancelled || isAvailable(stage, number) || (stage != Reader && mFinished[stageBefore(stage)]);
    }
    void wakeNext(Stage stage)
    {
        const Stage next = stage == Writer ? Reader : Stage(stage + 1);
        if (mWaiting[next] && isReady(next, mTarget[next]))
            mCondition[next].notify_one();
    }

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

// What the hasher does with a block that the reader has filled: add bytes of it to a file's
// SHA-1, or finish the file's SHA-1 and write its digest records into the room left for them
// (which may run on into the next block).
struct ArchiveHashStep {
    enum Kind { Data, Digest } kind = Data;
    uint32_t offset = 0;
    uint32_t length = 0;  // bytes of data, or the room for the digest records
    size_t item = 0;
};

class ArchiveWriter {
public:
    ArchiveWriter(KVNTapeLibrary& library, std::vector<ArchiveItem> items, std::string identifier)
        : mLibrary(library), mItems(std::move(items)), mIdentifier(std::move(identifier))
    {
        for (const ArchiveItem& item : mItems) {
            mTotal += item.size;
            mDigests.push_back(std::make_unique<KVNDigest>(KVNDigest::SHA1));
        }
    }

    uint64_t totalBytes() const { return mTotal; }
    const KVNArchivePipelineTimes& times() const { return mTimes; }

    int run(const std::vector<std::string>& tapes)
    {
        bool started = false;
        for (const std::string& tape : tapes) {
            if (isDone())
                break;
            std::string changer, drive;
            if (KVNArchiveFailure failure = mLibrary.load(tape, changer, drive))
                return archiveFail(failure);
            archiveDebugLine("tape " + tape + " in " + changer + " " + drive);
            std::unique_ptr<KVNTapeDrive> opened;
            if (KVNArchiveFailure failure = mLibrary.openDrive(changer, drive, opened))
                return archiveFail(failure);
            uint64_t startBlock = 0;
            if (KVNArchiveFailure failure = opened->seekToEndOfData(startBlock))
                return archiveFail(failure);
            const uint64_t freeBlocks = opened->freeBytes() / KVNTapeBlockSize;
            const uint64_t capacity = freeBlocks > 1 ? (freeBlocks - 1) * KVNTapeBlockSize : 0;  // one for the mark
            std::vector<ArchiveSliceEntry> plan;
            if (capacity >= kArchiveMinimumSliceBytes)
                plan = planSlice(capacity);
            if (plan.empty()) {
                archiveDebugLine("tape " + tape + " is full");
                opened.reset();
                if (KVNArchiveFailure failure = mLibrary.unload(changer, drive))
                    return archiveFail(failure);
                continue;
            }
            KVNOutput::write((started ? "ResumingArchive:" : "StartingArchive:") + tape + ":" +
                             std::to_string(startBlock) + "\n");
            started = true;
            if (KVNArchiveFailure failure = writeSlice(*opened, plan))
                return archiveFail(failure);
            if (KVNArchiveFailure failure = opened->writeFileMark())
                return archiveFail(failure);
            const uint64_t endBlock = opened->position() - 1;
            ++mSliceIndex;
            printProgress(true);
            KVNOutput::write((isDone() ? "EndingArchive:" : "PausingArchive:") + tape + ":" +
                             std::to_string(endBlock) + "\n");
            opened.reset();
            if (KVNArchiveFailure failure = mLibrary.unload(changer, drive))
                return archiveFail(failure);
        }
        if (!isDone())
            return archiveFail({KVNArchiveTapesFilledUp, "the listed tapes filled up before the source was archived"});
        return KVNArchiveSuccess;
    }

private:
    bool isDone() const { return mNextItem >= mItems.size(); }

    std::string partName(size_t item) const
    {
        return mItems[item].name + ".kvnpart-" + std::to_string(mSliceIndex);
    }

    KVNPax::Records entryRecords(const ArchiveSliceEntry& entry) const
    {
        KVNPax::Records records{{"KORVANE.archive", mIdentifier}, {"KORVANE.slice", std::to_string(mSliceIndex)}};
        if (entry.isPart) {
            records["KORVANE.offset"] = std::to_string(entry.offset);
            records["KORVANE.size"] = std::to_string(mItems[entry.item].size);
        }
        return records;
    }

    std::string entryHeader(const ArchiveSliceEntry& entry) const
    {
        const ArchiveItem& item = mItems[entry.item];
        return KVNPax::memberHeader(entry.isPart ? partName(entry.item) : item.name, entry.length, item.mode,
                                    item.modificationTime, entryRecords(entry));
    }

    std::string digestHeader(size_t item, const std::string& sha1) const
    {
        return KVNPax::globalHeader(mItems[item].name, {{"KORVANE.path", mItems[item].name}, {"KORVANE.sha1", sha1}});
    }

    // The members that fit into capacity bytes, from the next item on; a file that does not fit
    // is split at the slice's end.
    std::vector<ArchiveSliceEntry> planSlice(uint64_t capacity) const
    {
        std::vector<ArchiveSliceEntry> plan;
        uint64_t used = KVNPax::endOfArchive().size();
        const std::string placeholderDigest(40, '0');
        size_t item = mNextItem;
        uint64_t offset = mNextOffset;
        while (item < mItems.size()) {
            const uint64_t remaining = mItems[item].size - offset;
            const uint64_t digestBytes = digestHeader(item, placeholderDigest).size();
            ArchiveSliceEntry whole{item, offset, remaining, offset > 0, true};
            const uint64_t wholeCost = entryHeader(whole).size() + KVNPax::paddedSize(remaining) + digestBytes;
            if (used + wholeCost <= capacity) {
                plan.push_back(whole);
                used += wholeCost;
                ++item;
                offset = 0;
                continue;
            }
            // A part up to the slice's end; its header is sized for the largest numbers.
            ArchiveSliceEntry part{item, offset, mItems[item].size, true, false};
            const uint64_t headerBytes = entryHeader(part).size();
            if (used + headerBytes + KVNPax::kRecordSize <= capacity) {
                part.length = (capacity - used - headerBytes) / KVNPax::kRecordSize * KVNPax::kRecordSize;
                if (part.length > remaining)
                    part.length = remaining;
                plan.push_back(part);
            }
            break;
        }
        return plan;
    }

    void printProgress(bool force)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - mLastProgress < std::chrono::seconds(1))
            return;
        mLastProgress = now;
        KVNOutput::write("Progress:" + std::to_string(mDone.load() / 1000) + "\n");
    }

    // This thread sends the blocks to the drive; the source is read into them on a thread of its
    // own and hashed on another.
    KVNArchiveFailure writeSlice(KVNTapeDrive& drive, const std::vector<ArchiveSliceEntry>& plan)
    {
        ArchiveBlockRing& ring = mRing;
        ring.reset();
        KVNArchiveFailure readFailure;
        KVNArchiveFailure hashFailure;
        std::thread reader([&] {
            readFailure = fillBlocks(plan);
            if (readFailure)
                ring.cancel();
            ring.finish(ArchiveBlockRing::Reader);
        });
        std::thread hasher([&] {
            const double processorStart = archiveThreadProcessorSeconds();
            hashBlocks();
            mTimes.hasherProcessor += archiveThreadProcessorSeconds() - processorStart;
            ring.finish(ArchiveBlockRing::Hasher);
        });
        KVNArchiveFailure writeFailure;
        for (uint64_t number = 0; ring.waitFor(ArchiveBlockRing::Writer, number); ++number) {
            bool endOfMedium = false;
            const auto start = std::chrono::steady_clock::now();
            writeFailure = drive.writeBlock(ring.block(number), endOfMedium);
            mTimes.writing += archiveSecondsSince(start);
            if (writeFailure) {
                if (endOfMedium)
                    writeFailure = {KVNArchiveTapesFilledUp, writeFailure.message};
                break;
            }
            ++mTimes.blocks;
            ring.pass(ArchiveBlockRing::Writer, number + 1);
            printProgress(false);
        }
        // The others stop too where the writer stopped early.
        ring.cancel();
        reader.join();
        hasher.join();
        mTimes.writerWaiting += ring.waitSeconds(ArchiveBlockRing::Writer);
        mTimes.readerWaiting += ring.waitSeconds(ArchiveBlockRing::Reader);
        mTimes.hasherWaiting += ring.waitSeconds(ArchiveBlockRing::Hasher);
        if (writeFailure)
            return writeFailure;
        if (readFailure)
            return readFailure;
        const ArchiveSliceEntry& last = plan.back();
        mNextItem = last.completesItem ? last.item + 1 : last.item;
        mNextOffset = last.completesItem ? 0 : last.offset + last.length;
        return {};
    }

    // The reader's stage: the plan's headers, the source's bytes read straight into the blocks
    // (up to kArchiveReadBlocks blocks that follow each other in the slab at a time), their
    // padding, and room for each file's digest records, block after block. A failure ends the
    // slice; a cancelled run ends it without one.
    KVNArchiveFailure fillBlocks(const std::vector<ArchiveSliceEntry>& plan)
    {
        ArchiveBlockRing& ring = mRing;
        uint64_t number = 0;   // the block being filled
        size_t fill = 0;       // its bytes so far
        uint64_t claimed = 0;  // blocks from it on that the reader holds
        // Holds the block being filled (waiting until it is free) and, of the ones that follow it
        // in the slab and are free already, as many as make up `wanted`; false when cancelled.
        auto claim = [&](uint64_t wanted) -> bool {
            if (claimed == 0) {
                if (!ring.waitFor(ArchiveBlockRing::Reader, number))
                    return false;
                mHashSteps[ArchiveBlockRing::slot(number)].clear();
                claimed = 1;
            }
            if (claimed < wanted) {
                const uint64_t reachable = std::min<uint64_t>(
                    {wanted, ring.freeBlocksFrom(number), KVNArchiveQueuedBlocks - ArchiveBlockRing::slot(number)});
                for (; claimed < reachable; ++claimed)
                    mHashSteps[ArchiveBlockRing::slot(number + claimed)].clear();
            }
            return true;
        };
        // Counts the bytes as filled and hands the full blocks on.
        auto advance = [&](size_t length) {
            fill += length;
            const uint64_t full = fill / KVNTapeBlockSize;
            if (full == 0)
                return;
            number += full;
            fill %= KVNTapeBlockSize;
            claimed -= full;
            ring.pass(ArchiveBlockRing::Reader, number);
        };
        // Copies the bytes, or zeros without data, or leaves room for the hasher with room set.
        auto put = [&](const char* data, size_t length, bool room = false) -> bool {
            while (length > 0) {
                if (!claim(1))
                    return false;
                const size_t take = std::min(length, KVNTapeBlockSize - fill);
                char* at = ring.block(number) + fill;
                if (data) {
                    memcpy(at, data, take);
                    data += take;
                } else if (!room) {
                    memset(at, 0, take);
                }
                length -= take;
                advance(take);
            }
            return true;
        };
        auto putText = [&](const std::string& text) { return put(text.data(), text.size()); };
        // The hasher's steps for bytes of the item read into the blocks from the one being filled on.
        auto addDataSteps = [&](size_t item, size_t length) {
            size_t offset = fill;
            for (uint64_t at = number; length > 0; ++at, offset = 0) {
                const size_t take = std::min(length, KVNTapeBlockSize - offset);
                std::vector<ArchiveHashStep>& steps = mHashSteps[ArchiveBlockRing::slot(at)];
                if (!steps.empty() && steps.back().kind == ArchiveHashStep::Data && steps.back().item == item &&
                    steps.back().offset + steps.back().length == offset)
                    steps.back().length += uint32_t(take);
                else
                    steps.push_back({ArchiveHashStep::Data, uint32_t(offset), uint32_t(take), item});
                length -= take;
            }
        };
        const std::string placeholderDigest(40, '0');
        for (const ArchiveSliceEntry& entry : plan) {
            const ArchiveItem& item = mItems[entry.item];
            if (!putText(entryHeader(entry)))
                return {};
            ArchiveSourceFile file;
            if (!file.open(item.path))
                return {KVNArchiveSourceInvalid, "cannot open " + item.path + ": " + strerror(errno)};
            uint64_t left = entry.length;
            off_t position = off_t(entry.offset);
            while (left > 0) {
                if (!claim(kArchiveReadBlocks))
                    return {};
                const size_t room = size_t(claimed) * KVNTapeBlockSize - fill;
                const size_t want = size_t(std::min<uint64_t>(left, room));
                const auto start = std::chrono::steady_clock::now();
                const ssize_t got = file.read(ring.block(number) + fill, want, room, position);
                mTimes.reading += archiveSecondsSince(start);
                ++mTimes.reads;
                if (got <= 0)
                    return {KVNArchiveSourceInvalid, "cannot read " + item.path + ": " +
                                                         (got < 0 ? strerror(errno) : "the file became shorter")};
                addDataSteps(entry.item, size_t(got));
                left -= uint64_t(got);
                position += got;
                advance(size_t(got));
            }
            if (!put(nullptr, size_t(KVNPax::paddedSize(entry.length) - entry.length)))
                return {};
            if (entry.completesItem) {
                const size_t room = digestHeader(entry.item, placeholderDigest).size();
                if (!claim(1))
                    return {};
                mHashSteps[ArchiveBlockRing::slot(number)].push_back(
                    {ArchiveHashStep::Digest, uint32_t(fill), uint32_t(room), entry.item});
                if (!put(nullptr, room, true))
                    return {};
            }
        }
        if (!putText(KVNPax::endOfArchive()))
            return {};
        if (fill > 0)
            put(nullptr, KVNTapeBlockSize - fill);
        return {};
    }

    // The hasher's stage: each block's bytes of each file go into its SHA-1; a file's digest
    // records go into the room the reader left (the SHA-1 has the same length for every file, so
    // the room fits), and what does not fit into the block at the start of the next one.
    void hashBlocks()
    {
        ArchiveBlockRing& ring = mRing;
        std::string carried;
        for (uint64_t number = 0; ring.waitFor(ArchiveBlockRing::Hasher, number); ++number) {
            char* block = ring.block(number);
            const auto start = std::chrono::steady_clock::now();
            if (!carried.empty()) {
                const size_t take = std::min(carried.size(), KVNTapeBlockSize);
                memcpy(block, carried.data(), take);
                carried.erase(0, take);
            }
            for (const ArchiveHashStep& step : mHashSteps[ArchiveBlockRing::slot(number)]) {
                if (step.kind == ArchiveHashStep::Data) {
                    mDigests[step.item]->update(block + step.offset, step.length);
                    mDone += step.length;
                    continue;
                }
                const std::string records = digestHeader(step.item, mDigests[step.item]->finishHex());
                const size_t take = std::min(records.size(), KVNTapeBlockSize - step.offset);
                memcpy(block + step.offset, records.data(), take);
                carried.assign(records, take);
            }
            mTimes.hashing += archiveSecondsSince(start);
            ring.pass(ArchiveBlockRing::Hasher, number + 1);
        }
    }

    KVNTapeLibrary& mLibrary;
    std::vector<ArchiveItem> mItems;
    std::vector<std::unique_ptr<KVNDigest>> mDigests;
    ArchiveBlockRing mRing;
    std::vector<std::vector<ArchiveHashStep>> mHashSteps{KVNArchiveQueuedBlocks};  // by the ring's slot
    std::string mIdentifier;
    uint64_t mTotal = 0;
    std::atomic<uint64_t> mDone{0};
    size_t mNextItem = 0;
    uint64_t mNextOffset = 0;
    uint64_t mSliceIndex = 0;
    std::chrono::steady_clock::time_point mLastProgress{};
    KVNArchivePipelineTimes mTimes;
};

int archiveClip(const KVNArchiveOptions& options, KVNTapeLibrary& library)
{
    std::vector<ArchiveItem> items;
    std::string writingName;
    if (KVNArchiveFailure failure = archiveCollectSource(options.value, items, writingName))
        return archiveFail(failure);
    uint64_t total = 0;
    for (const ArchiveItem& item : items)
        total += item.size;
    uint64_t known = 0;
    bool anyRoom = false;
    for (const std::string& tape : options.tapes) {
        const uint64_t free = library.knownFreeBytes(tape);
        if (free >= kArchiveMinimumSliceBytes + KVNTapeBlockSize) {
            anyRoom = true;
            known += free;
        }
    }
    if (!anyRoom)
        return archiveFail({KVNArchiveAllTapesFull, "every listed tape is full"});
    if (known < total)
        return archiveFail({KVNArchiveNotEnoughTapes, "the listed tapes hold " + std::to_string(known) +
                                                          " free bytes, the source has " + std::to_string(total)});
    const std::string identifier =
        library.archiveIdentifierPrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    KVNOutput::write("BruID:" + identifier + "\n");
    KVNOutput::write("BruLabel:" + KVNOutput::printable(writingName) + "\n");
    KVNOutput::write("Writing:" + KVNOutput::printable(writingName) + "\n");
    ArchiveWriter writer(library, std::move(items), identifier);
    const int status = writer.run(options.tapes);
    const KVNArchivePipelineTimes& times = writer.times();
    archiveLastPipelineTimes = times;
    char line[360];
    snprintf(line, sizeof line,
             "pipeline: %llu reads in %.2f s, waiting for free blocks %.2f s; hashing %.2f s (processor %.2f s), "
             "waiting %.2f s; %llu blocks written in %.2f s, waiting for blocks %.2f s",
             static_cast<unsigned long long>(times.reads), times.reading, times.readerWaiting, times.hashing,
             times.hasherProcessor, times.hasherWaiting, static_cast<unsigned long long>(times.blocks), times.writing,
             times.writerWaiting);
    archiveDebugLine(line);
    return status;
}

// ---- Restore ---------------------------------------------------------------------------------

struct RestoreFile {
    std::string name;
    std::string temporaryPath;
    std::string finalPath;
    uint64_t size = 0;
    uint64_t written = 0;  // bytes of it restored so far
    int fd = -1;
};

bool restoreNameIsSafe(const std::string& name)
{
    return !name.empty() && name.front() != '/' && !KVNPath::climbsUp(name) && name.find('\0') == std::string::npos;
}

class ArchiveReader {
    struct PendingCheck {
        std::string temporaryPath;
        std::string finalPath;
        std::string archivedSha1;
    };

public:
    ArchiveReader(KVNTapeLibrary& library, std::string destination)
        : mLibrary(library), mDestination(std::move(destination))
    {
    }
    ~ArchiveReader()
    {
        stopChecks();
        for (auto& [name, file] : mFiles) {
            if (file.fd >= 0)
                ::close(file.fd);
            ::unlink(file.temporaryPath.c_str());
        }
        for (const PendingCheck& check : mPendingChecks)
            ::unlink(check.temporaryPath.c_str());
    }

    int run(const KVNArchiveOptions& options)
    {
        for (size_t index = 0; index < options.tapes.size(); ++index) {
            const std::string& tape = options.tapes[index];
            std::string changer, drive;
            if (KVNArchiveFailure failure = mLibrary.load(tape, changer, drive))
                return archiveFail(failure);
            std::unique_ptr<KVNTapeDrive> opened;
            if (KVNArchiveFailure failure = mLibrary.openDrive(changer, drive, opened))
                return archiveFail(failure);
            if (KVNArchiveFailure failure = opened->seekToBlock(options.blocks[index]))
                return archiveFail(failure);
            if (KVNArchiveFailure failure = readSlice(*opened, tape, options.blocks[index], index))
                return archiveFail(failure);
            opened.reset();
            if (KVNArchiveFailure failure = mLibrary.unload(changer, drive))
                return archiveFail(failure);
            if (mFiles.empty())
                break;  // nothing continues on a later slice
        }
        for (const auto& [name, file] : mFiles) {
            if (file.written < file.size)
                return archiveFail({KVNArchiveNextSliceNeeded,
                                    "the file " + name + " continues on a slice that the list does not name"});
            return archiveFail({KVNArchiveSlicesInvalid, "the archive holds no digest of " + name});
        }
        if (KVNArchiveFailure failure = checkRestoredFiles())
            return archiveFail(failure);
        KVNOutput::write("Progress:" + std::to_string(mDone / 1000) + "\n");
        return KVNArchiveSuccess;
    }

private:
    KVNArchiveFailure readSlice(KVNTapeDrive& drive, const std::string& tape, uint64_t block, size_t sliceIndex)
    {
        std::vector<char> buffer(KVNTapeBlockSize);
        size_t length = 0;
        size_t position = 0;
        auto nextRecord = [&](const char*& record) -> KVNArchiveFailure {
            if (position >= length) {
                if (KVNArchiveFailure failure = drive.readBlock(buffer.data(), length))
                    return failure;
                position = 0;
                if (length == 0 || length % KVNPax::kRecordSize != 0)
                    return {KVNArchiveSlicesInvalid, "the archive at block " + std::to_string(block) + " of tape " +
                                                         tape + " ends early"};
            }
            record = buffer.data() + position;
            position += KVNPax::kRecordSize;
            return {};
        };
        KVNPax::Reader reader;
        bool first = true;
        while (true) {
            const char* record = nullptr;
            if (KVNArchiveFailure failure = nextRecord(record))
                return failure;
            if (!reader.feed(record))
                continue;
            const KVNPax::Reader::Header& header = reader.header();
            if (header.kind == KVNPax::Reader::Kind::End)
                return {};
            const auto value = [&](const char* key) {
                const auto found = header.records.find(key);
                return found == header.records.end() ? std::string() : found->second;
            };
            if (header.kind == KVNPax::Reader::Kind::Invalid ||
                (header.kind == KVNPax::Reader::Kind::Member && value("KORVANE.archive").empty()) ||
                (first && header.kind != KVNPax::Reader::Kind::Member))
                return {KVNArchiveSlicesInvalid, "no archive starts at block " + std::to_string(block) + " of tape " + tape};
            if (header.kind == KVNPax::Reader::Kind::Global) {
                const std::string path = value("KORVANE.path");
                const std::string sha1 = value("KORVANE.sha1");
                auto found = mFiles.find(path);
                if (found != mFiles.end() && !sha1.empty()) {
                    if (KVNArchiveFailure failure = finishFile(found->second, sha1))
                        return failure;
                    mFiles.erase(found);
                }
                continue;
            }
            // A member.
            if (first) {
                if (mIdentifier.empty())
                    mIdentifier = value("KORVANE.archive");
                if (value("KORVANE.archive") != mIdentifier ||
                    (sliceIndex > 0 && value("KORVANE.slice") != std::to_string(mSliceIndex + 1)))
                    return {KVNArchiveSlicesInvalid, "the slice at block " + std::to_string(block) + " of tape " +
                                                         tape + " is not the next slice of archive " + mIdentifier};
                mSliceIndex = strtoull(value("KORVANE.slice").c_str(), nullptr, 10);
                first = false;
            }
            std::string name = header.name;
            uint64_t offset = 0;
            uint64_t whole = header.size;
            if (!value("KORVANE.offset").empty() || !value("KORVANE.size").empty()) {
                const size_t suffix = name.rfind(".kvnpart-");
                if (suffix == std::string::npos)
                    return {KVNArchiveSlicesInvalid, "damaged part " + name};
                name.resize(suffix);
                offset = strtoull(value("KORVANE.offset").c_str(), nullptr, 10);
                whole = strtoull(value("KORVANE.size").c_str(), nullptr, 10);
            }
            if (!restoreNameIsSafe(name))
                return {KVNArchiveSlicesInvalid, "the archive names a file outside the destination: " + name};
            RestoreFile* file = nullptr;
            if (KVNArchiveFailure failure = openFile(name, whole, offset, file))
                return failure;
            uint64_t left = header.size;
            uint64_t padded = KVNPax::paddedSize(header.size);
            while (padded > 0) {
                if (position >= length) {
                    if (KVNArchiveFailure failure = drive.readBlock(buffer.data(), length))
                        return failure;
                    position = 0;
                    if (length == 0)
                        return {KVNArchiveSlicesInvalid, "the archive on tape " + tape + " ends inside " + name};
                }
                const size_t available = length - position;
                const size_t take = size_t(std::min<uint64_t>(padded, available));
                const size_t data = size_t(std::min<uint64_t>(left, take));
                if (data > 0) {
                    if (!KVNOutput::writeAll(file->fd, buffer.data() + position, data))
                        return {KVNArchiveDestinationInvalid, "cannot write " + file->finalPath + ": " + strerror(errno)};
                    file->written += data;
                    mDone += data;
                    left -= data;
                }
                position += take;
                padded -= take;
                printProgress();
            }
        }
    }

    KVNArchiveFailure openFile(const std::string& name, uint64_t size, uint64_t offset, RestoreFile*& file)
    {
        auto found = mFiles.find(name);
        if (found != mFiles.end()) {
            if (found->second.written != offset || found->second.size != size)
                return {KVNArchiveSlicesInvalid, "the parts of " + name + " do not follow each other"};
            file = &found->second;
            return {};
        }
        if (offset != 0)
            return {KVNArchiveSlicesInvalid, "the slice list does not begin with the first part of " + name};
        RestoreFile created;
        created.name = name;
        created.size = size;
        created.finalPath = KVNPath::appendingPathComponent(mDestination, name);
        const std::string folder = KVNPath::deletingLastPathComponent(created.finalPath);
        if (!KVNPath::createFolder(folder))
            return {KVNArchiveDestinationInvalid, "cannot create the folder " + folder};
        if (KVNPath::itemExists(created.finalPath))
            return {KVNArchiveDestinationInvalid, created.finalPath + " already exists"};
        created.temporaryPath = KVNPath::appendingPathComponent(
            folder, "." + KVNPath::lastPathComponent(created.finalPath) + ".kvnrestore");
        created.fd = ::open(created.temporaryPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (created.fd < 0)
            return {KVNArchiveDestinationInvalid, "cannot write " + created.finalPath + ": " + strerror(errno)};
        file = &mFiles.emplace(name, std::move(created)).first->second;
        return {};
    }

    // A file whose bytes are all written goes to the read-back check, which runs on its own
    // thread while the next files are extracted.
    KVNArchiveFailure finishFile(RestoreFile& file, const std::string& archivedSha1)
    {
        if (file.written != file.size)
            return {KVNArchiveNextSliceNeeded, "the file " + file.name + " is incomplete"};
        const int closed = ::close(file.fd);
        file.fd = -1;
        if (closed != 0)
            return {KVNArchiveDestinationInvalid, "cannot write " + file.finalPath + ": " + strerror(errno)};
        std::lock_guard lock(mCheckMutex);
        if (!mChecker.joinable())
            mChecker = std::thread([this] { runChecks(); });
        mPendingChecks.push_back({file.temporaryPath, file.finalPath, archivedSha1});
        mCheckCondition.notify_all();
        return mCheckFailure;
    }

    // Each restored file is written back to the device and its cached pages dropped (the first
    // ones also flushed one by one), read back and compared with its archived SHA-1 before it
    // takes its name.
    void runChecks()
    {
        std::vector<char> buffer(4 * 1024 * 1024);
        std::unique_lock lock(mCheckMutex);
        while (true) {
            mCheckCondition.wait(lock, [&] { return !mPendingChecks.empty() || mChecksClosed; });
            if (mPendingChecks.empty())
                return;
            const PendingCheck check = mPendingChecks.front();
            const bool flushEach = mChecked < kRestoreFilesFlushedOneByOne;
            lock.unlock();
            const KVNArchiveFailure failure = checkFile(check, flushEach, buffer);
            lock.lock();
            mPendingChecks.pop_front();
            ++mChecked;
            if (failure && !mCheckFailure)
                mCheckFailure = failure;
            if (mCheckFailure) {
                for (const PendingCheck& left : mPendingChecks)
                    ::unlink(left.temporaryPath.c_str());
                mPendingChecks.clear();
            }
        }
    }

    KVNArchiveFailure checkFile(const PendingCheck& check, bool flushEach, std::vector<char>& buffer)
    {
        const int fd = ::open(check.temporaryPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {KVNArchiveDestinationInvalid, "cannot read back " + check.finalPath + ": " + strerror(errno)};
        int flushError = 0;
        if (flushEach && !KVNCacheControl::flushToDevice(fd, &flushError)) {
            ::close(fd);
            ::unlink(check.temporaryPath.c_str());
            return {KVNArchiveDestinationInvalid, "cannot write " + check.finalPath + ": " + strerror(flushError)};
        }
        KVNCacheControl::dropCachedPages(fd);
        KVNDigest digest(KVNDigest::SHA1);
        while (true) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const std::string reason = strerror(errno);
                ::close(fd);
                ::unlink(check.temporaryPath.c_str());
                return {KVNArchiveDestinationInvalid, "cannot read back " + check.finalPath + ": " + reason};
            }
            if (got == 0)
                break;
            digest.update(buffer.data(), size_t(got));
        }
        ::close(fd);
        const std::string restored = digest.finishHex();
        if (restored != check.archivedSha1) {
            ::unlink(check.temporaryPath.c_str());
            return {KVNArchiveSlicesInvalid, "SHA-1 of the restored file " + check.finalPath + " is " + restored +
                                                 ", the archived file had " + check.archivedSha1};
        }
        if (KVNPath::itemExists(check.finalPath) || ::rename(check.temporaryPath.c_str(), check.finalPath.c_str()) != 0) {
            ::unlink(check.temporaryPath.c_str());
            return {KVNArchiveDestinationInvalid, "cannot put " + check.finalPath + " in place"};
        }
        return {};
    }

    // Waits for the checks; files beyond the ones flushed one by one take one flush of the file
    // system.
    KVNArchiveFailure checkRestoredFiles()
    {
        stopChecks();
        if (mCheckFailure)
            return mCheckFailure;
        if (mChecked > kRestoreFilesFlushedOneByOne && !KVNCacheControl::flushFileSystem(mDestination.c_str()))
            return {KVNArchiveDestinationInvalid, "cannot write " + mDestination + ": " + strerror(errno)};
        return {};
    }

    void stopChecks()
    {
        {
            std::lock_guard lock(mCheckMutex);
            mChecksClosed = true;
            mCheckCondition.notify_all();
        }
        if (mChecker.joinable())
            mChecker.join();
    }

    void printProgress()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - mLastProgress < std::chrono::seconds(1))
            return;
        mLastProgress = now;
        KVNOutput::write("Progress:" + std::to_string(mDone / 1000) + "\n");
    }

    KVNTapeLibrary& mLibrary;
    std::string mDestination;
    std::string mIdentifier;
    uint64_t mSliceIndex = 0;
    uint64_t mDone = 0;
    std::map<std::string, RestoreFile> mFiles;  // open files, until their digest has arrived
    std::mutex mCheckMutex;
    std::condition_variable mCheckCondition;
    std::deque<PendingCheck> mPendingChecks;  // written files, until read back; guarded by mCheckMutex
    KVNArchiveFailure mCheckFailure;          // guarded by mCheckMutex
    size_t mChecked = 0;                      // guarded by mCheckMutex
    bool mChecksClosed = false;               // guarded by mCheckMutex
    std::thread mChecker;
    std::chrono::steady_clock::time_point mLastProgress{};
};

int archiveExtract(const KVNArchiveOptions& options, KVNTapeLibrary& library)
{
    const std::string destination = KVNPath::standardized(options.value);
    if (!KVNPath::isFolder(destination) || ::access(destination.c_str(), W_OK | X_OK) != 0)
        return archiveFail({KVNArchiveDestinationInvalid, "restore destination " + destination +
                                                              " is missing or not writable"});
    ArchiveReader reader(library, destination);
    return reader.run(options);
}

// ---- Changers --------------------------------------------------------------------------------

int archiveList(KVNTapeLibrary& library)
{
    for (const KVNChangerInfo& changer : library.changers())
        KVNOutput::write(changer.identifier + ":" + KVNOutput::printable(changer.name) + "\n");
    return KVNArchiveSuccess;
}

int archiveStatus(const std::string& changer, KVNTapeLibrary& library)
{
    std::vector<KVNSlotInfo> slotList;
    if (KVNArchiveFailure failure = library.slotsOfChanger(changer, slotList))
        return archiveFail(failure);
    std::string text;
    for (const KVNSlotInfo& slot : slotList)
        text += slot.name + (slot.full ? ":Ready" : ":Empty") + (slot.label.empty() ? "" : ":" + slot.label) + "\n";
    KVNOutput::write(text);
    return KVNArchiveSuccess;
}

int archiveReset(const std::string& changer, KVNTapeLibrary& library)
{
    std::vector<KVNSlotInfo> slotList;
    if (KVNArchiveFailure failure = library.slotsOfChanger(changer, slotList))
        return archiveFail(failure);
    for (const KVNSlotInfo& slot : slotList) {
        if (slot.name.rfind("Drive", 0) != 0 || !slot.full)
            continue;
        KVNOutput::write("Unloading:" + slot.name + ":" + slot.label + "\n");
        if (KVNArchiveFailure failure = library.unload(changer, slot.name))
            return archiveFail(failure);
    }
    KVNOutput::write("Reset:" + changer + "\n");
    return KVNArchiveSuccess;
}

} // namespace

KVNArchiveFailure kvnArchiveParseOptions(const std::vector<std::string>& arguments, KVNArchiveOptions& options)
{
    options = KVNArchiveOptions();
    bool haveTapes = false;
    std::string tapeList;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto takeValue = [&](std::string& value) -> bool {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return false;
            value = arguments[++i];
            return true;
        };
        KVNArchiveOptions::Query query = KVNArchiveOptions::None;
        if (argument == "--list")
            query = KVNArchiveOptions::List;
        else if (argument == "--status")
            query = KVNArchiveOptions::Status;
        else if (argument == "--reset")
            query = KVNArchiveOptions::Reset;
        else if (argument == "--clip")
            query = KVNArchiveOptions::Clip;
        else if (argument == "--extract")
            query = KVNArchiveOptions::Extract;
        if (query != KVNArchiveOptions::None) {
            if (options.query != KVNArchiveOptions::None)
                return {KVNArchiveBadOptions, "more than one query: " + argument};
            options.query = query;
            if (query != KVNArchiveOptions::List && !takeValue(options.value))
                return {KVNArchiveBadOptions, argument + " needs a value"};
        } else if (argument == "-t") {
            if (haveTapes || !takeValue(tapeList))
                return {KVNArchiveBadOptions, "-t needs one list of tapes"};
            haveTapes = true;
        } else if (argument == "--stub") {
            options.stub = true;
        } else if (argument == "--debug") {
            options.debug = true;
        } else {
            return {KVNArchiveBadOptions, "unknown option " + argument};
        }
    }
    if (options.query == KVNArchiveOptions::None)
        return {KVNArchiveNoQuery, "no query option"};
    const bool needsTapes = options.query == KVNArchiveOptions::Clip || options.query == KVNArchiveOptions::Extract;
    if (needsTapes != haveTapes)
        return {KVNArchiveBadOptions, needsTapes ? "the query needs -t" : "-t does not go with this query"};
    if (!needsTapes)
        return {};
    for (const std::string& item : archiveSplit(tapeList, ',')) {
        if (options.query == KVNArchiveOptions::Clip) {
            if (item.empty() || item.find(':') != std::string::npos)
                return {KVNArchiveBadOptions, "malformed tape list " + tapeList};
            options.tapes.push_back(item);
            continue;
        }
        const size_t colon = item.rfind(':');
        const std::string blockText = colon == std::string::npos ? std::string() : item.substr(colon + 1);
        if (colon == 0 || blockText.empty() || blockText.find_first_not_of("0123456789") != std::string::npos ||
            blockText.size() > 19)
            return {KVNArchiveSlicesInvalid, "malformed slice list " + tapeList};
        options.tapes.push_back(item.substr(0, colon));
        options.blocks.push_back(strtoull(blockText.c_str(), nullptr, 10));
    }
    return {};
}

int kvnArchiveRun(const KVNArchiveOptions& options, KVNTapeLibrary& library)
{
    archiveDebug = options.debug;
    switch (options.query) {
    case KVNArchiveOptions::List:
        return archiveList(library);
    case KVNArchiveOptions::Status:
        return archiveStatus(options.value, library);
    case KVNArchiveOptions::Reset:
        return archiveReset(options.value, library);
    case KVNArchiveOptions::Clip:
        return archiveClip(options, library);
    case KVNArchiveOptions::Extract:
        return archiveExtract(options, library);
    case KVNArchiveOptions::None:
        break;
    }
    return archiveFail({KVNArchiveNoQuery, "no query option"});
}

KVNArchivePipelineTimes kvnArchiveLastPipelineTimes()
{
    return archiveLastPipelineTimes;
}

void kvnArchiveSetRealLibraryOpener(KVNRealLibraryOpener opener)
{
    archiveRealOpener() = std::move(opener);
}

int kvnArchiveMain(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    KVNArchiveOptions options;
    if (KVNArchiveFailure failure = kvnArchiveParseOptions(arguments, options))
        return archiveFail(failure);
    archiveDebug = options.debug;
    std::unique_ptr<KVNTapeLibrary> library;
    KVNArchiveFailure failure;
    if (options.stub) {
        const char* folder = getenv("KORVANE_VIRTUAL_TAPE_LIBRARY");
        failure = KVNVirtualTapeLibrary::open(QFile::decodeName(folder ? folder : ""), library);
    } else {
        failure = archiveRealOpener()(library);
    }
    if (failure)
        return archiveFail(failure);
    return kvnArchiveRun(options, *library);
}
