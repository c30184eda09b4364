/*
 * Adds one generation to the MHL history of a folder from a list of MD5 lines.
 * kvnWriteMHLGeneration takes the folder lock, reads the existing history, then streams a manifest
 * while checking each line against the disk and the recorded MD5 values. Both manifest and chain
 * are written through KVNMHLTemporaryFile, which gives a file its final name only after a complete
 * write and sync. The manifest is committed first, as the chain needs its C4, and the chain
 * second. The lock is held throughout, so no other holder can pick the same generation number, and
 * early returns clean up through destructors.
 */
#include "tools/mhl/KVNMHLHistory.h"

#include "tools/mhl/KVNMHLChain.h"

#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>
#include <openssl/evp.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#ifndef KORVANE_VERSION
// Fallback when the build defines no version; the value goes into the version attribute of the
// manifest's tool element.
#define KORVANE_VERSION "0"
#endif

namespace {

// Does not start with digits, so the scan for manifest names passes over it.
const char* const kMHLChainFileName = "ascmhl_chain.xml";

// Why an input line was refused; the status separates a malformed line from a problem with the
// file it names.
struct KVNMHLFailure {
    KVNMHLStatus status;
    std::string error;
};

// Reads errno itself, so it belongs directly after the failed call.
std::string mhlErrno(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// The formatted text must fit in 64 bytes with its terminator; both formats used here are far
// shorter.
std::string mhlUTCDate(time_t seconds, const char* format)
{
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

std::string mhlISODate(time_t seconds)
{
    return mhlUTCDate(seconds, "%Y-%m-%dT%H:%M:%SZ");
}

// The file descriptor the writer streams into, in pieces of 1 MiB, digesting every byte written
// (SHA-512, for the manifest's C4 identifier).
struct KVNMHLSink {
    int fd = -1;
    EVP_MD_CTX* digest = nullptr;
    // The first write error. Once set, mhlSinkWrite refuses further data, so a failed file cannot
    // continue with a gap.
    int writeErrno = 0;
    // Bytes already digested but not yet written to fd.
    std::string pending;
};

constexpr size_t kMHLSinkPiece = 1 << 20;

// Loops because write() may accept only part of the data. On failure pending is left as it was and
// writeErrno holds the cause.
bool mhlSinkDrain(KVNMHLSink* sink)
{
    size_t done = 0;
    while (done < sink->pending.size()) {
        const ssize_t written = ::write(sink->fd, sink->pending.data() + done, sink->pending.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            sink->writeErrno = errno;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    sink->pending.clear();
    return true;
}

// Write callback for libxml2. Bytes are digested on arrival, before they reach the disk, so the
// digest describes the file only once commit() has succeeded.
int mhlSinkWrite(void* context, const char* buffer, int length)
{
    auto* sink = static_cast<KVNMHLSink*>(context);
    if (sink->writeErrno != 0)
        return -1;
    if (sink->digest)
        EVP_DigestUpdate(sink->digest, buffer, static_cast<size_t>(length));
    sink->pending.append(buffer, static_cast<size_t>(length));
    if (sink->pending.size() >= kMHLSinkPiece && !mhlSinkDrain(sink))
        return -1;
    return length;
}

// Does nothing on purpose: freeing the writer calls this, but commit() still has to drain, sync
// and close the descriptor.
int mhlSinkClose(void*)
{
    return 0;
}

// A file written under a temporary name beside its final one; removed unless committed.
class KVNMHLTemporaryFile {
public:
    // The temporary file lies in the same folder, so the final rename stays within one file system
    // and replaces the target in one step. The leading dot hides it from the manifest name scan.
    KVNMHLTemporaryFile(const std::string& folder, const std::string& finalName)
        : mFinalPath(folder + "/" + finalName), mTemporaryPath(folder + "/." + finalName + ".XXXXXX")
    {
        // mkstemp replaces the X characters in mTemporaryPath itself. It creates the file readable
        // by its owner alone, hence the change to 0644.
        mSink.fd = ::mkstemp(mTemporaryPath.data());
        if (mSink.fd >= 0)
            ::fchmod(mSink.fd, 0644);
    }
    ~KVNMHLTemporaryFile()
    {
        // The writer goes first, because freeing it can still push buffered output through the
        // sink to the descriptor.
        if (mWriter)
            xmlFreeTextWriter(mWriter);
        // Still open means not committed, so the temporary file is removed. commit() sets fd to -1
        // once the descriptor is closed.
        if (mSink.fd >= 0) {
            ::close(mSink.fd);
            ::unlink(mTemporaryPath.c_str());
        }
        if (mSink.digest)
            EVP_MD_CTX_free(mSink.digest);
    }
    // Not copyable: the object owns the descriptor and the writer, and libxml2 holds the address
    // of mSink.
    KVNMHLTemporaryFile(const KVNMHLTemporaryFile&) = delete;
    KVNMHLTemporaryFile& operator=(const KVNMHLTemporaryFile&) = delete;

    bool opened() const { return mSink.fd >= 0; }
    const std::string& finalPath() const { return mFinalPath; }
    const std::string& temporaryPath() const { return mTemporaryPath; }

    // Returns a writer that stays owned by this object, or null on failure. The digest is
    // requested for the manifest, whose C4 the chain records, and not for the chain file.
    xmlTextWriterPtr startWriter(bool digest)
    {
        if (digest) {
            mSink.digest = EVP_MD_CTX_new();
            EVP_DigestInit_ex(mSink.digest, EVP_sha512(), nullptr);
        }
        xmlOutputBufferPtr output = xmlOutputBufferCreateIO(mhlSinkWrite, mhlSinkClose, &mSink, nullptr);
        if (!output)
            return nullptr;
        mWriter = xmlNewTextWriter(output);
        if (!mWriter)
            return nullptr;
        // Two spaces per level, which the hash elements formatted by hand in kvnWriteMHLGeneration
        // have to match.
        xmlTextWriterSetIndent(mWriter, 1);
        xmlTextWriterSetIndentString(mWriter, BAD_CAST "  ");
        return mWriter;
    }

    // Flushes the writer, syncs and renames the file to its final name.
    std::string commit()
    {
        // Flush and free both come before the final drain, since libxml2 may hold output until
        // then. What remains below 1 MiB in pending is written by that drain.
        const int flushed = xmlTextWriterFlush(mWriter);
        xmlFreeTextWriter(mWriter);
        mWriter = nullptr;
        if (flushed < 0 || mSink.writeErrno != 0 || !mhlSinkDrain(&mSink)) {
            // The writer can fail without a failed write(); EIO then stands in, so the message
            // does not show an unrelated errno.
            errno = mSink.writeErrno ? mSink.writeErrno : EIO;
            return mhlErrno("Can't write", mTemporaryPath);
        }
        // Synced before the rename, so that after a crash the final name does not point to
        // contents that were never stored.
        if (::fsync(mSink.fd) != 0)
            return mhlErrno("Can't sync", mTemporaryPath);
        if (::close(mSink.fd) != 0) {
            // The descriptor is not to be closed a second time. As the destructor skips its
            // cleanup for -1, the temporary file is removed here.
            mSink.fd = -1;
            ::unlink(mTemporaryPath.c_str());
            return mhlErrno("Can't close", mTemporaryPath);
        }
        mSink.fd = -1;
        if (::rename(mTemporaryPath.c_str(), mFinalPath.c_str()) != 0) {
            // The message is built first because unlink() may change errno.
            const std::string error = mhlErrno("Can't rename to", mFinalPath);
            ::unlink(mTemporaryPath.c_str());
            return error;
        }
        return std::string();
    }

    // Finishes the digest, so it can be called once, after startWriter(true) and a successful
    // commit().
    std::string c4()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(mSink.digest, digest, &length);
        return kvnC4IdentifierOfDigest(digest);
    }

private:
    std::string mFinalPath;
    std::string mTemporaryPath;
    KVNMHLSink mSink;
    xmlTextWriterPtr mWriter = nullptr;
};

bool mhlIsHexDigest(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Valid UTF-8 without control characters (which XML 1.0 cannot hold or reads back changed).
bool mhlIsXMLText(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned value = 0;
        // The lead byte gives the number of following bytes and the top bits of the value. For C3
        // A9, extra is 1 and value 3; the loop then makes 3 << 6 | 0x29 = 0xE9.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            value = c & 0x07;
        } else {
            // A continuation byte without a lead byte, or a lead byte of F8 and above.
            return false;
        }
        // i + extra is the index of the last byte of the sequence; a text that ends before it is
        // cut off in mid-character.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates, the two non-characters XML excludes and values past U+10FFFF.
        static const unsigned kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by the number of following bytes. C0 80 decodes to 0, below the
        // 0x80 that two bytes must at least encode, so it is refused as overlong.
        if (value < kSmallest[extra] || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF ||
            value > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

// Appends XML character data: the markup characters escaped.
void mhlAppendEscaped(std::string& out, std::string_view text)
{
    // Works byte by byte, which leaves UTF-8 intact because the bytes of a multi-byte character
    // are all 0x80 or above.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

// The real folder of a listed file's parent, cached: most files share a few folders.
class KVNMHLFolderResolver {
public:
    explicit KVNMHLFolderResolver(std::string realRoot) : mRealRoot(std::move(realRoot)) {}
    ~KVNMHLFolderResolver() { closeFolders(); }
    KVNMHLFolderResolver(const KVNMHLFolderResolver&) = delete;
    KVNMHLFolderResolver& operator=(const KVNMHLFolderResolver&) = delete;

    // lstat of a file through its folder's descriptor, kept open: one name looked up, not the
    // whole path.
    int lstatInFolder(const std::string& folder, const char* name, struct stat* info)
    {
        auto found = mFolders.find(folder);
        if (found == mFolders.end()) {
            // Bounds the number of open descriptors. The whole cache is dropped instead of
            // tracking which folder was used last.
            if (mFolders.size() >= 256)
                closeFolders();
            // O_PATH is enough for fstatat and does not need read permission on the folder.
            const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return -1;
            found = mFolders.emplace(folder, fd).first;
        }
        // A link is reported as a link and not followed, so the caller's regular file test refuses
        // it.
        return ::fstatat(found->second, name, info, AT_SYMLINK_NOFOLLOW);
    }

    // True when the folder, with every link resolved, lies in the history's folder.
    bool folderLiesInside(const std::string& folder)
    {
        const auto known = mInside.find(folder);
        if (known != mInside.end())
            return known->second;
        char resolved[PATH_MAX];
        bool inside = false;
        if (::realpath(folder.c_str(), resolved)) {
            const std::string real = resolved;
            // The character after the root must be a slash: with the root /card, /card/clips lies
            // inside but /card2 does not, although both begin with /card. The root "/" already
            // ends in its slash and contains every absolute path.
            inside = real == mRealRoot ||
                     (real.size() > mRealRoot.size() && real.compare(0, mRealRoot.size(), mRealRoot) == 0 &&
                      (mRealRoot == "/" || real[mRealRoot.size()] == '/'));
        }
        // Negative answers are cached too, including folders that could not be resolved. An answer
        // holds for the whole run, even if a link changes meanwhile.
        mInside.emplace(folder, inside);
        return inside;
    }

private:
    void closeFolders()
    {
        for (const auto& folder : mFolders)
            ::close(folder.second);
        mFolders.clear();
    }

    // Must itself be fully resolved, since it is compared with realpath() results.
    std::string mRealRoot;
    std::unordered_map<std::string, bool> mInside;
    // Owns the descriptors; closeFolders() closes them.
    std::unordered_map<std::string, int> mFolders;
};

struct KVNMHLListedFile {
    std::string relativePath;
    std::string md5;
    long long size = 0;
    time_t modified = 0;
};

// One input line checked against the folder: its file must be a regular file inside it.
std::optional<KVNMHLFailure> mhlReadLine(const char* line, size_t length, size_t lineNumber, const std::string& root,
                                         KVNMHLFolderResolver& resolver, KVNMHLListedFile* file)
{
    static const char kPrefix[] = "MD5(";
    static const char kSeparator[] = ")= ";
    const size_t prefixLength = sizeof kPrefix - 1;
    const size_t separatorLength = sizeof kSeparator - 1;
    // Fixed parts are matched from both ends, so a path may itself contain ")= ". A line has at
    // least 4 + 3 + 32 = 39 bytes. A NUL byte is refused because the path is later used as a C
    // string, which would end there.
    if (length < prefixLength + separatorLength + 32 || std::memcmp(line, kPrefix, prefixLength) != 0 ||
        std::memcmp(line + length - 32 - separatorLength, kSeparator, separatorLength) != 0 ||
        !mhlIsHexDigest(line + length - 32, 32) || std::memchr(line, '\0', length))
        return KVNMHLFailure{KVNMHLStatusBadInput, "Line " + std::to_string(lineNumber) +
                                                       " is not of the form MD5(path)= followed by 32 hexadecimal digits"};
    // For MD5(/c/a.mov)= and its digest the length is 47, which leaves 47 - 4 - 3 - 32 = 8 bytes
    // of path.
    const std::string path(line + prefixLength, length - prefixLength - separatorLength - 32);
    file->md5.assign(line + length - 32, 32);
    for (char& c : file->md5)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');

    // The comparison is textual, against the root as given and not as resolved, so the list must
    // spell its paths with the same folder. The slash in the prefix keeps /card2/x from matching
    // /card.
    const std::string prefix = root == "/" ? root : root + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return KVNMHLFailure{KVNMHLStatusBadFile, "File is outside the folder " + root + ": " + path};
    file->relativePath = path.substr(prefix.size());
    const std::string_view relative = file->relativePath;
    // A path can begin with the prefix and still leave the folder through "..", which the prefix
    // test does not notice.
    if (!kvnMHLPathStaysInside(relative))
        return KVNMHLFailure{KVNMHLStatusBadFile, "File is outside the folder " + root + ": " + path};
    // A manifest is XML 1.0 in UTF-8: a name with control characters or invalid UTF-8 would
    // make it unreadable, or read back as another name.
    if (!mhlIsXMLText(relative))
        return KVNMHLFailure{KVNMHLStatusBadFile, "File name cannot be written in an MHL file: " + path};
    const size_t slash = path.rfind('/');
    // A file directly under "/" has its slash at index 0; its parent is "/" and not an empty text.
    const std::string parent = path.substr(0, slash == 0 ? 1 : slash);
    struct stat info {};
    if (resolver.lstatInFolder(parent, path.c_str() + slash + 1, &info) != 0)
        return KVNMHLFailure{KVNMHLStatusBadFile, mhlErrno("Can't read file", path)};
    if (!S_ISREG(info.st_mode))
        return KVNMHLFailure{KVNMHLStatusBadFile, "Not a regular file: " + path};
    // The text checks cannot see links among the parent folders. A linked folder is accepted if it
    // resolves to a place within the root.
    if (!resolver.folderLiesInside(parent))
        return KVNMHLFailure{KVNMHLStatusBadFile, "File is outside the folder " + root + ": " + path};
    file->size = static_cast<long long>(info.st_size);
    file->modified = info.st_mtim.tv_sec;
    return std::nullopt;
}

// libxml2 escapes the text here, unlike the raw hash elements, which need mhlAppendEscaped.
bool mhlElement(xmlTextWriterPtr writer, const char* name, const std::string& text)
{
    return xmlTextWriterWriteElement(writer, BAD_CAST name, BAD_CAST text.c_str()) >= 0;
}

// The folder's history lock, the ascmhl folder made when missing.
class KVNMHLFolderLock {
public:
    explicit KVNMHLFolderLock(const std::string& folder) : mFolder(folder)
    {
        // An existing folder is the normal case after the first generation. For any other error
        // the constructor leaves mFd at -1 and errno set for the caller's message.
        if (::mkdir(folder.c_str(), 0755) == 0)
            mCreated = true;
        else if (errno != EEXIST)
            return;
        // O_NOFOLLOW refuses an ascmhl entry that is a symbolic link, so the history is not
        // written somewhere else.
        mFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        // Waits until another holder releases the lock. It is advisory and binds only programs
        // that also use flock on this folder.
        if (mFd >= 0 && ::flock(mFd, LOCK_EX) != 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~KVNMHLFolderLock()
    {
        if (mFd >= 0)
            ::close(mFd); // releases the lock
    }
    bool locked() const { return mFd >= 0; }
    // Tells the caller that the parent folder has a new entry to be synced.
    bool created() const { return mCreated; }
    // Syncs the folder's entries, which makes renames and removals in it durable; the files'
    // contents are synced separately.
    bool sync() const { return ::fsync(mFd) == 0; }

private:
    std::string mFolder;
    int mFd = -1;
    bool mCreated = false;
};

bool mhlSyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string mhlHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

KVNMHLResult mhlFailed(KVNMHLStatus status, const std::string& error)
{
    KVNMHLResult result;
    result.status = status;
    result.error = error;
    return result;
}

} // namespace

// Writes the 512-bit digest as a base 58 number of fixed width. The result is "c4" and 88 digits,
// 90 characters in all.
std::string kvnC4IdentifierOfDigest(const unsigned char digest[64])
{
    static const char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::vector<unsigned char> number(digest, digest + 64);
    std::string digits;
    // Repeated division of the big-endian number by 58; the remainders are the digits.
    while (true) {
        bool zero = true;
        unsigned remainder = 0;
        for (unsigned char& byte : number) {
            // The remainder is at most 57, so value is at most 57 * 256 + 255 = 14847 and the
            // quotient at most 255, which fits back into the byte.
            const unsigned value = (remainder << 8) | byte;
            byte = static_cast<unsigned char>(value / 58);
            remainder = value % 58;
            if (byte != 0)
                zero = false;
        }
        digits.push_back(kAlphabet[remainder]);
        // The remainder of the last round is already stored. For the number 59 the rounds give 1
        // and 1, so "22", before padding.
        if (zero)
            break;
    }
    // '1' is the digit zero. 58 to the power of 88 exceeds 2 to the power of 512, so 88 digits
    // always suffice. Digits were collected from the lowest, so the padding becomes leading zeros
    // once reversed.
    while (digits.size() < 88)
        digits.push_back('1');
    return "c4" + std::string(digits.rbegin(), digits.rend());
}

// Whatever fails before the manifest is committed leaves existing manifests and the chain as they
// were. An empty list still makes a generation, with no hashes element.
KVNMHLResult kvnWriteMHLGeneration(const std::string& inputPath, const std::string& folderArgument)
{
    std::string root = folderArgument;
    // "/cards/A001//" becomes "/cards/A001"; a lone "/" is kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.empty() || root.front() != '/')
        return mhlFailed(KVNMHLStatusBadArguments, "The folder must be an absolute path: " + folderArgument);

    FILE* input = std::fopen(inputPath.c_str(), "re");
    if (!input)
        return mhlFailed(KVNMHLStatusBadInput, mhlErrno("Can't read the input file", inputPath));
    // getline() allocates and may move the line buffer, so it is kept here and freed with the file
    // on every return path.
    struct InputCloser {
        FILE* file;
        char* line = nullptr;
        ~InputCloser()
        {
            std::free(line);
            std::fclose(file);
        }
    } closer{input};

    struct stat folderInfo {};
    char realRoot[PATH_MAX];
    // Two spellings of the folder are needed from here on: root for matching the listed paths,
    // realRoot for checking where links lead.
    if (::stat(root.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) || !::realpath(root.c_str(), realRoot))
        return mhlFailed(KVNMHLStatusNotWritten, "The folder does not exist or is not a folder: " + root);

    const std::string historyFolder = root + "/ascmhl";
    // Taken before the history is read and declared before the temporary files, which are
    // therefore destroyed while it is still held.
    KVNMHLFolderLock lock(historyFolder);
    if (!lock.locked())
        return mhlFailed(KVNMHLStatusNotWritten, mhlErrno("Can't create or lock the history folder", historyFolder));
    // Makes the new ascmhl entry itself durable in its parent folder.
    if (lock.created() && !mhlSyncFolder(root))
        return mhlFailed(KVNMHLStatusNotWritten, mhlErrno("Can't sync", root));

    KVNMHLHistoryState history;
    if (const std::string error = kvnReadMHLHistory(historyFolder, kMHLChainFileName, &history); !error.empty())
        return mhlFailed(KVNMHLStatusNotWritten, error);
    // Adding one to LLONG_MAX would overflow.
    if (history.highestGeneration == LLONG_MAX)
        return mhlFailed(KVNMHLStatusNotWritten, "The history has no generation number left: " + historyFolder);
    const long long generation = history.highestGeneration + 1;

    const time_t now = std::time(nullptr);
    const std::string nowText = mhlISODate(now);
    const size_t nameStart = root.rfind('/') + 1;
    // "/cards/A001" gives "A001". For "/" nothing follows the slash, so the name "root" is used.
    const std::string folderName = nameStart < root.size() ? root.substr(nameStart) : std::string("root");
    char number[32];
    // At least four digits: 7 becomes "0007" and 12345 stays as it is. The name scan reads both
    // forms back.
    std::snprintf(number, sizeof number, "%04lld", generation);
    const std::string manifestName =
        std::string(number) + "_" + folderName + "_" + mhlUTCDate(now, "%Y-%m-%d_%H%M%S") + "Z.mhl";

    KVNMHLTemporaryFile manifest(historyFolder, manifestName);
    if (!manifest.opened())
        return mhlFailed(KVNMHLStatusNotWritten, mhlErrno("Can't create", manifest.temporaryPath()));
    xmlTextWriterPtr writer = manifest.startWriter(true);
    const auto writeFailed = [&] { return mhlFailed(KVNMHLStatusNotWritten, "Can't write " + manifest.finalPath()); };
    // The hashlist element stays open after this header. The conditions stop at the first failing
    // call, so nothing is written after an error.
    if (!writer || xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr) < 0 ||
        xmlTextWriterStartElementNS(writer, nullptr, BAD_CAST "hashlist", BAD_CAST kKVNMHLManifestNamespace) < 0 ||
        xmlTextWriterWriteAttribute(writer, BAD_CAST "version", BAD_CAST "2.0") < 0 ||
        xmlTextWriterStartElement(writer, BAD_CAST "creatorinfo") < 0 || !mhlElement(writer, "creationdate", nowText) ||
        !mhlElement(writer, "hostname", mhlHostName()) || xmlTextWriterStartElement(writer, BAD_CAST "tool") < 0 ||
        xmlTextWriterWriteAttribute(writer, BAD_CAST "version", BAD_CAST KORVANE_VERSION) < 0 ||
        xmlTextWriterWriteString(writer, BAD_CAST "mhl") < 0 || xmlTextWriterEndElement(writer) < 0 ||
        xmlTextWriterEndElement(writer) < 0 || xmlTextWriterStartElement(writer, BAD_CAST "processinfo") < 0 ||
        !mhlElement(writer, "process", "transfer") || xmlTextWriterEndElement(writer) < 0)
        return writeFailed();

    KVNMHLFolderResolver resolver(realRoot);
    // Files of one card mostly share their modification second.
    time_t lastModified = -1;
    std::string lastModifiedText;
    std::string hashElement;
    size_t capacity = 0;
    size_t lineNumber = 0;
    bool hashesOpen = false;
    ssize_t length;
    errno = 0;
    while ((length = ::getline(&closer.line, &capacity, input)) >= 0) {
        ++lineNumber;
        // The last line may come without a newline. Blank lines and lines ending in a carriage
        // return are refused by mhlReadLine, not skipped.
        size_t used = static_cast<size_t>(length);
        if (used > 0 && closer.line[used - 1] == '\n')
            --used;
        KVNMHLListedFile file;
        if (const std::optional<KVNMHLFailure> failure =
                mhlReadLine(closer.line, used, lineNumber, root, resolver, &file))
            return mhlFailed(failure->status, failure->error);
        // A file the history holds is verified when its MD5 is the recorded one; another MD5
        // is a broken chain of custody.
        const char* action = "original";
        // Looked up by the path relative to the folder, the same key the manifests hold. The
        // comparison is binary, so the letter case of either digest does not matter.
        if (const KVNMHLRecordedHashes::Record* recorded = history.hashes.find(file.relativePath)) {
            std::array<unsigned char, 16> md5;
            KVNMHLRecordedHashes::parseMD5(file.md5, &md5);
            // One mismatch abandons the whole generation; the unfinished manifest disappears with
            // its temporary file.
            if (md5 != recorded->md5)
                return mhlFailed(KVNMHLStatusHashMismatch,
                                 "MD5 mismatch of " + (root == "/" ? std::string() : root) + "/" + file.relativePath + ": " +
                                     file.md5 + ", the history recorded " + KVNMHLRecordedHashes::md5Text(recorded->md5) +
                                     " in generation " + std::to_string(recorded->generation));
            action = "verified";
        }
        if (!hashesOpen) {
            if (xmlTextWriterStartElement(writer, BAD_CAST "hashes") < 0)
                return writeFailed();
            hashesOpen = true;
        }
        // One hash element per line, handed to the writer whole: its name is escaped here, the
        // other values are digits, dates and hexadecimal digests.
        if (file.modified != lastModified)
            lastModifiedText = mhlISODate(lastModified = file.modified);
        // Clearing keeps the string's capacity, so later files reuse the buffer.
        hashElement.clear();
        // Raw output is not indented by the writer, so line breaks and spaces are spelled out for
        // a hash at level two.
        hashElement += "\n    <hash>\n      <path size=\"";
        hashElement += std::to_string(file.size);
        hashElement += "\" lastmodificationdate=\"";
        hashElement += lastModifiedText;
        hashElement += "\">";
        mhlAppendEscaped(hashElement, file.relativePath);
        hashElement += "</path>\n      <md5 action=\"";
        hashElement += action;
        hashElement += "\" hashdate=\"";
        hashElement += nowText;
        hashElement += "\">";
        hashElement += file.md5;
        hashElement += "</md5>\n    </hash>";
        if (xmlTextWriterWriteRaw(writer, BAD_CAST hashElement.c_str()) < 0)
            return writeFailed();
    }
    // The closing tag would otherwise follow the last hash on the same line.
    if (hashesOpen && (xmlTextWriterWriteRaw(writer, BAD_CAST "\n  ") < 0 || xmlTextWriterEndElement(writer) < 0))
        return writeFailed();
    // getline() returns -1 both at the end and on a read error. Testing before the commit keeps a
    // partly read list from becoming a generation.
    if (std::ferror(input))
        return mhlFailed(KVNMHLStatusBadInput, mhlErrno("Can't read the input file", inputPath));
    if (xmlTextWriterEndDocument(writer) < 0)
        return writeFailed();
    if (const std::string error = manifest.commit(); !error.empty())
        return mhlFailed(KVNMHLStatusNotWritten, error);
    // Only valid now that commit() has flushed the writer and all bytes have passed through the
    // digest.
    const std::string c4 = manifest.c4();

    // The chain: every earlier generation and this one.
    std::vector<KVNMHLChainEntry>& chain = history.chain;
    // The new number exceeds those in the chain, so appending keeps it in generation order.
    chain.push_back({generation, manifestName, c4});
    // Rewritten in full and swapped in by rename, so the previous chain stays in place until then.
    // A crash before that leaves a manifest without a chain entry, whose number the next run
    // passes over.
    KVNMHLTemporaryFile chainFile(historyFolder, kMHLChainFileName);
    std::string chainError;
    xmlTextWriterPtr chainWriter = chainFile.opened() ? chainFile.startWriter(false) : nullptr;
    bool chainWritten = chainWriter && xmlTextWriterStartDocument(chainWriter, "1.0", "UTF-8", nullptr) >= 0 &&
                        xmlTextWriterStartElementNS(chainWriter, nullptr, BAD_CAST "ascmhldirectory",
                                                    BAD_CAST kKVNMHLDirectoryNamespace) >= 0;
    // After a rebuild this restores the lost chain, with the C4 values computed from the
    // manifests. chainWritten turns the remaining rounds into no-ops after a failure.
    for (const KVNMHLChainEntry& entry : chain) {
        chainWritten = chainWritten && xmlTextWriterStartElement(chainWriter, BAD_CAST "hashlist") >= 0 &&
                       xmlTextWriterWriteAttribute(chainWriter, BAD_CAST "sequencenr",
                                                   BAD_CAST std::to_string(entry.sequence).c_str()) >= 0 &&
                       mhlElement(chainWriter, "path", entry.path) && mhlElement(chainWriter, "c4", entry.c4) &&
                       xmlTextWriterEndElement(chainWriter) >= 0;
    }
    chainWritten = chainWritten && xmlTextWriterEndDocument(chainWriter) >= 0;
    // A chain not committed is removed by its destructor, so the old chain file remains.
    if (!chainWritten)
        chainError = "Can't write " + chainFile.finalPath();
    else
        chainError = chainFile.commit();
    // This one sync covers both renames, since manifest and chain lie in the same folder.
    if (!chainError.empty() || !lock.sync()) {
        // A manifest the chain does not list is no generation of the history.
        ::unlink(manifest.finalPath().c_str());
        lock.sync();
        return mhlFailed(KVNMHLStatusNotWritten, chainError.empty() ? mhlErrno("Can't sync", historyFolder) : chainError);
    }
    KVNMHLResult result;
    result.manifestPath = manifest.finalPath();
    result.manifestC4 = c4;
    return result;
}
