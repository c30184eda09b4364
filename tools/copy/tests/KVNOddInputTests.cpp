// The tools under races, odd file systems and odd names: the faults a plain run never shows.
#include "platform/core/KPFileNames.h"
#include "tools/copy/tests/KVNToolFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

using OddInput = KVNToolFixture;

namespace {

bool outputHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Steps through the text one line at a time. "ERROR: a\nERROR: b\n" moves start from 0 to 9 to 18,
// which is the size, and passes. A blank line or any other text fails, while a last line without a
// newline is accepted.
bool everyLineIsAnErrorLine(const std::string& output)
{
    size_t start = 0;
    while (start < output.size()) {
        if (output.compare(start, 7, "ERROR: ") != 0)
            return false;
        const size_t end = output.find('\n', start);
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
    // Empty output never enters the loop, so a tool that fails without a word does not pass as one
    // that reported errors.
    return !output.empty();
}

} // namespace

TEST_F(OddInput, ConcurrentRunsToOneDestinationLeaveOneWinnerWhoseListMatchesItsCopy)
{
    constexpr int kRuns = 6;
    std::vector<std::string> sources;
    // All sources share the name clip.mov but lie in their own folders and have their own seeds,
    // 40 to 45. The runs therefore compete for one destination path with contents that can be told
    // apart.
    for (int i = 0; i < kRuns; ++i)
        sources.push_back(makeFile("card" + std::to_string(i) + "/clip.mov", 3 * 1024 * 1024 + 17,
                                   static_cast<unsigned>(i + 40)));
    for (int round = 0; round < 4; ++round) {
        const std::string destination = path("race" + std::to_string(round)) + "/";
        // Sized before the threads start, so each run writes its own element and nothing is
        // reallocated under the others.
        std::vector<KVNToolResult> results(kRuns);
        std::vector<std::thread> runs;
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because every thread is joined before the round's
        // variables go out of scope.
        for (int i = 0; i < kRuns; ++i)
            runs.emplace_back([&, i] { results[i] = copy({sources[i], destination}); });
        for (std::thread& run : runs)
            run.join();
        int winners = 0;
        for (const KVNToolResult& result : results) {
            if (result.status == 0) {
                ++winners;
                continue;
            }
            EXPECT_EQ(result.status, 107) << result.output;
            EXPECT_TRUE(outputHas(result.output, "already exists.\n")) << result.output;
        }
        EXPECT_EQ(winners, 1);
        // If one run's data had ended up beside another run's list, the digests would differ and
        // this would fail.
        EXPECT_EQ(verify({"-h", destination + "sha1/clip.mov.sha1"}).status, 0);
        // Exactly one entry may remain in the list folder, so a loser can leave neither a second
        // list nor a leftover file there.
        EXPECT_EQ(std::distance(fs::directory_iterator(destination + "sha1"), fs::directory_iterator()), 1);
    }
}

TEST_F(OddInput, ShortReadsOfAFileSystemStillVerifyTheWholeFile)
{
    const std::string source = makeFile("card/clip.mov", 5 * 1024 * 1024 + 123);
    // The expected digest comes from openssl, so a mistake shared by the copying and verifying
    // tools cannot hide itself.
    const std::string sha1 = opensslDigest("sha1", source);
    // 65536 keeps direct reads aligned; 100000 leaves the next one unaligned, which a direct file
    // refuses, so the reading goes on through the cache.
    for (const char* limit : {"65536", "100000", "4095"}) {
        KVNToolLimits shortReads;
        shortReads.environment = kvnShimEnvironment(mRoot.string(), {{"KVN_SHIM_SHORT_READS", limit}});
        // Each limit gets its own folder, such as short4095/, because an unforced copy onto the
        // file of an earlier round would be refused as existing.
        const std::string destination = path(std::string("short") + limit) + "/";
        const KVNToolResult copied = copy({"-v", source, destination}, shortReads);
        EXPECT_EQ(copied.status, 0) << limit << "\n" << copied.output;
        // The comparison reads in the test process, where the shim's environment is not set, so it
        // sees the files without shortened reads.
        EXPECT_EQ(readFile(destination + "clip.mov"), readFile(source));
        // Started through kvnRunTool because verify() takes no limits and so could not pass the
        // shim's environment on.
        const KVNToolResult verified =
            kvnRunTool(kvnToolPath("kvnverify"), {destination + "clip.mov", "SHA1:" + sha1}, shortReads);
        EXPECT_EQ(verified.status, 0) << limit << "\n" << verified.output;
        const KVNToolResult listed =
            kvnRunTool(kvnToolPath("kvnverify"), {"-h", destination + "sha1/clip.mov.sha1"}, shortReads);
        EXPECT_EQ(listed.status, 0) << limit << "\n" << listed.output;
    }
}

TEST_F(OddInput, NamesAHashListCannotCarryAreRefusedBeforeCopying)
{
    struct NameCase {
        std::string sourceName;
        std::string destinationName;  // empty: the destination is a folder
    };
    // Two cases spoil the source name and two the destination name, each pair once with a line
    // feed and once with bytes that are not UTF-8. A lone 0xe9, for instance, opens a three-byte
    // sequence that the following "." cannot continue.
    const NameCase cases[] = {
        {"line\nfeed.mov", ""},
        {"latin\xe9.mov", ""},
        {"clip.mov", "re\nnamed.mov"},
        {"clip.mov", "bad\xff\xfe.mov"},
    };
    int number = 0;
    for (const NameCase& c : cases) {
        const std::string source = makeFile("card" + std::to_string(number) + "/" + c.sourceName, 1000);
        // The number is raised only here, after the source has used it, so card0 belongs to out0
        // and no case sees another's files.
        const std::string folder = path("out" + std::to_string(number++));
        const std::string destination = c.destinationName.empty() ? folder + "/" : folder + "/" + c.destinationName;
        const KVNToolResult result = copy({"-v", source, destination});
        EXPECT_EQ(result.status, 115) << result.output;
        EXPECT_TRUE(everyLineIsAnErrorLine(result.output)) << result.output;
        EXPECT_TRUE(outputHas(result.output, "ERROR: Can't write hash file (")) << result.output;
        // The status alone would not show when the refusal came. Neither the copy nor the list
        // folder may exist, so nothing was left at the destination.
        EXPECT_FALSE(fs::exists(folder + "/" + (c.destinationName.empty() ? c.sourceName : c.destinationName)));
        EXPECT_FALSE(fs::exists(folder + "/sha1"));
    }
    // Without hash lists the name needs no list entry and is copied.
    const std::string source = makeFile("plain/line\nfeed.mov", 1000);
    EXPECT_EQ(copy({"-o", "0", source, path("nolist") + "/"}).status, 0);
    EXPECT_EQ(readFile(path("nolist/line\nfeed.mov")), readFile(source));
}

// The suite hands a name that is no UTF-8 over with its bad bytes as characters of the block
// that keeps them (KPFileNames): the copy takes the very file, under its own bytes, and levels
// of preserved folders keep theirs.
TEST_F(OddInput, NamesThatAreNoUTF8ComeAsTheSuiteKeepsThemAndAreCopiedUnderTheirBytes)
{
    const std::string source = makeFile("card\xe9/clip\xff\xfe.mov", 4000);
    const QByteArray kept = KPFileNames::decode(QByteArray::fromStdString(source)).toUtf8();
    // Guards the test itself: if decoding gave the same bytes back, the runs below would no longer
    // exercise the kept form of the name.
    ASSERT_NE(kept.toStdString(), source);
    const std::string folder = path("bytes") + "/";
    // The source is named in its kept form, and "-p 1" preserves one parent folder. The result is
    // then looked up under the raw bytes, bytes/card\xe9/clip\xff\xfe.mov.
    const KVNToolResult result = copy({"-o", "0", "-p", "1", kept.toStdString(), folder});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(readFile(folder + "card\xe9/clip\xff\xfe.mov"), readFile(source));
    // Such a name cannot go into a hash list: refused before copying, as before.
    const KVNToolResult listed = copy({kept.toStdString(), path("listed") + "/"});
    EXPECT_EQ(listed.status, 115) << listed.output;
    EXPECT_FALSE(fs::exists(path("listed") + "/clip\xff\xfe.mov"));
}

TEST_F(OddInput, LongNamesUpToTheListNameLimitGetTheirList)
{
    // The list name adds the five characters of ".sha1", so 250 becomes 255, the longest single
    // name common Linux file systems take. 243 becomes 248 and stays a little below.
    for (const size_t length : {243u, 250u}) {
        // The length counts the extension: 239 times "n" plus ".mov" makes 243.
        const std::string name = std::string(length - 4, 'n') + ".mov";
        const std::string source = makeFile("card/" + name, 5000);
        const std::string destination = path("long" + std::to_string(length)) + "/";
        const KVNToolResult result = copy({source, destination});
        EXPECT_EQ(result.status, 0) << length << "\n" << result.output;
        EXPECT_EQ(verify({"-h", destination + "sha1/" + name + ".sha1"}).status, 0) << length;
    }
}

TEST_F(OddInput, SourcesAndDestinationsThatAreNoRegularFilesAreRefused)
{
    fs::create_directories(path("card"));
    const std::string fifo = path("card/pipe.mov");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe without a partner can block, and /dev/zero never ends. With this limit a
    // stuck tool is killed after 20 seconds and fails the status check instead of hanging the
    // suite.
    KVNToolLimits bounded;
    bounded.timeoutSeconds = 20;
    for (const std::string& source : {fifo, std::string("/dev/zero")}) {
        const KVNToolResult result = copy({source, path("out") + "/"}, bounded);
        EXPECT_EQ(result.status, 104) << source << "\n" << result.output;
        EXPECT_TRUE(outputHas(result.output, "ERROR: Source path " + source + " is not a file.\n")) << result.output;
        EXPECT_FALSE(fs::exists(path("out") + "/" + fs::path(source).filename().string()));
    }

    const std::string clip = makeFile("card/clip.mov", 1000);
    fs::create_directories(path("dest"));
    // The pipe takes the very name the copy would get. Without "-f" it counts as an existing file,
    // status 107; with "-f" that check gives way and the run must still fail, with 201.
    ASSERT_EQ(mkfifo(path("dest/clip.mov").c_str(), 0600), 0);
    const KVNToolResult existing = copy({clip, path("dest") + "/"}, bounded);
    EXPECT_EQ(existing.status, 107) << existing.output;
    for (const std::string& destination : {path("dest") + "/", std::string("/dev/null")}) {
        const KVNToolResult forced = copy({"-f", clip, destination}, bounded);
        EXPECT_EQ(forced.status, 201) << destination << "\n" << forced.output;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the output begins with the prefix.
        EXPECT_EQ(forced.output.rfind("ERROR: ", 0), 0u) << forced.output;
    }
    // kvnverify does not wait on a pipe either.
    EXPECT_EQ(kvnRunTool(kvnToolPath("kvnverify"), {fifo, "SHA1:" + std::string(40, '0')}, bounded).status, 109);
}

TEST_F(OddInput, AForcedRunThatFailsLeavesNoOldListBesideItsPartialCopy)
{
    const std::string source = makeFile("card/clip.mov", 5 * 1024 * 1024);
    const std::string folder = path("dest");
    ASSERT_EQ(copy({"-t", "md5", source, folder + "/"}).status, 0);
    ASSERT_TRUE(fs::exists(folder + "/md5/clip.mov.md5"));
    // A forced run replaces the copy, so a list of the other kind described the old one.
    ASSERT_EQ(copy({"-f", source, folder + "/"}).status, 0);
    ASSERT_TRUE(fs::exists(folder + "/sha1/clip.mov.sha1"));
    EXPECT_FALSE(fs::exists(folder + "/md5/clip.mov.md5"));
    // The forced run removed the MD5 list, so a file is put back under that name. Its content does
    // not matter to the checks below, which only ask whether the failing run removes lists of both
    // kinds.
    fs::copy_file(folder + "/sha1/clip.mov.sha1", folder + "/md5/clip.mov.md5");

    KVNToolLimits full;
    full.environment = kvnShimEnvironment(folder + "/clip.mov", {{"KVN_SHIM_WRITE_ENOSPC", "1"}});
    // The new source has the same file name but another folder and seed, so it goes to the
    // existing copy's path with different bytes.
    const KVNToolResult failed = copy({"-f", makeFile("card2/clip.mov", 5 * 1024 * 1024, 9), folder + "/"}, full);
    EXPECT_EQ(failed.status, 212) << failed.output;
    EXPECT_TRUE(outputHas(failed.output, "during write: No space left on device\nERROR: failed writing to " + folder +
                                             "/clip.mov\n"))
        << failed.output;
    // After the failed write the old copy is gone and the new one is incomplete, so any list still
    // lying here would describe data that no longer exists.
    EXPECT_FALSE(fs::exists(folder + "/sha1/clip.mov.sha1"));
    EXPECT_FALSE(fs::exists(folder + "/md5/clip.mov.md5"));
    EXPECT_NE(verify({"-e", folder + "/sha1"}).status, 0);
}

TEST_F(OddInput, PreservedLevelsNeverClimbOutOfTheDestination)
{
    // This file is here only so that card/A exists; the system cannot resolve "card/A/../B"
    // through a missing folder.
    makeFile("card/A/keep.txt", 1);
    const std::string source = makeFile("card/B/clip.mov", 1000);
    // path() joins without normalizing, so the ".." reaches the tool as written.
    const std::string climbing = path("card/A/../B/clip.mov");
    makeFile("victim/B/clip.mov", 10, 5);
    const std::string victim = readFile(path("victim/B/clip.mov"));
    // Two preserved levels of the climbing path are ".." and "B". Appended to victim/out/ they
    // would lead to victim/B/clip.mov, the file made above. The second run adds "-f", with which
    // an existing file would no longer stop the copy.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-p", "2", climbing, path("victim/out") + "/"},
          std::vector<std::string>{"-f", "-p", "2", climbing, path("victim/out") + "/"}}) {
        const KVNToolResult result = copy(arguments);
        EXPECT_EQ(result.status, 101) << result.output;
        EXPECT_TRUE(outputHas(result.output, "ERROR: Can't create destination folder #1 (")) << result.output;
        EXPECT_EQ(readFile(path("victim/B/clip.mov")), victim);
    }
    // A level made of "." climbs nowhere.
    EXPECT_EQ(copy({"-p", "2", path("card/B/./clip.mov"), path("dot") + "/"}).status, 0);
    EXPECT_EQ(readFile(path("dot/B/clip.mov")), readFile(source));
}

TEST_F(OddInput, EmptyListsAndFoldersOfUnreadableListsVerifiedNothing)
{
    const std::string file = makeFile("files/a.mov", 100);
    fs::create_directories(path("files/sha1"));
    // Both lines are comments and there is no entry, so nothing can be compared. That has to end
    // as an error, since a success would claim that files were checked.
    writeFile(path("files/sha1/empty.sha1"), "# hash created by kvnvscopy by x on y 2026-01-01 00:00:00 +0000\n"
                                             "# original file(s): a.mov \n");
    const KVNToolResult headerOnly = verify({"-h", path("files/sha1/empty.sha1")});
    EXPECT_EQ(headerOnly.status, 109) << headerOnly.output;
    EXPECT_EQ(headerOnly.output.rfind("ERROR: ", 0), 0u) << headerOnly.output;

    fs::create_directories(path("bad/sha1"));
    // One list is text without a valid entry and the other is not even UTF-8. Both carry the right
    // extension, yet the folder must be reported as having no hash file.
    writeFile(path("bad/sha1/one.sha1"), "garbage\n");
    writeFile(path("bad/sha1/two.sha1"), std::string("\xff\xfe"));
    const KVNToolResult unreadable = verify({"-e", path("bad/sha1")});
    EXPECT_EQ(unreadable.status, 115) << unreadable.output;
    EXPECT_TRUE(outputHas(unreadable.output, "ERROR: no hash file found in folder " + path("bad/sha1") +
                                                 " for verification!\n"))
        << unreadable.output;
}

TEST_F(OddInput, FrameNumbersBeyond32BitsAreRefusedByKvnverify)
{
    // 4294967296 is 2^32. Cut to 32 bits the range would become 0 to 4, a believable sequence of
    // the wrong frames, so the parser has to refuse it.
    const KVNToolResult result = verify({"-s", "-c", path("a4294967296-4294967300#")});
    EXPECT_EQ(result.status, 113) << result.output;
    EXPECT_TRUE(outputHas(result.output, "ERROR: Can't parse sequence identifier.\n")) << result.output;
}

TEST_F(OddInput, ADanglingLinkAtTheDestinationIsAnExistingFile)
{
    makeFile("card/clip.mov", 1000);
    const std::string link = path("card/link.mov");
    // A relative link target is resolved from the link's own folder, so this source link leads to
    // card/clip.mov and is readable.
    ASSERT_EQ(symlink("clip.mov", link.c_str()), 0);
    fs::create_directories(path("dest"));
    // Both destination names are links to a missing file. A check that follows links would find
    // nothing there and let the copy go ahead.
    for (const char* name : {"clip.mov", "link.mov"})
        ASSERT_EQ(symlink("nowhere", path(std::string("dest/") + name).c_str()), 0);
    for (const std::string& source : {path("card/clip.mov"), link}) {
        const KVNToolResult result = copy({source, path("dest") + "/"});
        EXPECT_EQ(result.status, 107) << source << "\n" << result.output;
        EXPECT_TRUE(outputHas(result.output, "already exists.\n")) << result.output;
    }
    // Writing through either link would have created this file.
    EXPECT_FALSE(fs::exists(path("dest/nowhere")));
}
