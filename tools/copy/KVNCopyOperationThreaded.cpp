#include "tools/copy/KVNCopyOperationThreaded.h"

#include "tools/common/KVNCacheControl.h"
#include "tools/common/KVNDigest.h"
#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPath.h"
#include "tools/common/KVNProcessEnd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads sequentially, so that a source that cannot seek (a pipe) is copied too.
ssize_t readChunk(int fd, char* buffer, size_t size)
{
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = read(fd, buffer + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

// The mount points where removable volumes appear, for the diagnostic line of a failed read.
std::string mountedVolumes()
{
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest, list;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0 || point.rfind("/mnt", 0) == 0)
            list += (list.empty() ? "" : ", ") + point;
    }
    return list;
}

[[noreturn]] void endWithWriteError(int error, const std::string& destPath)
{
    const std::string description = strerror(error);
    KVNOutput::print("ERROR: unexpected write error during write: %s\n", description.c_str());
    KVNOutput::print("ERROR: failed writing to %s\n", destPath.c_str());
    kvnEndProcess(error == ENOSPC || error == EDQUOT ? 212 : 211);
}

[[noreturn]] void endWithExistingDestination(size_t index, const std::string& path)
{
    KVNOutput::print("ERROR: File destination #%u (%s) already exists.\n", static_cast<unsigned>(index + 1), path.c_str());
    kvnEndProcess(107);
}

} // namespace

KVNCopyOperationThreaded::KVNCopyOperationThreaded(std::string sourcePath, std::vector<std::string> destinationPaths,
                                                   std::vector<std::string> destinationFilenames,
                                                   bool forceOverwrite, bool skipVerification)
    : mSourcePath(std::move(sourcePath)),
      mDestPaths(std::move(destinationPaths)),
      mDestFilenames(std::move(destinationFilenames)),
      mForceOverwrite(forceOverwrite),
      mSkipVerification(skipVerification)
{
}

std::optional<std::string> KVNCopyOperationThreaded::hash() const
{
    if (mAlgorithm == KVNDigest::MD5)
        return mMD5Digest;
    if (mAlgorithm == KVNDigest::SHA1)
        return mSHA1Digest;
    return std::nullopt;
}

void KVNCopyOperationThreaded::printStatus() const
{
    if (mVerbose && mBufferManager)
        KVNOutput::print("INFO: copied %lld of %lld bytes\n",
                         static_cast<long long>(mBufferManager->bytesWritten()) + mSizeOfAllFilesProcessed,
                         mAllFilesSize);
}

void KVNCopyOperationThreaded::fail(int code, const std::string& description)
{
    mIsFailed = true;
    mError = KVNError{"kvncopy", code, description};
}

void KVNCopyOperationThreaded::main()
{
    if (KVNPath::isSymbolicLink(mSourcePath))
        copySymbolicLink();
    else
        copyRegularFile();
}

void KVNCopyOperationThreaded::copySymbolicLink()
{
    std::string target;
    KVNPath::readLink(mSourcePath, target);
    for (size_t i = 0; i < mDestPaths.size(); ++i) {
        const std::string linkPath = KVNPath::appendingPathComponent(mDestPaths[i], mDestFilenames[i]);
        // Making the link is the existence check: a run beside this one cannot slip in between.
        if (symlink(target.c_str(), linkPath.c_str()) != 0) {
            if (errno == EEXIST && !mForceOverwrite)
                endWithExistingDestination(i, linkPath);
            fail(201, "can't open destination file (" + linkPath + ")");
            return;
        }
    }
    if (!mSkipVerification) {
        mSHA1Digest = KVNStringDigests::sha1Sum(target);
        mMD5Digest = KVNStringDigests::md5(target);
        if (mVerbose)
            KVNOutput::print("hash SHA1:%s\nhash MD5:%s\n", mSHA1Digest.c_str(), mMD5Digest.c_str());
    }
}

void KVNCopyOperationThreaded::copyRegularFile()
{
    // Only a regular file is copied byte by byte: a pipe would never end, a device never stop.
    mSourceFH = KVNPath::openRegularFile(mSourcePath, O_RDONLY);
    if (mSourceFH < 0) {
        fail(200, "can't open source file");
        return;
    }
    struct stat source;
    fstat(mSourceFH, &source);
    mFileSize = static_cast<long long>(source.st_size);
    mSourceTimes[0] = source.st_atim;
    mSourceTimes[1] = source.st_mtim;

    std::vector<int> destinations;
    auto closeAll = [&] {
        for (int fd : destinations)
            close(fd);
        close(mSourceFH);
        mSourceFH = -1;
    };
    for (size_t i = 0; i < mDestPaths.size(); ++i) {
        const std::string copyPath = KVNPath::appendingPathComponent(mDestPaths[i], mDestFilenames[i]);
        const int number = static_cast<int>(i + 1);
        if (!mForceOverwrite) {
            // One exclusive open is the existence check, so that of two runs to one destination
            // only one gets the file; a dangling link exists as well.
            const int fd = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                endWithExistingDestination(i, copyPath);
            if (fd < 0) {
                closeAll();
                fail(201, KVNOutput::format("can't open destination file (#%i)", number));
                return;
            }
            destinations.push_back(fd);
            continue;
        }
        // Opened without truncating and without waiting for a reader of a pipe, then checked.
        const int fd = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd < 0) {
            closeAll();
            fail(201, KVNOutput::format("can't open destination file (#%i)", number));
            return;
        }
        destinations.push_back(fd);
        struct stat existing;
        std::string refusal;
        if (fstat(fd, &existing) != 0)
            refusal = KVNOutput::format("can't open destination file (#%i)", number);
        // Truncating the source itself (the same path, a link or a hard link to it) would
        // destroy the footage before it is read.
        else if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
            refusal = KVNOutput::format("destination file #%i (%s) is the source file", number, copyPath.c_str());
        else if (!S_ISREG(existing.st_mode))
            refusal = KVNOutput::format("destination file #%i (%s) is not a regular file", number, copyPath.c_str());
        else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0)
            refusal = KVNOutput::format("can't open destination file (#%i)", number);
        if (!refusal.empty()) {
            closeAll();
            fail(201, refusal);
            return;
        }
    }

    mBufferManager = std::make_unique<KVNCopyBufferManager>(static_cast<int64_t>(destinations.size()));
    (void)posix_fadvise(mSourceFH, 0, 0, POSIX_FADV_SEQUENTIAL);

    KVNTaskGroup threads;
    threads.run([this] { readThread(); });
    if (mSkipVerification)
        threads.run([this] { fakeDigestThread(); });
    else
        threads.run([this] { digestThread(); });
    for (size_t i = 0; i < destinations.size(); ++i) {
        const int fd = destinations[i];
        const std::string path = KVNPath::appendingPathComponent(mDestPaths[i], mDestFilenames[i]);
        threads.run([this, fd, path] { writeThread(fd, path); });
    }

    // The first status line at once, then about every half second while bytes are outstanding.
    for (;;) {
        if (mBufferManager->bytesWritten() != mFileSize)
            printStatus();
        if (threads.waitFor(std::chrono::milliseconds(500)))
            break;
    }
    const long long copied = mBufferManager->bytesWritten();
    close(mSourceFH);
    mSourceFH = -1;
    mBufferManager.reset();
    if (copied != mFileSize)
        fail(220, KVNOutput::format("source file %s changed its length during the copy: %lld bytes before, "
                                    "%lld bytes copied",
                                    mSourcePath.c_str(), mFileSize, copied));
}

void KVNCopyOperationThreaded::readThread()
{
    off_t position = 0;
    for (;;) {
        mBufferManager->waitUntilAcceptingReadBuffer();
        std::unique_ptr<KVNPageBuffer> buffer = mBufferManager->takeEmptyBuffer(kChunkSize);
        ssize_t length = readChunk(mSourceFH, buffer->data(), kChunkSize);
        if (length < 0) {
            const int error = errno;
            KVNOutput::print("ERROR: unexpected read error during read: %s of file: %s at position:%lld\n",
                             strerror(error), mSourcePath.c_str(), static_cast<long long>(position));
            KVNOutput::print("INFO: file exists:%d volumes: %s\n", KVNPath::itemExists(mSourcePath) ? 1 : 0,
                             mountedVolumes().c_str());
            close(mSourceFH);
            mSourceFH = KVNPath::openRegularFile(mSourcePath, O_RDONLY);
            if (mSourceFH < 0) {
                KVNOutput::print("ERROR: could not reopen file handle for path: %s\n", mSourcePath.c_str());
                kvnEndProcess(220);
            }
            (void)posix_fadvise(mSourceFH, 0, 0, POSIX_FADV_SEQUENTIAL);
            length = lseek(mSourceFH, position, SEEK_SET) == position
                         ? readChunk(mSourceFH, buffer->data(), kChunkSize)
                         : -1;
            if (length < 0) {
                KVNOutput::print("ERROR: again unexpected read error during read: %s userInfo: errno %d\n",
                                 strerror(error), error);
                kvnEndProcess(220);
            }
        }
        mBufferManager->addReadBuffer(std::move(buffer), static_cast<size_t>(length));
        position += length;
        if (static_cast<size_t>(length) < kChunkSize)
            break;
    }
    mBufferManager->setFinishedReading();
}

void KVNCopyOperationThreaded::digestThread()
{
    KVNDigest md5(KVNDigest::MD5);
    KVNDigest sha1(KVNDigest::SHA1);
    KVNTaskGroup md5Task;
    // MD5 and SHA-1 of a chunk run side by side; for a small chunk (a short frame file, the end
    // of a file) handing one over to another thread costs more than computing it.
    constexpr size_t kParallelDigestMinimum = 256 * 1024;
    while (KVNCopyBufferManager::Chunk chunk = mBufferManager->nextBufferForDigest()) {
        if (chunk->length >= kParallelDigestMinimum) {
            md5Task.run([&md5, &chunk] { md5.update(chunk->data(), chunk->length); });
            sha1.update(chunk->data(), chunk->length);
            md5Task.wait();
        } else {
            md5.update(chunk->data(), chunk->length);
            sha1.update(chunk->data(), chunk->length);
        }
        chunk.reset();
        mBufferManager->finishedDigest();
    }
    mSHA1Digest = sha1.finishHex();
    mMD5Digest = md5.finishHex();
    if (mVerbose)
        KVNOutput::print("hash SHA1:%s\nhash MD5:%s\n", mSHA1Digest.c_str(), mMD5Digest.c_str());
}

void KVNCopyOperationThreaded::fakeDigestThread()
{
    while (mBufferManager->nextBufferForDigest())
        mBufferManager->finishedDigest();
}

void KVNCopyOperationThreaded::writeThread(int fd, const std::string& destPath)
{
    int64_t writer;
    {
        std::lock_guard<std::mutex> lock(mLock);
        writer = mThreadIndex++;
    }
    // Writeback starts behind every chunk and is waited for a few chunks later, so that writing
    // to the device overlaps reading the source instead of all happening at the final flush;
    // written pages are dropped, as the verification reads the device anyway.
    constexpr off_t kWritebackLag = 8 * static_cast<off_t>(kChunkSize);
    bool paced = true;
    off_t written = 0;
    off_t settled = 0;
    while (KVNCopyBufferManager::Chunk chunk = mBufferManager->nextBufferForWritingInThread(writer)) {
        if (!KVNOutput::writeAll(fd, chunk->data(), chunk->length))
            endWithWriteError(errno, destPath);
        const off_t start = written;
        written += static_cast<off_t>(chunk->length);
        chunk.reset();
        mBufferManager->finishedWritingInThread(writer);
        if (paced && written > start && sync_file_range(fd, start, written - start, SYNC_FILE_RANGE_WRITE) != 0) {
            if (errno != EINVAL && errno != ESPIPE)
                endWithWriteError(errno, destPath);
            paced = false;
        }
        if (paced && written - settled > kWritebackLag) {
            const off_t end = written - kWritebackLag;
            if (sync_file_range(fd, settled, end - settled,
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
                endWithWriteError(errno, destPath);
            (void)posix_fadvise(fd, settled, end - settled, POSIX_FADV_DONTNEED);
            settled = end;
        }
    }
    // The copy keeps the source's times to the nanosecond, as the manifest and every later check expect; a volume
    // that cannot keep them leaves the copy itself intact.
    if (futimens(fd, mSourceTimes) != 0)
        KVNOutput::print("WARNING: could not set the source's times on %s: %s\n", destPath.c_str(), strerror(errno));
    int error = 0;
    if (mFlushesEachCopy && !KVNCacheControl::flushToDevice(fd, &error))
        endWithWriteError(error, destPath);
    if (close(fd) != 0 && errno != EINTR)
        endWithWriteError(errno, destPath);
}
