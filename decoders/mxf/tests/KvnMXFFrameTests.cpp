/*
 * Checks the frame entries and frame bytes that KvnMXFFile gives against ffprobe, ffmpeg and a
 * file builder with a known layout. A file is opened by path, prepareFrameOffsets finds the
 * frames, and only after that do the entry and data calls have anything to give. The fixture class
 * skips its tests when the FFmpeg tools are absent. The tests for failing reads catch the messages
 * through a shared error sink and clear it again.
 */
#include "decoders/mxf/KvnMXFFile.h"
#include "decoders/mxf/KvnMXFOptions.h"
#include "decoders/mxf/klv/KvnKLVReader.h"
#include "decoders/mxf/tests/KvnMXFTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace KvnTest;

namespace {

// The frames of a reader against ffprobe's packets and ffmpeg's framemd5 of the same file.
void expectFramesAsFFmpeg(const QString& path)
{
    SCOPED_TRACE(path.toStdString());
    const std::vector<Packet> packets = ffprobePackets(path);
    ASSERT_FALSE(packets.empty());
    const QStringList sums = ffmpegFrameMD5s(path);
    // One sum per packet, checked here because the loop uses the same index for both lists.
    ASSERT_EQ(sums.size(), qsizetype(packets.size()));
    const QByteArray bytes = readFile(path);
    KvnMXFFile file(path);
    file.prepareFrameOffsets();
    ASSERT_EQ(file.duration(), std::int32_t(packets.size()));
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const auto entry = file.frameEntryForIndex(std::uint32_t(i));
        ASSERT_TRUE(entry);
        // A packet's position is that of its KLV key, so the length field starts 16 bytes on. Nine
        // bytes cover the longest form taken, one count byte and eight length bytes; with a 4-byte
        // field the frame's data starts at pos + 20.
        const auto ber = kvnReadBERLength(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + packets[i].pos + 16, 9);
        ASSERT_TRUE(ber);
        EXPECT_EQ(entry->offset, packets[i].pos + 16 + ber->second);
        EXPECT_EQ(std::int64_t(entry->length), packets[i].size);
        if (packets[i].pts >= 0)
            EXPECT_EQ(entry->displayPosition, packets[i].pts);
        EXPECT_EQ(entry->keyFrame, packets[i].key);
        const auto data = file.videoDataForIndex(std::uint32_t(i));
        ASSERT_TRUE(data);
        EXPECT_EQ(md5(*data), sums[qsizetype(i)]);
    }
    EXPECT_EQ(file.lastFrameSize(), std::int32_t(packets.back().size));
}

class KvnMXFFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveFFmpeg())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed for the fixtures";
    }
};

TEST_F(KvnMXFFrames, EveryFixtureReadsAsFFmpegReadsIt)
{
    for (const QString& path : {gopFixture(), intraFixture(), soundFixture(), hdFixture()}) {
        ASSERT_FALSE(path.isEmpty());
        // An ASSERT in the helper returns from the helper alone, so the remaining fixtures are
        // still compared after one fails.
        expectFramesAsFFmpeg(path);
    }
}

// With B-frames the frames come in stored order; the display positions put them back.
TEST_F(KvnMXFFrames, StoredOrderWithDisplayPositions)
{
    KvnMXFFile file(gopFixture());
    file.prepareFrameOffsets();
    ASSERT_GE(file.duration(), 4);
    std::vector<std::int64_t> shown;
    for (std::uint32_t i = 0; i < 4; ++i)
        shown.push_back(file.frameEntryForIndex(i)->displayPosition);
    // The second stored frame is shown fourth, after the two that are stored behind it.
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 3, 1, 2}));
}

TEST_F(KvnMXFFrames, C300ShapedFilesReadAsTheirBuilderLaidThemOut)
{
    C300Layout layout;
    layout.frames = mpeg2Frames(10, 3);
    ASSERT_EQ(layout.frames.size(), 10);
    const C300File built = buildC300File(layout);
    const QString path = fixtureDir() + QStringLiteral("/c300shape01.mxf");
    ASSERT_TRUE(writeFile(path, built.bytes));
    // FFmpeg reads it, with the packets where the builder put them.
    const std::vector<Packet> packets = ffprobePackets(path);
    ASSERT_EQ(packets.size(), built.pictureOffsets.size());
    // The packet position is the key's; 16 key bytes and a 4-byte length lie before the picture.
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(packets[i].pos + 20, built.pictureOffsets[i]);
    KvnMXFFile file(path);
    file.prepareFrameOffsets();
    ASSERT_EQ(file.duration(), 10);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(file.frameEntryForIndex(i)->offset, built.pictureOffsets[i]);
        EXPECT_EQ(file.frameEntryForIndex(i)->length, built.pictureLengths[i]);
        EXPECT_EQ(file.frameEntryForIndex(i)->keyFrame, i % 3 == 0);
        EXPECT_EQ(*file.videoDataForIndex(i), layout.frames[qsizetype(i)]);
    }
    expectFramesAsFFmpeg(path);
}

// Frame reads outside the frames, and without a handle, say so and give nothing.
TEST_F(KvnMXFFrames, ReadMessages)
{
    QStringList errors;
    KvnMXF::setErrorSink([&errors](const QString& m) { errors.append(m); });
    KvnMXFFile file(gopFixture());
    EXPECT_FALSE(file.videoDataForIndex(0)); // before preparation: no frames
    file.prepareFrameOffsets();
    EXPECT_FALSE(file.videoDataForIndex(30));
    EXPECT_FALSE(file.videoDataForIndex(0, nullptr, file.frameEntries()));
    KvnMXFFile missing(QStringLiteral("/nonexistent/X01.MXF"));
    missing.prepareFrameOffsets();
    EXPECT_EQ(missing.duration(), 0);
    EXPECT_FALSE(missing.videoDataForIndex(1));
    // The sink refers to the local list, so it is cleared before the list goes out of scope.
    KvnMXF::setErrorSink({});
    // The number in brackets is the last valid index: 29 for 30 frames, -1 for none. The lists
    // must be equal, so preparing the missing file may add no message of its own.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("index 0 out of bounds (-1)"), QStringLiteral("index 30 out of bounds (29)"),
                                   QStringLiteral("no file handle provided"), QStringLiteral("index 1 out of bounds (-1)")}));
}

// A file cut or changed after preparation: the read fails with the position, nothing else.
TEST_F(KvnMXFFrames, ReadOfAFileCutAfterPreparation)
{
    const QString path = fixtureDir() + QStringLiteral("/cut-after.mxf");
    ASSERT_TRUE(writeFile(path, readFile(gopFixture())));
    KvnMXFFile file(path);
    file.prepareFrameOffsets();
    const auto last = file.frameEntryForIndex(29);
    ASSERT_TRUE(last);
    // Ten bytes of the last frame remain: its start is still inside the file, its end is not.
    QFile::resize(path, last->offset + 10);
    QStringList errors;
    KvnMXF::setErrorSink([&errors](const QString& m) { errors.append(m); });
    EXPECT_FALSE(file.videoDataForIndex(29));
    EXPECT_TRUE(file.videoDataForIndex(0));
    KvnMXF::setErrorSink({});
    // The position reported is the start of the frame, not the place where the data runs out.
    EXPECT_EQ(errors, QStringList{QStringLiteral("couldn't read from file at position %1").arg(last->offset)});
}

} // namespace
