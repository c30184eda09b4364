// Both debayers: flat fields to the border, colour patches for each pattern, and the interior
// against a straight python3 reading of the MHC paper's tables and against dcraw's bilinear.

#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "plugins/filters/tests/KVFilterUnitTestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace {

// The red sample's place in the cell of patterns 0, 1 and 2 (0 G R / B G, 1 R G / G B, 2 G B / R G).
const int kRedPlaces[3][2] = {{1, 0}, {0, 0}, {0, 1}};

// Gives 0, 1 or 2 for the red, green or blue sample that the mosaic holds at a site. The XOR with
// the red place leaves the lowest bit clear when the parities agree: pattern 0 has red at (1, 0),
// so site (3, 2) is red, (2, 3) is blue, and (2, 2), which shares just the row, is green.
int siteChannel(int column, int row, int pattern)
{
    const bool redColumn = ((column ^ kRedPlaces[pattern][0]) & 1) == 0;
    const bool redRow = ((row ^ kRedPlaces[pattern][1]) & 1) == 0;
    return redRow && redColumn ? 0 : (!redRow && !redColumn ? 2 : 1);
}

using Scene = std::function<void(int column, int row, float* rgb)>;

// The mosaic of a scene in 12-bit steps, rows from the top: as a plane and as the red channel of an image.
std::vector<float> mosaicOf(const Scene& scene, int width, int height, int pattern)
{
    std::vector<float> plane(std::size_t(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            float rgb[3];
            scene(c, r, rgb);
            // Clamping comes before the rounding so that the codes stay within 0 to 4095. A half
            // rounds away from zero: 0.5 becomes 2047.5, then code 2048, and is stored as 0.50012.
            plane[std::size_t(r) * width + c] =
                std::round(std::clamp(rgb[siteChannel(c, r, pattern)], 0.0f, 1.0f) * 4095) / 4095;
        }
    return plane;
}

std::shared_ptr<KPImage> imageOfMosaic(const std::vector<float>& plane, int width, int height)
{
    std::vector<float> rgba;
    // Green and blue hold fixed values that ignore the mosaic, so a debayer that read one of them
    // would miss the expected result.
    for (const float v : plane)
        rgba.insert(rgba.end(), {v, 0.25f, 0.75f, 1.0f}); // only red is read
    return kvtImage(rgba, width, height);
}

// Runs one debayer over a mosaic and returns RGBA floats in mosaic row order, whichever filter is
// named. An absent output or an extent other than the input's gives an empty vector, which callers
// must test for before they index it.
std::vector<float> debayered(const char* filter, const std::vector<float>& plane, int width, int height, int pattern)
{
    const auto debayer = kvtFilter(filter);
    debayer->setValueForKey(kpObjectValue(imageOfMosaic(plane, width, height)), "inputImage");
    debayer->setValueForKey(pattern, "inputBayerPattern");
    const auto output = debayer->outputImage();
    if (!output || output->extent() != (KPRect{0, 0, double(width), double(height)}))
        return {};
    auto pixels = kvtRender(output);
    if (QLatin1String(filter) == QLatin1String("KorvaneDebayerMHC")) { // mirrored: back to mosaic order
        std::vector<float> flipped(pixels.size());
        // Row r is copied to row height - 1 - r: with seven rows, row 0 lands in row 6 and row 3
        // stays.
        for (int r = 0; r < height; ++r)
            std::copy_n(pixels.begin() + std::ptrdiff_t(r) * width * 4, width * 4,
                        flipped.begin() + std::ptrdiff_t(height - 1 - r) * width * 4);
        pixels = flipped;
    }
    return pixels;
}

const char* const kDebayers[] = {"KorvaneDebayerMHC", "KorvaneDebayer"};

TEST(KVDebayer, FlatFieldStaysFlatToTheBorder)
{
    const int width = 9, height = 7; // odd sides: the border cells are incomplete
    for (const char* filter : kDebayers)
        for (int pattern = 0; pattern < 3; ++pattern) {
            // The plane is filled directly and not by mosaicOf, which would turn 0.5 into 0.50012
            // and miss the 1e-6 tolerance.
            const auto pixels =
                debayered(filter, std::vector<float>(std::size_t(width) * height, 0.5f), width, height, pattern);
            ASSERT_EQ(pixels.size(), std::size_t(width) * height * 4) << filter;
            for (std::size_t i = 0; i < pixels.size(); ++i)
                ASSERT_NEAR(pixels[i], i % 4 == 3 ? 1.0f : 0.5f, 1e-6)
                    << filter << " pattern " << pattern << " pixel " << i / 4;
        }
}

// Three patches of 16 columns, red, green and blue from the left, must keep their own channel as
// the strongest. Exact values are not compared.
TEST(KVDebayer, ColourPatchesKeepTheirColour)
{
    const int width = 48, height = 16;
    const Scene patches = [](int column, int, float* rgb) {
        const int patch = column / 16;
        for (int k = 0; k < 3; ++k)
            rgb[k] = k == patch ? 0.8f : 0.1f;
    };
    for (const char* filter : kDebayers)
        for (int pattern = 0; pattern < 3; ++pattern) {
            const auto pixels = debayered(filter, mosaicOf(patches, width, height, pattern), width, height, pattern);
            ASSERT_FALSE(pixels.empty());
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c) {
                    // Columns 3 to 12 of a patch are checked, as interpolation near an edge mixes
                    // samples of both neighbours. Rows are checked right up to the top and bottom
                    // borders.
                    if (c % 16 < 3 || c % 16 > 12)
                        continue; // the patch edges
                    const float* p = &pixels[(std::size_t(r) * width + c) * 4];
                    const int largest = int(std::max_element(p, p + 3) - p);
                    ASSERT_EQ(largest, c / 16) << filter << " pattern " << pattern << " at " << c << "," << r;
                }
        }
}

// A smooth scene with colour.
void smoothScene(int column, int row, float* rgb)
{
    // Red stays within 0.05 to 0.55, green within 0.25 to 0.65 and blue within 0.05 to 0.45, so
    // the clamp in mosaicOf cuts nothing off.
    rgb[0] = 0.3f + 0.25f * std::sin(column * 0.15f) * std::cos(row * 0.1f);
    rgb[1] = 0.45f + 0.2f * std::cos(column * 0.08f + row * 0.05f);
    rgb[2] = 0.2f + 0.15f * std::sin(row * 0.12f) + 0.1f * float(column) / 64;
}

std::vector<float> readFloats(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> values(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

// The largest difference between the interior (margin pixels in) of an RGBA result and an RGB oracle.
double interiorDifference(const std::vector<float>& rgba, const std::vector<float>& rgb, int width, int height, int margin)
{
    // The strides differ: 4 floats per pixel in the result, 3 in the oracle. Alpha is left out of
    // the comparison.
    double worst = 0.0;
    for (int r = margin; r < height - margin; ++r)
        for (int c = margin; c < width - margin; ++c)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, double(std::fabs(rgba[(std::size_t(r) * width + c) * 4 + k] -
                                                         rgb[(std::size_t(r) * width + c) * 3 + k])));
    return worst;
}

TEST(KVDebayer, InteriorAgainstThePaperAndDcraw)
{
    const int width = 64, height = 48;
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("debayer"));
    const bool haveDcraw = !QStandardPaths::findExecutable("dcraw").isEmpty();
    for (int pattern = 0; pattern < 3; ++pattern) {
        const auto plane = mosaicOf(smoothScene, width, height, pattern);
        // The same file is rewritten for each pattern, hence Truncate. Closing it before the
        // script starts puts the buffered samples on disk.
        QFile mosaic(folder + "/mosaic.raw");
        ASSERT_TRUE(mosaic.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mosaic.write(reinterpret_cast<const char*>(plane.data()), qint64(plane.size() * sizeof(float)));
        mosaic.close();
        const QString w = QString::number(width), h = QString::number(height);
        QString error;
        // A null array means the script failed, while an empty one still counts as success, so
        // isNull is tested rather than isEmpty.
        ASSERT_FALSE(kvtPython("filter_oracles.py",
                               {"mhc", mosaic.fileName(), w, h, QString::number(kRedPlaces[pattern][0]),
                                QString::number(kRedPlaces[pattern][1]), folder + "/mhc.raw"},
                               &error)
                         .isNull())
            << error.toStdString();
        const auto mhc = debayered("KorvaneDebayerMHC", plane, width, height, pattern);
        ASSERT_FALSE(mhc.empty());
        // The MHC filters span 5 × 5 sites, so a margin of 2 leaves 60 × 44 pixels whose
        // neighbourhoods lie within the image. The tolerance is one 12-bit step.
        EXPECT_LT(interiorDifference(mhc, readFloats(folder + "/mhc.raw"), width, height, 2), 1.0 / 4095)
            << "pattern " << pattern;
        if (!haveDcraw)
            continue;
        ASSERT_FALSE(kvtPython("filter_oracles.py",
                               {"dcraw", mosaic.fileName(), w, h, QString::number(pattern), folder + "/dcraw.raw"}, &error)
                         .isNull())
            << error.toStdString();
        const auto bilinear = debayered("KorvaneDebayer", plane, width, height, pattern);
        ASSERT_FALSE(bilinear.empty());
        EXPECT_LT(interiorDifference(bilinear, readFloats(folder + "/dcraw.raw"), width, height, 2), 1.0 / 4095)
            << "pattern " << pattern;
    }
    // The skip stands after the loop so that the MHC comparisons for the three patterns have run
    // before the test reports itself as skipped.
    if (!haveDcraw)
        GTEST_SKIP() << "dcraw is not installed: the bilinear debayer was not compared";
}

} // namespace
