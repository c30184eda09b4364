// The real backend in process: fake mtx and mt programs first on PATH (they replay recorded
// outputs and log their calls) and a stand-in drive behind the st seam.
#include "tools/archive/KVNArchiveTool.h"
#include "tools/archive/KVNRealTapeLibrary.h"
#include "tools/archive/tests/KVNArchiveTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mtio.h>

namespace {

// A tape as blocks; an empty block is a file mark. Answers the st ioctls kvnarchive uses.
class KVNStandInTapeIO : public KVNTapeDeviceIO {
public:
    // blockLimit is the number of data blocks the tape takes. The default of 1 << 20 is far above
    // what these tests write, so only a test that passes a small limit meets the end of the
    // medium.
    explicit KVNStandInTapeIO(size_t blockLimit = 1 << 20) : mBlockLimit(blockLimit) {}

    // Each path is recorded, and each open gets the same descriptor, which the other calls ignore.
    // The position and the blocks outlive close, so a second open finds the tape as the first one
    // left it.
    int open(const char* path, int) override
    {
        opened.push_back(path);
        return 42;
    }
    int ioctl(int, unsigned long request, void* argument) override
    {
        // The position request has to be told apart first, because its argument is an mtpos; every
        // other request is taken as an mtop.
        if (request == MTIOCPOS) {
            static_cast<struct mtpos*>(argument)->mt_blkno = long(mPosition);
            return 0;
        }
        const auto* operation = static_cast<struct mtop*>(argument);
        switch (operation->mt_op) {
        case MTSETBLK:
            variableBlocks = operation->mt_count == 0;
            return 0;
        case MTEOM:
            // End of data is the index behind the last block, where the next write appends.
            mPosition = blocks.size();
            return 0;
        case MTSEEK:
            // Seeking to blocks.size() is allowed, since that is the end of data; one block
            // further fails with EIO.
            if (size_t(operation->mt_count) > blocks.size()) {
                errno = EIO;
                return -1;
            }
            mPosition = size_t(operation->mt_count);
            return 0;
        case MTWEOF:
            // A mark cuts off whatever lay behind the position, as a write does, and takes a block
            // number of its own. mBlockLimit is not checked here, so a full tape still accepts its
            // mark.
            blocks.resize(mPosition);
            blocks.emplace_back();
            ++mPosition;
            return 0;
        default:
            errno = EINVAL;
            return -1;
        }
    }
    // A file mark is an empty block, so reading it gives 0 and steps over it. At the end of data
    // the result is 0 as well, but the position stays.
    long read(int, void* buffer, size_t length) override
    {
        if (mPosition >= blocks.size())
            return 0;
        const std::string& block = blocks[mPosition++];
        memcpy(buffer, block.data(), std::min(length, block.size()));
        return long(std::min(length, block.size()));
    }
    long write(int, const void* buffer, size_t length) override
    {
        // With a limit of 5, blocks 0 to 4 are written and the sixth write gets ENOSPC, leaving
        // blocks and position unchanged.
        if (mPosition >= mBlockLimit) {
            errno = ENOSPC;
            return -1;
        }
        blocks.resize(mPosition);
        blocks.emplace_back(static_cast<const char*>(buffer), length);
        ++mPosition;
        return long(length);
    }
    int close(int) override { return 0; }

    // Public so that a test can look at the tape after a run; a mark shows up as an empty string.
    std::vector<std::string> blocks;
    std::vector<std::string> opened;
    bool variableBlocks = false;

private:
    size_t mPosition = 0;
    size_t mBlockLimit;
};

class KVNArchiveRealBackendTest : public KVNArchiveFixture {
protected:
    void SetUp() override
    {
        KVNArchiveFixture::SetUp();
        const char* oldPath = getenv("PATH");
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        mOldPath = oldPath ? oldPath : "";
        // The fixture folder comes first, so its mtx and mt are found before installed ones, while
        // the rest of PATH keeps serving other programs.
        setenv("PATH", (std::string(KORVANE_ARCHIVE_FIXTURES_DIR "/bin:") + mOldPath).c_str(), 1);
        setenv("KVN_FAKE_TAPE_LOG", path("calls.log").c_str(), 1);
        setenv("KVN_FAKE_TAPE_STATE", path("state").c_str(), 1);
        // Set anew before each test, so a test may unset one of these variables without affecting
        // the next.
        setenv("KVN_FAKE_TAPE_FIXTURES", KORVANE_ARCHIVE_FIXTURES_DIR, 1);
    }
    void TearDown() override
    {
        setenv("PATH", mOldPath.c_str(), 1);
        KVNArchiveFixture::TearDown();
    }

    // One changer with two drives. The shared pointer lets the test keep its hold on the tape and
    // inspect it while the library uses it.
    std::unique_ptr<KVNTapeLibrary> library(std::shared_ptr<KVNStandInTapeIO> io) const
    {
        return kvnMakeRealTapeLibrary({{"changer0", "Rack", "/dev/sg5", {"/dev/nst0", "/dev/nst1"}}}, std::move(io));
    }

    // Runs one command line in this process. Only kvnArchiveRun lies between the start and end of
    // the capture, so output holds just what that run printed to stdout.
    int run(KVNTapeLibrary& library, const std::vector<std::string>& arguments, std::string* output = nullptr)
    {
        KVNArchiveOptions options;
        EXPECT_FALSE(kvnArchiveParseOptions(arguments, options));
        testing::internal::CaptureStdout();
        const int status = kvnArchiveRun(options, library);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output)
            *output = printed;
        return status;
    }

    std::string mOldPath;
};

} // namespace

// Trailing blanks of a volume tag are dropped, a full element without a tag gives a line without a
// label, and output without element lines gives an empty list.
TEST(KVNMtxStatusParser, RecordedOutputsGiveStatusLines)
{
    const struct {
        std::string output;
        std::vector<std::string> lines;
    } cases[] = {
        {"  Storage Changer /dev/sg5:1 Drives, 2 Slots ( 0 Import/Export )\n"
         "Data Transfer Element 0:Full (Storage Element 2 Loaded):VolumeTag = A00004L4                 \n"
         "      Storage Element 1:Full :VolumeTag=A00001L5          \n"
         "      Storage Element 2:Empty\n",
         {"Drive0:Ready:A00004L4", "Slot1:Ready:A00001L5", "Slot2:Empty"}},
        {"Data Transfer Element 0:Empty\nData Transfer Element 1:Full (Storage Element 7 Loaded)\n",
         {"Drive0:Empty", "Drive1:Ready"}},
        // Import/export elements become mail slots counted from 0, whatever their element number.
        {"      Storage Element 23 IMPORT/EXPORT:Empty\n      Storage Element 24 IMPORT/EXPORT:Full :VolumeTag=CLN001L1\n",
         {"MailSlot0:Empty", "MailSlot1:Ready:CLN001L1"}},
        {"mtx: cannot open SCSI device '/dev/sg9'\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvnMtxStatusLines(c.output), c.lines) << c.output;
}

// One library and one tape serve the status query, the archive and the restore, so the restore
// reads the very blocks the archive wrote.
TEST_F(KVNArchiveRealBackendTest, ArchivesAndRestoresThroughTheChangerAndTheDrive)
{
    auto io = std::make_shared<KVNStandInTapeIO>();
    std::unique_ptr<KVNTapeLibrary> tapes = library(io);
    std::string output;
    ASSERT_EQ(run(*tapes, {"--status", "changer0"}, &output), 0);
    EXPECT_EQ(output, "Drive0:Empty\nDrive1:Empty\nSlot1:Ready:A00001L5\nSlot2:Ready:A00002L4\nSlot3:Ready\n"
                      "MailSlot0:Empty\n");

    // 3 MiB fill 12 blocks of 256 KiB; the 17 bytes more and the tar headers need a 13th. Data
    // takes blocks 0 to 12 and the mark block 13, the number EndingArchive reports.
    const std::string source = makeFile("card/clip.mov", 3 * 1024 * 1024 + 17, 4);
    ASSERT_EQ(run(*tapes, {"--clip", source, "-t", "A00001L5"}, &output), 0) << output;
    EXPECT_TRUE(contains(output, "StartingArchive:A00001L5:0\n"));
    EXPECT_TRUE(contains(output, "EndingArchive:A00001L5:13\n")) << output;
    EXPECT_FALSE(contains(output, "BruID:VIRTUAL-"));
    // The drive must have been set to block size 0, which st takes as variable block length.
    EXPECT_TRUE(io->variableBlocks);
    ASSERT_EQ(io->blocks.size(), 14u);  // 13 blocks and the mark
    EXPECT_TRUE(io->blocks.back().empty());

    std::filesystem::create_directories(path("restored"));
    ASSERT_EQ(run(*tapes, {"--extract", path("restored"), "-t", "A00001L5:0"}, &output), 0) << output;
    EXPECT_EQ(readFile(path("restored/clip.mov")), readFile(source));
    // The whole log is compared, so order counts: each load and unload asks for the status first,
    // and the tape goes offline in the drive before the changer moves it back to slot 1.
    EXPECT_EQ(readFile(path("calls.log")),
              "mtx -f /dev/sg5 status\n"                                    // --status
              "mtx -f /dev/sg5 status\nmtx -f /dev/sg5 load 1 0\n"          // archive: load and open
              "mtx -f /dev/sg5 status\nmt -f /dev/nst0 offline\nmtx -f /dev/sg5 unload 1 0\n"
              "mtx -f /dev/sg5 status\nmtx -f /dev/sg5 load 1 0\n"          // restore
              "mtx -f /dev/sg5 status\nmt -f /dev/nst0 offline\nmtx -f /dev/sg5 unload 1 0\n");
    // One open for the archive and one for the restore; the status query opens no drive.
    EXPECT_EQ(io->opened, (std::vector<std::string>{"/dev/nst0", "/dev/nst0"}));
}

TEST_F(KVNArchiveRealBackendTest, EndOfMediumBeforeTheEstimateEndsWithTapesFull)
{
    auto io = std::make_shared<KVNStandInTapeIO>(5);
    std::unique_ptr<KVNTapeLibrary> tapes = library(io);
    const std::string source = makeFile("card/clip.mov", 3 * 1024 * 1024, 4);
    std::string output;
    EXPECT_EQ(run(*tapes, {"--clip", source, "-t", "A00001L5"}, &output), 201);
    EXPECT_TRUE(contains(output, "ERROR: end of medium on /dev/nst0")) << output;
    EXPECT_FALSE(contains(output, "EndingArchive"));
    // A label without an LTO generation is no tape the library can write: refused before any load.
    std::filesystem::remove(path("calls.log"));
    // A00001L5 alone would be accepted, so one unknown label refuses the whole list. The log was
    // removed just before, and its absence afterwards shows that neither mtx nor mt was called.
    EXPECT_EQ(run(*tapes, {"--clip", source, "-t", "A00001L5,CLN001"}, &output), 56);
    EXPECT_EQ(output, "ERROR: the library knows no tape CLN001\n");
    EXPECT_FALSE(std::filesystem::exists(path("calls.log")));
    // A changer that cannot be asked is an unavailable device.
    unsetenv("KVN_FAKE_TAPE_FIXTURES");
    EXPECT_EQ(run(*tapes, {"--status", "changer1"}), 52);
}
