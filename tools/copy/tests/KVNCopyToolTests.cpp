/*
 * Runs kvncopy on small files made for each test and checks its exit status, its printed text and
 * what it leaves on disk. Digests are computed apart from the tool with opensslDigest, then looked
 * up in the output and in the hash lists beside the copies. Several tests pass those lists on to
 * the verify tool, so the two tools have to agree on list format and location. Failures that are
 * hard to cause otherwise come from environment settings aimed at one path, or from a callback
 * that acts while the tool is running. Within a test the runs share folders, so a later run may
 * depend on what an earlier one left.
 */
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "tools/copy/tests/KVNToolFixture.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

using CopyTool = KVNToolFixture;

// Each row gives the arguments, the expected status and a piece of the output. The piece can be a
// fragment, as the rows with only "-p must be followed" show, so a row does not pin down
// everything that is printed.
TEST_F(CopyTool, ArgumentErrorsEndWithTheirStatusAndUsage)
{
    // Two hashes pad a frame number to two digits, so seq1-3## begins at seq01.dpx, which is
    // absent and gives 104. The gap sequence has its first frame, gap01.dpx, and therefore gets
    // past that check and ends with 200 at a source it cannot open. The last row asks for a folder
    // below clip.mov, which cannot be made because clip.mov is a regular file.
    const std::string source = makeFile("card/clip.mov", 1000);
    const std::string folder = path("card");
    const std::string dest = path("out") + "/";
    makeFile("card/gap01.dpx", 10);
    kvnExpectCases("kvncopy", {
        {{}, 100, "Secure Copy and Verify of movies and image sequences\n\nUsage:\n"},
        {{source}, 100, "kvncopy\n"},
        {{"-v", source}, 103, "ERROR: Wrong arguments - missing destination path.\n\nUsage:\n"},
        {{"-v", "-n"}, 102, "ERROR: Wrong arguments - missing source movie or sequence.\n\nUsage:\n"},
        {{"-p", "7", source, dest}, 106, "ERROR: Wrong arguments - -p must be followed by a number between 0 and 6.\n"},
        {{"-p", "-1", source, dest}, 106, "-p must be followed"},
        {{source, dest, "-p"}, 106, "-p must be followed"},
        {{"-t", "MD5", source, dest}, 108, "ERROR: Wrong arguments - -t must be followed by md5 or sha1.\n"},
        {{source, dest, "-o"}, 109, "ERROR: Wrong arguments - -o needs to be followed by 0 (false) or 1 (true)\n"},
        {{"-s", path("card/clip.dpx"), dest}, 113,
         "ERROR: Wrong arguments - missing hashes in identifier.\nERROR: Can't parse sequence identifier.\n\nUsage:"},
        {{path("card/missing.mov"), dest}, 104, "ERROR: Source path " + path("card/missing.mov") + " does not exist.\n\nUsage:"},
        {{folder, dest}, 104, "ERROR: Source path " + folder + " is not a file.\n\nUsage:"},
        {{"-s", path("card/seq1-3##.dpx"), dest}, 104, "ERROR: Source path " + path("card/seq01.dpx") + " does not exist."},
        {{"-s", path("card/gap1-4000000000##.dpx"), dest}, 200, "ERROR: can't open source file (200i)"},
        {{source, source + "/inside/"}, 101, "ERROR: Can't create destination folder #1 (" + source + "/inside).\n"},
    });
    EXPECT_TRUE(contains(copy({}).output, "           -n             : skip file verification after copy\n"));
}

TEST_F(CopyTool, CopiesFilesOfEdgeSizesToOneAndThreeDestinationsWithMatchingHashLists)
{
    // An empty file, exactly 4 MiB (4194304 bytes) and one byte more: the cases with no data, with
    // a round length and with a single byte left over.
    const size_t sizes[] = {0, 4 * 1024 * 1024, 4 * 1024 * 1024 + 1};
    for (const size_t size : sizes) {
        for (const int destinations : {1, 3}) {
            const std::string name = "clip" + std::to_string(size) + "-" + std::to_string(destinations) + ".mov";
            const std::string source = makeFile("card/" + name, size, static_cast<unsigned>(size + 7));
            std::vector<std::string> arguments = {"-v", source};
            for (int d = 0; d < destinations; ++d)
                arguments.push_back(path("dest" + std::to_string(d)) + "/");
            const KVNToolResult result = copy(arguments);
            ASSERT_EQ(result.status, 0) << result.output;
            // Progress, hashes and verification results are all expected on standard output, so
            // error output stays empty even in a verbose run.
            EXPECT_EQ(result.errorOutput, "");
            const std::string sha1 = opensslDigest("sha1", source);
            const std::string md5 = opensslDigest("md5", source);
            // Both digests are printed although no -t is given and the list checked below holds
            // SHA1 alone.
            EXPECT_TRUE(contains(result.output, "hash SHA1:" + sha1 + "\nhash MD5:" + md5 + "\n")) << result.output;
            EXPECT_TRUE(contains(result.output, "INFO: copying " + path("card") + "...\n"));
            // A zero-length source has nothing outstanding, so no status line.
            EXPECT_EQ(contains(result.output, "INFO: copied "), size > 0) << result.output;
            // Verification counts the destinations from 1 and the source comes after them: with
            // three destinations the copies are #1 to #3 and the source is #4.
            for (int d = 0; d < destinations; ++d) {
                const std::string folder = path("dest" + std::to_string(d));
                const std::string copyPath = folder + "/" + name;
                EXPECT_EQ(readFile(copyPath), readFile(source));
                EXPECT_TRUE(contains(result.output, "INFO: verifying " + folder + "\n"));
                EXPECT_TRUE(contains(result.output, "verify of destination file #" + std::to_string(d + 1) + " (" +
                                                        copyPath + ") ok.\n"));
                // The list lies one folder below the copy, in sha1, so its entry has to lead back
                // up with "../" for the path to resolve from the list's own folder.
                const std::string list = readFile(folder + "/sha1/" + name + ".sha1");
                EXPECT_EQ(kvnDigestInList(list, "SHA1", "../" + name), sha1);
                // The list opens with a line giving the creator, date, time and UTC offset,
                // followed by a line with the source path. A space stands between that path and
                // the line end, and the pattern insists on it.
                EXPECT_TRUE(std::regex_search(
                    list, std::regex("^# hash created by kvnvscopy by .+ on .+ \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                     "[+-]\\d{4}\n# original file\\(s\\): " + source + " \n")))
                    << list;
            }
            EXPECT_TRUE(contains(result.output, "verify of source file #" + std::to_string(destinations + 1) + " (" +
                                                    source + ") ok.\n"));
            // The verified amount has to reach the full source size. Unlike the copy status, this
            // line is expected for the empty file too, as "verified 0 of".
            EXPECT_TRUE(contains(result.output, "INFO: verified " + std::to_string(size) + " of "));
        }
    }
}

TEST_F(CopyTool, Md5RenamedDestinationsAndPreservedFolderLevels)
{
    // With -p 2 the last two folders above the file, A and B, are rebuilt under the destination.
    // For b/new.mov they go between the folder and the new name, which gives b/A/B/new.mov and not
    // b/new.mov/A/B.
    const std::string source = makeFile("Volumes/CARD/A/B/clip.mov", 300000);
    const KVNToolResult result =
        copy({"-t", "md5", "-p", "2", source, path("a") + "/", path("b/new.mov")});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(readFile(path("a/A/B/clip.mov")), readFile(source));
    EXPECT_EQ(readFile(path("b/A/B/new.mov")), readFile(source));
    const std::string md5 = opensslDigest("md5", source);
    EXPECT_EQ(kvnDigestInList(readFile(path("a/A/B/md5/clip.mov.md5")), "MD5", "../clip.mov"), md5);
    // Each list names the copy beside it, so every list mode finds it.
    EXPECT_EQ(kvnDigestInList(readFile(path("b/A/B/md5/new.mov.md5")), "MD5", "../new.mov"), md5);
    // The same list is reached in three ways: named directly with -h, found from the copy's own
    // path, and found by going through its folder with -e.
    EXPECT_EQ(verify({"-h", path("b/A/B/md5/new.mov.md5")}).status, 0);
    EXPECT_EQ(verify({"-v", path("b/A/B/new.mov")}).status, 0);
    EXPECT_EQ(verify({"-e", path("b/A/B/md5")}).status, 0);
    // Without -v a verified copy that succeeds prints nothing at all.
    EXPECT_EQ(result.output, "");

    // A level value that is no number reads as 0.
    const KVNToolResult flat = copy({"-p", "x", source, path("c") + "/"});
    // At level 0 no source folder is kept, so the clip lands directly in c. A real number outside
    // 0 to 6, such as 7 or -1, is refused with 106 instead.
    EXPECT_EQ(flat.status, 0) << flat.output;
    EXPECT_TRUE(fs::exists(path("c/clip.mov")));
}

TEST_F(CopyTool, SkippingVerificationOrHashListsLeavesThemOut)
{
    const std::string source = makeFile("card/clip.mov", 5000);
    // With -n even a quiet run reports each finished destination, whereas a quiet run with
    // verification stays silent. No hash folder is made either.
    const KVNToolResult skipped = copy({"-n", source, path("n1") + "/", path("n2") + "/"});
    ASSERT_EQ(skipped.status, 0) << skipped.output;
    EXPECT_EQ(skipped.output, "Copy completed successfully for destination file (" + path("n1/clip.mov") +
                                  ")\nCopy completed successfully for destination file (" + path("n2/clip.mov") + ")\n");
    EXPECT_FALSE(fs::exists(path("n1/sha1")));

    const KVNToolResult verboseSkipped = copy({"-v", "-n", source, path("n3") + "/"});
    EXPECT_FALSE(contains(verboseSkipped.output, "hash "));
    EXPECT_FALSE(contains(verboseSkipped.output, "INFO: verifying"));

    // Turning lists off with -o 0 does not turn verification off: the source is still checked, as
    // #2 after the single destination.
    const KVNToolResult noLists = copy({"-v", "-o", "0", source, path("o") + "/"});
    ASSERT_EQ(noLists.status, 0) << noLists.output;
    EXPECT_TRUE(contains(noLists.output, "verify of source file #2 (" + source + ") ok.\n"));
    EXPECT_FALSE(fs::exists(path("o/sha1")));
    // A value other than 0 or 1 is not rejected here: 2 counts as true and the list is written.
    EXPECT_EQ(copy({"-o", "2", source, path("o2") + "/"}).status, 0);
    EXPECT_TRUE(fs::exists(path("o2/sha1/clip.mov.sha1")));
}

TEST_F(CopyTool, SymbolicLinkIsRecreatedAndHashedByItsTargetText)
{
    makeFile("card/clip.mov", 100);
    const std::string link = path("card/link.mov");
    ASSERT_EQ(symlink("clip.mov", link.c_str()), 0);
    // The link's target text is put in a file without a line end, so the digest covers the same
    // eight bytes, "clip.mov", that the tool hashes for the link. The content of clip.mov plays no
    // part.
    const std::string targetFile = path("target.txt");
    writeFile(targetFile, "clip.mov");
    // For a link the MD5 is expected in capitals, both in the output and in the list, while the
    // SHA1 is compared just as opensslDigest returns it. The verify run at the end shows that a
    // list with a capital MD5 is accepted.
    std::string upperMd5 = opensslDigest("md5", targetFile);
    for (char& c : upperMd5)
        c = static_cast<char>(toupper(c));

    const KVNToolResult sha1 = copy({"-v", link, path("s") + "/"});
    ASSERT_EQ(sha1.status, 0) << sha1.output;
    EXPECT_TRUE(fs::is_symlink(path("s/link.mov")));
    EXPECT_EQ(fs::read_symlink(path("s/link.mov")).string(), "clip.mov");
    EXPECT_TRUE(contains(sha1.output, "hash SHA1:" + opensslDigest("sha1", targetFile) + "\nhash MD5:" + upperMd5 + "\n"));
    EXPECT_EQ(kvnDigestInList(readFile(path("s/sha1/link.mov.sha1")), "SHA1", "../link.mov"),
              opensslDigest("sha1", targetFile));

    const KVNToolResult md5 = copy({"-t", "md5", link, path("m") + "/"});
    ASSERT_EQ(md5.status, 0) << md5.output;
    EXPECT_EQ(kvnDigestInList(readFile(path("m/md5/link.mov.md5")), "MD5", "../link.mov"), upperMd5);
    EXPECT_EQ(verify({"-h", path("m/md5/link.mov.md5")}).status, 0);

    // A link cannot be made where something exists, with or without force.
    EXPECT_EQ(copy({"-f", link, path("s") + "/"}).status, 201);
}

TEST_F(CopyTool, ExistingCopiesAndUnopenableFiles)
{
    const std::string source = makeFile("card/clip.mov", 5000);
    fs::create_directories(path("d2"));
    writeFile(path("d2/clip.mov"), "old");
    // The first destination is already created when the second is found to exist, so the refused
    // run leaves an empty d1/clip.mov behind. The next run needs -f for both destinations, not
    // just for d2.
    const KVNToolResult exists = copy({source, path("d1") + "/", path("d2") + "/"});
    EXPECT_EQ(exists.status, 107);
    EXPECT_EQ(exists.output, "ERROR: File destination #2 (" + path("d2/clip.mov") + ") already exists.\n");
    EXPECT_EQ(fs::file_size(path("d1/clip.mov")), 0u);
    EXPECT_EQ(readFile(path("d2/clip.mov")), "old");

    EXPECT_EQ(copy({"-f", source, path("d1") + "/", path("d2") + "/"}).status, 0);
    EXPECT_EQ(readFile(path("d2/clip.mov")), readFile(source));

    // Force replaces a file but not a folder of the same name, so the open fails with 201 rather
    // than the 107 given for an existing file.
    fs::create_directories(path("d3/clip.mov"));
    const KVNToolResult folderInTheWay = copy({"-f", source, path("d3") + "/"});
    EXPECT_EQ(folderInTheWay.status, 201);
    EXPECT_EQ(folderInTheWay.output, "ERROR: can't open destination file (#1) (201i)");

    // A socket exists and is no folder, but is no file to copy either.
    const std::string socketPath = path("card/socket.mov");
    // bind creates the socket's entry in the file system. The path has to fit in sun_path, since
    // snprintf would cut a longer one and the socket would appear under another name than the one
    // given to the tool.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const KVNToolResult socketSource = copy({socketPath, path("d4") + "/"});
    close(fd);
    EXPECT_EQ(socketSource.status, 104);
    EXPECT_TRUE(contains(socketSource.output, "ERROR: Source path " + socketPath + " is not a file.\n"));

    // A file that exists but cannot be opened (for root too: the open is refused by the shim).
    KVNToolLimits refused;
    refused.environment = kvnShimEnvironment(source, {{"KVN_SHIM_OPEN_EACCES", "1"}});
    const KVNToolResult unopenable = copy({source, path("d5") + "/"}, refused);
    EXPECT_EQ(unopenable.status, 200);
    EXPECT_EQ(unopenable.output, "ERROR: can't open source file (200i)");
}

TEST_F(CopyTool, ForcedCopyOntoTheSourceItselfIsRefused)
{
    const std::string source = makeFile("card/clip.mov", 3 * 1024 * 1024);
    const std::string original = readFile(source);
    ASSERT_EQ(link(source.c_str(), path("hard.mov").c_str()), 0);
    ASSERT_EQ(symlink(source.c_str(), path("soft.mov").c_str()), 0);
    // Three routes lead to one file: its own folder, a second hard link and a symbolic link. Two
    // of them differ from the source as text, so comparing paths would miss them. Opening any of
    // them for a forced overwrite could empty the source before it is read, hence the check that
    // its content is unchanged.
    for (const std::string& destination : {path("card") + "/", path("hard.mov"), path("soft.mov")}) {
        const KVNToolResult result = copy({"-f", source, destination});
        EXPECT_EQ(result.status, 201) << destination;
        EXPECT_TRUE(contains(result.output, "is the source file (201i)")) << result.output;
        EXPECT_EQ(readFile(source), original);
    }
}

TEST_F(CopyTool, WriteFailuresEndTheRunWithoutHashLists)
{
    const std::string source = makeFile("card/clip.mov", 5 * 1024 * 1024);
    KVNToolLimits fullDisk;
    // The setting names the folder, yet it has to act on the clip written inside it. The failure
    // is reported twice, first with the system's reason and then with the destination's path.
    fullDisk.environment = kvnShimEnvironment(path("full"), {{"KVN_SHIM_WRITE_ENOSPC", "1"}});
    const KVNToolResult full = copy({source, path("full") + "/"}, fullDisk);
    EXPECT_EQ(full.status, 212) << full.output;
    EXPECT_TRUE(std::regex_search(full.output, std::regex("ERROR: unexpected .* during write: No space left on device\n"
                                                          "ERROR: failed writing to " + path("full/clip.mov") + "\n")))
        << full.output;
    EXPECT_FALSE(fs::exists(path("full/sha1")));

    // A 1 MiB limit under a 5 MiB source stops the copy part way. This ends with 211, where the
    // full disk gave 212, so callers can tell the two apart.
    KVNToolLimits oneMiB;
    oneMiB.fileSizeLimit = 1024 * 1024;
    const KVNToolResult limited = copy({source, path("limited") + "/"}, oneMiB);
    EXPECT_EQ(limited.status, 211) << limited.output;
    EXPECT_TRUE(contains(limited.output, "ERROR: failed writing to " + path("limited/clip.mov") + "\n"));
    EXPECT_FALSE(fs::exists(path("limited/sha1")));
}

TEST_F(CopyTool, ReadFailuresAndChangingSourcesEndWith220)
{
    // On Linux this file exists and can be opened, but reading at position 0 fails because nothing
    // is mapped at that address. It therefore passes the source checks and fails on the first
    // read.
    const KVNToolResult unreadable = copy({"/proc/self/mem", path("mem") + "/"});
    EXPECT_EQ(unreadable.status, 220) << unreadable.output;
    EXPECT_TRUE(contains(unreadable.output, "of file: /proc/self/mem at position:0\n"));
    EXPECT_TRUE(contains(unreadable.output, "ERROR: again unexpected "));
    EXPECT_FALSE(fs::exists(path("mem/sha1")));

    // A source that grows while it is copied: every read of it waits, and bytes are added meanwhile.
    const std::string growing = makeFile("card/growing.mov", 5 * 1024 * 1024);
    // The delay holds the copy open long enough for the append to land before the end of the file
    // is reached. Without it the tool could finish at the old length and the run would succeed.
    KVNToolLimits slowReads;
    const std::string growReading = path("grow-reading");
    slowReads.environment = kvnShimEnvironment(growing, {{"KVN_SHIM_READ_DELAY_MS", "700"},
                                                         {"KVN_SHIM_READ_STARTED", growReading}});
    // The bytes are added once the tool reads, that is after it took the source's length.
    slowReads.whileRunning = [&](pid_t) {
        korvaneEventually([&] { return fs::exists(growReading); }, std::chrono::seconds(60));
        std::ofstream(growing, std::ios::binary | std::ios::app) << std::string(1024 * 1024, 'x');
    };
    const KVNToolResult grown = copy({growing, path("grow") + "/"}, slowReads);
    EXPECT_EQ(grown.status, 220) << grown.output;
    // The source starts at 5 MiB, 5242880 bytes, and gains 1 MiB, so 6291456 bytes are copied. The
    // tool reads on to the real end and only then compares with the length it took first.
    EXPECT_EQ(grown.output, "ERROR: source file " + growing +
                                " changed its length during the copy: 5242880 bytes before, 6291456 bytes copied (220i)");
    EXPECT_FALSE(fs::exists(path("grow/sha1")));
}

TEST_F(CopyTool, SequenceIsCopiedFrameByFrameAndVerifiedByBothTools)
{
    // Frame 105 is one byte longer than the others, 2001 against 2000. The size samples are frames
    // 102, 106 and 110, which agree, so the expected total is 9 * 2000 = 18000 although the frames
    // really hold 18001 bytes.
    for (int frame = 102; frame <= 110; ++frame)
        makeFile("card/seq0" + std::to_string(frame) + ".dpx", 2000 + (frame == 105 ? 1 : 0), static_cast<unsigned>(frame));
    const std::string identifier = path("card/seq102-110####.dpx");
    const KVNToolResult result = copy({"-v", "-s", identifier, path("a") + "/", path("b") + "/"});
    ASSERT_EQ(result.status, 0) << result.output;
    // Here the number after # counts whole sequences: the two destinations are #1 and #2, and the
    // source is #3. The position within the nine frames is given separately.
    EXPECT_TRUE(contains(result.output, "verify of destination file 1 of 9 of sequence #1 (" + path("a/seq0102.dpx") +
                                            ") ok.\n"));
    EXPECT_TRUE(contains(result.output, "verify of source file 9 of 9 of sequence #3 (" + path("card/seq0110.dpx") +
                                            ") ok.\n"));
    // The total is taken from the first, middle and last frame when they agree.
    EXPECT_TRUE(contains(result.output, " of 18000 bytes")) << result.output;
    const std::string list = readFile(path("a/sha1/seq102-110####.dpx.sha1"));
    for (int frame = 102; frame <= 110; ++frame) {
        const std::string name = "seq0" + std::to_string(frame) + ".dpx";
        EXPECT_EQ(readFile(path("b/" + name)), readFile(path("card/" + name)));
        EXPECT_EQ(kvnDigestInList(list, "SHA1", "../" + name), opensslDigest("sha1", path("card/" + name)));
    }
    // Only the first line, which carries the creation time, may differ between the two lists. The
    // offset found in the first list serves for both, because the date and time have a fixed
    // width.
    EXPECT_EQ(readFile(path("b/sha1/seq102-110####.dpx.sha1")).substr(list.find('\n')), list.substr(list.find('\n')));

    const KVNToolResult searched = verify({"-v", "-s", path("b/seq102-110####.dpx")});
    EXPECT_EQ(searched.status, 0) << searched.output;
    EXPECT_TRUE(contains(searched.output, "INFO: verifying " + path("b/seq0110.dpx") + "... ok.\n"));
    EXPECT_EQ(verify({"-h", path("b/sha1/seq102-110####.dpx.sha1")}).status, 0);
    EXPECT_EQ(verify({"-v", "-e", path("b/sha1")}).status, 0);

    // One altered frame is enough to fail the whole sequence, and the error must name that frame.
    writeFile(path("b/seq0107.dpx"), "changed");
    const KVNToolResult changed = verify({"-s", path("b/seq102-110####.dpx")});
    EXPECT_EQ(changed.status, 109) << changed.output;
    EXPECT_TRUE(contains(changed.output, "ERROR: Verification of file (" + path("b/seq0107.dpx") + ") failed"));
}

TEST_F(CopyTool, HashListsThatCannotBeWrittenEndTheRun)
{
    const std::string source = makeFile("card/clip.mov", 5000);
    fs::create_directories(path("a"));
    writeFile(path("a/sha1"), "a file where the hash folder belongs");
    const KVNToolResult noFolder = copy({source, path("a") + "/"});
    EXPECT_EQ(noFolder.status, 114);
    EXPECT_EQ(noFolder.output, "ERROR: Can't create folder for hashes (" + path("a/sha1") + ").\n");

    // A folder with content takes the place of the list file, so the hash folder itself is usable
    // and the run gets past 114 to fail at writing the list, with 115.
    fs::create_directories(path("b/sha1/clip.mov.sha1/inside"));
    const KVNToolResult noList = copy({source, path("b") + "/"});
    EXPECT_EQ(noList.status, 115);
    EXPECT_EQ(noList.output, "ERROR: couldn't write hash file to " + path("b/sha1/clip.mov.sha1") +
                                 "\nERROR: Can't write hash file (" + path("b/sha1/clip.mov.sha1") + ").\n");
    // No temporary file is left behind looking like a list.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("b/sha1")), fs::directory_iterator()), 1);
}

TEST_F(CopyTool, FatalSignalPrintsItsNameAndStackThenEndsByTheSignal)
{
    // Every read of the source waits long, so the copy is still running when the signal arrives.
    const std::string waiting = makeFile("card/waiting.mov", 1000);
    // The 20 second delay only has to outlast the wait for the marker file and the signal; the
    // abort ends the run without sitting it out.
    KVNToolLimits limits;
    const std::string signalReading = path("signal-reading");
    limits.environment = kvnShimEnvironment(waiting, {{"KVN_SHIM_READ_DELAY_MS", "20000"},
                                                      {"KVN_SHIM_READ_STARTED", signalReading}});
    // The signal arrives once the tool reads, so its handlers are in place.
    limits.whileRunning = [&](pid_t child) {
        korvaneEventually([&] { return fs::exists(signalReading); }, std::chrono::seconds(60));
        kill(child, SIGABRT);
    };
    const KVNToolResult result = copy({waiting, path("out") + "/"}, limits);
    // A status of 128 plus the signal number, 134 for SIGABRT on Linux, stands for death by the
    // signal. An ordinary exit from the handler would not give this result.
    EXPECT_EQ(result.status, 128 + SIGABRT);
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed before the signal's name. The size check after it requires some stack text to
    // follow.
    EXPECT_EQ(result.output.rfind("Received signal: SIGABRT", 0), 0u) << result.output;
    EXPECT_GT(result.output.size(), std::string("Received signal: SIGABRT").size());
    EXPECT_EQ(result.errorOutput, "");
}
