/*
 * Runs the kvncopy command: reads the arguments, copies a file or a numbered sequence to several
 * destinations, checks the copies and writes hash lists. kvnCopyMain turns the arguments into
 * Options and calls the steps of CopyRun in a fixed order until one answers a status. The steps
 * pass their results on through the object's fields: the destination folders and names are settled
 * first, then the file count and total size, then one digest per file, which verification and the
 * lists rely on. Usage errors do not come back through the steps but end the process in
 * endWithUsage.
 */
#include "tools/copy/KVNCopyTool.h"

#include "tools/common/KVNCacheControl.h"
#include "tools/common/KVNDigest.h"
#include "tools/common/KVNFileSequence.h"
#include "tools/common/KVNHashList.h"
#include "tools/common/KVNOutput.h"
#include "tools/common/KVNPath.h"
#include "tools/common/KVNTaskGroup.h"
#include "tools/common/KVNVerifyOperation.h"
#include "tools/copy/KVNCopyOperationThreaded.h"
#include "tools/copy/KVNSignalHandler.h"
#include "platform/core/KPFileNames.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using KVNFileSequence = KVNBasicFileSequence<uint64_t>;

const char* const kUsage =
    "Usage:\n"
    "  kvncopy [-s] /source/file.mov /path/dest1/ [/path/dest2/[filname.mov] /path/dest3/[filname.mov] ..]\n"
    "\n"
    "  Options: -v             : verbose, prints progress during copy and verify\n"
    "           -s             : marks a sequence (including #### etc.)\n"
    "           -t (md5|sha1)  : hash type, md5 or sha1 (default: sha1)\n"
    "           -f             : force overwrite mode (if file exists, don't error but overwrite it)\n"
    "           -p n           : preserve the source folder structure to a depth of n. n can be between 0 and 6 "
    "(default is 0)\n"
    "           -o (0|1)       : write output hash file (default: 1)\n"
    "           -n             : skip file verification after copy\n";

// Prints the message and the usage text, then exits, so callers need no return after it.
[[noreturn]] void endWithUsage(const std::string& message, int status)
{
    std::string text = message;
    // Some messages bring their own line feed and some do not; after this, one blank line
    // separates either kind from the usage text.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    KVNOutput::write(text + "\n" + kUsage);
    exit(status);
}

// Only the beginning is compared, so -verbose works like -v.
bool hasPrefix(const char* argument, const char* prefix)
{
    return strncmp(argument, prefix, strlen(prefix)) == 0;
}

struct Options {
    bool verbose = false;
    bool sequence = false;
    bool force = false;
    int levels = 0;
    int algorithm = KVNDigest::SHA1;
    bool writeHashLists = true;
    bool skipVerification = false;
    std::string source;
    std::vector<std::string> destinations;
};

// A path as the suite hands it over: the bytes of a name that is no UTF-8 come as characters of
// the kept block (KPFileNames) and are restored here, so that the path names the file.
std::string kvnCopyPathArgument(const char* argument)
{
    const QByteArray bytes = KPFileNames::restoreKeptBytes(QByteArrayView(argument));
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Goes through the arguments once; options may stand before, between or after the paths. The first
// argument that is no option is the source and each later one a destination. Options returned from
// here have a source and at least one destination, because the process ends otherwise. An option
// given twice keeps its last value.
Options readArguments(int argc, char** argv)
{
    Options options;
    bool haveSource = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (hasPrefix(argument, "-v")) {
            options.verbose = true;
        } else if (hasPrefix(argument, "-s")) {
            options.sequence = true;
        } else if (hasPrefix(argument, "-f")) {
            options.force = true;
        } else if (hasPrefix(argument, "-p")) {
            // The -1 for a missing number lies outside the accepted range, so it can never pass as
            // a depth.
            const long levels = i + 1 < argc ? strtol(argv[i + 1], nullptr, 10) : -1;
            if (i + 1 >= argc || levels < 0 || levels > 6)
                endWithUsage("ERROR: Wrong arguments - -p must be followed by a number between 0 and 6.", 106);
            options.levels = static_cast<int>(levels);
            ++i;
        } else if (hasPrefix(argument, "-t")) {
            const char* value = i + 1 < argc ? argv[i + 1] : "";
            if (strcmp(value, "md5") == 0)
                options.algorithm = KVNDigest::MD5;
            else if (strcmp(value, "sha1") == 0)
                options.algorithm = KVNDigest::SHA1;
            else
                endWithUsage("ERROR: Wrong arguments - -t must be followed by md5 or sha1.", 108);
            // Steps over the value, which would otherwise be taken for a path on the next turn.
            ++i;
        } else if (hasPrefix(argument, "-o")) {
            if (i + 1 >= argc)
                endWithUsage("ERROR: Wrong arguments - -o needs to be followed by 0 (false) or 1 (true)", 109);
            // A number other than 0 turns the lists on; text that is no number reads as 0 and
            // turns them off.
            options.writeHashLists = strtod(argv[i + 1], nullptr) != 0.0;
            ++i;
        } else if (hasPrefix(argument, "-n")) {
            options.skipVerification = true;
        } else if (!haveSource) {
            options.source = kvnCopyPathArgument(argument);
            haveSource = true;
        } else {
            options.destinations.push_back(kvnCopyPathArgument(argument));
        }
    }
    if (!haveSource)
        endWithUsage("ERROR: Wrong arguments - missing source movie or sequence.", 102);
    if (options.destinations.empty())
        endWithUsage("ERROR: Wrong arguments - missing destination path.", 103);
    return options;
}

// Collects up to the given number of folder names above the source, from the innermost outwards,
// each put in front of the last. For /a/b/c/clip.mov and 2 levels the first turn gives c and the
// second b/c. It stops early at the root or when a relative path runs out, and 0 levels give an
// empty path.
std::string preservedPath(const std::string& source, int levels)
{
    std::string preserved;
    std::string folder = KVNPath::deletingLastPathComponent(source);
    for (int i = 0; i < levels && !folder.empty() && folder != "/"; ++i) {
        preserved = KVNPath::appendingPathComponent(KVNPath::lastPathComponent(folder), preserved);
        folder = KVNPath::deletingLastPathComponent(folder);
    }
    return preserved;
}

// The file systems the copies lie on, one folder of each.
std::vector<std::string> distinctFileSystems(const std::vector<std::string>& folders)
{
    std::set<dev_t> seen;
    std::vector<std::string> result;
    for (const std::string& folder : folders) {
        struct stat info;
        // The insert succeeds only for the first folder on a device, so three folders on two
        // volumes give two entries.
        if (stat(folder.c_str(), &info) == 0 && seen.insert(info.st_dev).second)
            result.push_back(folder);
    }
    return result;
}

// One run of the tool: its steps in order, each answering the exit status that ends the run
// early (none to go on).
class CopyRun
{
public:
    explicit CopyRun(Options options) : options(std::move(options)) {}

    std::optional<int> checkSource();
    std::optional<int> placeDestinations();
    std::optional<int> checkHashListNames();
    std::optional<int> createDestinationFolders();
    std::optional<int> removeOldHashLists();
    std::optional<int> measureSource();
    std::optional<int> copyFiles();
    std::optional<int> flushSequence();
    std::optional<int> verifyCopies();
    std::optional<int> writeHashLists();

private:
    // For folder /dest, name clip.mov and word md5 this gives /dest/md5/clip.mov.md5. It reads
    // folders and names, so it works only after placeDestinations.
    std::string listPathFor(size_t destination, const std::string& word) const
    {
        return KVNPath::appendingPathComponent(KVNPath::appendingPathComponent(folders[destination], word),
                                               names[destination] + "." + word);
    }
    // Frame names are made one at a time: an identifier may name billions of frames.
    std::string sourceFileAt(uint64_t index) const { return sequence ? *sequence->filenameForIndex(index) : options.source; }
    // Answers one name per destination folder. The frames of a sequence keep their own names
    // everywhere; a file name given with a destination then shows only in the name of its hash
    // list.
    std::vector<std::string> copyNames(const std::string& sourceFile) const
    {
        return sequence ? std::vector<std::string>(folders.size(), KVNPath::lastPathComponent(sourceFile)) : names;
    }
    std::optional<int> verifyFrame(uint64_t frame, long long& bytesVerified);

    // Must stay the first field: the three below are initialised from it, and fields are
    // initialised in the order of their declaration.
    const Options options;
    const std::string hashType = options.algorithm == KVNDigest::MD5 ? "MD5" : "SHA1";
    const std::string hashWord = options.algorithm == KVNDigest::MD5 ? "md5" : "sha1";
    // The lists need the digests, and copyFiles keeps those only when verification is on, so -n
    // turns the lists off whatever -o says.
    const bool writesHashLists = !options.skipVerification && options.writeHashLists;
    // Set only for a run with -s; the later steps test it to tell a sequence from a single file.
    std::optional<KVNFileSequence> sequence;
    // Runs parallel to names: index i in both belongs to the destination argument i.
    std::vector<std::string> folders;
    std::vector<std::string> names;
    uint64_t fileCount = 1;
    // The copy uses this only in its progress line, which is why measureSource may estimate it.
    long long totalSize = 0;
    std::string sourceFolder;
    // One digest per source file, in order.
    std::vector<std::string> digests;
};

// Failures leave through endWithUsage, so this step never answers a status. Of a sequence only the
// first frame is looked at; a later frame that is missing fails when copyFiles reaches it.
std::optional<int> CopyRun::checkSource()
{
    std::string checkedPath = options.source;
    if (options.sequence) {
        sequence = KVNFileSequence::fromIdentifier(options.source);
        std::optional<std::string> first;
        // A range that ends before it starts has no first frame and is refused like an identifier
        // that cannot be parsed.
        if (sequence && sequence->endFrameInclusive() >= sequence->startFrame())
            first = sequence->filenameForIndex(0);
        if (!first)
            endWithUsage("ERROR: Can't parse sequence identifier.", 113);
        checkedPath = *first;
    }
    // A link is accepted without looking at its target, even a dangling one, because the copy
    // recreates the link and does not read through it.
    if (!KVNPath::isSymbolicLink(checkedPath)) {
        if (!KVNPath::itemExists(checkedPath))
            endWithUsage(KVNOutput::format("ERROR: Source path %s does not exist.\n", checkedPath.c_str()), 104);
        // A pipe would make the copy wait for ever, a device such as /dev/zero never end.
        if (KVNPath::isFolder(checkedPath) || !KVNPath::isRegularFile(checkedPath))
            endWithUsage(KVNOutput::format("ERROR: Source path %s is not a file.\n", checkedPath.c_str()), 104);
    }
    return std::nullopt;
}

// Decides from the text alone, without looking at the disk, whether a destination is a folder or a
// full file name. With the source /a/clip.mov, /dest/ gives folder /dest and name clip.mov, while
// /dest/new.mov gives folder /dest and name new.mov. /dest without the slash therefore means a
// copy called dest in the root folder.
std::optional<int> CopyRun::placeDestinations()
{
    const std::string preserved = preservedPath(options.source, options.levels);
    for (const std::string& destination : options.destinations) {
        std::string folder;
        if (destination.back() == '/') {
            folder = destination;
            names.push_back(KVNPath::lastPathComponent(options.source));
        } else {
            folder = KVNPath::deletingLastPathComponent(destination);
            names.push_back(KVNPath::lastPathComponent(destination));
        }
        std::string destinationFolder = KVNPath::appendingPathComponent(folder, preserved);
        // A bare file name with no preserved folders leaves nothing here; the dot stands for the
        // current folder, so that creating and examining the folder have a path to work on.
        folders.push_back(destinationFolder.empty() ? "." : destinationFolder);
    }
    // A preserved ".." would put the copy outside its destination (and with -f over another file).
    if (KVNPath::climbsUp(preserved)) {
        KVNOutput::print("ERROR: preserved source folders %s climb out of the destination.\n",
                         KVNOutput::printable(preserved).c_str());
        // The preserved part is the same for every destination, so the first one stands for all;
        // it exists because readArguments insists on a destination.
        KVNOutput::print("ERROR: Can't create destination folder #1 (%s).\n", KVNOutput::printable(folders[0]).c_str());
        return 101;
    }
    return std::nullopt;
}

// A list cannot carry a line feed or bytes that are not UTF-8 (in its header the source
// argument, in its entries the copies' names): such a run is refused before anything is copied.
std::optional<int> CopyRun::checkHashListNames()
{
    if (!writesHashLists)
        return std::nullopt;
    for (size_t i = 0; i < folders.size(); ++i) {
        // Picks the name to test: the source itself if a list cannot carry it, else the name of
        // this copy. One test below then covers both, and the message names the one at fault.
        const std::string& name = KVNHashList::canCarry(options.source) ? names[i] : options.source;
        if (KVNHashList::canCarry(name))
            continue;
        KVNOutput::print("ERROR: a hash list cannot name %s: it holds a line feed or bytes that are not UTF-8.\n",
                         KVNOutput::printable(name).c_str());
        KVNOutput::print("ERROR: Can't write hash file (%s).\n", KVNOutput::printable(listPathFor(i, hashWord)).c_str());
        return 115;
    }
    return std::nullopt;
}

// Comes after the checks of paths and names, so a run they refuse leaves no new folders. If one
// folder fails, those made before it stay.
std::optional<int> CopyRun::createDestinationFolders()
{
    for (size_t i = 0; i < folders.size(); ++i) {
        if (!KVNPath::createFolder(folders[i])) {
            KVNOutput::print("ERROR: Can't create destination folder #%u (%s).\n", static_cast<unsigned>(i + 1),
                             folders[i].c_str());
            return 101;
        }
    }
    return std::nullopt;
}

// A forced run replaces the copies, so their old lists go first: a run that fails or is killed
// must not leave them beside a partial copy.
std::optional<int> CopyRun::removeOldHashLists()
{
    if (!options.force)
        return std::nullopt;
    for (size_t i = 0; i < folders.size(); ++i) {
        // Both kinds go, whatever -t asks for: a list of the other kind describes the replaced
        // file just as much. This also happens with -n or -o 0, when no new list follows.
        for (const char* word : {"md5", "sha1"}) {
            const std::string oldList = listPathFor(i, word);
            // These three errors mean that no list lies there: nothing has the name, a part of the
            // path is no folder, or the name belongs to a folder.
            if (unlink(oldList.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR && errno != EISDIR) {
                KVNOutput::print("ERROR: couldn't remove hash file %s\n", oldList.c_str());
                KVNOutput::print("ERROR: Can't write hash file (%s).\n", oldList.c_str());
                return 115;
            }
        }
    }
    return std::nullopt;
}

std::optional<int> CopyRun::measureSource()
{
    fileCount = sequence ? sequence->duration() : 1;
    if (sequence) {
        const uint64_t n = fileCount;
        const long long first = KVNPath::fileSize(sourceFileAt(0));
        // If the first, middle and last frames have equal sizes, all frames are taken to have that
        // size, which spares a lookup per frame. For 1000 frames the indexes are 0, 500 and 999,
        // and a size of 12,000,000 bytes gives 12,000,000,000. Up to three frames are simply added
        // up, as sampling would save nothing.
        if (n > 3 && first == KVNPath::fileSize(sourceFileAt(n / 2)) && first == KVNPath::fileSize(sourceFileAt(n - 1))) {
            totalSize = first * static_cast<long long>(n);
        } else {
            // The copy stops at the first missing frame, so the sum need not go past it.
            for (uint64_t i = 0; i < n; ++i) {
                const std::string file = sourceFileAt(i);
                if (!KVNPath::itemExists(file))
                    break;
                totalSize += KVNPath::fileSize(file);
            }
        }
    } else {
        totalSize = KVNPath::fileSize(options.source);
    }
    sourceFolder = KVNPath::deletingLastPathComponent(options.source);
    if (options.verbose)
        KVNOutput::print("INFO: copying %s...\n", sourceFolder.c_str());
    return std::nullopt;
}

// Copies the files one after another, each with its own operation that writes all destinations at
// once, and stops at the first failure. Some failures, such as a full volume or an existing
// destination, end the process inside the operation and never return here.
std::optional<int> CopyRun::copyFiles()
{
    long long bytesCopied = 0;
    for (uint64_t index = 0; index < fileCount; ++index) {
        const std::string sourceFile = sourceFileAt(index);
        KVNCopyOperationThreaded operation(sourceFile, folders, copyNames(sourceFile), options.force,
                                           options.skipVerification);
        operation.setVerbose(options.verbose);
        operation.setAlgorithm(options.algorithm);
        operation.setAllFilesSize(totalSize);
        operation.setSizeOfAllFilesProcessed(bytesCopied);
        // A single file is flushed by its writers; the frames of a sequence wait for
        // flushSequence, which therefore has to run before the copies are verified.
        operation.setFlushesEachCopy(!sequence);
        operation.main();
        // The operation sets its error together with the failed flag, so the error can be read
        // here without a test. Its code becomes the exit status, for example 200 for a source that
        // cannot be opened.
        if (operation.isFailed()) {
            KVNOutput::print("ERROR: %s (%di)", operation.error()->description.c_str(), operation.error()->code);
            return operation.error()->code;
        }
        // Adds exactly one entry per file, so that digests[index] belongs to sourceFileAt(index)
        // in the later steps.
        if (!options.skipVerification)
            digests.push_back(operation.hash().value_or(""));
        // Gives the next operation its starting point for progress. A symbolic link adds 0, since
        // copying it sets no file size.
        bytesCopied += operation.fileSize();
    }
    return std::nullopt;
}

// The frames of a sequence reach the device with one sync per file system, not one per file.
std::optional<int> CopyRun::flushSequence()
{
    if (!sequence)
        return std::nullopt;
    for (const std::string& folder : distinctFileSystems(folders)) {
        if (!KVNCacheControl::flushFileSystem(folder.c_str())) {
            KVNOutput::print("ERROR: failed writing to %s\n", folder.c_str());
            return 211;
        }
    }
    return std::nullopt;
}

// Runs with -n as well, because verifyFrame then still checks that each copy exists. The byte
// count is carried from frame to frame for the progress figures.
std::optional<int> CopyRun::verifyCopies()
{
    if (!options.skipVerification && options.verbose) {
        for (const std::string& folder : folders)
            KVNOutput::print("INFO: verifying %s\n", folder.c_str());
        KVNOutput::print("INFO: verifying %s\n", sourceFolder.c_str());
    }
    long long bytesVerified = 0;
    for (uint64_t frame = 0; frame < fileCount; ++frame)
        if (const std::optional<int> status = verifyFrame(frame, bytesVerified))
            return status;
    return std::nullopt;
}

// Without verification only that each copy exists; else the copies and the source read back
// side by side against the digest of the copy.
std::optional<int> CopyRun::verifyFrame(uint64_t frame, long long& bytesVerified)
{
    const std::string sourceFile = sourceFileAt(frame);
    const std::vector<std::string> copies = copyNames(sourceFile);
    if (options.skipVerification) {
        for (size_t i = 0; i < folders.size(); ++i) {
            const std::string copyPath = KVNPath::appendingPathComponent(folders[i], copies[i]);
            if (!KVNPath::itemExists(copyPath)) {
                KVNOutput::print("Copy failed for destination file (%s)\n", copyPath.c_str());
                return 116;
            }
            KVNOutput::print("Copy completed successfully for destination file (%s)\n", copyPath.c_str());
        }
        return std::nullopt;
    }
    // Read only past the branch above: without verification digests is empty.
    const std::string& expected = digests[frame];

    std::vector<std::unique_ptr<KVNVerifyOperation>> jobs;
    for (size_t i = 0; i < folders.size(); ++i)
        jobs.push_back(std::make_unique<KVNVerifyOperation>(KVNPath::appendingPathComponent(folders[i], copies[i]), expected,
                                                            options.algorithm, options.verbose));
    // The source has to be the last job, as the byte count and the labels below find it by that
    // position.
    jobs.push_back(std::make_unique<KVNVerifyOperation>(sourceFile, expected, options.algorithm, options.verbose));
    {
        KVNTaskGroup pool;
        for (auto& job : jobs) {
            job->generateChecksumOperation().setAllFilesSize(totalSize);
            job->generateChecksumOperation().setSizeOfAllFilesProcessed(bytesVerified);
            KVNVerifyOperation* operation = job.get();
            pool.run([operation] { operation->main(); });
        }
        // All jobs must be done before their results are read below; the jobs are declared outside
        // this block and so outlive the tasks that point to them.
        pool.wait();
    }
    // Only the source's size is added, so a frame counts once although each of its copies was read
    // too.
    bytesVerified += jobs.back()->generateChecksumOperation().fileSize();
    // Reports in the order of the destinations, the source last, and ends at the first failure
    // even if more jobs failed. With two destinations the source is #3.
    for (size_t j = 0; j < jobs.size(); ++j) {
        const bool isSource = j + 1 == jobs.size();
        const char* label = isSource ? "source" : "destination";
        const std::string& path = jobs[j]->generateChecksumOperation().path();
        if (jobs[j]->isFailed()) {
            KVNOutput::print("ERROR: verify of %s file #%d (%s) failed, wrong hash.\n", label, static_cast<int>(j + 1),
                             path.c_str());
            return 109;
        }
        if (!options.verbose)
            continue;
        if (sequence)
            KVNOutput::print("verify of %s file %d of %lu of sequence #%u (%s) ok.\n", label, static_cast<int>(frame + 1),
                             static_cast<unsigned long>(fileCount), static_cast<unsigned>(j + 1), path.c_str());
        else
            KVNOutput::print("verify of %s file #%d (%s) ok.\n", label, static_cast<int>(j + 1), path.c_str());
    }
    return std::nullopt;
}

// Comes last, so that a list is written only after every copy and the source have matched their
// digests. If one destination fails, the lists already written for earlier ones stay.
std::optional<int> CopyRun::writeHashLists()
{
    if (!writesHashLists)
        return std::nullopt;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string hashFolder = KVNPath::appendingPathComponent(folders[i], hashWord);
        if (!KVNPath::createFolder(hashFolder)) {
            KVNOutput::print("ERROR: Can't create folder for hashes (%s).\n", hashFolder.c_str());
            return 114;
        }
        // Each list names the copies beside it: a renamed copy under its own name.
        KVNHashList hashList;
        hashList.setOriginalFiles(options.source);
        // The list lies one folder below the copies, hence the leading ../:
        // /dest/sha1/clip.mov.sha1 names ../clip.mov.
        for (uint64_t index = 0; index < fileCount; ++index)
            hashList.addHash(digests[index], hashType,
                             "../" + (sequence ? KVNPath::lastPathComponent(sourceFileAt(index)) : names[i]));
        const std::string listPath = listPathFor(i, hashWord);
        if (!hashList.writeToFile(listPath, true)) {
            KVNOutput::print("ERROR: Can't write hash file (%s).\n", listPath.c_str());
            return 115;
        }
    }
    return std::nullopt;
}

} // namespace

// Answers the exit status: 0 when all steps went through, 100 when there are too few arguments,
// else the status of the step that stopped the run.
int kvnCopyMain(int argc, char** argv)
{
    KVNSignalHandler::install();
    // Without a buffer each piece of output leaves at once, even into a pipe. The call has to come
    // before anything is written to stdout.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc - 1 < 2) {
        KVNOutput::write(std::string("kvncopy\nSecure Copy and Verify of movies and image sequences\n\n") + kUsage);
        return 100;
    }
    CopyRun run(readArguments(argc, argv));
    using Step = std::optional<int> (CopyRun::*)();
    // The order matters: old lists go before the first byte is copied, a sequence is flushed
    // before it is read back, and new lists wait for the verification.
    for (Step step : {&CopyRun::checkSource, &CopyRun::placeDestinations, &CopyRun::checkHashListNames,
                      &CopyRun::createDestinationFolders, &CopyRun::removeOldHashLists, &CopyRun::measureSource,
                      &CopyRun::copyFiles, &CopyRun::flushSequence, &CopyRun::verifyCopies, &CopyRun::writeHashLists})
        if (const std::optional<int> status = (run.*step)())
            return *status;
    return 0;
}
