#include "tools/common/KVNGenerateChecksumOperation.h"

#include "tools/common/KVNCacheControl.h"
#include "tools/common/KVNDigest.h"
#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPageBuffer.h"
#include "tools/common/KVNPath.h"
#include "tools/common/KVNProcessEnd.h"
#include "tools/common/KVNTaskGroup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is read with direct I/O where the file system allows it: every byte then comes from
// the device, and large direct reads are faster than the page cache here. Elsewhere (tmpfs,
// /proc) it is read through the cache after its pages were dropped.
struct VerificationFile {
    int fd = -1;
    bool direct = false;

    bool open(const std::string& path)
    {
        fd = KVNPath::openRegularFile(path, O_RDONLY | O_DIRECT);
        direct = fd >= 0;
        if (fd < 0)
            fd = KVNPath::openRegularFile(path, O_RDONLY);
        if (fd >= 0)
            KVNCacheControl::dropCachedPages(fd);
        return fd >= 0;
    }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Turns direct I/O off when the file system refuses it for this file after all.
    bool fallBackToBuffered()
    {
        if (!direct)
            return false;
        direct = false;
        return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_DIRECT) == 0;
    }
};

// Fills the piece from the offset; -1 with errno set when a read fails.
ssize_t readPiece(VerificationFile& file, char* buffer, size_t size, off_t offset)
{
    size_t filled = 0;
    while (filled < size) {
        const int fd = file.fd;
        const ssize_t got = pread(fd, buffer + filled, size - filled, offset + static_cast<off_t>(filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EINVAL && file.fallBackToBuffered())
                continue;
            return -1;
        }
        if (got == 0)
            break;
        // A short read is no end of the file (network shares, FUSE and media errors return them);
        // only a read of 0 bytes is. A direct read that follows off the alignment is refused with
        // EINVAL, and the rest of the file is read through the cache.
        filled += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

} // namespace

KVNGenerateChecksumOperation::KVNGenerateChecksumOperation(std::string path, int algorithm, bool verbose)
    : mPath(std::move(path)), mAlgorithm(algorithm), mVerbose(verbose)
{
}

void KVNGenerateChecksumOperation::printProgress(long long bytesRead) const
{
    KVNOutput::print("INFO: verified %llu of %llu bytes of path %s\n",
                     static_cast<unsigned long long>(bytesRead + mSizeOfAllFilesProcessed),
                     static_cast<unsigned long long>(mAllFilesSize),
                     KVNPath::deletingLastPathComponent(mPath).c_str());
}

std::optional<std::string> KVNGenerateChecksumOperation::checksum()
{
    mError.reset();
    struct stat info;
    if (lstat(mPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::string target;
        KVNPath::readLink(mPath, target);
        if (mAlgorithm == KVNDigest::MD5)
            return KVNStringDigests::md5(target);
        if (mAlgorithm == KVNDigest::SHA1)
            return KVNStringDigests::sha1Sum(target);
        return std::nullopt;
    }

    VerificationFile file;
    if (!file.open(mPath)) {
        mError = KVNError{"kvnverify", 200, "can't open source file"};
        return std::nullopt;
    }
    if (fstat(file.fd, &info) == 0)
        mFileSize = static_cast<long long>(info.st_size);

    const bool known = mAlgorithm == KVNDigest::SHA1 || mAlgorithm == KVNDigest::MD5;
    KVNDigest digest(mAlgorithm == KVNDigest::MD5 ? KVNDigest::MD5 : KVNDigest::SHA1);
    // Only the pages a read fills are ever touched, which keeps small files cheap.
    std::unique_ptr<KVNPageBuffer> pieces[2] = {KVNPageBuffer::take(kPieceSize), KVNPageBuffer::take(kPieceSize)};
    KVNTaskGroup update;
    auto lastReport = std::chrono::steady_clock::now();
    long long bytesRead = 0;
    int current = 0;
    bool reopenFailed = false;

    for (;;) {
        if (mVerbose && std::chrono::steady_clock::now() - lastReport > std::chrono::milliseconds(500)) {
            printProgress(bytesRead);
            lastReport = std::chrono::steady_clock::now();
        }
        char* buffer = pieces[current]->data();
        // A direct read pins every page it is given; asking for little more than what is left of
        // the file keeps small files from touching the whole piece.
        const long long left = std::max(mFileSize - bytesRead, 0LL);
        const size_t wanted = left >= static_cast<long long>(kPieceSize)
                                  ? kPieceSize
                                  : std::min(kPieceSize, static_cast<size_t>(left / 4096 + 1) * 4096);
        ssize_t length = 0;
        if (!reopenFailed) {
            length = readPiece(file, buffer, wanted, bytesRead);
            if (length < 0) {
                const std::string description = strerror(errno);
                KVNOutput::print("ERROR: unexpected read error during read: %s at position:%lld\n",
                                 description.c_str(), bytesRead);
                KVNOutput::print("ERROR: failed reading from %s\n", mPath.c_str());
                file.close();
                if (!file.open(mPath)) {
                    reopenFailed = true;
                    length = 0;
                } else {
                    length = readPiece(file, buffer, wanted, bytesRead);
                    if (length < 0) {
                        KVNOutput::print("ERROR: again unexpected read error during read: %s\n",
                                         description.c_str());
                        KVNOutput::print("ERROR: again failed reading from %s\n", mPath.c_str());
                        kvnEndProcess(109);
                    }
                }
            }
        }
        update.wait();
        const size_t pieceLength = static_cast<size_t>(length);
        // The last piece is hashed here: there is no next read to overlap it with.
        if (pieceLength == wanted)
            update.run([&digest, buffer, pieceLength] { digest.update(buffer, pieceLength); });
        else
            digest.update(buffer, pieceLength);
        bytesRead += length;
        current = 1 - current;
        if (pieceLength != wanted)
            break;
    }
    update.wait();
    if (mVerbose)
        printProgress(bytesRead);
    KVNPageBuffer::giveBack(std::move(pieces[0]));
    KVNPageBuffer::giveBack(std::move(pieces[1]));
    std::string text = digest.finishHex();
    file.close();
    return known ? text : std::string();
}
