/*
 * Checks frame sources against clips and image files that the ffmpeg program makes on the spot,
 * with frame contents that tell a frame's own number, colour or geometry. The tests wrap a path or
 * a numbered prefix in a KRPlayable, let the shared KRFrameSourceRegistry choose and open the
 * source, then ask it for frames and render those into float buffers to compare with values worked
 * out by hand or read back from ffmpeg and ffprobe. Files are kept under the shared
 * SourceTestFixtures or, for deliberately broken input, in a temporary folder. Frames are
 * requested forward, backward and shuffled, because a movie source keeps decoder position and
 * recent frames between requests.
 */
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRCodecManager.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRRenderer.h"
#include "platform/rendering/sources/KRMovieFrameSource.h"
#include "platform/rendering/tests/KRRampClipFixtures.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Sets just the two fields KRMovieFrameSource::takesPlayable() looks at: category 1 and a path
// that is not empty. The path need not be a valid movie; the error tests hand in broken files the
// same way.
KRPlayable sourceTestMovie(const QString& path)
{
    KRPlayable playable;
    playable.playingCateogory = 1;
    playable.movieFilePath = path;
    return playable;
}

// The red value at the centre of a frame.
float sourceTestCentre(const KPImage& image)
{
    const KPRect extent = image.extent();
    float pixel[4] = {};
    // Renders a single pixel, so the stride is 16 bytes: four floats of four bytes. The floor
    // keeps the rect on whole pixels where a side is odd; a 256 × 144 frame is read at (128, 72).
    KPImageContext(1).render(image, {std::floor(extent.width / 2), std::floor(extent.height / 2), 1, 1}, pixel, 16,
                             KPPixelFormat::RGBAf);
    return pixel[0];
}

// One row of the ramp test: the clip's file name, the ffmpeg output options that encode it, and
// the frame size the source must report.
struct RampCodec
{
    const char* file;
    QStringList encoding;
    // A row that leaves this out gets 256 × 144, the size for which the test passes no scaling to
    // rampClip().
    QSizeF size = QSizeF(256, 144);
};

// Intra-only codecs stand beside long-GOP ones (-g 12 -bf 2) because the source treats them
// differently: the former seek for anything but the next frame, the latter may decode up to 12
// frames ahead without a seek. The first row is also used by index in
// EmptySamplesFailOnlyTheirOwnFrames, which needs a codec whose frames do not depend on one
// another, so keep ProRes there.
const RampCodec kRampCodecs[] = {
    {"prores422.mov", {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"}},
    {"prores4444.mov", {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"}},
    {"dnxhr.mov", {"-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"}},
    // DNxHD (not HR) has fixed frame sizes and rates: 1920 × 1080 at 36 Mbit/s at 24 fps.
    {"dnxhd.mov", {"-c:v", "dnxhd", "-b:v", "36M", "-pix_fmt", "yuv422p"}, QSizeF(1920, 1080)},
    {"h264.mov", {"-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p"}},
    {"mpeg2.mxf", {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-g", "12", "-bf", "2", "-b:v", "5M", "-f", "mxf"}},
    {"mjpeg.mov", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}},
};

// Each clip is a grey ramp that brightens by a fixed step per frame, so the centre pixel alone
// tells which frame came back. The same source serves all the orders in turn, which means that
// decoder position and kept frames left by one request are in place for the next.
TEST(KRMovieFrameSource, everyFrameInAnyOrderIsItsOwnFrame)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    auto& fixtures = SourceTestFixtures::shared();
    std::vector<std::uint32_t> shuffled(kSourceTestFrames);
    for (int i = 0; i < kSourceTestFrames; ++i)
        shuffled[size_t(i)] = std::uint32_t(i);
    // The fixed seed repeats the same order from run to run, so a failure can be reproduced.
    // Another standard library may shuffle differently from the same seed.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(61));
    for (const RampCodec& codec : kRampCodecs) {
        SCOPED_TRACE(codec.file);
        // An empty string stands for the default size; the DNxHD row gives "1920:1080".
        const QString size = codec.size == QSizeF(256, 144)
                                 ? QString()
                                 : QStringLiteral("%1:%2").arg(codec.size.width()).arg(codec.size.height());
        const QString file = fixtures.rampClip(QString::fromLatin1(codec.file), codec.encoding, size);
        // With -count_frames ffprobe decodes the stream and counts what comes out, so the figure
        // is independent of the frame count written in the container, which the source prefers.
        const QByteArray counted =
            fixtures.run(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
        // The n-th data line of framemd5 holds the MD5 of frame n's planes.
        QList<QByteArray> md5s;
        for (const QByteArray& line :
             fixtures.run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-f", "framemd5", "-"}).split('\n')) {
            // Lines starting with # are framemd5's header. In the data lines the hash is the last
            // comma-separated field.
            if (!line.isEmpty() && !line.startsWith('#'))
                md5s.append(line.split(',').last().trimmed());
        }
        // Has to stop the test on a mismatch, since the hashes are indexed by frame number further
        // down.
        ASSERT_EQ(md5s.size(), kSourceTestFrames);

        KPError error;
        auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(sourceTestMovie(file), nullptr, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        // ffprobe's CSV output can end in a comma, which would make toUInt() return 0, so commas
        // are taken out first.
        EXPECT_EQ(source->frameCount(), counted.trimmed().replace(",", "").toUInt());
        EXPECT_EQ(source->pixelSize(), codec.size);
        EXPECT_EQ(source->frameRate().framesPerSecond, 24.0);

        std::vector<std::uint32_t> forward, backward;
        for (std::uint32_t n = 0; n < kSourceTestFrames; ++n) {
            forward.push_back(n);
            backward.push_back(kSourceTestFrames - 1 - n);
        }
        // Forward requests mostly continue from the decoder's position, while backward ones
        // exercise seeking and the four kept frames. With a key frame at 24, asking for 35 decodes
        // 24 to 35 and keeps 32 to 35; 34, 33 and 32 then come from memory, and 31 seeks again.
        for (const auto* order : {&forward, &backward, &shuffled}) {
            for (std::uint32_t n : *order) {
                auto image = source->imageForFrameAtIndex(n, &error);
                ASSERT_TRUE(image) << n << ": " << error.localizedFailureReason().toStdString();
                // Neighbouring frames differ by 3/219, about 0.0137, and the tolerance is about
                // 0.0059, less than half of that. An answer one frame off therefore fails, while
                // 8-bit rounding and coding loss pass.
                EXPECT_NEAR(sourceTestCentre(*image), 3.0f * float(n) / 219.0f, 1.5f / 255.0f) << "frame " << n;
            }
        }
        // The MD5 method belongs to KRMovieFrameSource and not to the common interface. The cast
        // is unchecked and relies on the registry answering a movie playable with that class.
        auto& movie = static_cast<KRMovieFrameSource&>(*source);
        // Compares the decoded planes before any colour conversion, so this catches a wrong or
        // damaged decode that the centre pixel's tolerance would let through.
        for (std::uint32_t n : shuffled)
            EXPECT_EQ(movie.decodedPlanesMD5ForFrameAtIndex(n), md5s[int(n)]) << "frame " << n;
        // Valid indices end at kSourceTestFrames - 1, so this is the first one past the end.
        EXPECT_FALSE(source->imageForFrameAtIndex(kSourceTestFrames, &error));
        EXPECT_EQ(error.domain(), KVErrorDomainKorvaneRendering);
        // A request past the end fails that request only.
        EXPECT_TRUE(source->imageForFrameAtIndex(kSourceTestFrames - 1));
        EXPECT_TRUE(source->imageForFrameAtIndex(0));
    }
}

// AVI keeps its frames in decode order without presentation times: with B-frames the decoder's
// output order is the only order. Each frame carries its own index as eight blocks of bits (bit b
// white in the b-th 16-pixel column), burnt in by ffmpeg before encoding.
TEST(KRMovieFrameSource, aviFramesWithBFramesAreInTheirOwnPlaces)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    auto& fixtures = SourceTestFixtures::shared();
    // Must stay at 256 or below, as the index is burnt in as eight bits.
    constexpr std::uint32_t kFrames = 60;
    // Both encoders get two B-frames and a key frame at least every 12 frames, so decode order
    // differs from display order. Where the first packet has a decode time but no presentation
    // time, open() switches the source to counting the decoder's output, and a miscount after a
    // seek shows up here as a shifted index.
    const struct
    {
        const char* file;
        QStringList encoding;
    } cases[] = {{"bframes-h264.avi", {"-c:v", "libx264", "-bf", "2", "-g", "12", "-qp", "8"}},
                 {"bframes-mpeg4.avi", {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "2"}}};
    std::vector<std::uint32_t> forward, backward, shuffled;
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        forward.push_back(n);
        backward.push_back(kFrames - 1 - n);
    }
    shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(17));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = fixtures.path(QString::fromLatin1(c.file));
        // The geq expression paints column floor(X/16) white (235) where that bit of the frame
        // number N is set, and black (16) elsewhere. For N = 5, binary 101, columns 0 and 2 are
        // white: pixels 0 to 15 and 32 to 47.
        fixtures.run(QStringLiteral("ffmpeg"),
                     QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "color=black:s=128x32:r=24", "-vf",
                                 "format=yuv420p,geq=lum='if(mod(floor(N/pow(2,floor(X/16))),2),235,16)':cb=128:cr=128",
                                 "-frames:v", QString::number(kFrames)} +
                         c.encoding + QStringList{file});
        ASSERT_TRUE(QFile::exists(file));
        KPError error;
        auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(sourceTestMovie(file), nullptr, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        EXPECT_EQ(source->frameCount(), kFrames);
        for (const auto* order : {&forward, &backward, &shuffled}) {
            for (std::uint32_t n : *order) {
                auto image = source->imageForFrameAtIndex(n, &error);
                ASSERT_TRUE(image) << n << ": " << error.localizedFailureReason().toStdString();
                std::vector<float> row(128 * 4);
                // Reads one full row half way up the 32-pixel frame: 128 pixels of 16 bytes each.
                KPImageContext(1).render(*image, {0, 16, 128, 1}, row.data(), 128 * 16, KPPixelFormat::RGBAf);
                std::uint32_t index = 0;
                // Samples the middle of each 16-pixel column, x = 16 × bit + 8, away from edges
                // that compression blurs, and takes the green channel. White at x = 8 and x = 40
                // gives 1 + 4 = 5.
                for (int bit = 0; bit < 8; ++bit)
                    if (row[size_t(bit * 16 + 8) * 4 + 1] > 0.5f)
                        index |= 1u << bit;
                EXPECT_EQ(index, n) << "frame " << n;
            }
        }
    }
}

// The RGB of a frame at a point, y counted from the top.
std::array<float, 3> sourceTestPixel(const KPImage& image, int x, int yFromTop)
{
    const KPRect extent = image.extent();
    float pixel[4] = {};
    // The image's y axis runs upwards, so a row counted from the top is turned round: in a frame
    // 144 high, row 72 from the top is y = 71.
    KPImageContext(1).render(image, {double(x), extent.height - 1 - yFromTop, 1, 1}, pixel, 16, KPPixelFormat::RGBAf);
    return {pixel[0], pixel[1], pixel[2]};
}

// Encodes known RGB patches with a chosen YUV matrix and range, then expects the same RGB back.
// Tagged streams must be read by their tags. The two untagged ones differ in size, and each is
// written with the matrix expected for its size: BT.709 at 1280 × 720, BT.601 at 720 × 576. The
// MJPEG row covers full range, which the source sets from the decoder's id.
TEST(KRMovieFrameSource, yuvIsReadWithTheStreamsMatrixAndRange)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    auto& fixtures = SourceTestFixtures::shared();
    const struct
    {
        const char* name;
        int width, height;
        const char* filters; // after the RGB patches
        QStringList encoding;
        // Largest error allowed per channel, in steps of the clip's bit depth: two 10-bit steps
        // for ProRes, one and a half 8-bit steps for the others.
        float tolerance;
    } rows[] = {
        {"prores709.mov",
         256,
         144,
         "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int,format=yuv422p10le,"
         "setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709:range=tv",
         {"-c:v", "prores_ks"},
         2.0f / 1023.0f},
        {"h264-601.mov",
         256,
         144,
         "scale=out_color_matrix=bt601:out_range=tv,format=yuv444p,setparams=colorspace=smpte170m:range=tv",
         {"-c:v", "libx264", "-qp", "0"},
         1.5f / 255.0f},
        {"mjpeg-full.mov",
         256,
         144,
         "scale=out_color_matrix=bt601:out_range=pc,format=yuvj444p",
         {"-c:v", "mjpeg", "-q:v", "1"},
         1.5f / 255.0f},
        {"untagged720.mov",
         1280,
         720,
         "scale=out_color_matrix=bt709:out_range=tv,format=yuv444p",
         {"-c:v", "libx264", "-qp", "0"},
         1.5f / 255.0f},
        {"untagged576.mov",
         720,
         576,
         "scale=out_color_matrix=bt601:out_range=tv,format=yuv444p",
         {"-c:v", "libx264", "-qp", "0"},
         1.5f / 255.0f},
    };
    // 0xBF is 191 and 0x80 is 128, in the order in which the patches are stacked from left to
    // right.
    const std::array<float, 3> expected[] = {
        {191 / 255.0f, 0, 0}, {0, 191 / 255.0f, 0}, {0, 0, 191 / 255.0f}, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = fixtures.path(QString::fromLatin1(row.name));
        // Four patches drawn in RGB: 75 % red, green and blue, then grey 128.
        QStringList arguments{"-v", "error", "-y"};
        // Each colour becomes an ffmpeg input of its own, a quarter of the frame wide; the filter
        // graph below refers to them as [0] to [3].
        for (const char* colour : {"0xBF0000", "0x00BF00", "0x0000BF", "0x808080"})
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << QStringLiteral("color=c=%1:s=%2x%3,format=rgb24").arg(colour).arg(row.width / 4).arg(row.height);
        arguments << "-filter_complex" << QStringLiteral("[0][1][2][3]hstack=4,%1").arg(row.filters) << "-frames:v"
                  << "1" << row.encoding << file;
        fixtures.run("ffmpeg", arguments);
        KPError error;
        auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(sourceTestMovie(file), nullptr, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        auto image = source->imageForFrameAtIndex(0, &error);
        ASSERT_TRUE(image) << error.localizedFailureReason().toStdString();
        for (int patch = 0; patch < 4; ++patch) {
            // Takes the centre of each patch, where chroma subsampling at the borders has no
            // effect. At a width of 256 the patches are 64 wide and x is 32, 96, 160 and 224.
            const auto pixel = sourceTestPixel(*image, (2 * patch + 1) * row.width / 8, row.height / 2);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[size_t(c)], expected[patch][size_t(c)], row.tolerance)
                    << "patch " << patch << " channel " << c;
        }
    }
}

// A decoded frame is converted as it is rendered, and resampled in its own samples before the
// conversion: through the render flip, a shrink, an enlargement and a turn, and for rects that
// start at odd columns, its pixels are those of the same steps on its full-size conversion.
TEST(KRMovieFrameSource, framesResampledBeforeTheirConversionKeepTheirPixels)
{
    // Two routes are compared: the decoded frame transformed and rendered directly, and a float
    // bitmap of its full-size rendering put through the same transform. The clips cover 4:2:0,
    // 4:2:2 and 4:4:4 with alpha, since the first route has to line up chroma planes of different
    // sizes.
    SOURCE_TEST_NEEDS_FFMPEG();
    auto& fixtures = SourceTestFixtures::shared();
    const struct
    {
        const char* name;
        QStringList encoding;
    } clips[] = {{"pattern420.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
                 {"pattern422.mov", {"-c:v", "prores_ks", "-profile:v", "2"}},
                 {"pattern4444.mov", {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"}}};
    // The offsets bring flipped images back into view: 90 is the full height, and 40.5 is 0.45 ×
    // 90. The turn uses 0.8 and 0.6, whose squares add up to 1, so it rotates without scaling.
    const struct
    {
        const char* name;
        KPAffineTransform transform;
        KPRect rect;
    } steps[] = {{"render flip", {1, 0, 0, -1, 0, 90}, {3, 5, 151, 80}},
                 {"shrink", {0.3, 0, 0, 0.3, 0.5, 0}, {1, 0, 47, 27}},
                 {"shrink and flip", {0.45, 0, 0, -0.45, 0, 40.5}, {0, 0, 72, 41}},
                 {"enlargement", {2.5, 0, 0, 2.5, -7, -3}, {5, 9, 201, 77}},
                 {"turn", {0.8, 0.6, -0.6, 0.8, 60, 0}, {0, 0, 180, 130}}};
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        const QString file = fixtures.path(QString::fromLatin1(clip.name));
        fixtures.run("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x90", "-frames:v", "1"} +
                                   clip.encoding + QStringList{file});
        KPError error;
        auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(sourceTestMovie(file), nullptr, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        const auto frame = source->imageForFrameAtIndex(0, &error);
        ASSERT_TRUE(frame) << error.localizedFailureReason().toStdString();
        // 16 bytes a pixel, four floats, so that the reference is not rounded to 8 bits before it
        // is transformed.
        QByteArray converted(160 * 90 * 16, Qt::Uninitialized);
        ASSERT_TRUE(KPImageContext().render(*frame, {0, 0, 160, 90}, converted.data(), 160 * 16, KPPixelFormat::RGBAf));
        const auto bitmap = KPImage::imageWithBitmap(converted, 160, 90, 160 * 16, KPPixelFormat::RGBAf);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const int count = int(step.rect.width * step.rect.height) * 4;
            // The two buffers start with different values, so a pixel that neither rendering
            // writes differs by 1 and fails the comparison.
            std::vector<float> ours(size_t(count), -1.0f), theirs(size_t(count), -2.0f);
            const qsizetype stride = qsizetype(step.rect.width) * 16;
            ASSERT_TRUE(KPImageContext().render(*frame->imageByApplyingTransform(step.transform), step.rect, ours.data(),
                                                stride, KPPixelFormat::RGBAf));
            ASSERT_TRUE(KPImageContext().render(*bitmap->imageByApplyingTransform(step.transform), step.rect, theirs.data(),
                                                stride, KPPixelFormat::RGBAf));
            float worst = 0.0f;
            for (int i = 0; i < count; ++i)
                worst = std::max(worst, std::fabs(ours[size_t(i)] - theirs[size_t(i)]));
            // Allows for float rounding only; one 8-bit step is about 0.0039, nearly two hundred
            // times as much.
            EXPECT_LT(worst, 2e-5f);
        }
    }
}

// Describes a sequence without touching the disk, so it can also name files that do not exist. The
// end frame is inclusive: start 86400 with 8 frames ends at 86407.
KRPlayable sourceTestSequence(const QString& prefix, int digits, qint64 start, qint64 frames, const QString& postfix)
{
    KRPlayable playable;
    playable.playingCateogory = 0;
    playable.prefix = prefix;
    playable.numberOfDigits = digits;
    playable.startFrame = start;
    playable.endFrameInclusive = start + frames - 1;
    playable.postfix = postfix;
    return playable;
}

// A sequence of frames whose RGB values are 3n (8-bit) as image files.
KRPlayable sourceTestRampSequence(const QString& name, const QString& postfix, int digits, qint64 start, int frames,
                                  const QStringList& encoding)
{
    auto& fixtures = SourceTestFixtures::shared();
    const QString folder = fixtures.path(name);
    QDir().mkpath(folder);
    // The folder and the files share the name, giving for example dpx10/dpx10.0086400.dpx.
    const QString prefix = folder + QStringLiteral("/") + name + QStringLiteral(".");
    // The filter's N counts from 0 whatever -start_number says, which alters the file names only,
    // so frame n holds 3n even when its file is numbered 86400 + n. The colour source lasts one
    // second at 24 fps, so up to 24 frames can be asked for.
    fixtures.run(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                             "color=c=black:s=64x36:r=24:d=1,format=rgb24,geq=r='3*N':g='3*N':b='3*N'", "-frames:v",
                             QString::number(frames), "-start_number", QString::number(start)} +
                     encoding +
                     QStringList{prefix + QStringLiteral("%0") + QString::number(digits) + QStringLiteral("d") + postfix});
    return sourceTestSequence(prefix, digits, start, frames, postfix);
}

// The rows vary padding, first number and file format together, so that an index mistaken for a
// file number, or a wrong padding width, leads to a missing file or a wrong grey.
TEST(KRImageSequenceFrameSource, framesAreNumberedFromTheStartFrame)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    const struct
    {
        const char* name;
        const char* postfix;
        int digits;
        qint64 start;
        QStringList encoding;
    } sequences[] = {{"dpx10", ".dpx", 7, 86400, {"-pix_fmt", "gbrp10le"}},
                     {"tiff16", ".tiff", 4, 1, {"-pix_fmt", "rgb48le"}},
                     {"png8", ".png", 3, 0, {"-pix_fmt", "rgb24"}}};
    for (const auto& row : sequences) {
        SCOPED_TRACE(row.name);
        const KRPlayable playable = sourceTestRampSequence(QString::fromLatin1(row.name), QString::fromLatin1(row.postfix),
                                                           row.digits, row.start, 8, row.encoding);
        KPError error;
        auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(playable, nullptr, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        EXPECT_EQ(source->frameCount(), 8u);
        EXPECT_EQ(source->pixelSize(), QSizeF(64, 36));
        // Starts at the last frame, jumps back, then ends with two neighbours, so the result
        // cannot depend on reading in order.
        for (std::uint32_t n : {7u, 0u, 3u, 4u}) {
            auto image = source->imageForFrameAtIndex(n, &error);
            ASSERT_TRUE(image) << error.localizedFailureReason().toStdString();
            // One 10-bit step of tolerance, against about twelve such steps between neighbouring
            // frames.
            EXPECT_NEAR(sourceTestCentre(*image), 3.0f * float(n) / 255.0f, 1.0f / 1023.0f) << n;
        }
    }
    // Pins down the naming itself: 86400 + 7, padded to seven digits.
    EXPECT_TRUE(QFile::exists(SourceTestFixtures::shared().path("dpx10/dpx10.0086407.dpx")));
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. A failure here ends the
// helper, not the test that called it. The file is flushed and closed as it goes out of scope, so
// the bytes can be read once the call returns.
void sourceTestWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(KRFrameSources, badInputGivesANamedErrorForThatFrameOrSource)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    auto& fixtures = SourceTestFixtures::shared();
    auto& registry = KRFrameSourceRegistry::shared();
    // Declared before the sources that read from it, so they are destroyed first and have closed
    // their files by the time the folder is deleted.
    QTemporaryDir folder;

    // Sources that cannot open.
    sourceTestWrite(folder.filePath("empty.mov"), QByteArray());
    QByteArray noise(100000, '\0');
    // A fixed seed gives the same bytes on each run.
    std::mt19937 random(7);
    for (char& c : noise)
        c = char(random());
    sourceTestWrite(folder.filePath("noise.mov"), noise);
    // MPEG-4 is among the codecs the movie source takes, so it is the Matroska container alone
    // that gets this file refused.
    fixtures.run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=24:d=1", "-c:v", "mpeg4",
                            folder.filePath("other.mkv")});
    const struct
    {
        const char* name;
        KRPlayable playable;
        qint64 code;
        // Left empty where the text is not compared, as with messages that carry FFmpeg's own
        // wording. The sequence's reason has two dots because its prefix ends in one and its
        // postfix starts with one.
        QString reason;
    } unopened[] = {
        {"zero-byte file", sourceTestMovie(folder.filePath("empty.mov")), KRRenderingErrorDecoding, QString()},
        {"random bytes", sourceTestMovie(folder.filePath("noise.mov")), KRRenderingErrorDecoding, QString()},
        {"a container no format takes", sourceTestMovie(folder.filePath("other.mkv")), KRRenderingErrorNoDecoder,
         "No decoder for " + folder.filePath("other.mkv")},
        {"a sequence of an unknown type", sourceTestSequence("/frames/A.", 4, 0, 10, ".xyz"), KRRenderingErrorNoDecoder,
         "No decoder for /frames/A..xyz"},
        {"a missing first frame", sourceTestSequence(folder.filePath("none."), 4, 0, 10, ".dpx"), KRRenderingErrorDecoding,
         QString()},
    };
    for (const auto& row : unopened) {
        SCOPED_TRACE(row.name);
        KPError error;
        EXPECT_FALSE(registry.frameSourceForPlayable(row.playable, nullptr, &error));
        EXPECT_EQ(error.domain(), KVErrorDomainKorvaneRendering);
        EXPECT_EQ(error.code(), row.code) << error.localizedFailureReason().toStdString();
        if (!row.reason.isEmpty()) {
            EXPECT_EQ(error.localizedFailureReason(), row.reason);
        }
    }

    // A sequence with a missing frame, a frame of another size and an absurd DPX header: those
    // frames fail, the others decode.
    const KRPlayable sequence = sourceTestRampSequence("damaged", ".dpx", 7, 86400, 8, {"-pix_fmt", "gbrp10le"});
    // Builds a frame's path the way the sequence does; n = 3 gives the number 0086403.
    auto frameFile = [&](int n) { return sequence.prefix + QString::number(86400 + n).rightJustified(7, '0') + ".dpx"; };
    QFile::remove(frameFile(3));
    // Overwrites frame 5 with a 32 × 18 image, while the sequence's size is set by its first
    // frame, 64 × 36.
    fixtures.run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=s=32x18", "-frames:v", "1", "-pix_fmt",
                            "gbrp10le", frameFile(5)});
    QFile six(frameFile(6));
    // ReadWrite keeps the existing contents, so only the eight bytes written below change and the
    // rest of the DPX file stays as it was.
    ASSERT_TRUE(six.open(QIODevice::ReadWrite));
    six.seek(772); // pixels per line, lines per element (big-endian)
    six.write(QByteArray::fromHex("7fffffff7fffffff"));
    // Flushes the patch to disk before the source reads the file.
    six.close();
    KPError error;
    // Opening succeeds in spite of the damage because only the first frame has to decode for that,
    // and frame 0 is intact.
    auto source = registry.frameSourceForPlayable(sequence, nullptr, &error);
    ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
    // 3 is missing, 5 has the wrong size, 6 has the damaged header, and 8 is one past the last
    // index.
    for (std::uint32_t n : {3u, 5u, 6u, 8u}) {
        // Cleared on each round so that the code checked below belongs to this frame and not to
        // the one before.
        error = KPError();
        EXPECT_FALSE(source->imageForFrameAtIndex(n, &error)) << n;
        EXPECT_EQ(error.code(), KRRenderingErrorDecoding) << n;
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    }
    // The error still holds the result of the loop's last request, frame 8.
    EXPECT_TRUE(error.localizedFailureReason().contains("past the sequence"));
    for (std::uint32_t n : {2u, 4u, 7u})
        EXPECT_TRUE(source->imageForFrameAtIndex(n)) << n;

    // A movie cut inside its last GOP: the frames before it still decode.
    const QString whole = fixtures.rampClip(
        "faststart.mov", {"-c:v", "libx264", "-g", "12", "-bf", "2", "-movflags", "+faststart", "-pix_fmt", "yuv420p"});
    QFile input(whole);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    const QByteArray bytes = input.readAll();
    // Drops the last twentieth of the file. With +faststart the index sits at the front, so the
    // cut costs frame data only and the movie still opens.
    sourceTestWrite(folder.filePath("cut.mov"), bytes.left(bytes.size() - bytes.size() / 20));
    auto cut = registry.frameSourceForPlayable(sourceTestMovie(folder.filePath("cut.mov")), nullptr, &error);
    ASSERT_TRUE(cut) << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(cut->imageForFrameAtIndex(10));
    // The results are ignored on purpose, as which of these late frames survive depends on where
    // the cut falls. The requests have to return, and the source must still give frame 0
    // afterwards.
    for (std::uint32_t n = 48; n < cut->frameCount(); ++n)
        cut->imageForFrameAtIndex(n, &error);
    EXPECT_TRUE(cut->imageForFrameAtIndex(0));
}

} // namespace

namespace {

// Makes no clips and so does without SOURCE_TEST_NEEDS_FFMPEG, unlike the other tests here.
TEST(KRCodecManager, xdcamChecksFollowTheInstalledCodecs)
{
    // FFmpeg encodes XDCAM HD422 ('xd5e', mpeg2video) and has no decoder for the Canon XF tag.
    EXPECT_TRUE(KRCodecManager::isAppleXDCAMCodecInstalled());
    EXPECT_FALSE(KRCodecManager::isCanonXDCAMCodecInstalled());
    EXPECT_TRUE(KRRenderer::canRender());
}

} // namespace

namespace {
// A copy of the movie whose sample table gives the samples first … last a size of zero, as a
// damaged card leaves it; the samples after them in the same chunk are misread as well.
QString sourceTestWithEmptySamples(const QString& movie, const QString& copy, int first, int last)
{
    QFile in(movie);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray data = in.readAll();
    const qsizetype stsz = data.indexOf("stsz");
    if (stsz < 0)
        return QString();
    // The offset counts from the letters "stsz": 4 bytes for the type itself, 4 for version and
    // flags, 4 for the common sample size and 4 for the sample count, then one 4-byte size per
    // sample. Sample 10 is therefore at 16 + 40 = 56.
    const auto entry = [&](int k) { return stsz + 16 + 4 * k; };
    // Stops before an entry that would run past the end of the data.
    for (int k = first; k <= last && entry(k) + 4 <= data.size(); ++k)
        for (int b = 0; b < 4; ++b)
            data[entry(k) + b] = 0;
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return QString();
    return copy;
}
} // namespace

// Every frame FFmpeg decodes from a movie with empty samples decodes here too, to the same
// planes, in any order; the damaged ones fail each on its own.
TEST(KRMovieFrameSource, EmptySamplesFailOnlyTheirOwnFrames)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    auto& fixtures = SourceTestFixtures::shared();
    const QString intact = fixtures.rampClip(QStringLiteral("prores422.mov"), kRampCodecs[0].encoding);
    // Samples 10 to 19 lose their sizes. ProRes frames are independent of one another, so the
    // frames before them are not affected.
    const QString damaged =
        sourceTestWithEmptySamples(intact, fixtures.path(QStringLiteral("prores422-empty-samples.mov")), 10, 19);
    ASSERT_FALSE(damaged.isEmpty());
    // framemd5 prints the frames FFmpeg decodes with their time stamps in frames (1/24).
    QMap<int, QByteArray> decodable;
    QProcess ffmpeg;
    // passthrough hands on each decoded frame with its own time stamp, without filling the gap or
    // dropping any, so the stamps can serve as frame numbers.
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {"-v", "quiet", "-i", damaged, "-fps_mode", "passthrough", "-f", "framemd5", "-"});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        // A data line has six fields: stream, decode time, presentation time, duration, size and
        // hash. The third is the frame number used as the key, the sixth the hash.
        if (!line.startsWith('#') && fields.size() == 6)
            decodable.insert(fields[2].trimmed().toInt(), fields[5].trimmed());
    }
    ASSERT_EQ(decodable.firstKey(), 0);
    // Frames 0 to 9 lie before the damage, so fewer than ten would mean that the comparison below
    // has too little to stand on.
    ASSERT_GE(decodable.size(), 10);

    KPError error;
    auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(sourceTestMovie(damaged), nullptr, &error);
    ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
    auto& movie = static_cast<KRMovieFrameSource&>(*source);
    // Runs over the source's full count, damaged frames included, since those must be asked for as
    // well.
    std::vector<std::uint32_t> order(source->frameCount());
    for (std::uint32_t n = 0; n < order.size(); ++n)
        order[n] = n;
    std::vector<std::uint32_t> backward(order.rbegin(), order.rend());
    // Going backward, a damaged frame can make the source step back. If the first frame decoded
    // after seeking to 15 is already past it, the next tries start at 14, 12 and 8, the step
    // doubling each time, until decoding starts before 15 and runs past it without finding it.
    for (const auto* frames : {&order, &backward}) {
        for (std::uint32_t n : *frames) {
            KPError frameError;
            const QByteArray md5 = movie.decodedPlanesMD5ForFrameAtIndex(n, &frameError);
            if (decodable.contains(int(n))) {
                EXPECT_EQ(md5, decodable.value(int(n)))
                    << "frame " << n << ": " << frameError.localizedFailureReason().toStdString();
            } else {
                EXPECT_TRUE(md5.isEmpty()) << "frame " << n;
                // The space after the number keeps "Frame 1" from matching "Frame 10". Naming the
                // frame also tells this failure from the general message that the movie cannot be
                // decoded.
                EXPECT_TRUE(frameError.localizedFailureReason().contains(QStringLiteral("Frame %1 ").arg(n)))
                    << frameError.localizedFailureReason().toStdString();
            }
        }
    }
}
