/*
 * Checks the frame source against DNG files written into temporary directories, so each expected
 * value follows from the samples put in. The helpers compute how a made-up camera responds to a
 * grey under a chosen light and store that as a mosaic; a correct matrix must turn it back into
 * equal channels. The tests then follow a frame through opening, the registry, the renderer and
 * the banded image layer, and compare the two debayers. One test takes its file from a Python
 * library, so that the reader is not checked against this project's writer alone.
 */
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"
#include "platform/core/KPError.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFrameRenderer.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimelineItem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

// XYZ to camera RGB of a made-up camera, for D65.
const std::vector<double> colorMatrix = {0.9, -0.25, -0.1, -0.45, 1.3, 0.12, -0.05, 0.2, 0.55};

// Multiplies the row-major colorMatrix by an XYZ colour, which is the opposite direction to the
// matrix under test.
std::valarray<float> cameraResponse(const std::valarray<float>& xyz)
{
    std::valarray<float> c(0.0f, 3);
    for (size_t i = 0; i < 3; ++i) {
        c[i] = float(colorMatrix[3 * i] * xyz[0] + colorMatrix[3 * i + 1] * xyz[1] + colorMatrix[3 * i + 2] * xyz[2]);
    }
    return c;
}

// A 12-bit RGGB frame of a uniform grey lit at the given temperature and shot with that white
// balance: each sample is the camera's response to the grey.
KVDNGTestWriter greyFrame(float kelvin, float grey)
{
    std::valarray<float> white = matrixOps::ColorTemperatureToXYZ(kelvin);
    // Sets Y to 1, so that multiplying the white by a grey gives a patch of that reflectance.
    white /= white[1];
    const std::valarray<float> neutral = cameraResponse(white);
    const std::valarray<float> patch = cameraResponse(white * grey);
    // The sensor is 40 × 24. The active area given as top, left, bottom, right is 32 × 20, and the
    // crop of 28 × 16 at (2, 2) inside it leaves a border of two pixels on all sides.
    KVDNGTestWriter w(40, 24, 12);
    w.setActiveArea(2, 4, 22, 36);
    w.setDefaultCrop(2, 2, 28, 16);
    w.setBlackLevel({256});
    w.setWhiteLevel({4095});
    w.setColorMatrix1(colorMatrix);
    w.setCalibrationIlluminant1(21);
    // Scaled so that the largest channel is 1. The patch is not scaled with it, which matters for
    // the level expected in the output.
    w.setAsShotNeutral({neutral[0] / neutral.max(), neutral[1] / neutral.max(), neutral[2] / neutral.max()});
    w.setFrameRate(25, 1);
    // The patch is captured by value because the writer calls this function after greyFrame has
    // returned.
    w.setSamples([patch](uint32_t x, uint32_t y) {
        // The active area starts at an even row and column: RGGB there.
        const int colour = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
        // Maps 0 to black and 1 to white: a response of 0.3 is stored as 256 + 0.3 × 3839, rounded
        // to 1408.
        return uint32_t(std::lround(256.0 + double(patch[size_t(colour)]) * (4095.0 - 256.0)));
    });
    return w;
}

// A failed write is recorded by EXPECT but does not end the test; the path is returned all the
// same and opening it then fails.
QString write(const QTemporaryDir& dir, const QString& name, const KVDNGTestWriter& w)
{
    const QString path = dir.path() + "/" + name;
    EXPECT_TRUE(w.write(path.toStdString()));
    return path;
}

} // namespace

// A warm and a cooler light have to give the same neutral result, since each file carries the
// white it was shot with.
TEST(KRCinemaDNGFrameSource, AGreyShotAtItsWhiteComesOutGrey)
{
    for (const float kelvin : {3200.0f, 5600.0f}) {
        SCOPED_TRACE(kelvin);
        QTemporaryDir dir;
        const QString path = write(dir, "A001_000000.dng", greyFrame(kelvin, 0.3f));
        KPError error;
        // A rate of 0 leaves the choice to the file, hence the 25 expected below.
        auto source = KRCinemaDNGFrameSource::openFiles({path}, 0, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        EXPECT_EQ(source->pixelSize(), QSizeF(28, 16));
        EXPECT_EQ(source->frameRate().framesPerSecond, 25.0);
        EXPECT_TRUE(source->pixelsAreSceneLinear());
        // greyFrame writes no TimeCodes, and that gives an empty string, not zeros.
        EXPECT_EQ(source->timecode(), QString());
        const std::vector<float> rgba = source->rgbaForFrameAtIndex(0, &error);
        ASSERT_EQ(rgba.size(), size_t(28 * 16 * 4));
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const float g = rgba[i + 1];
            // Green is 0.3 × neutral.max(), because the matrix is scaled to the normalised neutral
            // and the patch is not. Testing it first also keeps the ratios below from dividing by
            // a value near zero.
            ASSERT_GT(g, 0.25f);
            ASSERT_NEAR(rgba[i] / g, 1.0f, 0.01f) << i;
            ASSERT_NEAR(rgba[i + 2] / g, 1.0f, 0.01f) << i;
            ASSERT_EQ(rgba[i + 3], 1.0f);
        }
        auto image = source->imageForFrameAtIndex(0, &error);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->extent().width, 28);
        EXPECT_EQ(image->extent().height, 16);
    }
}

// Covers a refusal at opening, a frame file that has gone since opening, and an index past the
// end.
TEST(KRCinemaDNGFrameSource, RefusalsReachTheUser)
{
    QTemporaryDir dir;
    KVDNGTestWriter compressed = greyFrame(5600, 0.3f);
    compressed.setCompression(7);
    KPError error;
    EXPECT_FALSE(KRCinemaDNGFrameSource::openFiles({write(dir, "C_000000.dng", compressed)}, 0, &error));
    // Only the start is compared because openFiles appends the path in brackets.
    EXPECT_TRUE(error.localizedFailureReason().startsWith(
        QStringLiteral("This CinemaDNG uses compression 7, which is not supported")))
        << error.localizedFailureReason().toStdString();

    const QString first = write(dir, "A001C003_000000.dng", greyFrame(5600, 0.3f));
    const QString second = write(dir, "A001C003_000001.dng", greyFrame(5600, 0.3f));
    auto source = KRCinemaDNGFrameSource::openFiles({first, second}, 24, &error);
    ASSERT_TRUE(source);
    // The sequence is open by now, so the failure has to come from the request for the frame.
    QFile::remove(second);
    KPError frameError;
    EXPECT_FALSE(source->imageForFrameAtIndex(1, &frameError));
    // Index 1 is the second file, while the name in the text comes from the first file.
    EXPECT_TRUE(frameError.localizedFailureReason().startsWith(QStringLiteral("Frame 1 of A001C003_000000: ")))
        << frameError.localizedFailureReason().toStdString();
    KPError pastEnd;
    // With two frames, index 2 is the first one past the end.
    EXPECT_FALSE(source->imageForFrameAtIndex(2, &pastEnd));
    EXPECT_FALSE(pastEnd.isNull());
    // The failures before it must not spoil the source for frames that are still there. No error
    // object is passed here, which is allowed.
    EXPECT_TRUE(source->imageForFrameAtIndex(0));
}

// Goes the way a program does: registration, lookup by playable, then the renderer.
TEST(KRCinemaDNGFrameSource, TakesDNGSequencesFromTheRegistry)
{
    KRPlayable playable;
    playable.playingCateogory = 0;
    // The upper-case extension checks that case is ignored.
    playable.postfix = ".DNG";
    EXPECT_TRUE(KRCinemaDNGFrameSource::takesPlayable(playable));
    playable.postfix = ".dpx";
    EXPECT_FALSE(KRCinemaDNGFrameSource::takesPlayable(playable));

    kvRegisterCinemaDNGFrameSource();
    // The second call must change nothing, so the name is counted once below.
    kvRegisterCinemaDNGFrameSource();
    EXPECT_EQ(KRFrameSourceRegistry::shared().formatNames().count(QStringLiteral("CinemaDNG")), 1);

    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i) {
        // Writes B002_0010.dng to B002_0012.dng with greys of 0.2, 0.3 and 0.4. The differing
        // greys show later that an index reaches the right file.
        write(dir, QStringLiteral("B002_%1.dng").arg(10 + i, 4, 10, QLatin1Char('0')), greyFrame(5600, 0.2f + 0.1f * i));
    }
    playable.name = "B002";
    playable.prefix = dir.path() + "/B002_";
    playable.postfix = ".dng";
    // Four digits and frames 10 to 12 must rebuild exactly the names written above.
    playable.numberOfDigits = 4;
    playable.startFrame = 10;
    playable.endFrameInclusive = 12;
    KPError error;
    auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(playable, nullptr, &error);
    ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(source->frameCount(), 3u);
    EXPECT_EQ(source->frameRate().framesPerSecond, 25.0);
    // rgbaForFrameAtIndex belongs to the concrete class, while the registry returns the base type.
    auto* dng = dynamic_cast<KRCinemaDNGFrameSource*>(source.get());
    ASSERT_TRUE(dng);
    // Element 1 is the green of the top left pixel. Both frames have the same light and matrix, so
    // the scale cancels and the ratio is that of the greys, 2.
    const float darker = dng->rgbaForFrameAtIndex(0)[1];
    const float brighter = dng->rgbaForFrameAtIndex(2)[1];
    EXPECT_NEAR(brighter / darker, 0.4f / 0.2f, 0.01f);

    // The renderer the player uses knows the frames are scene-linear (the player bakes them so).
    KRFrameRenderer renderer;
    // Before a frame has been rendered the renderer has no linear source to report, so the change
    // to true below comes from the item.
    EXPECT_FALSE(renderer.sourcePixelsAreSceneLinear());
    const KRTimelineItem item(std::make_shared<KRPlayable>(playable));
    EXPECT_TRUE(renderer.imageForItem(item, 1, nullptr, &error)) << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(renderer.sourcePixelsAreSceneLinear());
    // A still's export settings reach the source (which then debayers by AHD).
    auto still = std::make_shared<KRExportSettings>();
    // Output mode 3 is one of the two that setOutputMode maps to AHD.
    still->setOutputMode(3);
    KRTimelineItem stillItem(std::make_shared<KRPlayable>(playable));
    stillItem.setExportSettings(still);
    auto stillImage = renderer.imageForItem(stillItem, 1, nullptr, &error);
    ASSERT_TRUE(stillImage) << error.localizedFailureReason().toStdString();
    // The registry is shared by the whole process, so the format is taken out again for the tests
    // that follow.
    KRFrameSourceRegistry::shared().unregisterFormat(QStringLiteral("CinemaDNG"));
}

// Uses the row debayer, the default, where each band is debayered by the thread that reads it.
TEST(KRCinemaDNGFrameSource, TheImageLayerRendersTheFrameInBands)
{
    // A frame whose rows differ: the image rendered on several threads equals the frame made
    // row by row in one thread.
    QTemporaryDir dir;
    KVDNGTestWriter w = greyFrame(4300, 0.3f);
    // Values run from 300 to 3299, between black 256 and white 4095, so nothing is clipped. Sample
    // (39, 23) is 300 + 3766 % 3000 = 1066. Neighbouring rows differ, so a band put in the wrong
    // place would show.
    w.setSamples([](uint32_t x, uint32_t y) { return 300 + (x * 37 + y * 101) % 3000; });
    KPError error;
    auto source = KRCinemaDNGFrameSource::openFiles({write(dir, "R_000000.dng", w)}, 0, &error);
    ASSERT_TRUE(source);
    const std::vector<float> expected = source->rgbaForFrameAtIndex(0);
    auto image = source->imageForFrameAtIndex(0, &error);
    ASSERT_TRUE(image);
    KPImageContext context(4);
    // 16 rows in bands of 3 make five full bands and a last one of a single row, which also covers
    // an uneven end.
    context.setBandHeight(3);
    // The fill value makes pixels that no band has written stand out in the comparison.
    std::vector<float> rendered(expected.size(), -1.0f);
    // The stride 28 * 16 is in bytes: 28 pixels of four 4-byte floats, 448 in all. The 16 is not
    // the image height.
    ASSERT_TRUE(context.render(*image, KPRect{0, 0, 28, 16}, rendered.data(), 28 * 16, KPPixelFormat::RGBAf, nullptr, &error));
    // Exact equality can be asked for because both results come from the same readRow arithmetic.
    EXPECT_EQ(rendered, expected);
}

TEST(KRCinemaDNGFrameSource, TheFirstFrameGivesTheTimecode)
{
    QTemporaryDir dir;
    KVDNGTestWriter w = greyFrame(5600, 0.3f);
    // The digits are binary coded decimal, with frames first, then seconds, minutes and hours, so
    // the text shows the bytes in reverse: 0x10, 0x56, 0x34, 0x12.
    w.setTimeCodes({0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0});
    auto source = KRCinemaDNGFrameSource::openFiles({write(dir, "T_000000.dng", w)}, 0);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->timecode(), QStringLiteral("10:56:34:12"));
    KVDNGTestWriter drop = greyFrame(5600, 0.3f);
    drop.setFrameRate(30000, 1001);
    // 0x42 is frame 02 with bit 0x40 set, the drop-frame flag. The flag must not count as a digit;
    // it turns the last separator into a semicolon.
    drop.setTimeCodes({0x42, 0x34, 0x56, 0x10, 0, 0, 0, 0});
    auto dropSource = KRCinemaDNGFrameSource::openFiles({write(dir, "D_000000.dng", drop)}, 0);
    ASSERT_TRUE(dropSource);
    EXPECT_EQ(dropSource->timecode(), QStringLiteral("10:56:34;02"));
}

TEST(KRCinemaDNGFrameSource, AGreyOfAnotherWriterComesOutGrey)
{
    // python3-tifffile writes the frames: 16-bit, active area at the odd origin (9, 17), black
    // 256, white 4095, ColorMatrix1 for illuminant 17 and ColorMatrix2 for 21, an AsShotNeutral of
    // a warm light; the patch's samples follow the neutral, so it must come out grey.
    int status = 0;
    // A missing interpreter and a missing module both end in a non-zero status, and then the test
    // is skipped, not failed.
    FILE* probe = popen("/usr/bin/python3 -c 'import tifffile, numpy' 2>/dev/null", "r");
    status = probe ? pclose(probe) : -1;
    if (status != 0) {
        GTEST_SKIP() << "python3-tifffile is not installed";
    }
    QTemporaryDir dir;
    const QString script = dir.path() + "/write.py";
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // arg() fills in %1 only. The Python remainders are written "% 2" with a space, so they are
    // not taken for place markers.
    file.write(
        QStringLiteral(
            "import numpy, tifffile\n"
            "h, w = 60, 96\n"
            "top, left = 9, 17\n"
            "neutral = (0.62, 1.0, 0.41)\n"
            "data = numpy.full((h, w), 256, dtype=numpy.uint16)\n"
            "for y in range(top, h):\n"
            "    for x in range(left, w):\n"
            "        c = (0 if (x - left) % 2 == 0 else 1) if (y - top) % 2 == 0 else (1 if (x - left) % 2 == 0 else 2)\n"
            "        data[y, x] = round(256 + neutral[c] * 0.35 * (4095 - 256))\n"
            "m1 = (8000, -2200, -900, -4600, 12800, 1800, -800, 1900, 6100)\n"
            "m2 = (7400, -1800, -700, -4300, 12300, 2200, -600, 1500, 5800)\n"
            "def srat(m):\n"
            "    out = []\n"
            "    for v in m:\n"
            "        out += [v, 10000]\n"
            "    return tuple(out)\n"
            "tifffile.imwrite('%1/F_000000.dng', data, photometric=32803, subfiletype=0, extratags=[\n"
            "  (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True),\n"
            "  (50706, 'B', 4, (1, 4, 0, 0), True), (50829, 'I', 4, (top, left, h, w), True),\n"
            "  (50714, 'H', 1, (256,), True), (50717, 'H', 1, (4095,), True),\n"
            "  (50778, 'H', 1, (17,), True), (50779, 'H', 1, (21,), True),\n"
            "  (50721, '2i', 9, srat(m1), True), (50722, '2i', 9, srat(m2), True),\n"
            "  (50728, '2I', 3, (62, 100, 100, 100, 41, 100), True),\n"
            "  (51044, '2i', 1, (24000, 1001), True)])\n")
            .arg(dir.path())
            .toUtf8());
    // Closing flushes the script to disk before the interpreter opens it.
    file.close();
    FILE* run = popen(("/usr/bin/python3 '" + script.toStdString() + "'").c_str(), "r");
    ASSERT_TRUE(run);
    // pclose waits for the script to end, so the DNG is complete before it is opened.
    ASSERT_EQ(pclose(run), 0);
    KPError error;
    auto source = KRCinemaDNGFrameSource::openFiles({dir.path() + "/F_000000.dng"}, 0, &error);
    ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
    // The script writes no default crop, so the whole active area is expected: 79 × 51.
    EXPECT_EQ(source->pixelSize(), QSizeF(96 - 17, 60 - 9));
    EXPECT_NEAR(source->frameRate().framesPerSecond, 24000.0 / 1001.0, 1e-9);
    const std::vector<float> rgba = source->rgbaForFrameAtIndex(0, &error);
    ASSERT_FALSE(rgba.empty()) << error.localizedFailureReason().toStdString();
    // The colour pattern counts from the active area. Had it been counted from the corner of the
    // sensor, the odd origin would swap the colours and the ratios would be far from 1.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        ASSERT_NEAR(rgba[i] / rgba[i + 1], 1.0f, 0.01f) << i;
        ASSERT_NEAR(rgba[i + 2] / rgba[i + 1], 1.0f, 0.01f) << i;
    }
    // The neutral at full scale is 1: the patch is 0.35 of it.
    EXPECT_NEAR(rgba[1], 0.35f, 0.01f);
}

// Distinct colours are needed here: a uniform grey alone would say little about whether red and
// blue have changed places.
TEST(KRCinemaDNGFrameSource, RendersAndStillsDebayerByAHDWithColoursInPlace)
{
    // BGGR from an active area at an odd row and column: a grey, a red, a green and a blue patch.
    std::valarray<float> white = matrixOps::ColorTemperatureToXYZ(5600.0f);
    white /= white[1];
    const std::valarray<float> neutral = cameraResponse(white);
    const std::valarray<float> grey = cameraResponse(white * 0.18f);
    const std::vector<float> patches[4] = {
        {grey[0], grey[1], grey[2]}, {0.5f, 0.08f, 0.04f}, {0.06f, 0.4f, 0.08f}, {0.03f, 0.1f, 0.5f}};
    KVDNGTestWriter w(72, 56, 12);
    // Top 3, left 5, bottom 55 and right 69 leave 64 × 52, which divides into four patches of 32 ×
    // 26.
    w.setActiveArea(3, 5, 55, 69);
    w.setCFAPattern({2, 1, 1, 0});
    w.setBlackLevel({256});
    w.setWhiteLevel({4095});
    w.setColorMatrix1(colorMatrix);
    w.setCalibrationIlluminant1(21);
    w.setAsShotNeutral({neutral[0] / neutral.max(), neutral[1] / neutral.max(), neutral[2] / neutral.max()});
    w.setSamples([&](uint32_t x, uint32_t y) {
        // Samples outside the active area give negative coordinates. The & 1 below still yields 0
        // or 1 for them, where % 2 could give -1 and index outside the cell.
        const int ax = int(x) - 5, ay = int(y) - 3;
        // Patch 0 is top left, 1 top right, 2 bottom left and 3 bottom right, in the order of the
        // patches array.
        const int patch = (ay >= 26 ? 2 : 0) + (ax >= 32 ? 1 : 0);
        const int cell[4] = {2, 1, 1, 0};
        const int colour = cell[(ay & 1) * 2 + (ax & 1)];
        return uint32_t(std::lround(256.0 + double(patches[patch][size_t(colour)]) * (4095.0 - 256.0)));
    });
    QTemporaryDir dir;
    KPError error;
    auto source = KRCinemaDNGFrameSource::openFiles({write(dir, "B_000000.dng", w)}, 0, &error);
    ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(source->debayer(), KRCinemaDNGFrameSource::Debayer::Rows) << "playback";
    // Taken while the row debayer is still selected, as the reference for AHD.
    const std::vector<float> rows = source->rgbaForFrameAtIndex(0, &error);
    for (int mode : {1, 3}) {
        source->setOutputMode(mode);
        EXPECT_EQ(source->debayer(), KRCinemaDNGFrameSource::Debayer::AHD) << mode;
    }
    // The loop has left mode 3 set, so this frame is made by AHD.
    const std::vector<float> ahd = source->rgbaForFrameAtIndex(0, &error);
    // Going back from AHD has to work too; the frame already made is not affected.
    source->setOutputMode(2);
    EXPECT_EQ(source->debayer(), KRCinemaDNGFrameSource::Debayer::Rows) << "preview image";
    const int width = int(source->pixelSize().width()), height = int(source->pixelSize().height());
    ASSERT_EQ(ahd.size(), size_t(width) * size_t(height) * 4);
    ASSERT_EQ(rows.size(), ahd.size());
    // Patch centres (the crop is the active area here): the same colour by both debayers, the
    // grey neutral, each colour patch with its own channel largest.
    const int centres[4][2] = {{16, 13}, {48, 13}, {16, 39}, {48, 39}};
    // The centres are given as x, y in the crop: half of 32 × 26 is (16, 13), and the other three
    // are one patch further on.
    for (int p = 0; p < 4; ++p) {
        // Nine by nine pixels around the centre stay at least 9 rows away from the patch edges,
        // where the two debayers may interpolate differently.
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const size_t i = (size_t(centres[p][1] + dy) * size_t(width) + size_t(centres[p][0] + dx)) * 4;
                for (int c = 0; c < 3; ++c) {
                    // In a flat patch both methods should arrive at the plain sample values, which
                    // is why the tolerance can be this small.
                    ASSERT_NEAR(ahd[i + size_t(c)], rows[i + size_t(c)], 1e-4) << "patch " << p;
                }
                if (p == 0) {
                    ASSERT_NEAR(ahd[i] / ahd[i + 1], 1.0f, 0.01f);
                    ASSERT_NEAR(ahd[i + 2] / ahd[i + 1], 1.0f, 0.01f);
                } else {
                    // Patches 1, 2 and 3 are red, green and blue, so patch 3 must have channel 2
                    // as its largest.
                    const int own = p - 1;
                    for (int c = 0; c < 3; ++c) {
                        if (c != own) {
                            ASSERT_GT(ahd[i + size_t(own)], ahd[i + size_t(c)]) << "patch " << p;
                        }
                    }
                }
            }
        }
    }
}
