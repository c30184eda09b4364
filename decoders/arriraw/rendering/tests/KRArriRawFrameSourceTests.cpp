/*
 * Checks the ARRIRAW frame source on runs of synthetic frames written to a temporary directory.
 * One test registers the format, opens a run through the registry and compares size, rate, time
 * code and pixels; the other opens the source directly and cuts files short. writeRun makes both
 * the files and the KRPlayable that names them, and pixels renders a decoded image to floats for
 * comparison.
 */
#include "decoders/arriraw/rendering/KRArriRawFrameSource.h"
#include "decoders/arriraw/tests/KVARRIRAWTestFrame.h"
#include "mediafiles/XBARISequenceClip.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A run of frames A001C001_0000NN.ari, each frame's index in its mosaic.
KRPlayable writeRun(const QTemporaryDir& dir, int frames, KVARITestFrame frame = {})
{
    for (int n = 0; n < frames; ++n) {
        // n shifts the diagonal pattern of 8-pixel blocks by one step a frame, so neighbouring
        // frames differ. The values run from 256 to 256 + 7 × 400 = 3056, which fits in 12 bits.
        frame.sample = [n](int x, int y) { return std::uint16_t(256 + ((x / 8 + y / 8 + n) % 8) * 400); };
        QByteArray data = frame.frame();
        const char tc[4] = {0x07, 0x56, 0x34, 0x12};
        // The first test reads these four bytes back, in file order, as the time code 07:56:34:12.
        data.replace(424, 4, QByteArray(tc, 4));
        // Index 0 becomes 000001, so the padding and the offset of one must agree with
        // numberOfDigits and startFrame below.
        QFile file(dir.filePath(QStringLiteral("A001C001_%1.ari").arg(n + 1, 6, 10, QLatin1Char('0'))));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    KRPlayable playable;
    playable.prefix = dir.filePath(QStringLiteral("A001C001_"));
    playable.postfix = QStringLiteral(".ari");
    playable.numberOfDigits = 6;
    playable.startFrame = 1;
    playable.endFrameInclusive = frames;
    return playable;
}

std::vector<float> pixels(KPImage& image, int width, int height)
{
    std::vector<float> rgba(std::size_t(width) * std::size_t(height) * 4);
    // A row takes width × 16 bytes: four floats of four bytes for each pixel.
    KPImageContext context;
    EXPECT_TRUE(context.render(image, KPRect{0, 0, double(width), double(height)}, rgba.data(), qsizetype(width) * 16,
                               KPPixelFormat::RGBAf));
    return rgba;
}

} // namespace

TEST(KRArriRawFrameSource, RunFromTheRegistryWithTheLibrarysTimecodeAndSizes)
{
    kvRegisterArriRawFrameSource();
    QTemporaryDir dir;
    const KRPlayable playable = writeRun(dir, 4);
    KPError error;
    auto settings = std::make_shared<KRArriRawImportSettings>();
    std::unique_ptr<KRFrameSource> source = KRFrameSourceRegistry::shared().frameSourceForPlayable(playable, settings, &error);
    ASSERT_TRUE(source) << error.localizedDescription().toStdString();
    EXPECT_EQ(source->frameCount(), 4u);
    EXPECT_EQ(source->pixelSize(), QSizeF(56, 32));
    EXPECT_DOUBLE_EQ(source->frameRate().framesPerSecond, 24.0);
    EXPECT_FALSE(source->pixelsAreSceneLinear());
    QFile first(playable.prefix + "000001.ari");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const auto info = XBARISequenceClip::sequenceInfoForData(first.read(4096));
    ASSERT_TRUE(info);
    EXPECT_EQ(source->timecode(), info->value("ARICameraDataInfoMasterTC").toString().replace(".", ":"));
    EXPECT_EQ(source->timecode(), "07:56:34:12");

    std::shared_ptr<KPImage> a = source->imageForFrameAtIndex(0), b = source->imageForFrameAtIndex(1);
    ASSERT_TRUE(a && b);
    const std::vector<float> pa = pixels(*a, 56, 32), pb = pixels(*b, 56, 32);
    EXPECT_NE(pa, pb);
    for (float v : pa) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
    // Indices count from 0 although the file numbers start at 1: four frames end at index 3.
    EXPECT_FALSE(source->imageForFrameAtIndex(4, &error));

    // Decode modes 2 and 4 are half size.
    for (qint64 mode : {2, 4}) {
        ASSERT_TRUE(settings->setVideoDecodeMode(mode));
        auto half = KRFrameSourceRegistry::shared().frameSourceForPlayable(playable, settings, &error);
        ASSERT_TRUE(half);
        EXPECT_EQ(half->pixelSize(), QSizeF(28, 16)) << mode;
        ASSERT_TRUE(half->imageForFrameAtIndex(3));
    }
}

TEST(KRArriRawFrameSource, DamagedFramesFailThatFrameOnly)
{
    QTemporaryDir dir;
    const KRPlayable playable = writeRun(dir, 3);
    QFile second(playable.prefix + "000002.ari");
    // 5000 bytes keep the 4096-byte header whole but leave 904 bytes of samples, while the 56 × 32
    // active area alone needs 2688 at 12 bits a sample.
    ASSERT_TRUE(second.resize(5000));
    auto source = KRArriRawFrameSource::open(playable, nullptr);
    ASSERT_TRUE(source);
    KPError error;
    EXPECT_FALSE(source->imageForFrameAtIndex(1, &error));
    EXPECT_TRUE(error.localizedFailureReason().contains("KVARRIRAW - frame data truncated"));
    EXPECT_TRUE(source->imageForFrameAtIndex(2));

    QFile first(playable.prefix + "000001.ari");
    // 100 bytes cut into the first frame's header, so opening itself fails; the damage to the
    // second frame did not stop it.
    ASSERT_TRUE(first.resize(100));
    EXPECT_FALSE(KRArriRawFrameSource::open(playable, nullptr, &error));
    EXPECT_TRUE(error.localizedFailureReason().contains("KVARRIRAW - frame data truncated"));
}
