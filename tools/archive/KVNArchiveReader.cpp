/*
 * Restores an archive from tape into a folder, slice by slice. The calling thread loads the tapes,
 * parses the pax headers and writes member data to temporary files. A digest record closes a file
 * and queues it for a second thread, which reads it back, compares the SHA-1 and renames it. A
 * file split over tapes stays in mFiles between slices, so the slices have to come in order. Both
 * threads share the queue and the first check failure under mCheckMutex.
 */
#include "tools/archive/KVNArchiveReader.h"

#include "tools/archive/KVNArchiveDiagnostics.h"
#include "tools/archive/KVNPaxFormat.h"
#include "tools/common/KVNCacheControl.h"
#include "tools/common/KVNDigest.h"
#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPath.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Up to this many restored files are flushed one by one; more take one flush of the file system.
constexpr size_t kRestoreFilesFlushedOneByOne = 32;

// Lives from a file's first part until its digest record. The count in written is also the offset
// that the next part must have; fd is -1 once the file is closed.
struct RestoreFile {
    std::string name;
    std::string temporaryPath;
    std::string finalPath;
    uint64_t size = 0;
    uint64_t written = 0;  // bytes of it restored so far
    int fd = -1;
};

// Refuses an empty name, an absolute one, one that climbsUp reports and one with a NUL byte.
// System calls take C strings, so a NUL would end the path there while the tests here had seen the
// longer name.
bool restoreNameIsSafe(const std::string& name)
{
    return !name.empty() && name.front() != '/' && !KVNPath::climbsUp(name) && name.find('\0') == std::string::npos;
}

class ArchiveReader {
    // Holds copies, because readSlice erases the RestoreFile once finishFile has queued it.
    struct PendingCheck {
        std::string temporaryPath;
        std::string finalPath;
        std::string archivedSha1;
    };

public:
    // umask can only be read by setting it, hence the two calls that put it to 0 and back. The
    // mask belongs to the whole process.
    ArchiveReader(KVNTapeLibrary& library, std::string destination)
        : mLibrary(library), mDestination(std::move(destination))
    {
        // Restored files get the mode a new file gets (mkostemp makes them private).
        mFileCreationMask = ::umask(0);
        ::umask(mFileCreationMask);
    }
    // The checker has to end first, as it works on the same queue and temporary files. After a
    // successful run the loops find nothing; after a failure they remove what was left unfinished.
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

    // Takes the slices in list order. blocks[index] belongs to tapes[index], so both vectors need
    // the same length; kvnArchiveParseOptions fills them in pairs for this query.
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
        // Ends the run at the first file still open. With 600 of 1000 bytes written a further
        // slice is needed; with all 1000 written only the digest record is missing.
        for (const auto& [name, file] : mFiles) {
            if (file.written < file.size)
                return archiveFail({KVNArchiveNextSliceNeeded,
                                    "the file " + name + " continues on a slice that the list does not name"});
            return archiveFail({KVNArchiveSlicesInvalid, "the archive holds no digest of " + name});
        }
        // The last files may still be in the queue, so success has to wait for their checks.
        if (KVNArchiveFailure failure = checkRestoredFiles())
            return archiveFail(failure);
        KVNOutput::write("Progress:" + std::to_string(mDone / 1000) + "\n");
        return KVNArchiveSuccess;
    }

private:
    // Reads from the drive's current block to the end-of-archive marker. Headers and data draw on
    // the same buffer, length and position, so a member's data is taken right behind its header,
    // even in the middle of a tape block.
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
                // Records are taken in steps of kRecordSize, so in a block that is no whole number
                // of them the last step would run past the bytes read.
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
            // A header can span several records; until it is complete, feed returns false.
            if (!reader.feed(record))
                continue;
            const KVNPax::Reader::Header& header = reader.header();
            if (header.kind == KVNPax::Reader::Kind::End)
                return {};
            const auto value = [&](const char* key) {
                const auto found = header.records.find(key);
                return found == header.records.end() ? std::string() : found->second;
            };
            // The first header of a slice has to be a member with KORVANE.archive, so a block
            // number that points elsewhere on the tape is reported before this slice creates a
            // file.
            if (header.kind == KVNPax::Reader::Kind::Invalid ||
                (header.kind == KVNPax::Reader::Kind::Member && value("KORVANE.archive").empty()) ||
                (first && header.kind != KVNPax::Reader::Kind::Member))
                return {KVNArchiveSlicesInvalid, "no archive starts at block " + std::to_string(block) + " of tape " + tape};
            if (header.kind == KVNPax::Reader::Kind::Global) {
                const std::string path = value("KORVANE.path");
                const std::string sha1 = value("KORVANE.sha1");
                auto found = mFiles.find(path);
                // A digest for a path that is not open is passed over. The erase comes after
                // finishFile, which still uses the entry; on failure the entry stays for the
                // destructor.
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
                // The first slice sets the identifier and may have any number. Each later one
                // needs the same identifier and the next number: after slice 2 only "3" passes,
                // compared as text.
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
            // A part named "shot.mov.kvnpart-1" with offset 4096 and size 10000 becomes "shot.mov"
            // with whole 10000, while header.size stays the length of this part alone. Searching
            // from the end keeps an earlier ".kvnpart-" that belongs to the file's own name.
            if (!value("KORVANE.offset").empty() || !value("KORVANE.size").empty()) {
                const size_t suffix = name.rfind(".kvnpart-");
                if (suffix == std::string::npos)
                    return {KVNArchiveSlicesInvalid, "damaged part " + name};
                name.resize(suffix);
                offset = strtoull(value("KORVANE.offset").c_str(), nullptr, 10);
                whole = strtoull(value("KORVANE.size").c_str(), nullptr, 10);
            }
            // Tested after the suffix is cut, on the very name that goes into the path.
            if (!restoreNameIsSafe(name))
                return {KVNArchiveSlicesInvalid, "the archive names a file outside the destination: " + name};
            RestoreFile* file = nullptr;
            if (KVNArchiveFailure failure = openFile(name, whole, offset, file))
                return failure;
            uint64_t left = header.size;
            // left counts data, padded counts data and filler. For 700 bytes they start at 700 and
            // 1024. If the block has 512 bytes left, the first pass writes 512, and the second
            // takes 512 from the next block but writes only 188.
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

    // Finds the file that a part continues, or creates it. A continuation must start where the
    // written bytes end and agree on the whole size: with 4096 bytes written only offset 4096
    // passes, so a skipped or repeated part is refused.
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
        // Refused here, before the file's data is read from tape. checkFile tests again, since the
        // name may be taken in the meantime.
        if (KVNPath::itemExists(created.finalPath))
            return {KVNArchiveDestinationInvalid, created.finalPath + " already exists"};
        // A short temporary name of its own, whatever the length of the file's name.
        created.temporaryPath = KVNPath::appendingPathComponent(folder, ".kvnrestore-XXXXXX");
        // mkostemp replaces the X characters in the string itself, so temporaryPath then holds the
        // real name. Using the target's own folder lets the later rename stay within one
        // directory.
        created.fd = ::mkostemp(created.temporaryPath.data(), O_CLOEXEC);
        // The usual mode for new files, less the mask: with a mask of 027, 0644 becomes 0640.
        if (created.fd >= 0 && ::fchmod(created.fd, 0644 & ~mFileCreationMask) != 0) {
            // close and unlink may change errno, which the message below still needs.
            const int error = errno;
            ::close(created.fd);
            ::unlink(created.temporaryPath.c_str());
            created.fd = -1;
            errno = error;
        }
        if (created.fd < 0)
            return {KVNArchiveDestinationInvalid, "cannot write " + created.finalPath + ": " + strerror(errno)};
        // A std::map does not move its elements, so the pointer stays good while other files are
        // added, until this entry is erased.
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
        // Cleared even if close failed: Linux releases the descriptor anyway, and a second close
        // could hit a file opened since under the same number.
        file.fd = -1;
        if (closed != 0)
            return {KVNArchiveDestinationInvalid, "cannot write " + file.finalPath + ": " + strerror(errno)};
        std::lock_guard lock(mCheckMutex);
        // The thread starts with the first finished file and then serves the whole run.
        if (!mChecker.joinable())
            mChecker = std::thread([this] { runChecks(); });
        mPendingChecks.push_back({file.temporaryPath, file.finalPath, archivedSha1});
        mCheckCondition.notify_all();
        // This may be the failure of an earlier file; returning it here stops the extraction
        // without reading the remaining tapes.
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
            // Closing does not cut the queue short. The thread leaves only once the queue is
            // empty, so files queued before stopChecks are still dealt with.
            mCheckCondition.wait(lock, [&] { return !mPendingChecks.empty() || mChecksClosed; });
            if (mPendingChecks.empty())
                return;
            const PendingCheck check = mPendingChecks.front();
            // Files 1 to 32 find 0 to 31 here and are flushed singly; file 33 finds 32 and is left
            // to the flush in checkRestoredFiles.
            const bool flushEach = mChecked < kRestoreFilesFlushedOneByOne;
            // finishFile can queue more files during the check. It adds at the back and only this
            // thread removes entries, so the front is still the checked one at pop_front.
            lock.unlock();
            const KVNArchiveFailure failure = checkFile(check, flushEach, buffer);
            lock.lock();
            mPendingChecks.pop_front();
            ++mChecked;
            if (failure && !mCheckFailure)
                mCheckFailure = failure;
            // After a failure the queued files must not take their final names. Their temporary
            // files go before the entries that name them are dropped.
            if (mCheckFailure) {
                for (const PendingCheck& left : mPendingChecks)
                    ::unlink(left.temporaryPath.c_str());
                mPendingChecks.clear();
            }
        }
    }

    // Runs without the lock and therefore uses only its arguments, no members. Once the file is
    // open, each failure removes it.
    KVNArchiveFailure checkFile(const PendingCheck& check, bool flushEach, std::vector<char>& buffer)
    {
        const int fd = ::open(check.temporaryPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {KVNArchiveDestinationInvalid, "cannot read back " + check.finalPath + ": " + strerror(errno)};
        int flushError = 0;
        // Flushing precedes the drop because the kernel cannot discard pages that still wait to be
        // written.
        if (flushEach && !KVNCacheControl::flushToDevice(fd, &flushError)) {
            ::close(fd);
            ::unlink(check.temporaryPath.c_str());
            return {KVNArchiveDestinationInvalid, "cannot write " + check.finalPath + ": " + strerror(flushError)};
        }
        // Cached pages would let the read be answered from memory, which says nothing about the
        // bytes on the device.
        KVNCacheControl::dropCachedPages(fd);
        KVNDigest digest(KVNDigest::SHA1);
        while (true) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                // Turned into text at once, before close and unlink can change errno.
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
        // Compares hexadecimal text, so both digests need the same letter case.
        if (restored != check.archivedSha1) {
            ::unlink(check.temporaryPath.c_str());
            return {KVNArchiveSlicesInvalid, "SHA-1 of the restored file " + check.finalPath + " is " + restored +
                                                 ", the archived file had " + check.archivedSha1};
        }
        // rename silently replaces an existing file, hence the test just before it.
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
        // Once the thread is joined, mCheckFailure and mChecked can be read without the mutex.
        stopChecks();
        if (mCheckFailure)
            return mCheckFailure;
        if (mChecked > kRestoreFilesFlushedOneByOne && !KVNCacheControl::flushFileSystem(mDestination.c_str()))
            return {KVNArchiveDestinationInvalid, "cannot write " + mDestination + ": " + strerror(errno)};
        return {};
    }

    // Runs at the end of a successful extraction and again in the destructor, where the thread is
    // no longer joinable. The lock is released before the join, because the checker needs it to
    // finish.
    void stopChecks()
    {
        {
            std::lock_guard lock(mCheckMutex);
            // Set under the mutex, so the change cannot slip in between the checker's test and its
            // sleep and leave it waiting.
            mChecksClosed = true;
            mCheckCondition.notify_all();
        }
        if (mChecker.joinable())
            mChecker.join();
    }

    // Writes at most one line a second, in units of 1000 bytes: 2,500,000 bytes give
    // "Progress:2500".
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
    mode_t mFileCreationMask = 022;
    std::string mIdentifier;
    // The KORVANE.slice number of the slice read last.
    uint64_t mSliceIndex = 0;
    // Data bytes written, without headers and padding; touched by the extracting thread alone.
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

} // namespace

int archiveExtract(const KVNArchiveOptions& options, KVNTapeLibrary& library)
{
    const std::string destination = KVNPath::standardized(options.value);
    // Creating entries in a folder takes both write and search permission.
    if (!KVNPath::isFolder(destination) || ::access(destination.c_str(), W_OK | X_OK) != 0)
        return archiveFail({KVNArchiveDestinationInvalid, "restore destination " + destination +
                                                              " is missing or not writable"});
    ArchiveReader reader(library, destination);
    return reader.run(options);
}
