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
// The source is read ahead of the hashing in this many chunks of this size.
constexpr size_t kArchiveReadAheadChunks = 8;
constexpr size_t kArchiveChunkSize = 4 * 1024 * 1024;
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

// Blocks handed from the reading thread to the writer, at most KVNArchiveQueuedBlocks at a time,
// all in one slab allocated once (huge pages where the system gives them), so that streaming
// costs no allocation or page fault per block.
class ArchiveBlockQueue {
public:
    ArchiveBlockQueue()
    {
        constexpr size_t slabSize = KVNArchiveQueuedBlocks * KVNTapeBlockSize;
        void* slab = nullptr;
        if (posix_memalign(&slab, 2 * 1024 * 1024, slabSize) != 0)
            throw std::bad_alloc();
        madvise(slab, slabSize, MADV_HUGEPAGE);
        mSlab.reset(static_cast<char*>(slab));
    }

    // Ready for the next slice: every block free, nothing filled.
    void reset()
    {
        std::lock_guard lock(mMutex);
        mFilled.clear();
        mFree.clear();
        for (size_t i = 0; i < KVNArchiveQueuedBlocks; ++i)
            mFree.push_back(mSlab.get() + i * KVNTapeBlockSize);
        mFinished = false;
        mCancelled = false;
        mFailure = {};
    }
    char* takeFree()
    {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [&] { return mCancelled || !mFree.empty(); });
        if (mCancelled)
            return nullptr;
        char* block = mFree.back();
        mFree.pop_back();
        return block;
    }
    void push(char* block)
    {
        std::lock_guard lock(mMutex);
        mFilled.push_back(block);
        mCondition.notify_all();
    }
    void finish(const KVNArchiveFailure& failure)
    {
        std::lock_guard lock(mMutex);
        mFinished = true;
        mFailure = failure;
        mCondition.notify_all();
    }
    // None once the producer has finished and everything was taken.
    char* pop()
    {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [&] { return !mFilled.empty() || mFinished; });
        if (mFilled.empty())
            return nullptr;
        char* block = mFilled.front();
        mFilled.pop_front();
        return block;
    }
    void recycle(char* block)
    {
        std::lock_guard lock(mMutex);
        mFree.push_back(block);
        mCondition.notify_all();
    }
    void cancel()
    {
        std::lock_guard lock(mMutex);
        mCancelled = true;
        mCondition.notify_all();
    }
    KVNArchiveFailure failure()
    {
        std::lock_guard lock(mMutex);
        return mFailure;
    }

private:
    struct SlabFree {
        void operator()(char* slab) const { free(slab); }
    };
    std::unique_ptr<char, SlabFree> mSlab;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<char*> mFilled;
    std::vector<char*> mFree;
    bool mFinished = false;
    bool mCancelled = false;
    KVNArchiveFailure mFailure;
};

// The source's bytes in chunks of 4 MiB, read on a thread of their own ahead of the hashing, so
// that the disk reads while the previous chunks are hashed and queued for the drive.
class ArchiveChunkQueue {
public:
    struct Chunk {
        std::vector<char> data;
        size_t length = 0;
        KVNArchiveFailure failure;
    };

    ArchiveChunkQueue()
    {
        for (size_t i = 0; i < kArchiveReadAheadChunks; ++i) {
            mChunks.push_back(std::make_unique<Chunk>());
            mChunks.back()->data.resize(kArchiveChunkSize);
            mFree.push_back(mChunks.back().get());
        }
    }
    Chunk* takeFree()
    {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [&] { return mCancelled || !mFree.empty(); });
        if (mCancelled)
            return nullptr;
        Chunk* chunk = mFree.back();
        mFree.pop_back();
        return chunk;
    }
    void push(Chunk* chunk)
    {
        std::lock_guard lock(mMutex);
        mFilled.push_back(chunk);
        mCondition.notify_all();
    }
    Chunk* pop()
    {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [&] { return mCancelled || !mFilled.empty(); });
        if (mFilled.empty())
            return nullptr;
        Chunk* chunk = mFilled.front();
        mFilled.pop_front();
        return chunk;
    }
    void recycle(Chunk* chunk)
    {
        std::lock_guard lock(mMutex);
        mFree.push_back(chunk);
        mCondition.notify_all();
    }
    void cancel()
    {
        std::lock_guard lock(mMutex);
        mCancelled = true;
        mCondition.notify_all();
    }

private:
    std::vector<std::unique_ptr<Chunk>> mChunks;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<Chunk*> mFilled;
    std::vector<Chunk*> mFree;
    bool mCancelled = false;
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

    // Reads and hashes on its own thread; this thread writes the blocks to the drive.
    KVNArchiveFailure writeSlice(KVNTapeDrive& drive, const std::vector<ArchiveSliceEntry>& plan)
    {
        ArchiveBlockQueue& queue = mQueue;
        queue.reset();
        std::thread producer([&] { queue.finish(produce(queue, plan)); });
        KVNArchiveFailure writeFailure;
        while (char* block = queue.pop()) {
            if (!writeFailure) {
                bool endOfMedium = false;
                writeFailure = drive.writeBlock(block, endOfMedium);
                if (writeFailure) {
                    if (endOfMedium)
                        writeFailure = {KVNArchiveTapesFilledUp, writeFailure.message};
                    queue.cancel();
                }
            }
            queue.recycle(block);
            printProgress(false);
        }
        producer.join();
        if (writeFailure)
            return writeFailure;
        if (KVNArchiveFailure failure = queue.failure())
            return failure;
        const ArchiveSliceEntry& last = plan.back();
        mNextItem = last.completesItem ? last.item + 1 : last.item;
        mNextOffset = last.completesItem ? 0 : last.offset + last.length;
        return {};
    }

    // Reads the plan's bytes in order into chunks; a failure travels as the last chunk.
    void readChunks(ArchiveChunkQueue& chunks, const std::vector<ArchiveSliceEntry>& plan) const
    {
        for (const ArchiveSliceEntry& entry : plan) {
            const ArchiveItem& item = mItems[entry.item];
            const int fd = ::open(item.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (ArchiveChunkQueue::Chunk* chunk = chunks.takeFree()) {
                    chunk->failure = {KVNArchiveSourceInvalid, "cannot open " + item.path + ": " + strerror(errno)};
                    chunks.push(chunk);
                }
                return;
            }
            posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            uint64_t left = entry.length;
            off_t position = off_t(entry.offset);
            while (left > 0) {
                ArchiveChunkQueue::Chunk* chunk = chunks.takeFree();
                if (!chunk) {
                    ::close(fd);
                    return;
                }
                const size_t want = size_t(std::min<uint64_t>(left, chunk->data.size()));
                ssize_t got;
                do
                    got = ::pread(fd, chunk->data.data(), want, position);
                while (got < 0 && errno == EINTR);
                if (got <= 0) {
                    const std::string reason = got < 0 ? strerror(errno) : "the file became shorter";
                    chunk->failure = {KVNArchiveSourceInvalid, "cannot read " + item.path + ": " + reason};
                    chunks.push(chunk);
                    ::close(fd);
                    return;
                }
                chunk->length = size_t(got);
                chunks.push(chunk);
                left -= uint64_t(got);
                position += got;
            }
            ::close(fd);
        }
    }

    KVNArchiveFailure produce(ArchiveBlockQueue& queue, const std::vector<ArchiveSliceEntry>& plan)
    {
        char* block = nullptr;
        size_t fill = 0;
        auto append = [&](const char* data, size_t length) -> bool {
            while (length > 0) {
                if (!block) {
                    block = queue.takeFree();
                    if (!block)
                        return false;
                    fill = 0;
                }
                const size_t take = std::min(length, KVNTapeBlockSize - fill);
                memcpy(block + fill, data, take);
                fill += take;
                data += take;
                length -= take;
                if (fill == KVNTapeBlockSize) {
                    queue.push(block);
                    block = nullptr;
                }
            }
            return true;
        };
        auto appendText = [&](const std::string& text) { return append(text.data(), text.size()); };
        ArchiveChunkQueue chunks;
        std::thread reader([&] { readChunks(chunks, plan); });
        struct ReaderStop {
            ArchiveChunkQueue& chunks;
            std::thread& reader;
            ~ReaderStop()
            {
                chunks.cancel();
                reader.join();
            }
        } readerStop{chunks, reader};
        for (const ArchiveSliceEntry& entry : plan) {
            if (!appendText(entryHeader(entry)))
                return {};
            uint64_t left = entry.length;
            while (left > 0) {
                ArchiveChunkQueue::Chunk* chunk = chunks.pop();
                if (!chunk)
                    return {};
                if (chunk->failure)
                    return chunk->failure;
                mDigests[entry.item]->update(chunk->data.data(), chunk->length);
                const bool appended = append(chunk->data.data(), chunk->length);
                left -= chunk->length;
                mDone += chunk->length;
                chunks.recycle(chunk);
                if (!appended)
                    return {};
            }
            const std::string padding(KVNPax::paddedSize(entry.length) - entry.length, '\0');
            if (!appendText(padding))
                return {};
            if (entry.completesItem && !appendText(digestHeader(entry.item, mDigests[entry.item]->finishHex())))
                return {};
        }
        if (!appendText(KVNPax::endOfArchive()))
            return {};
        if (block) {
            memset(block + fill, 0, KVNTapeBlockSize - fill);
            queue.push(block);
        }
        return {};
    }

    KVNTapeLibrary& mLibrary;
    std::vector<ArchiveItem> mItems;
    std::vector<std::unique_ptr<KVNDigest>> mDigests;
    ArchiveBlockQueue mQueue;
    std::string mIdentifier;
    uint64_t mTotal = 0;
    std::atomic<uint64_t> mDone{0};
    size_t mNextItem = 0;
    uint64_t mNextOffset = 0;
    uint64_t mSliceIndex = 0;
    std::chrono::steady_clock::time_point mLastProgress{};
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
    return writer.run(options.tapes);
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
