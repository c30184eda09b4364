/*
 * Reads back the history of an ascmhl folder and decides whether it can be extended.
 * kvnReadMHLHistory drives the rest: it scans the folder for manifest names, takes the generations
 * from the chain file or, when that is gone, from those names, then reads the manifests in
 * ascending generation order. A manifest is parsed and digested in one pass, so its C4 and its MD5
 * records come from the same bytes. The records go to KVNMHLRecordedHashes, whose merge depends on
 * that order to keep the oldest MD5 of a path. Failures travel up as reason texts; empty means
 * success.
 */
#include "tools/mhl/KVNMHLChain.h"

#include "tools/mhl/KVNMHLHistory.h"

#include <libxml/xmlreader.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one ordering of records, by path digest. Sorting, merging and lookup must all use it, or the
// binary search in find() misses entries.
bool chainPathOrder(const KVNMHLRecordedHashes::Record& a, const KVNMHLRecordedHashes::Record& b)
{
    return a.path < b.path;
}

// A generation number: decimal digits only, from 1 to the largest 64-bit number.
bool chainParseGeneration(std::string_view digits, long long* value)
{
    if (digits.empty())
        return false;
    long long result = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        // Tested before multiplying, so the signed result cannot overflow. With 922337203685477580
        // so far, a digit 7 passes and gives LLONG_MAX, while for 8 the bound drops to
        // 922337203685477579 and the number is refused.
        if (result > (LLONG_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    // Leading zeros are fine ("0007" gives 7), but "0000" is no generation.
    if (result <= 0)
        return false;
    *value = result;
    return true;
}

// The generations listed in a chain file, in generation order; empty on success, else the reason.
std::string chainRead(const std::string& path, std::vector<KVNMHLChainEntry>* entries)
{
    // NONET keeps libxml2 off the network; the other two flags silence its own messages, as the
    // caller reports the reason.
    xmlTextReaderPtr reader =
        xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return "not readable";
    std::string reason;
    bool sawRoot = false;
    std::string element;
    // Raw sequence attributes, parallel to entries: sequences[i] belongs to (*entries)[i]. This
    // holds only if the caller passes an empty list.
    std::vector<std::string> sequences;
    int result;
    while ((result = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
        if (type == XML_READER_TYPE_ELEMENT) {
            element = name ? name : "";
            if (xmlTextReaderDepth(reader) == 0) {
                const char* ns = reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(reader));
                sawRoot = element == "ascmhldirectory" && ns && std::strcmp(ns, kKVNMHLDirectoryNamespace) == 0;
                if (!sawRoot && reason.empty())
                    reason = "not an ASC MHL chain";
            } else if (element == "hashlist") {
                xmlChar* sequence = xmlTextReaderGetAttribute(reader, BAD_CAST "sequencenr");
                // A missing attribute is kept as an empty text, which the number check after the
                // loop turns into a reason.
                sequences.push_back(sequence ? reinterpret_cast<const char*>(sequence) : "");
                xmlFree(sequence);
                entries->emplace_back();
            }
        } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && !entries->empty()) {
            const char* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
            // Appended rather than assigned, because one value may arrive as several text and
            // CDATA nodes.
            if (element == "path")
                entries->back().path += value ? value : "";
            else if (element == "c4")
                entries->back().c4 += value ? value : "";
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            // Forgetting the name keeps text that follows a closed element from being added to its
            // value.
            element.clear();
        }
    }
    xmlFreeTextReader(reader);
    // The reader ends with 0 at the end of the document and a negative value on a parse error. A
    // wrong root noted earlier takes precedence over the general message.
    if (result != 0 || !sawRoot)
        return reason.empty() ? "not well-formed XML" : reason;
    for (size_t i = 0; i < entries->size(); ++i) {
        KVNMHLChainEntry& entry = (*entries)[i];
        if (!chainParseGeneration(sequences[i], &entry.sequence))
            return "the sequence number \"" + sequences[i] + "\" is not a number from 1 to " + std::to_string(LLONG_MAX);
        if (entry.path.empty() || entry.c4.empty())
            return "generation " + std::to_string(entry.sequence) + " has no path or no C4";
        // The path is later joined to the folder and opened, so one that climbs out with ".." is
        // refused here.
        if (!kvnMHLPathStaysInside(entry.path))
            return "the path of generation " + std::to_string(entry.sequence) + " leaves the ascmhl folder: " + entry.path;
    }
    // Sorting comes after the numbers are parsed, since it breaks the pairing with sequences. It
    // also brings equal numbers together, so comparing neighbours finds duplicates. Gaps in the
    // numbering are accepted.
    std::stable_sort(entries->begin(), entries->end(),
                     [](const KVNMHLChainEntry& a, const KVNMHLChainEntry& b) { return a.sequence < b.sequence; });
    for (size_t i = 1; i < entries->size(); ++i)
        if ((*entries)[i].sequence == (*entries)[i - 1].sequence)
            return "two entries have the sequence number " + std::to_string((*entries)[i].sequence);
    return std::string();
}

// The manifests of the folder by name ("NNNN_...mhl", at least four digits), in generation
// order; empty on success, else the reason.
std::string chainScanManifestNames(const std::string& folder, std::vector<KVNMHLChainEntry>* manifests)
{
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return std::string("the ascmhl folder cannot be listed: ") + std::strerror(errno);
    std::string reason;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        // Other names are skipped without an error. That includes the temporary files of the
        // writer, which begin with a dot and so have no leading digits. "0012_A.mhl" passes with
        // digits = 4 and becomes generation 12.
        if (digits < 4 || digits >= name.size() || name[digits] != '_' || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".mhl") != 0)
            continue;
        KVNMHLChainEntry manifest;
        manifest.path = name;
        // A name of the right form with an unusable number, such as "0000_A.mhl", fails the whole
        // scan instead of being skipped.
        if (!chainParseGeneration(std::string_view(name).substr(0, digits), &manifest.sequence)) {
            reason =
                "the generation number of the manifest " + name + " is not a number from 1 to " + std::to_string(LLONG_MAX);
            break;
        }
        manifests->push_back(std::move(manifest));
    }
    ::closedir(directory);
    // readdir gives no useful order. The name breaks ties, so a message about two manifests with
    // one number names them in a stable order.
    std::sort(manifests->begin(), manifests->end(), [](const KVNMHLChainEntry& a, const KVNMHLChainEntry& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.path < b.path;
    });
    return reason;
}

// The manifest's bytes handed to the XML reader and digested on the way (SHA-512, for its C4).
struct KVNMHLDigestingInput
{
    int fd = -1;
    EVP_MD_CTX* digest = nullptr;
    // Keeps the errno of a failed read, because libxml2 is only told -1.
    int readErrno = 0;
};

// Read callback for libxml2: returns the bytes read, 0 at the end of the file or -1 on failure.
// What it hands over is digested first, so the reader cannot consume bytes that the C4 leaves out.
int chainDigestingRead(void* context, char* buffer, int length)
{
    auto* input = static_cast<KVNMHLDigestingInput*>(context);
    while (true) {
        const ssize_t got = ::read(input->fd, buffer, static_cast<size_t>(length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            input->readErrno = errno;
            return -1;
        }
        EVP_DigestUpdate(input->digest, buffer, static_cast<size_t>(got));
        return static_cast<int>(got);
    }
}

// The hash elements of a manifest with an MD5 value that did not fail; false when the manifest
// is no well-formed ASC MHL manifest.
bool chainParseManifest(xmlTextReaderPtr reader, long long generation, std::vector<KVNMHLRecordedHashes::Record>* records)
{
    // The flags follow the position by depth: hashlist at 0, hashes at 1, hash at 2, path and md5
    // at 3, and their text at 4. Elements at other places are passed over.
    bool sawRoot = false;
    bool inHashes = false;
    bool inHash = false;
    std::string element;
    std::string path;
    std::string md5;
    bool md5Failed = false;
    int result;
    while ((result = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        const char* rawName = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
        const std::string_view name = rawName ? rawName : "";
        if (type == XML_READER_TYPE_ELEMENT) {
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            if (depth == 0) {
                const char* ns = reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(reader));
                sawRoot = name == "hashlist" && ns && std::strcmp(ns, kKVNMHLManifestNamespace) == 0;
                if (!sawRoot)
                    return false;
            } else if (depth == 1) {
                // An empty element produces no end event, so it must not switch a flag on that
                // only an end event switches off.
                inHashes = name == "hashes" && !empty;
            } else if (depth == 2 && inHashes) {
                inHash = name == "hash" && !empty;
                // Starts each hash afresh; otherwise the path or MD5 of the previous file would
                // run into this one.
                path.clear();
                md5.clear();
                md5Failed = false;
            } else if (depth == 3 && inHash && !empty) {
                element = name;
                if (name == "md5") {
                    xmlChar* action = xmlTextReaderGetAttribute(reader, BAD_CAST "action");
                    md5Failed = action && std::strcmp(reinterpret_cast<const char*>(action), "failed") == 0;
                    xmlFree(action);
                }
            }
        } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && depth == 4 && inHash) {
            const char* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
            if (element == "path")
                path += value ? value : "";
            else if (element == "md5")
                md5 += value ? value : "";
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (depth == 3) {
                element.clear();
            } else if (depth == 2 && inHash) {
                inHash = false;
                KVNMHLRecordedHashes::Record record;
                record.generation = generation;
                // A hash without a path, with a failed MD5 or with no valid MD5 text is left out
                // and does not make the manifest invalid. Its file then counts as unrecorded for
                // this generation.
                if (!path.empty() && !md5Failed && KVNMHLRecordedHashes::parseMD5(md5, &record.md5)) {
                    record.path = KVNMHLRecordedHashes::pathDigest(path);
                    records->push_back(record);
                }
            } else if (depth == 1) {
                inHashes = false;
            }
        }
    }
    return result == 0 && sawRoot;
}

// Reads a manifest whole: its C4 and its MD5 values. Empty on success, else the reason.
std::string chainReadManifest(const std::string& folder, const KVNMHLChainEntry& entry, std::string* c4,
                              std::vector<KVNMHLRecordedHashes::Record>* records)
{
    const std::string path = folder + "/" + entry.path;
    KVNMHLDigestingInput input;
    // O_NOFOLLOW refuses a manifest that is itself a symbolic link; open then fails and the reason
    // carries the errno text.
    input.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (input.fd < 0)
        return "the manifest " + entry.path + " of generation " + std::to_string(entry.sequence) +
               " cannot be opened: " + std::strerror(errno);
    struct stat info
    {
    };
    // Asks the open descriptor rather than the name, so the file checked is the file read.
    if (::fstat(input.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(input.fd);
        return "the manifest " + entry.path + " is not a regular file";
    }
    input.digest = EVP_MD_CTX_new();
    EVP_DigestInit_ex(input.digest, EVP_sha512(), nullptr);
    // No close callback is given: the descriptor must stay open after the reader is freed, for the
    // loop that reads the remaining bytes.
    xmlTextReaderPtr reader = xmlReaderForIO(chainDigestingRead, nullptr, &input, path.c_str(), nullptr,
                                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool parsed = reader && chainParseManifest(reader, entry.sequence, records);
    if (reader)
        xmlFreeTextReader(reader);
    // The reader may stop before the end of the file: the C4 covers every byte.
    char rest[65536];
    ssize_t got;
    // Ends at the end of the file or at the first real error, which sets readErrno. An interrupted
    // read is tried again. If the callback already failed, nothing more is read.
    while (input.readErrno == 0 && (got = ::read(input.fd, rest, sizeof rest)) != 0) {
        if (got < 0) {
            if (errno != EINTR)
                input.readErrno = errno;
            continue;
        }
        EVP_DigestUpdate(input.digest, rest, static_cast<size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(input.digest, digest, &length);
    EVP_MD_CTX_free(input.digest);
    ::close(input.fd);
    // Tested before parsed, since a failed read also breaks the parse and would otherwise be
    // reported as a malformed manifest.
    if (input.readErrno != 0)
        return "the manifest " + entry.path + " cannot be read: " + std::strerror(input.readErrno);
    if (!parsed)
        return "the manifest " + entry.path + " is no ASC MHL manifest";
    *c4 = kvnC4IdentifierOfDigest(digest);
    return std::string();
}

} // namespace

// Checks the text alone and does not touch the file system, so links need a separate check by the
// caller.
bool kvnMHLPathStaysInside(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return false;
    size_t start = 0;
    // The bound includes size() so that a trailing slash yields one last, empty component: "a/"
    // fails at start = 2, while "a/b" ends after "b" with start = 4.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Merges two sorted lists into a new one, in linear time after sorting the new records.
// Generations must be added in ascending order, because the merge prefers what is already held.
void KVNMHLRecordedHashes::addGeneration(std::vector<Record>&& records)
{
    // The stable sort keeps document order among equal paths, so unique() retains the first record
    // of a path. Without that step the union could carry duplicates into mRecords.
    std::stable_sort(records.begin(), records.end(), chainPathOrder);
    records.erase(
        std::unique(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.path == b.path; }),
        records.end());
    // On equal paths the union keeps the earlier generation's record.
    std::vector<Record> merged;
    merged.reserve(mRecords.size() + records.size());
    std::set_union(mRecords.begin(), mRecords.end(), records.begin(), records.end(), std::back_inserter(merged),
                   chainPathOrder);
    mRecords.swap(merged);
}

// Binary search by path digest. The path must be spelled as in the manifests, relative to the
// folder. The returned pointer is valid until the next addGeneration, which replaces the storage.
const KVNMHLRecordedHashes::Record* KVNMHLRecordedHashes::find(std::string_view relativePath) const
{
    Record key{};
    key.path = pathDigest(relativePath);
    const auto found = std::lower_bound(mRecords.begin(), mRecords.end(), key, chainPathOrder);
    return found != mRecords.end() && found->path == key.path ? &*found : nullptr;
}

// Keeps the first 16 of the 32 SHA-256 bytes. Records and lookups both go through here, so their
// keys agree.
std::array<unsigned char, 16> KVNMHLRecordedHashes::pathDigest(std::string_view relativePath)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(relativePath.data(), relativePath.size(), digest, &length, EVP_sha256(), nullptr);
    std::array<unsigned char, 16> result;
    std::copy(digest, digest + result.size(), result.begin());
    return result;
}

// Accepts both letter cases; "a7" becomes 10 << 4 | 7 = 167. On a bad digit the bytes before it
// have already been written, so the output is usable only when true is returned.
bool KVNMHLRecordedHashes::parseMD5(std::string_view text, std::array<unsigned char, 16>* md5)
{
    if (text.size() != 32)
        return false;
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < 16; ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        (*md5)[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

// The inverse of parseMD5, in lower case: 167 gives "a7".
std::string KVNMHLRecordedHashes::md5Text(const std::array<unsigned char, 16>& md5)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : md5) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string kvnReadMHLHistory(const std::string& historyFolder, const std::string& chainFileName, KVNMHLHistoryState* history)
{
    const std::string chainPath = historyFolder + "/" + chainFileName;
    std::vector<KVNMHLChainEntry> named;
    // Scanned even when a chain file exists, because the highest generation below also counts
    // manifests the chain does not list.
    const std::string namesReason = chainScanManifestNames(historyFolder, &named);

    struct stat chainInfo
    {
    };
    // Only a chain that does not exist leads to a rebuild. Any other failure stops here, so an
    // unreadable chain is not mistaken for a lost one. lstat does not follow links, so a linked
    // chain file fails the regular file test.
    const bool rebuilding = ::lstat(chainPath.c_str(), &chainInfo) != 0;
    if (rebuilding && errno != ENOENT)
        return "Can't read " + chainPath + ": " + std::strerror(errno);
    // Words the reason for the case at hand, which is why a failed name scan is reported only
    // after rebuilding is known.
    const auto cannotExtend = [&](const std::string& reason) {
        return rebuilding ? "The history cannot be rebuilt from its manifests: " + historyFolder + " (" + reason + ")"
                          : "The existing chain file cannot be read: " + chainPath + " (" + reason + ")";
    };
    if (!namesReason.empty())
        return cannotExtend(namesReason);
    if (rebuilding) {
        // A chain lost: its generations are the manifests present, numbered by their names.
        for (size_t i = 1; i < named.size(); ++i)
            if (named[i].sequence == named[i - 1].sequence)
                return cannotExtend("two manifests have the generation number " + std::to_string(named[i].sequence) + ": " +
                                    named[i - 1].path + " and " + named[i].path);
        // A new folder has no manifests either: the chain stays empty, the highest generation 0,
        // and the first one written gets number 1.
        history->chain = named;
    } else {
        if (!S_ISREG(chainInfo.st_mode))
            return cannotExtend("not a regular file");
        if (const std::string reason = chainRead(chainPath, &history->chain); !reason.empty())
            return cannotExtend(reason);
    }

    for (KVNMHLChainEntry& entry : history->chain) {
        std::string c4;
        std::vector<KVNMHLRecordedHashes::Record> records;
        if (const std::string reason = chainReadManifest(historyFolder, entry, &c4, &records); !reason.empty())
            return cannotExtend(reason);
        // With no chain to compare with, the C4 just computed is adopted. Otherwise a manifest
        // whose bytes changed since it was listed ends the read.
        if (rebuilding)
            entry.c4 = c4;
        else if (c4 != entry.c4)
            return cannotExtend("the manifest " + entry.path + " of generation " + std::to_string(entry.sequence) +
                                " no longer matches its C4 " + entry.c4);
        // The chain is sorted by sequence in both cases, which gives addGeneration the ascending
        // order it needs.
        history->hashes.addGeneration(std::move(records));
    }
    history->highestGeneration = 0;
    for (const KVNMHLChainEntry& entry : history->chain)
        history->highestGeneration = std::max(history->highestGeneration, entry.sequence);
    // A number seen in a file name is not used again. With generations 1 to 3 in the chain and an
    // unlisted 0004 manifest in the folder, the result is 4 and the next generation becomes 5.
    for (const KVNMHLChainEntry& entry : named)
        history->highestGeneration = std::max(history->highestGeneration, entry.sequence);
    return std::string();
}
