/*
 * Checks the C300 frame source against FFmpeg's own decode of the same files. The fixture encodes
 * a clip spanning two files, and the tests compare plane hashes frame by frame, in seek order and
 * in playing order, so a frame delivered at the wrong position fails as surely as a badly decoded
 * one. Further tests cover which playables are taken, the key-frame interval default, and the
 * extract and decompress operations chained on one frame. Without ffmpeg and ffprobe they are
 * skipped.
 */
#include "decoders/mxf/KvnMXFFileC300.h"
#include "decoders/mxf/rendering/KRC300FrameSource.h"
#include "decoders/mxf/tests/KvnMXFTestSupport.h"
#include "platform/image/KPImage.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace KvnTest;

namespace {

// 1920 × 1080 MPEG-2 4:2:2 in open GOPs of 12 with two B-frames, as NAME01.MXF (60 frames) and
// NAME02.MXF (40 frames, its time code continuing).
QString spannedClip()
{
    QDir().mkpath(fixtureDir() + QStringLiteral("/c300"));
    const auto part = [](const QString& name, int frames, const QString& timecode) {
        return ffmpegFixture(QStringLiteral("c300/") + name, {"-f",        "lavfi",
                                                              "-i",        "testsrc2=size=1920x1080:rate=25",
                                                              "-frames:v", QString::number(frames),
                                                              "-timecode", timecode,
                                                              "-c:v",      "mpeg2video",
                                                              "-pix_fmt",  "yuv422p",
                                                              "-b:v",      "50M",
                                                              "-g",        "12",
                                                              "-bf",       "2",
                                                              "-f",        "mxf"});
    };
    const QString first = part(QStringLiteral("NAME01.MXF"), 60, QStringLiteral("10:00:00:00"));
    // 60 frames at 25 a second are 2 seconds and 10 frames, which is where this time code picks
    // up.
    const QString second = part(QStringLiteral("NAME02.MXF"), 40, QStringLiteral("10:00:02:10"));
    // If either part is missing the whole clip counts as missing, and SetUp() fails on the empty
    // path.
    return first.isEmpty() || second.isEmpty() ? QString() : first;
}

// FFmpeg's own decode of a file: the MD5 of each frame's planes, in display order.
QStringList decodedMD5s(const QString& path)
{
    QStringList sums;
    const QByteArray out = run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"});
    for (const QByteArray& line : out.split('\n')) {
        // framemd5 writes header lines starting with # and then one line per frame, whose last
        // comma-separated field is the hash.
        if (!line.isEmpty() && !line.startsWith('#')) {
            sums << QString::fromLatin1(line.split(',').last().trimmed());
        }
    }
    return sums;
}

KRPlayable moviePlayable(const QString& path)
{
    // The frame rate and key-frame interval are left unset, so open() falls back to its defaults.
    KRPlayable playable;
    playable.playingCateogory = 1;
    playable.movieFilePath = path;
    return playable;
}

class KRC300FrameSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveFFmpeg()) {
            GTEST_SKIP() << "ffmpeg and ffprobe are needed for the fixtures";
        }
        first = spannedClip();
        ASSERT_FALSE(first.isEmpty());
    }
    QString first;
};

} // namespace

TEST_F(KRC300FrameSourceTest, FramesInDisplayOrderMatchFFmpegsDecodeOverBothFiles)
{
    QStringList expected = decodedMD5s(first);
    // Each file is decoded on its own and the lists are joined, 60 + 40 hashes, so expected[60] is
    // the first frame of NAME02.MXF.
    expected += decodedMD5s(QFileInfo(first).dir().filePath(QStringLiteral("NAME02.MXF")));
    ASSERT_EQ(expected.size(), 100);
    kvRegisterC300FrameSource();
    KPError error;
    auto opened = KRFrameSourceRegistry::shared().frameSourceForPlayable(moviePlayable(first), nullptr, &error);
    // The cast is needed to reach the plane hashes and the interval, which KRC300FrameSource adds
    // to the base class.
    auto* source = dynamic_cast<KRC300FrameSource*>(opened.get());
    ASSERT_TRUE(source) << error.localizedDescription().toStdString();
    EXPECT_EQ(source->frameCount(), 100u);
    EXPECT_EQ(source->pixelSize(), QSizeF(1920, 1080));
    EXPECT_EQ(source->keyFrameInterval(), 12);

    // Single frames (11 and 10 lead the second GOP: they need the first), then random seeks,
    // then playing on.
    std::vector<std::uint32_t> order{0, 10, 11, 59, 60, 99};
    // The positions not yet in the order are shuffled with a fixed seed, so a failing seek can be
    // repeated. The first 30 are used, which jump both forwards and backwards.
    std::vector<std::uint32_t> others;
    for (std::uint32_t n = 1; n < 99; ++n) {
        if (std::find(order.begin(), order.end(), n) == order.end()) {
            others.push_back(n);
        }
    }
    std::shuffle(others.begin(), others.end(), std::mt19937(154));
    order.insert(order.end(), others.begin(), others.begin() + 30);
    // This stretch runs over the file boundary at 60, where decoding must carry on from one file
    // into the next.
    for (std::uint32_t n = 40; n < 80; ++n) {
        order.push_back(n);
    }
    for (std::uint32_t n : order) {
        EXPECT_EQ(QString::fromLatin1(source->planesMD5ForFrameAtIndex(n, &error)), expected[int(n)])
            << "frame " << n << " " << error.localizedFailureReason().toStdString();
    }
    std::shared_ptr<KPImage> image = source->imageForFrameAtIndex(99);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent().width, 1920);
    // 100 equals the frame count and is the first index out of range.
    EXPECT_FALSE(source->imageForFrameAtIndex(100, &error));

    // Playing on feeds each stored frame once.
    auto player = KRC300FrameSource::open(moviePlayable(first));
    ASSERT_TRUE(player);
    for (std::uint32_t n = 0; n < 100; ++n) {
        ASSERT_FALSE(player->planesMD5ForFrameAtIndex(n).isEmpty()) << n;
    }
    // The 100 stored frames and the drain at the end make 101 packets. A restart at a key frame
    // during play would feed frames again and go over the limit.
    EXPECT_LE(player->packetsFed(), 100u + 2u);
}

TEST_F(KRC300FrameSourceTest, TakesFirstStreamFilesAndTheIntervalDefault)
{
    struct Case
    {
        const char* name;
        qint64 category;
        bool takes;
    };
    // The paths need not exist, because the decision rests on the name and the category. The
    // suffix is compared with its case, so name01.mxf is refused.
    for (const Case& c : {Case{"/x/NAME01.MXF", 1, true}, Case{"/x/NAME02.MXF", 1, false}, Case{"/x/name01.mxf", 1, false},
                          Case{"/x/NAME01.MXF", 0, false}, Case{"/x/clip.mov", 1, false}}) {
        KRPlayable p = moviePlayable(QString::fromLatin1(c.name));
        p.playingCateogory = c.category;
        EXPECT_EQ(KRC300FrameSource::takesPlayable(p), c.takes) << c.name;
    }
    KRPlayable zero = moviePlayable(first);
    // An interval of 0 is treated like one that isn't set.
    zero.keyFrameInterval = 0;
    EXPECT_EQ(KRC300FrameSource::open(zero)->keyFrameInterval(), 12);
    zero.keyFrameInterval = 15;
    EXPECT_EQ(KRC300FrameSource::open(zero)->keyFrameInterval(), 15);
}

TEST_F(KRC300FrameSourceTest, OperationsExtractAndDecompressOneFrame)
{
    auto reader = std::make_shared<KvnMXFFileC300>(first);
    // The extract operation doesn't prepare the reader, so it is done here.
    reader->prepareFrameOffsets();
    const QStringList packets = ffmpegFrameMD5s(QFileInfo(first).dir().filePath(QStringLiteral("NAME02.MXF")));
    ASSERT_EQ(packets.size(), 40);
    auto extract = std::make_shared<KRMXFFrameExtractOperation>();
    extract->setReader(reader);
    // Index 60 is the first frame after the 60 of NAME01.MXF, so its bytes must equal the first
    // packet of NAME02.MXF.
    extract->setFrameIndex(60);
    extract->start();
    EXPECT_EQ(md5(extract->frameData()), packets.first());

    auto decompress = std::make_shared<KRFrameDecompressOperation>();
    // This frame opens its file and so is an intra frame, which decodes without any other.
    decompress->setFrameData(extract->frameData());
    decompress->start();
    ASSERT_TRUE(decompress->image());
    EXPECT_EQ(decompress->image()->extent().width, 1920);
    EXPECT_EQ(decompress->image()->extent().height, 1080);

    auto damaged = std::make_shared<KRFrameDecompressOperation>();
    // A run of equal non-zero bytes holds no MPEG start code, so the decoder finds no picture in
    // it.
    damaged->setFrameData(QByteArray(100, '\x55'));
    damaged->start();
    EXPECT_FALSE(damaged->image());
}
