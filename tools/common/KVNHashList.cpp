/*
 * Loads, looks up and writes lists of file digests, held as a map from file name to "TYPE:digest".
 * fromFile splits the text into lines and has parseEntryLine turn each entry into an item of
 * mHashes; one bad line refuses the whole list. addHash leaves mHashes alone and works on
 * mHashesMutable, which starts as a copy of it. Lookups consult both, mHashes first, while
 * writeToFile writes what fileText builds from mHashesMutable.
 */
#include "tools/common/KVNHashList.h"

#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPath.h"
#include "tools/common/QNSystemInformation.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool readWholeFile(const std::string& path, std::string& text)
{
    // On Linux a directory can be opened as a stream and fail only once it is read.
    if (KVNPath::isFolder(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return false;
    text = buffer.str();
    return KVNOutput::isValidUtf8(text);
}

std::string timestamp()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    return KVNOutput::writeAll(fd, text.data(), text.size());
}

// Read once, before any thread could create files: umask can only be read by setting it.
mode_t currentUmask()
{
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

// Writes a temporary file next to the target and renames it over the target, so a reader finds
// either the old list or the whole new one. The same folder matters: rename cannot cross file
// systems.
bool writeAtomically(const std::string& path, const std::string& text)
{
    const std::string folder = KVNPath::deletingLastPathComponent(path);
    // A short name of its own: one made from the list's name would pass the name limit first.
    std::string temporary = KVNPath::appendingPathComponent(folder.empty() ? "." : folder, ".kvnhash-XXXXXX");
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file with mode 0600; this gives it the mode of an ordinary new file,
    // 0644 under a umask of 022.
    bool ok = fchmod(fd, 0666 & ~currentUmask()) == 0;
    // The data must be on the device before the rename, or a crash could leave the name on an
    // incomplete file.
    ok = ok && writeAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder makes the rename itself durable; the list is already in place, so a
    // failure here is ignored.
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

} // namespace

std::optional<std::pair<std::string, std::string>> KVNHashList::parseEntryLine(const std::string& line)
{
    size_t start = 0;
    while (start < line.size() && isspace(static_cast<unsigned char>(line[start])))
        ++start;
    const size_t open = line.find('(', start);
    if (open == std::string::npos)
        return std::nullopt;
    const std::string type = line.substr(start, open - start);
    size_t expected = 0;
    if (type == "SHA1")
        expected = 40;
    else if (type == "MD5")
        expected = 32;
    else
        return std::nullopt;
    // The first "(" and the last ")=" bound the name, so it may hold parentheses: in
    // "MD5(a(1).mov)= ..." open is 3 and close 12, which gives "a(1).mov".
    const size_t close = line.rfind(")=");
    if (close == std::string::npos || close < open)
        return std::nullopt;
    const std::string name = close == open ? std::string("(") : line.substr(open + 1, close - open - 1);
    std::string digest;
    for (size_t i = close + 2; i < line.size(); ++i)
        if (line[i] != ' ')
            digest += line[i];
    // Everything but spaces counts, so a carriage return at the line's end makes the entry fail.
    if (digest.size() != expected)
        return std::nullopt;
    return std::make_pair(KVNPath::standardized(name), type + ":" + digest);
}

std::string KVNHashListError::message() const
{
    if (line == 0)
        return KVNOutput::format("ERROR: couldn't read hash file %s.\n", path.c_str());
    return KVNOutput::format("ERROR: couldn't parse hash file in line #%lu: %s\n", line, text.c_str());
}

bool KVNHashList::canCarry(const std::string& text)
{
    // A line break would split the entry, and fromFile refuses a whole list that is not valid
    // UTF-8.
    return text.find('\n') == std::string::npos && KVNOutput::isValidUtf8(text);
}

KVNHashListReading KVNHashList::fromFile(const std::string& path)
{
    std::string text;
    if (!readWholeFile(path, text))
        return {std::nullopt, KVNHashListError{path, 0, {}}};
    KVNHashList list;
    unsigned long number = 0;
    size_t position = 0;
    while (position <= text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(position, end - position);
        position = end + 1;
        // Skipped lines count too, so an error names the line as it stands in the file. Counting
        // starts at 1 because message takes 0 for an unreadable file.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const auto entry = parseEntryLine(line);
        if (!entry)
            return {std::nullopt, KVNHashListError{path, number, line}};
        // Of two entries with the same standardized name the later one wins.
        list.mHashes[entry->first] = entry->second;
    }
    return {std::move(list), std::nullopt};
}

std::optional<std::string> KVNHashList::hashStringForFile(const std::string& fileName) const
{
    if (const auto found = mHashes.find(fileName); found != mHashes.end())
        return found->second;
    if (mHashesMutable)
        if (const auto found = mHashesMutable->find(fileName); found != mHashesMutable->end())
            return found->second;
    return std::nullopt;
}

void KVNHashList::addHash(const std::string& hexDigest, const std::string& hashType, const std::string& fileName)
{
    // The first addition copies the entries read from a file, so that they are written out again
    // with the new ones.
    if (!mHashesMutable)
        mHashesMutable = mHashes;
    (*mHashesMutable)[fileName] = hashType + ":" + hexDigest;
}

std::vector<std::string> KVNHashList::filePaths() const
{
    std::vector<std::string> names;
    for (const auto& entry : mHashes)
        names.push_back(entry.first);
    return names;
}

std::string KVNHashList::fileText() const
{
    const char* user = std::getenv("USER");
    std::string text = KVNOutput::format("# hash created by kvnvscopy by %s on %s %s\n# original file(s): %s \n",
                                         user ? user : "?", QNSystemInformation::computerName().c_str(),
                                         timestamp().c_str(), mOriginalFiles ? mOriginalFiles->c_str() : "?");
    // Without a call of addHash the text is just the two "#" lines, which fromFile skips.
    if (mHashesMutable) {
        for (const auto& [name, hashString] : *mHashesMutable) {
            const size_t colon = hashString.find(':');
            if (colon == std::string::npos || hashString.find(':', colon + 1) != std::string::npos)
                continue;
            text += hashString.substr(0, colon) + "(" + name + ")= " + hashString.substr(colon + 1) + "\n";
        }
    }
    return text;
}

bool KVNHashList::writeToFile(const std::string& path, bool atomically) const
{
    if (path.empty()) {
        KVNOutput::write("ERROR: can't write hashfile to empty path");
        return false;
    }
    const std::string text = fileText();
    bool ok;
    if (atomically) {
        ok = writeAtomically(path, text);
    } else {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ok = fd >= 0 && writeAll(fd, text);
        // An opened descriptor is closed even after a failed write, and an error from close fails
        // the whole write.
        ok = (fd < 0 || close(fd) == 0) && ok;
    }
    if (!ok)
        KVNOutput::print("ERROR: couldn't write hash file to %s\n", path.c_str());
    return ok;
}
