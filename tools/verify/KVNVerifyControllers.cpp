/*
 * Runs the modes of kvnverify, one controller class for each, chosen by the factory at the end. In
 * the file-based modes performVerify calls prepareVerification, which may load a hash list, and
 * then verifies one file or each frame of a sequence. Overrides of performVerificationForFile set
 * mHashString for the file at hand and hand over to the base version, which checks and compares
 * it. Failures leave through exit with a number for the cause, so a return from performVerify
 * means success.
 */
#include "tools/verify/KVNVerifyControllers.h"

#include "tools/common/KVNDigest.h"
#include "tools/common/KVNGenerateChecksumOperation.h"
#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPath.h"
#include "tools/verify/KVNPrintManager.h"
#include "tools/common/KVNVerifyOperation.h"

#include <cstdlib>
#include <dirent.h>
#include <vector>

namespace {

KVNPrintManager& printer()
{
    return KVNPrintManager::shared();
}

// Keeps empty parts and returns at least one: "SHA1:ab" gives "SHA1" and "ab", "MD5:" gives "MD5"
// and "", and "" gives a single "".
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        // After a trailing separator start equals text.size(), which find and substr both accept;
        // the last part is then empty.
        start = end + 1;
    }
}

} // namespace

void KVNVerifyFilesController::performVerify()
{
    // Runs before the input path is checked, so a hash list that cannot be found is reported ahead
    // of a missing movie.
    prepareVerification();
    if (mIsSequence) {
        std::optional<KVNFileSequence> sequence = KVNFileSequence::fromIdentifier(mInPath);
        std::optional<std::string> first;
        // A range that runs backwards, such as start 505 and end 102, leaves first empty and is
        // reported like an identifier that cannot be parsed.
        if (sequence && sequence->endFrameInclusive() >= sequence->startFrame())
            first = sequence->filenameForIndex(0);
        if (!first) {
            printer().printErrorCantParseSequenceIdentifier();
            exit(113);
        }
        // Only the first frame is checked up front; a later missing frame shows up when its turn
        // comes and ends the run with 109.
        if (!fileExistsAtPath(*first))
            exit(104);
        performVerificationWithFileSequence(*sequence);
        return;
    }
    if (!fileExistsAtPath(mInPath))
        exit(104);
    performVerification();
}

void KVNVerifyFilesController::performVerification()
{
    if (!performVerificationForFile(mInPath))
        exit(109);
}

void KVNVerifyFilesController::performVerificationWithFileSequence(const KVNFileSequence& sequence)
{
    const uint32_t count = sequence.duration();
    for (uint32_t index = 0; index < count; ++index) {
        const std::optional<std::string> file = sequence.filenameForIndex(index);
        // Stops at the first frame that fails, unlike the hash file mode, which goes through its
        // whole list.
        if (!file || !performVerificationForFile(*file))
            exit(109);
    }
}

// Prints the reason and the usage but does not exit; the caller picks the exit code.
bool KVNVerifyFilesController::fileExistsAtPath(const std::string& path)
{
    if (KVNPath::itemExists(path) && !KVNPath::isFolder(path))
        return true;
    if (KVNPath::itemExists(path))
        printer().printErrorFileIsFolderAtPath(path);
    else
        printer().printErrorFileDoesNotExistAtPath(path);
    printer().printUsage();
    return false;
}

bool KVNVerifyFilesController::performVerificationForFile(const std::string& path)
{
    printer().startedVerifyingFile(path);
    if (!KVNPath::itemExists(path)) {
        printer().printErrorFileDoesNotExistAtPath(path);
        // Returns instead of exiting, so a hash list run can go on to its next name. The hash
        // string errors below end the process at once, even in the middle of a list.
        return false;
    }
    const std::vector<std::string> parts = split(mHashString.value_or(""), ':');
    // A missing hash string and one without exactly one ':' are treated alike; "SHA1:ab:cd" splits
    // into three parts and exits with 105.
    if (!mHashString || parts.size() != 2) {
        printer().errorHashStringWrongFormat(mHashString.value_or(""));
        exit(105);
    }
    int algorithm;
    size_t length;
    // The algorithm name must match in upper case, so "sha1:..." exits with 106.
    if (parts[0] == "SHA1") {
        algorithm = KVNDigest::SHA1;
        length = 40;
    } else if (parts[0] == "MD5") {
        algorithm = KVNDigest::MD5;
        length = 32;
    } else {
        printer().errorHashStringHasUnknownAlgorithm(*mHashString, parts[0]);
        exit(106);
    }
    if (parts[1].size() != length) {
        printer().errorHashStringHasWrongLength(*mHashString);
        exit(107);
    }
    // The last argument turns on progress, which belongs to "-vv" alone. main() has to run before
    // isFailed() is asked.
    KVNVerifyOperation operation(path, parts[1], algorithm, printer().printType() == 2);
    operation.main();
    printer().printVerifyStatus(!operation.isFailed(), path);
    return !operation.isFailed();
}

void KVNVerifyFilesFromHashFileController::prepareVerification()
{
    if (!fileExistsAtPath(mInPath))
        exit(104);
    KVNHashListReading reading = KVNHashList::fromFile(mInPath);
    // A list that cannot be read, or lists nothing, verifies nothing, which must not pass for success.
    if (!reading.list) {
        // Relies on fromFile setting an error whenever it returns no list.
        KVNOutput::write(reading.error->message());
        exit(109);
    }
    mHashList = std::move(reading.list);
    if (mHashList->filePaths().empty()) {
        printer().printErrorHashFileListsNoFiles(mInPath);
        exit(109);
    }
}

void KVNVerifyFilesFromHashFileController::performVerification()
{
    bool allPassed = true;
    // The call stands left of && so that each name is verified even after a failure; swapped, the
    // first failure would skip the rest.
    for (const std::string& name : mHashList->filePaths())
        allPassed = performVerificationForFile(name) && allPassed;
    if (!allPassed)
        exit(109);
}

bool KVNVerifyFilesFromHashFileController::performVerificationForFile(const std::string& name)
{
    // The lookup uses the name as the list spells it, while the file is opened relative to the
    // list's folder: "../a.mov" in "/x/sha1/l.sha1" means "/x/sha1/../a.mov".
    mHashString = mHashList->hashStringForFile(name);
    const std::string folder = KVNPath::deletingLastPathComponent(mInPath);
    // The qualified call bypasses virtual dispatch; an unqualified one would come back here
    // without end.
    return KVNVerifyFilesController::performVerificationForFile(
        folder.empty() ? name : KVNPath::appendingPathComponent(folder, name));
}

std::string KVNVerifyBySearchingHashFilesController::hashFileNameFromHashFolder()
{
    const std::string folder = KVNPath::deletingLastPathComponent(mInPath);
    const std::string name = KVNPath::lastPathComponent(mInPath);
    // For "/x/a.mov" this tries "/x/md5/a.mov.md5", then "/x/sha1/a.mov.sha1", so MD5 wins when
    // both exist. For a sequence mInPath is the identifier, so one list serves all its frames.
    for (const char* word : {"md5", "sha1"}) {
        const std::string candidate =
            KVNPath::appendingPathComponent(KVNPath::appendingPathComponent(folder, word), name + "." + word);
        if (KVNPath::itemExists(candidate))
            return candidate;
    }
    printer().printErrorNoHashesNotFoundInFolder(folder);
    exit(115);
}

void KVNVerifyBySearchingHashFilesController::prepareVerification()
{
    KVNHashListReading reading = KVNHashList::fromFile(hashFileNameFromHashFolder());
    // An unreadable list does not end the run here. mHashList stays empty, no hash string gets
    // set, and the base version then exits with 105.
    if (reading.error)
        KVNOutput::write(reading.error->message());
    mHashList = std::move(reading.list);
}

bool KVNVerifyBySearchingHashFilesController::performVerificationForFile(const std::string& path)
{
    // Each frame has its own entry; kvncopy names it "../" and the file name.
    if (mHashList) {
        const std::string name = KVNPath::lastPathComponent(path);
        // Assigned anew for each frame, so the hash of the frame before is not carried over. The
        // bare name is tried second, for lists without the "../" prefix.
        mHashString = mHashList->hashStringForFile("../" + name);
        if (!mHashString)
            mHashString = mHashList->hashStringForFile(name);
    }
    return KVNVerifyFilesController::performVerificationForFile(path);
}

// Replaces the base version entirely, as there is no hash string to compare with. Both checksums
// are attempted even if the first fails, and success is judged by the errors, not by the texts.
bool KVNCreateHashValueController::performVerificationForFile(const std::string& path)
{
    printer().startedGeneratingChecksumForFile(path);
    const bool progress = printer().printType() == 2;
    KVNGenerateChecksumOperation sha1(path, KVNDigest::SHA1, progress);
    const std::string sha1Text = sha1.checksum().value_or("");
    KVNGenerateChecksumOperation md5(path, KVNDigest::MD5, progress);
    const std::string md5Text = md5.checksum().value_or("");
    const bool succeeded = !sha1.error() && !md5.error();
    printer().printGenerateChecksumStatus(succeeded, path, sha1Text, md5Text);
    return succeeded;
}

void KVNCheckHashFilesController::performVerify()
{
    if (!KVNPath::isFolder(mInPath)) {
        printer().printErrorHashFolderDoesNotExist(mInPath);
        exit(301);
    }
    int status = 0;
    size_t checked = 0;
    if (DIR* folder = opendir(mInPath.c_str())) {
        std::vector<std::string> entries;
        while (const dirent* entry = readdir(folder)) {
            // Copied because a later readdir may overwrite the entry.
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                entries.push_back(name);
        }
        closedir(folder);
        for (const std::string& entry : entries) {
            const KVNHashListReading reading = KVNHashList::fromFile(KVNPath::appendingPathComponent(mInPath, entry));
            if (!reading.list) {
                KVNOutput::write(reading.error->message());
                // An unreadable entry is reported and skipped without changing the exit status.
                continue;
            }
            for (const std::string& name : reading.list->filePaths()) {
                // Counts listed names, not lists, so a folder of empty lists still ends as having
                // checked nothing. The same happens when opendir fails.
                ++checked;
                const std::string path = KVNPath::appendingPathComponent(mInPath, name);
                if (!KVNPath::itemExists(path)) {
                    printer().printErrorFileDoesNotExistAtPath(path);
                    // The walk goes on so that all problems get printed, and the last one decides
                    // the status: a missing file followed by a folder gives 303.
                    status = 302;
                } else if (KVNPath::isFolder(path)) {
                    printer().printErrorFileIsFolderAtPath(path);
                    status = 303;
                } else {
                    printer().printFullPath(path);
                }
            }
        }
    }
    if (status != 0)
        exit(status);
    // A folder without one readable entry checked nothing, which must not pass for success.
    if (checked == 0) {
        printer().printErrorNoHashesNotFoundInFolder(mInPath);
        exit(115);
    }
    printer().successfullyCheckedForExistenceOfHashFilesInFolder(mInPath);
}

std::unique_ptr<KVNVerifyController> KVNVerifyControllerFactory::controller(
    const std::string& inPath, const std::optional<std::string>& hashString, bool isSequence,
    bool checkForExistence, bool hashFileGiven, bool createHashValue)
{
    // The order of these tests sets the precedence. Creating hashes wins over everything else, and
    // a given hash string wins over a hash file; with none of them set, a list is searched for
    // beside the file.
    if (createHashValue)
        return std::make_unique<KVNCreateHashValueController>(inPath, isSequence);
    if (checkForExistence)
        return std::make_unique<KVNCheckHashFilesController>(inPath);
    if (hashString)
        return std::make_unique<KVNVerifyFileWithHashStringController>(inPath, *hashString, isSequence);
    if (hashFileGiven)
        return std::make_unique<KVNVerifyFilesFromHashFileController>(inPath, isSequence);
    return std::make_unique<KVNVerifyBySearchingHashFilesController>(inPath, isSequence);
}
