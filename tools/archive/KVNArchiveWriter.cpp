#include "tools/archive/KVNArchiveWriter.h"

#include "tools/archive/KVNArchiveBlockRing.h"
#include "tools/archive/KVNArchiveDiagnostics.h"
#include "tools/archive/KVNPaxFormat.h"
#include "tools/common/KVNDigest.h"
#include "tools/common/KVNFileSequence.h"
#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPath.h"

#include <QUuid>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

KVNArchivePipelineTimes archiveLastPipelineTimes;

struct ArchiveItem {
    std::string name;  // relative to the source's folder
    std::string path;
    uint64_t size = 0;
    uint32_t mode = 0644;
    int64_t modificationTime = 0;
    struct stat identity {};  // as the source was found; the file must still be so once read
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
        items.push_back(
            {name, path, uint64_t(info.st_size), uint32_t(info.st_mode & 07777), int64_t(info.st_mtime), info});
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

    // The open file is still the one recorded, with its length, modification and status change
    // times: a file written to meanwhile (grown, or changed in place) has moved at least one.
    bool isUnchangedSince(const struct stat& recorded) const
    {
        struct stat now {};
        if (::fstat(mFd, &now) != 0)
            return false;
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return now.st_dev == recorded.st_dev && now.st_ino == recorded.st_ino && now.st_size == recorded.st_size &&
               same(now.st_mtim, recorded.st_mtim) && same(now.st_ctim, recorded.st_ctim);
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
        KVNArchiveBlockRing& ring = mRing;
        ring.reset();
        KVNArchiveFailure readFailure;
        KVNArchiveFailure hashFailure;
        std::thread reader([&] {
            readFailure = fillBlocks(plan);
            if (readFailure)
                ring.cancel();
            ring.finish(KVNArchiveBlockRing::Reader);
        });
        std::thread hasher([&] {
            const double processorStart = archiveThreadProcessorSeconds();
            hashBlocks();
            mTimes.hasherProcessor += archiveThreadProcessorSeconds() - processorStart;
            ring.finish(KVNArchiveBlockRing::Hasher);
        });
        KVNArchiveFailure writeFailure;
        for (uint64_t number = 0; ring.waitFor(KVNArchiveBlockRing::Writer, number); ++number) {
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
            ring.pass(KVNArchiveBlockRing::Writer, number + 1);
            printProgress(false);
        }
        // The others stop too where the writer stopped early.
        ring.cancel();
        reader.join();
        hasher.join();
        mTimes.writerWaiting += ring.waitSeconds(KVNArchiveBlockRing::Writer);
        mTimes.readerWaiting += ring.waitSeconds(KVNArchiveBlockRing::Reader);
        mTimes.hasherWaiting += ring.waitSeconds(KVNArchiveBlockRing::Hasher);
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
        KVNArchiveBlockRing& ring = mRing;
        uint64_t number = 0;   // the block being filled
        size_t fill = 0;       // its bytes so far
        uint64_t claimed = 0;  // blocks from it on that the reader holds
        // Holds the block being filled (waiting until it is free) and, of the ones that follow it
        // in the slab and are free already, as many as make up `wanted`; false when cancelled.
        auto claim = [&](uint64_t wanted) -> bool {
            if (claimed == 0) {
                if (!ring.waitFor(KVNArchiveBlockRing::Reader, number))
                    return false;
                mHashSteps[KVNArchiveBlockRing::slot(number)].clear();
                claimed = 1;
            }
            if (claimed < wanted) {
                const uint64_t reachable = std::min<uint64_t>(
                    {wanted, ring.freeBlocksFrom(number), KVNArchiveQueuedBlocks - KVNArchiveBlockRing::slot(number)});
                for (; claimed < reachable; ++claimed)
                    mHashSteps[KVNArchiveBlockRing::slot(number + claimed)].clear();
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
            ring.pass(KVNArchiveBlockRing::Reader, number);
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
                std::vector<ArchiveHashStep>& steps = mHashSteps[KVNArchiveBlockRing::slot(at)];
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
            const KVNArchiveFailure changed{KVNArchiveSourceInvalid,
                                            "the source file " + item.path + " changed while it was archived"};
            if (!file.isUnchangedSince(item.identity))
                return changed;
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
            if (!file.isUnchangedSince(item.identity))
                return changed;
            if (!put(nullptr, size_t(KVNPax::paddedSize(entry.length) - entry.length)))
                return {};
            if (entry.completesItem) {
                const size_t room = digestHeader(entry.item, placeholderDigest).size();
                if (!claim(1))
                    return {};
                mHashSteps[KVNArchiveBlockRing::slot(number)].push_back(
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
        KVNArchiveBlockRing& ring = mRing;
        std::string carried;
        for (uint64_t number = 0; ring.waitFor(KVNArchiveBlockRing::Hasher, number); ++number) {
            char* block = ring.block(number);
            const auto start = std::chrono::steady_clock::now();
            if (!carried.empty()) {
                const size_t take = std::min(carried.size(), KVNTapeBlockSize);
                memcpy(block, carried.data(), take);
                carried.erase(0, take);
            }
            for (const ArchiveHashStep& step : mHashSteps[KVNArchiveBlockRing::slot(number)]) {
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
            ring.pass(KVNArchiveBlockRing::Hasher, number + 1);
        }
    }

    KVNTapeLibrary& mLibrary;
    std::vector<ArchiveItem> mItems;
    std::vector<std::unique_ptr<KVNDigest>> mDigests;
    KVNArchiveBlockRing mRing;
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

} // namespace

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
        if (!library.knowsTape(tape))
            return archiveFail({KVNArchiveBadOptions, "the library knows no tape " + tape});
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

KVNArchivePipelineTimes kvnArchiveLastPipelineTimes()
{
    return archiveLastPipelineTimes;
}
