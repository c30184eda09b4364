// kvnarchive as a child process against a virtual library in the test's folder.
#include "tools/archive/KVNPaxFormat.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "tools/archive/tests/KVNArchiveTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// The unit in which tape capacities are given here and in which the tool's output counts
// positions: a file of 300000 bytes takes two blocks.
constexpr unsigned long long kArchiveTestBlock = 256 * 1024;

// Quotes a path for the shell, needed for names with blanks. The text must not contain a single
// quote itself, which would end the quoting.
std::string archiveQuoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

// The cases go through kvnExpectCases and not through archive(), which would add --stub and the
// library variable and so hide the two cases at the end.
TEST_F(KVNArchiveFixture, OptionsAndMissingLibrariesEndWithTheirStatuses)
{
    kvnExpectCases("kvnarchive", {
        {{}, 200, "ERROR: no query option"},
        {{"--debug"}, 200, "ERROR: no query option"},
        {{"--list", "--status", "changer0"}, 56, "ERROR: more than one query"},
        {{"--clip", "/x.mov"}, 56, "ERROR: the query needs -t"},
        {{"--list", "-t", "A"}, 56, "ERROR: -t does not go with"},
        {{"--status"}, 56, "ERROR: --status needs a value"},
        {{"--list", "--verbose"}, 56, "ERROR: unknown option --verbose"},
        {{"--extract", "/tmp", "-t", "A00001L5"}, 58, "ERROR: malformed slice list"},
        {{"--extract", "/tmp", "-t", "A00001L5:12x"}, 58, "ERROR: malformed slice list"},
        {{"--clip", "/x.mov", "-t", "A,,B"}, 56, "ERROR: malformed tape list"},
        // Stub mode is explicit: without the variable there is no library, and without --stub
        // and without configured changers there is none either.
        {{"--list", "--stub"}, 52, "ERROR: no virtual tape library"},
        {{"--list"}, 52, "ERROR: no tape changer is configured"},
    });
}

TEST_F(KVNArchiveFixture, ListStatusAndResetOfTwoChangers)
{
    // A00003L4 starts in the drive with Slot3 as its home, while Slot2 is free and comes earlier.
    // Only a reset that follows the home entry gives the status expected below.
    writeLibrary({{"changer0", "Left Rack", {{"Drive0", "A00003L4", "Slot3"}, {"MailSlot0", "", ""},
                                             {"Slot1", "A00001L5", ""}, {"Slot2", "", ""}, {"Slot3", "", ""}}},
                  {"changer1", "Right Rack", {{"Drive0", "", ""}, {"Slot1", "B00001L3", ""}}}},
                 {{"A00001L5", 1 << 30}, {"A00003L4", 1 << 30}, {"B00001L3", 1 << 30}});
    KVNToolResult result = archive({"--list"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "changer0:Left Rack\nchanger1:Right Rack\n");
    result = archive({"--status", "changer0"});
    EXPECT_EQ(result.status, 0);
    // The lines follow the order of the slots in library.plist, and a loaded drive reports its
    // tape just as a slot does.
    EXPECT_EQ(result.output, "Drive0:Ready:A00003L4\nMailSlot0:Empty\nSlot1:Ready:A00001L5\nSlot2:Empty\nSlot3:Empty\n");
    EXPECT_EQ(archive({"--status", "changer9"}).status, 52);

    // A reset puts the drive's tape back into its home slot, not the first free one.
    result = archive({"--reset", "changer0"});
    EXPECT_EQ(result.status, 0) << result.output;
    // This is a new process, so it sees the tape in Slot3 only if the reset saved the change to
    // the library's folder.
    EXPECT_EQ(archive({"--status", "changer0"}).output,
              "Drive0:Empty\nMailSlot0:Empty\nSlot1:Ready:A00001L5\nSlot2:Empty\nSlot3:Ready:A00003L4\n");
}

// Follows one file across two tapes: the positions reported, the tape files as other tar programs
// see them, and the restore with complete, missing and misordered slices.
TEST_F(KVNArchiveFixture, FileSplitAcrossTwoTapesReadsWithTarAndRestores)
{
    // The first tape is too small for the 7000000 bytes, about 26.7 blocks, and the second has
    // ample room, so the file must be split exactly once.
    writeSimpleLibrary({{"A00001L5", 20 * kArchiveTestBlock}, {"A00002L5", 200 * kArchiveTestBlock}});
    const std::string source = makeFile("card/Day 1: A.mov", 7000000, 3);
    KVNToolResult result = archive({"--clip", source, "-t", "A00001L5,A00002L5"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "BruID:VIRTUAL-")) << result.output;
    EXPECT_TRUE(contains(result.output, "\nBruLabel:Day 1: A.mov\nWriting:Day 1: A.mov\n")) << result.output;
    // 19 blocks of data fit on A beside the mark; the slice on B starts at B's first block.
    EXPECT_TRUE(contains(result.output, "StartingArchive:A00001L5:0\n"));
    EXPECT_TRUE(contains(result.output, "PausingArchive:A00001L5:19\n"));
    EXPECT_TRUE(contains(result.output, "ResumingArchive:A00002L5:0\n"));
    // 19 blocks on the first tape hold 4980736 bytes at most, which leaves a little over 2019264
    // for the second. With the headers that is less than 8 blocks but more than 7, so the slice
    // ends at block 8.
    EXPECT_TRUE(contains(result.output, "EndingArchive:A00002L5:8\n"));
    // Progress counts in thousands of bytes, so 7000000 bytes end at 7000.
    EXPECT_TRUE(contains(result.output, "Progress:7000\n"));
    // Both tapes went home.
    EXPECT_EQ(archive({"--status", "changer0"}).output,
              "Drive0:Empty\nMailSlot0:Empty\nSlot1:Ready:A00001L5\nSlot2:Ready:A00002L5\n");

    // Any tar program lists and extracts each tape file; the parts joined equal the source.
    const std::string tapeA = path("library/A00001L5/0");
    const std::string tapeB = path("library/A00002L5/0");
    // With -x the whole line must match, so the member has to carry exactly this name, part suffix
    // included.
    EXPECT_EQ(system("bsdtar -tf " + tapeA + " | grep -qx 'Day 1: A.mov.kvnpart-0'"), 0);
    EXPECT_EQ(system("bsdtar -tf " + tapeB + " | grep -qx 'Day 1: A.mov.kvnpart-1'"), 0);
    std::filesystem::create_directories(path("bsdtar"));
    std::filesystem::create_directories(path("gnutar"));
    EXPECT_EQ(system("cd " + path("bsdtar") + " && bsdtar -xf " + tapeA + " && bsdtar -xf " + tapeB), 0);
    EXPECT_EQ(system("cd " + path("bsdtar") + " && cat 'Day 1: A.mov.kvnpart-0' 'Day 1: A.mov.kvnpart-1' | cmp - " +
                     archiveQuoted(source)), 0);
    // The messages of tar are thrown away, but its exit status still counts: the && chain stops at
    // the first extraction that fails.
    EXPECT_EQ(system("cd " + path("gnutar") + " && tar -xf " + tapeA + " 2>/dev/null && tar -xf " + tapeB +
                     " 2>/dev/null && cat 'Day 1: A.mov.kvnpart-0' 'Day 1: A.mov.kvnpart-1' | cmp - " +
                     archiveQuoted(source)), 0);

    // A restore of both slices gives the file back under its own name; without the second
    // slice it ends with 202 and leaves nothing that looks restored.
    std::filesystem::create_directories(path("partial"));
    // The first slice is sound by itself; the run fails because the file's remaining bytes are on
    // the other tape.
    result = archive({"--extract", path("partial"), "-t", "A00001L5:0"});
    EXPECT_EQ(result.status, 202) << result.output;
    EXPECT_TRUE(std::filesystem::is_empty(path("partial")));
    std::filesystem::create_directories(path("restored"));
    // The slices are given in the order in which they were written, each as tape label and
    // starting block.
    result = archive({"--extract", path("restored"), "-t", "A00001L5:0,A00002L5:0"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(system("cmp " + archiveQuoted(path("restored/Day 1: A.mov")) + " " + archiveQuoted(source)), 0);
    // A second restore into the same folder does not overwrite the first.
    EXPECT_EQ(archive({"--extract", path("restored"), "-t", "A00001L5:0,A00002L5:0"}).status, 57);

    // The slices in the wrong order, or a block where no archive starts, are invalid slices.
    std::filesystem::create_directories(path("wrong"));
    EXPECT_EQ(archive({"--extract", path("wrong"), "-t", "A00002L5:0,A00001L5:0"}).status, 58);
    // Block 3 lies inside the first slice, which fills blocks 0 to 18, so no header is found
    // there.
    EXPECT_EQ(archive({"--extract", path("wrong"), "-t", "A00001L5:3"}).status, 58);
}

// Two archives share one tape, so this also checks that the second starts behind the first and can
// be restored by its own block number.
TEST_F(KVNArchiveFixture, SequenceArchivesAfterEarlierArchivesAndRestores)
{
    writeSimpleLibrary({{"A00004L5", 400 * kArchiveTestBlock}});
    const std::string first = makeFile("card/first.mov", 300000, 5);
    KVNToolResult result = archive({"--clip", first, "-t", "A00004L5"});
    ASSERT_EQ(result.status, 0) << result.output;
    // 300000 bytes need two blocks, 0 and 1. The mark takes block 2, which makes 3 the start of
    // the next archive.
    EXPECT_TRUE(contains(result.output, "EndingArchive:A00004L5:2\n")) << result.output;
    for (int frame = 1; frame <= 50; ++frame) {
        char name[64];
        snprintf(name, sizeof name, "card/seq/frame%04d.dpx", frame);
        // Sizes run from 40013 bytes for frame 1 to 40650 for frame 50, so frames swapped or cut
        // would show in the comparison at the end.
        makeFile(name, 40000 + size_t(frame) * 13, unsigned(frame));
    }
    // One path stands for the whole sequence: first and last frame number, then one # for each
    // digit.
    result = archive({"--clip", path("card/seq/frame0001-0050####.dpx"), "-t", "A00004L5"});
    ASSERT_EQ(result.status, 0) << result.output;
    // The next archive starts behind the first one's mark.
    EXPECT_TRUE(contains(result.output, "StartingArchive:A00004L5:3\n")) << result.output;
    EXPECT_TRUE(contains(result.output, "Writing:frame0001-0050####.dpx\n")) << result.output;
    // The tape file is named by its starting block, 3, and each of the 50 frames must be a member
    // of its own.
    EXPECT_EQ(system("test $(bsdtar -tf " + path("library/A00004L5/3") + " | wc -l) -eq 50"), 0);

    std::filesystem::create_directories(path("restored"));
    result = archive({"--extract", path("restored"), "-t", "A00004L5:3"});
    ASSERT_EQ(result.status, 0) << result.output;
    // diff -r compares both folders in both directions, so a missing, an additional or a changed
    // frame each fails the test.
    EXPECT_EQ(system("diff -r " + path("card/seq") + " " + path("restored")), 0);
}

TEST_F(KVNArchiveFixture, NamesUpToTheLongestTheFileSystemTakesRestore)
{
    writeSimpleLibrary({{"A00001L5", 100 * kArchiveTestBlock}});
    // 100 bytes is the size of the name field in a tar header, and 255 is the usual limit for a
    // file name; a name beyond the field needs an extended header.
    for (const size_t length : {size_t(100), size_t(244), size_t(255)}) {
        // The four characters of ".mov" are part of the length. The letter depends on the length
        // too: 100 gives w, 244 gives k and 255 gives v.
        const std::string name = std::string(length - 4, char('a' + length % 26)) + ".mov";
        const std::string source = makeFile("card/" + name, 70000 + length, unsigned(length));
        KVNToolResult result = archive({"--clip", source, "-t", "A00001L5"});
        ASSERT_EQ(result.status, 0) << length << ": " << result.output;
        // 25 is the length of "StartingArchive:A00001L5:", so start begins with the block number.
        // It changes with each round because the archives share the tape: one data block and one
        // mark each give 0, 2 and 4.
        const std::string start = result.output.substr(result.output.find("StartingArchive:A00001L5:") + 25);
        const std::string restored = path("restored-" + std::to_string(length));
        std::filesystem::create_directories(restored);
        result = archive({"--extract", restored, "-t", "A00001L5:" + start.substr(0, start.find('\n'))});
        ASSERT_EQ(result.status, 0) << length << ": " << result.output;
        EXPECT_EQ(system("cmp " + archiveQuoted(restored + "/" + name) + " " + archiveQuoted(source)), 0) << length;
        // Nothing but the file is left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(restored), {}), 1) << length;
    }
}

// Each name is archived once and then extracted by bsdtar, by tar and by kvnarchive; all three
// must give back the same name, byte for byte, and the same content.
TEST_F(KVNArchiveFixture, NamesThatAreNotUtf8ReadWithEveryTarAndRestore)
{
    // Latin-1, a lone continuation byte, and a truncated sequence; the UTF-8 name beside them
    // keeps its plain header.
    const std::vector<std::string> names = {"caf\xe9 1.mov", "\x80raw.mov", "clip\xe2\x82.mov", "caf\xc3\xa9 2.mov"};
    writeSimpleLibrary({{"A00001L5", 100 * kArchiveTestBlock}});
    for (size_t index = 0; index < names.size(); ++index) {
        const std::string& name = names[index];
        const std::string source = makeFile("card/" + name, 3000 + index, unsigned(index + 1));
        KVNToolResult result = archive({"--clip", source, "-t", "A00001L5"});
        ASSERT_EQ(result.status, 0) << index << ": " << result.output;
        const std::string start = result.output.substr(result.output.find("StartingArchive:A00001L5:") + 25);
        const std::string block = start.substr(0, start.find('\n'));
        const std::string tape = path("library/A00001L5/" + block);
        const std::string bsdtar = path("bsdtar-" + std::to_string(index));
        const std::string gnutar = path("gnutar-" + std::to_string(index));
        const std::string restored = path("restored-" + std::to_string(index));
        // Each reader gets its own folder, so a file one of them extracted cannot pass for the
        // result of another.
        for (const std::string& folder : {bsdtar, gnutar, restored})
            std::filesystem::create_directories(folder);
        EXPECT_EQ(system("cd " + bsdtar + " && bsdtar -xf " + tape + " 2>&1"), 0) << index;
        EXPECT_EQ(system("cd " + gnutar + " && tar -xf " + tape + " 2>/dev/null"), 0) << index;
        result = archive({"--extract", restored, "-t", "A00001L5:" + block});
        EXPECT_EQ(result.status, 0) << index << ": " << result.output;
        for (const std::string& folder : {bsdtar, gnutar, restored})
            EXPECT_EQ(system("cmp " + archiveQuoted(folder + "/" + name) + " " + archiveQuoted(source)), 0)
                << index << " in " << folder;
        // Extended header records are plain text on the tape, so grep finds them.
        // hdrcharset=BINARY tells a pax reader to take the name as raw bytes instead of UTF-8.
        const bool binary = system("grep -q hdrcharset=BINARY " + tape) == 0;
        EXPECT_EQ(binary, index < 3) << index;
    }
}

// The checksum in a tar header covers the header alone, so a changed data byte leaves the archive
// well formed. Only the digest stored with the archive can reveal it.
TEST_F(KVNArchiveFixture, DamagedTapeFailsTheReadBackCheckAndLeavesNoFile)
{
    writeSimpleLibrary({{"A00001L5", 100 * kArchiveTestBlock}});
    const std::string source = makeFile("card/clip.mov", 600000, 9);
    ASSERT_EQ(archive({"--clip", source, "-t", "A00001L5"}).status, 0);
    // One byte of the file's data (behind the two headers of 512 bytes each and the records).
    EXPECT_EQ(system("printf 'X' | dd of=" + path("library/A00001L5/0") +
                     " bs=1 seek=300000 conv=notrunc status=none"), 0);
    std::filesystem::create_directories(path("restored"));
    const KVNToolResult result = archive({"--extract", path("restored"), "-t", "A00001L5:0"});
    EXPECT_EQ(result.status, 58);
    EXPECT_TRUE(contains(result.output, "ERROR: SHA-1 of the restored file " + path("restored/clip.mov") + " is "))
        << result.output;
    // The expected digest is computed from the source by openssl, independently of the tool's own
    // hashing.
    EXPECT_TRUE(contains(result.output, ", the archived file had " + opensslDigest("sha1", source))) << result.output;
    EXPECT_TRUE(std::filesystem::is_empty(path("restored")));
}

TEST_F(KVNArchiveFixture, SourceReadInOddPiecesArchivesTheSameBytes)
{
    // A file system that returns short reads and refuses direct reads off the alignment: the
    // source is read partly direct, partly through the cache, and the tapes hold the same bytes.
    const std::string source = makeFile("card/clip.mov", 7000001, 4);
    // 1000 is no multiple of a 512-byte sector, so it moves the reads off the alignment, while
    // 65536 keeps to it.
    for (const std::string limit : {"1000", "65536"}) {
        // Each round starts with empty tapes, so both slices begin at block 0 as the restore below
        // assumes.
        std::filesystem::remove_all(libraryPath());
        writeSimpleLibrary({{"A00001L5", 20 * kArchiveTestBlock}, {"A00002L5", 200 * kArchiveTestBlock}});
        KVNToolLimits limits;
        // Only the archive run gets the short reads; the restore runs in a plain environment, so a
        // difference found by cmp comes from what was written.
        limits.environment = kvnShimEnvironment(source, {{"KVN_SHIM_SHORT_READS", limit}});
        KVNToolResult result = archive({"--clip", source, "-t", "A00001L5,A00002L5"}, limits);
        ASSERT_EQ(result.status, 0) << limit << ": " << result.output;
        const std::string restored = path("restored-" + limit);
        std::filesystem::create_directories(restored);
        result = archive({"--extract", restored, "-t", "A00001L5:0,A00002L5:0"});
        ASSERT_EQ(result.status, 0) << limit << ": " << result.output;
        EXPECT_EQ(system("cmp " + restored + "/clip.mov " + source), 0) << limit;
    }
}

TEST_F(KVNArchiveFixture, SourceShrinkingWhileReadFailsTheArchiveAndLeavesNoTapeFile)
{
    writeSimpleLibrary({{"A00001L5", 200 * kArchiveTestBlock}});
    const std::string source = makeFile("card/clip.mov", 12 * 1024 * 1024, 6);
    const std::string reading = path("reading");
    KVNToolLimits limits;
    // The delay keeps the child busy reading for long enough that the change can fall between two
    // reads.
    limits.environment =
        kvnShimEnvironment(source, {{"KVN_SHIM_READ_DELAY_MS", "300"}, {"KVN_SHIM_READ_STARTED", reading}});
    limits.whileRunning = [&](pid_t) {
        // Waits until the marker file shows that reading has begun. Cutting the source earlier
        // would only archive a smaller file, without an error.
        korvaneEventually([&] { return std::filesystem::exists(reading); }, std::chrono::seconds(60));
        std::filesystem::resize_file(source, 1024 * 1024);
    };
    KVNToolResult result = archive({"--clip", source, "-t", "A00001L5"}, limits);
    EXPECT_EQ(result.status, 55) << result.output;
    EXPECT_TRUE(contains(result.output, "ERROR: cannot read " + source + ": the file became shorter")) << result.output;
    EXPECT_FALSE(contains(result.output, "EndingArchive")) << result.output;
    // No tape file, whole or partial, is left; the next archive starts at the tape's first block.
    const std::string tape = path("library/A00001L5");
    // Either state is fine: the tape's folder may never have been created, or it exists with
    // nothing in it.
    EXPECT_TRUE(!std::filesystem::exists(tape) || std::filesystem::is_empty(tape));
    // Run without the shim on the file that is now 1 MiB long. A leftover tape file would push the
    // start behind block 0.
    result = archive({"--clip", source, "-t", "A00001L5"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "StartingArchive:A00001L5:0\n")) << result.output;
}

// Here no read comes up short, so the failure cannot come from missing bytes as with a shrinking
// source; the tool has to notice that the file itself changed.
TEST_F(KVNArchiveFixture, SourceGrowingOrRewrittenWhileReadFailsTheArchiveAndLeavesNoTapeFile)
{
    // Bytes appended, or bytes rewritten in place with the length kept: either way the tape would
    // match neither version of the file.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> changes = {
        {"grown", [](const std::string& file) {
             std::ofstream(file, std::ios::binary | std::ios::app) << std::string(4096, 'x');
         }},
        {"rewritten", [](const std::string& file) {
             // Opening with in and out keeps the content; out alone would empty the file and turn
             // this into the shrinking case.
             std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
             // 4096 bytes at 11 MiB end well before the file's 12 MiB, so the length stays the
             // same and a check of the size alone would miss the change.
             stream.seekp(11 * 1024 * 1024);
             stream << std::string(4096, 'x');
         }},
    };
    for (const auto& [name, change] : changes) {
        std::filesystem::remove_all(libraryPath());
        writeSimpleLibrary({{"A00001L5", 200 * kArchiveTestBlock}});
        const std::string source = makeFile("card/" + name + ".mov", 12 * 1024 * 1024, 6);
        // The marker has a name of its own in each round. A shared one would still exist from the
        // first round, and the second change would come before reading had begun.
        const std::string reading = path(name + "-reading");
        KVNToolLimits limits;
        limits.environment =
            kvnShimEnvironment(source, {{"KVN_SHIM_READ_DELAY_MS", "300"}, {"KVN_SHIM_READ_STARTED", reading}});
        limits.whileRunning = [&](pid_t) {
            korvaneEventually([&] { return std::filesystem::exists(reading); }, std::chrono::seconds(60));
            change(source);
        };
        const KVNToolResult result = archive({"--clip", source, "-t", "A00001L5"}, limits);
        EXPECT_EQ(result.status, 55) << name << ": " << result.output;
        EXPECT_TRUE(contains(result.output, "ERROR: the source file " + source + " changed while it was archived"))
            << result.output;
        EXPECT_FALSE(contains(result.output, "EndingArchive")) << result.output;
        const std::string tape = path("library/A00001L5");
        EXPECT_TRUE(!std::filesystem::exists(tape) || std::filesystem::is_empty(tape)) << name;
    }
}

TEST_F(KVNArchiveFixture, SourceDestinationAndCapacityFailures)
{
    // In blocks, the tapes hold 3 and 12. The clip of 4 is too large for the first, and the file
    // of 20 exceeds both together, which hold 15.
    writeSimpleLibrary({{"A00001L5", 3 * kArchiveTestBlock}, {"A00002L5", 12 * kArchiveTestBlock}});
    const std::string source = makeFile("card/clip.mov", 4 * kArchiveTestBlock, 2);
    EXPECT_EQ(archive({"--clip", path("card/missing.mov"), "-t", "A00002L5"}).status, 55);
    EXPECT_EQ(archive({"--clip", path("card/none0001-0003####.dpx"), "-t", "A00002L5"}).status, 55);
    // Nothing has been written to this tape, yet the status is 57 and not 58: the missing
    // destination is reported ahead of the missing archive.
    EXPECT_EQ(archive({"--extract", path("missing"), "-t", "A00002L5:0"}).status, 57);
    EXPECT_EQ(archive({"--clip", source, "-t", "A00001L5"}).status, 54);
    makeFile("card/big.mov", 20 * kArchiveTestBlock, 2);
    // Too little room ends with 54 for the single tape above and with 53 for this list of two.
    EXPECT_EQ(archive({"--clip", path("card/big.mov"), "-t", "A00001L5,A00002L5"}).status, 53);
    // A tape the library does not know is named as such, not taken for a full one.
    const KVNToolResult unknown = archive({"--clip", source, "-t", "A00002L5,Z00009L5"});
    EXPECT_EQ(unknown.status, 56) << unknown.output;
    EXPECT_EQ(unknown.output, "ERROR: the library knows no tape Z00009L5\n");
    // Nothing was written by the refused runs.
    EXPECT_FALSE(std::filesystem::exists(path("library/A00002L5/0")));
}

// The tape is written by hand, since archiving a file would not produce such member names. Apart
// from the name it is a complete archive, so the name is what the refusal is about.
TEST_F(KVNArchiveFixture, ATapeNamingAFileOutsideTheDestinationIsRefused)
{
    writeSimpleLibrary({{"A00001L5", 100 * kArchiveTestBlock}});
    // No archive run comes before this, so the tape's folder has to be created here.
    std::filesystem::create_directories(path("library/A00001L5"));
    for (const std::string name : {"../escaped.txt", "/tmp/absolute.txt"}) {
        // The two records mark the member as slice 0 of an archive, and the size of 5 matches the
        // "hello" that follows.
        std::string tape = KVNPax::memberHeader(name, 5, 0644, 0, {{"KORVANE.archive", "X"}, {"KORVANE.slice", "0"}});
        // Tar data fills whole records, so the 5 bytes are padded with zeros before the end of the
        // archive; the next line fills up the tape block.
        tape += std::string("hello") + std::string(KVNPax::kRecordSize - 5, '\0') + KVNPax::endOfArchive();
        tape.resize(kArchiveTestBlock, '\0');
        writeFile(path("library/A00001L5/0"), tape);
        // The destination is one level down, so "../escaped.txt" would land in restored, where the
        // last check looks for it and where it still belongs to the test's folder.
        std::filesystem::create_directories(path("restored/inner"));
        const KVNToolResult result = archive({"--extract", path("restored/inner"), "-t", "A00001L5:0"});
        EXPECT_EQ(result.status, 58) << name;
        EXPECT_TRUE(contains(result.output, "outside the destination")) << result.output;
        EXPECT_TRUE(std::filesystem::is_empty(path("restored/inner")));
        EXPECT_FALSE(std::filesystem::exists(path("restored/escaped.txt")));
    }
}
