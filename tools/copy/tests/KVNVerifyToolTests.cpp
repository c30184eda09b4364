/*
 * Runs the built verify and copy tools as child processes on files made for each test, then
 * compares exit status and printed text. The expected digests come from openssl, so the tools' own
 * hashing is not its own judge. Tests that need a hash list either let the copy tool write one or
 * write it by hand, with names relative to the list's folder. Later steps of a test build on the
 * files its earlier steps left, so their order matters.
 */
#include "tools/copy/tests/KVNToolFixture.h"

#include <fstream>

namespace fs = std::filesystem;

using VerifyTool = KVNToolFixture;

namespace {

// Takes the text by value, so the caller's lower-case digest stays usable. The test needs both
// forms in one expected message.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(c));
    return text;
}

} // namespace

// Each row holds the arguments, the exit status and a piece of the expected message. The digest
// belongs to the real file, so a row fails only for the one thing it changes.
TEST_F(VerifyTool, ArgumentAndHashStringErrors)
{
    const std::string file = makeFile("clip.mov", 1000);
    const std::string sha1 = opensslDigest("sha1", file);
    // The correct digest in upper case still gives 109, so hashes are compared with their case. A
    // SHA1 digest named as MD5 has 40 digits instead of 32 and gives 107. An exit status keeps
    // eight bits, so 301 arrives as 45. On Linux /proc/self/mem can be opened, but a read at
    // offset 0 fails, which provokes a read error without a faulty disk.
    kvnExpectCases("kvnverify", {
        {{}, 100, "kvnverify\nVerify of movies and image sequences\n\n[1] Usage for verifying files:\n"},
        {{file}, 100, "      kvnverify -e /path/to/files/sha1/\n"},
        {{"-v", file, "SHA1:" + sha1, "third"}, 102, "ERROR: Too many arguments.\n\n[1] Usage"},
        {{"-v", "-s"}, 102, "ERROR: Wrong arguments - missing source movie or sequence.\n\n[1] Usage"},
        {{file, "SHA1:" + upper(sha1)}, 109, "INFO: expected hash: " + upper(sha1) + " but got hash: " + sha1 + ".\n"},
        {{file, "MD5:" + sha1}, 107, "ERROR: Hash string \"MD5:" + sha1 + "\" has wrong length.\n\n[1] Usage"},
        {{file, "SHA256:abc"}, 106, "ERROR: Hash string \"SHA256:abc\" has wrong format - unknown algorithm SHA256.\n"},
        {{file, "nocolon"}, 105, "ERROR: Hash string \"nocolon\" has wrong format - can't parse input.\n"},
        {{file, "SHA1:a:b"}, 105, "has wrong format - can't parse input."},
        {{path("missing.mov"), "SHA1:" + sha1}, 104, "ERROR: " + path("missing.mov") + " does not exist!\n[1] Usage"},
        {{mRoot.string(), "SHA1:" + sha1}, 104, " is a folder!\n"},
        {{"-s", file, "SHA1:" + sha1}, 113,
         "ERROR: Wrong arguments - missing hashes in identifier.\nERROR: Can't parse sequence identifier.\n"},
        {{"-v", file}, 115, "ERROR: no hash file found in folder " + mRoot.string() + " for verification!\n"},
        {{"-h", path("none.sha1")}, 104, "does not exist!"},
        {{"-e", file}, 301 & 0xff, "ERROR: Wrong arguments - hash folder " + file + " does not exist.\n"},
        {{"/proc/self/mem", "SHA1:" + sha1}, 109, "ERROR: again failed reading from /proc/self/mem\n"},
    });
}

TEST_F(VerifyTool, VerifiesWithGivenHashAtEachVerbosity)
{
    // This size is the 10485760 that the -vv report must print below.
    const std::string file = makeFile("clip.mov", 10 * 1024 * 1024);
    const std::string sha1 = opensslDigest("sha1", file);
    const std::string md5 = opensslDigest("md5", file);
    // Without -v a good file prints nothing, so the status alone tells the result.
    EXPECT_EQ(verify({file, "SHA1:" + sha1}).output, "");
    const KVNToolResult quiet = verify({"-v", file, "MD5:" + md5});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "INFO: verifying " + file + "... ok.\n");
    const KVNToolResult loud = verify({"-vv", file, "SHA1:" + sha1});
    EXPECT_EQ(loud.status, 0);
    EXPECT_TRUE(contains(loud.output, "INFO: verifying " + file + "...\n"));
    EXPECT_TRUE(contains(loud.output, "INFO: verified 10485760 of 0 bytes of path " + mRoot.string() + "\nVerify of file (" +
                                          file + ") ok.\n"))
        << loud.output;

    // With -c the tool prints both digests and does not judge the given one: "ignored" is no valid
    // digest, and the status is still 0.
    const KVNToolResult digests = verify({"-c", file, "SHA1:ignored"});
    EXPECT_EQ(digests.status, 0);
    EXPECT_EQ(digests.output, "hash SHA1: " + sha1 + "\nhash MD5:  " + md5 + "\n\n");
}

TEST_F(VerifyTool, ChangedCopyFailsAgainstTheListKvncopyWrote)
{
    // The extra 5 bytes leave a short last piece after three full MiB.
    const std::string source = makeFile("card/clip.mov", 3 * 1024 * 1024 + 5);
    ASSERT_EQ(copy({source, path("dest") + "/"}).status, 0);
    const std::string copyPath = path("dest/clip.mov");
    // Both ways of finding the list must pass before the damage, or the failures below would prove
    // nothing.
    EXPECT_EQ(verify({"-v", copyPath}).status, 0);
    EXPECT_EQ(verify({"-h", path("dest/sha1/clip.mov.sha1")}).status, 0);

    // Opening for both reading and writing keeps the old content; output mode alone would empty
    // the file.
    std::fstream file(copyPath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(2 * 1024 * 1024 + 3);
    const char byte = static_cast<char>(file.get());
    // The get moved the position on by one, and a file stream needs a seek between reading and
    // writing, so the same offset is set again.
    file.seekp(2 * 1024 * 1024 + 3);
    // Flipping one bit changes the byte whatever its value was, while the file's length stays the
    // same. Only the hash can reveal it.
    file.put(static_cast<char>(byte ^ 0x01));
    // Closing flushes the changed byte to disk before the tool reads the file.
    file.close();

    const KVNToolResult searched = verify({"-v", copyPath});
    EXPECT_EQ(searched.status, 109);
    EXPECT_TRUE(contains(searched.output, "\nERROR: Verification of file (" + copyPath + ") failed, wrong hash.\n"));
    EXPECT_EQ(verify({"-h", path("dest/sha1/clip.mov.sha1")}).status, 109);
    // The source was not touched, so its digest still stands for the content the copy should have.
    EXPECT_EQ(verify({copyPath, "SHA1:" + opensslDigest("sha1", source)}).status, 109);
}

TEST_F(VerifyTool, HashListReadingIsStrict)
{
    const std::string a = makeFile("a.mov", 100, 1);
    const std::string sha1 = opensslDigest("sha1", a);
    const std::string md5 = opensslDigest("md5", a);
    std::string grouped;
    // Cuts the 40 digits into five groups of eight, each followed by a space, the last one too.
    for (size_t i = 0; i < sha1.size(); i += 8)
        grouped += sha1.substr(i, 8) + " ";
    struct Case {
        std::string list;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"# header\n\nSHA1(a.mov)= " + sha1 + "\n", 0, ""},
        {"SHA1(./a.mov)= " + grouped + "\n", 0, ""},
        {"  MD5(a.mov)= " + md5, 0, ""},
        {"# header\r\n# two\r\nSHA1(a.mov)= " + sha1 + "\r\n", 109, "ERROR: couldn't parse hash file in line #3: SHA1(a.mov)= "},
        {"SHA1(a.mov)= " + md5 + "\n", 109, "couldn't parse hash file in line #1"},
        {"sha1(a.mov)= " + sha1 + "\n", 109, "couldn't parse hash file in line #1"},
        {"SHA1 (a.mov)= " + sha1 + "\n", 109, "couldn't parse hash file in line #1"},
        {"SHA1(a.mov) " + sha1 + "\n", 109, "couldn't parse hash file in line #1"},
        {std::string("SHA1(a.mov)= \xff\xfe\n"), 109, "ERROR: couldn't read hash file "},
    };
    for (const Case& c : cases) {
        writeFile(path("list.sha1"), c.list);
        const KVNToolResult result = verify({"-v", "-h", path("list.sha1")});
        EXPECT_EQ(result.status, c.status) << c.list << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.line)) << result.output;
    }
}

TEST_F(VerifyTool, HashListRunsVerifyEveryFileAndTheFolderCheckReportsProblems)
{
    const std::string a = makeFile("files/a.mov", 100, 1);
    const std::string c = makeFile("files/c.mov", 100, 3);
    fs::create_directories(path("files/sha1"));
    // The 40 zeros have the length of a SHA1 digest, so the line for b.mov parses and the run gets
    // as far as finding the file missing.
    writeFile(path("files/sha1/all.sha1"), "SHA1(../a.mov)= " + opensslDigest("sha1", a) + "\nSHA1(../b.mov)= " +
                                                   std::string(40, '0') + "\nSHA1(../c.mov)= " +
                                                   opensslDigest("sha1", c) + "\n");
    const KVNToolResult run = verify({"-v", "-h", path("files/sha1/all.sha1")});
    EXPECT_EQ(run.status, 109);
    EXPECT_TRUE(contains(run.output, "ERROR: " + path("files/sha1/../b.mov") + " does not exist!\n"));
    // c.mov comes after the missing b.mov, so this line shows that the run goes on past a problem.
    EXPECT_TRUE(contains(run.output, "INFO: verifying " + path("files/sha1/../c.mov") + "... ok.\n"));

    // 302 does not fit in eight bits and arrives as 46.
    EXPECT_EQ(verify({"-e", path("files/sha1")}).status, 302 & 0xff);
    // A folder in the place of the missing file changes the message for that entry from missing to
    // folder.
    fs::create_directories(path("files/b.mov"));
    // This digest has the right length for MD5 but is not that of a.mov, while all.sha1 holds a
    // correct entry for the same file.
    writeFile(path("files/sha1/more.md5"), "MD5(../a.mov)= " + std::string(32, '1') + "\n");
    writeFile(path("files/sha1/broken.sha1"), "garbage\n");
    const KVNToolResult folderCheck = verify({"-v", "-e", path("files/sha1")});
    EXPECT_EQ(folderCheck.status, 303 & 0xff);
    EXPECT_TRUE(contains(folderCheck.output, "ERROR: " + path("files/sha1/../b.mov") + " is a folder!\n"));
    EXPECT_TRUE(contains(folderCheck.output, "ERROR: couldn't parse hash file in line #1: garbage\n"));
    EXPECT_TRUE(contains(folderCheck.output, path("files/sha1/../a.mov") + "\n"));
}

TEST_F(VerifyTool, DigestModeOverASequenceStopsAtTheFirstUnreadableFrame)
{
    makeFile("seq01.dpx", 10, 1);
    makeFile("seq02.dpx", 10, 2);
    const std::string missing = path("seq03.dpx");
    makeFile("seq04.dpx", 10, 4);
    // The two # signs give two digits, so 1-4 stands for seq01 to seq04. seq03 was never made.
    const KVNToolResult result = verify({"-s", "-c", path("seq1-4##.dpx")});
    EXPECT_EQ(result.status, 109);
    EXPECT_TRUE(contains(result.output, "hash SHA1: " + opensslDigest("sha1", path("seq02.dpx")) + "\n"));
    EXPECT_TRUE(contains(result.output, "ERROR: generating checksum of file (" + missing + ") failed.\n"));
    // Frame 4 exists and could be hashed, so the absence of its digest proves that the run stopped
    // at frame 3 and did not just skip it.
    EXPECT_FALSE(contains(result.output, opensslDigest("sha1", path("seq04.dpx"))));
}
