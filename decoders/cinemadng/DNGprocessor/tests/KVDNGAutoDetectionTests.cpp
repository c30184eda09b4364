/*
 * Checks the combined detection of white balance and exposure, first from DNG files written to a
 * temporary directory and then from a float image in memory. sceneWriter builds a raw scene of
 * known temperature, the operation decodes and measures it, and the results are compared with that
 * temperature. The tests read results and errors straight after start() or detect(), so both calls
 * must have finished their work on return. Failures are told apart by their reason text.
 */
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "decoders/cinemadng/sequence/KRCinemaDNGAutoDetection.h"
#include "platform/core/KPClassRegistry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace matrixOps;

namespace {

const std::vector<double> kDetectXYZToCamera = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};

// A grey card lit at `kelvin` with six small colour patches, as the camera sees it, mosaicked in
// the order of `pattern`; AsShotNeutral says 6000 K.
KVDNGTestWriter sceneWriter(float kelvin, std::vector<uint8_t> pattern = {1, 0, 2, 1})
{
    floatArray x(9);
    for (size_t i = 0; i < 9; ++i) {
        x[i] = float(kDetectXYZToCamera[i]);
    }
    floatArray grey = multiplyMatrix(x, ColorTemperatureToXYZ(kelvin), 3);
    // Puts green at 0.08 of white, dark enough that the exposure has to be raised, while the
    // ratios between the channels still carry the temperature.
    grey *= 0.08f / grey[1];
    const floatArray asShot = multiplyMatrix(x, ColorTemperatureToXYZ(6000.0f), 3);
    KVDNGTestWriter w(192, 128, 16);
    w.setWhiteLevel({65535});
    w.setCFAPattern(pattern);
    w.setColorMatrix1(kDetectXYZToCamera);
    w.setCalibrationIlluminant1(21);
    // The tag must disagree with the scene, or a detection that merely read it would pass. In
    // mireds 6000 K is 166.7; the nearest tested scene, 5600 K, is 178.6, which is outside the
    // tolerance of 10.
    w.setAsShotNeutral({asShot[0] / asShot[1], 1.0, asShot[2] / asShot[1]});
    // Captured by value, since grey and pattern are locals that end before the returned writer is
    // used.
    w.setSamples([grey, pattern](uint32_t px, uint32_t py) {
        float rgb[3] = {grey[0], grey[1], grey[2]};
        // Six patches, 14 wide at a pitch of 20, from x = 30 to 143 in rows 30 to 43. For px = 55,
        // k is 1 and the remainder 5 lies inside the patch; a remainder of 14 to 19 is the grey
        // gap.
        if (py >= 30 && py < 44 && px >= 30 && px < 150 && (px - 30) % 20 < 14) {
            const int k = int(px - 30) / 20;
            for (int c = 0; c < 3; ++c) {
                // Brightens one channel per patch: red for k = 0, blue for k = 1, green for k = 2,
                // and the same again for 3 to 5.
                rgb[c] = ((k + c) % 3 == 0) ? 0.3f : 0.03f;
            }
        }
        const int colour = pattern[(py & 1) * 2 + (px & 1)];
        // The clamp keeps a value within 16 bits. The grey card's green becomes 0.08 · 65535 =
        // 5242.8, rounded to 5243.
        return uint32_t(std::lround(std::min(1.0f, rgb[colour]) * 65535.0f));
    });
    return w;
}

} // namespace

TEST(KVDNGAutoDetection, FromFileFindsTheSceneTemperatureForEveryOrder)
{
    QTemporaryDir dir;
    const std::vector<std::vector<uint8_t>> patterns = {{1, 0, 2, 1}, {0, 1, 1, 2}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    for (float kelvin : {2800.0f, 3200.0f, 4300.0f, 5600.0f, 6500.0f}) {
        for (const auto& pattern : patterns) {
            // Leaves 8 of the 20 combinations: four orders at 4300 K and one order at each of the
            // other four temperatures.
            if (kelvin != 4300.0f && pattern != patterns[0]) {
                continue; // every order once, every temperature in the first
            }
            const QString path = dir.path() + QStringLiteral("/scene.dng");
            // The same path serves each round, so the previous scene is removed before the next is
            // written.
            QFile::remove(path);
            ASSERT_TRUE(sceneWriter(kelvin, pattern).write(path.toStdString()));
            auto op = std::make_shared<KRCinemaDNGAutoDetectionFromFileOperation>(path);
            op->start();
            ASSERT_FALSE(op->isFailed()) << op->error().localizedFailureReason().toStdString();
            EXPECT_NEAR(1e6 / op->whiteBalance(), 1e6 / kelvin, 10.0)
                << kelvin << " K as " << op->whiteBalance() << ", pattern " << int(pattern[0]) << int(pattern[1]);
            // The grey card's green (0.08 of white, developed with a largest row sum of 1) is
            // brought to the lower edge of the target band.
            EXPECT_GT(op->exposure(), 1.0f);
            EXPECT_LT(op->exposure(), 12.0f);
        }
    }
}

TEST(KVDNGAutoDetection, FromFileTakesTheActiveAreaSize)
{
    // An active area smaller than the image: the frame is read as inputCols × inputRows, so its
    // rows are not sheared and the grey card is still found at its temperature.
    QTemporaryDir dir;
    KVDNGTestWriter w = sceneWriter(3200.0f);
    // Top, left, bottom, right: 120 rows of 176 samples out of 128 rows of 192. The offsets 2 and
    // 4 are even, so the area starts on the same colour of the pattern as the image does.
    w.setActiveArea(2, 4, 122, 180);
    const QString path = dir.path() + QStringLiteral("/active.dng");
    ASSERT_TRUE(w.write(path.toStdString()));
    auto op = std::make_shared<KRCinemaDNGAutoDetectionFromFileOperation>(path);
    op->start();
    ASSERT_FALSE(op->isFailed()) << op->error().localizedFailureReason().toStdString();
    EXPECT_NEAR(1e6 / op->whiteBalance(), 1e6 / 3200.0, 10.0);
}

TEST(KVDNGAutoDetection, FromFileFailuresStopAtTheirStep)
{
    QTemporaryDir dir;
    auto missing = std::make_shared<KRCinemaDNGAutoDetectionFromFileOperation>(dir.path() + "/none.dng");
    missing->start();
    EXPECT_TRUE(missing->isFailed());
    EXPECT_EQ(missing->error().domain(), "DNGDecode");
    EXPECT_EQ(missing->error().code(), 1);
    EXPECT_TRUE(missing->error().localizedFailureReason().startsWith("file does not exist at path: " + dir.path()));

    const QString junk = dir.path() + "/junk.dng";
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a tiff at all");
    // Closed before the operation opens the path, so that the bytes are in the file and not still
    // buffered.
    f.close();
    auto bad = std::make_shared<KRCinemaDNGAutoDetectionFromFileOperation>(junk);
    bad->start();
    EXPECT_TRUE(bad->isFailed());
    EXPECT_FALSE(bad->error().localizedFailureReason().isEmpty());
    // After a failure both results still read 0, so a caller has to ask isFailed() before using
    // them.
    EXPECT_EQ(bad->whiteBalance(), 0.0f);
    EXPECT_EQ(bad->exposure(), 0.0f);

    // A three-colour pattern that is not 2 × 2 RGB is refused by name.
    const QString odd = dir.path() + "/odd.dng";
    ASSERT_TRUE(sceneWriter(5000.0f, {1, 0, 3, 1}).write(odd.toStdString()));
    auto refused = std::make_shared<KRCinemaDNGAutoDetectionFromFileOperation>(odd);
    refused->start();
    EXPECT_TRUE(refused->isFailed());
    EXPECT_EQ(refused->error().localizedFailureReason(), "KVCinemaDNG - unsupported CFA pattern");

    // Too small to sample: the white balance's own reason.
    KVDNGTestWriter tiny(32, 32, 16);
    tiny.setWhiteLevel({65535});
    tiny.setColorMatrix1(kDetectXYZToCamera);
    tiny.setCalibrationIlluminant1(21);
    tiny.setSamples([](uint32_t, uint32_t) { return 10000u; });
    const QString small = dir.path() + "/small.dng";
    ASSERT_TRUE(tiny.write(small.toStdString()));
    auto none = std::make_shared<KRCinemaDNGAutoDetectionFromFileOperation>(small);
    none->start();
    EXPECT_TRUE(none->isFailed());
    EXPECT_EQ(none->error().localizedFailureReason(), "KVCinemaDNG - no usable samples for white balance");
}

TEST(KVDNGAutoDetection, DetectOnAnImage)
{
    std::vector<float> px(size_t(100) * 100 * 4, 0.1f);
    // The record points into px, which has to stay alive and unresized until detection is over.
    KR_CinemaDNGDebayeringImage image{100, 100, 4, 32, 0, 0, px.data()};
    KR_CinemaDNGAutoDetectionOperation detection(image, 5000.0f, std::nullopt);
    detection.setAutoExpo_exposureThresholdLo(0.2);
    EXPECT_NEAR(detection.autoExposure().exposureThresholdLo, 0.2f, 1e-7);
    detection.detect();
    ASSERT_TRUE(detection.isResultAvailable());
    // The 1024 middle pixels weigh 5 and the rest 1, which makes 14096 · 0.1 = 1409.6. Divided by
    // 9999 · 13 / 9 = 14443 this is 0.0976, and 0.2 / 0.0976 = 2.049.
    EXPECT_NEAR(detection.autoWhiteBalanceColorTemp(), 5000.0f, 20.0f);
    // 0.2 over the mean 0.1, a little more since the middle holds 32 × 32 of the assumed ninth.
    EXPECT_NEAR(detection.autoExposureFactor(), 2.0492f, 1e-3f);
    EXPECT_EQ(px[0], 0.1f) << "the input is the caller's and unchanged";

    // A colour matrix of eight values cannot be applied, and detection then ends without a result
    // instead of measuring the unconverted image.
    KR_CinemaDNGAutoDetectionOperation eight(image, 5000.0f, QVariantList{1, 0, 0, 0, 1, 0, 0, 0});
    eight.detect();
    EXPECT_FALSE(eight.isResultAvailable());

    KR_CinemaDNGDebayeringImage none = image;
    none.imageBuffer = nullptr;
    KR_CinemaDNGAutoDetectionOperation empty(none, 5000.0f, std::nullopt);
    empty.detect();
    EXPECT_FALSE(empty.isResultAvailable());

    // Both classes are known by name.
    EXPECT_TRUE(KPClassRegistry::shared().createInstance(QStringLiteral("KR_CinemaDNGAutoDetectionOperation")));
    EXPECT_TRUE(KPClassRegistry::shared().createInstance(QStringLiteral("KRCinemaDNGAutoDetectionFromFileOperation")));
}
