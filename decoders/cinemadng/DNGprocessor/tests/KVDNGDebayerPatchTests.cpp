/*
 * Runs the VCD and AHD patches on synthetic colour-filter frames and checks their output against
 * flat colours, shifted crops, a grey edge and dcraw, then checks a few of their passes on small
 * planes. A scene function gives the true colour at a position, mosaic() keeps the one channel
 * that the pattern code puts at each site, and debayer() hands that plane to a patch and takes
 * ownership of the four-channel result. Pattern codes run from 0 to 3, and the input plane and the
 * patch must use the same one.
 */
#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGDebayering.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Scene = std::function<void(double x, double y, float rgb[3])>;

// CFAPattern values of each code (0 red, 1 green, 2 blue; the 2 × 2 cell row by row).
const std::vector<uint8_t> kPatterns[4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {1, 2, 0, 1}, {2, 1, 1, 0}};

// The code of the pattern seen from (dx, dy) of a frame of code `code`.
int shiftedCode(int code, int dx, int dy)
{
    // Compares the four sites of one cell, with x + dx reaching past the cell so that the
    // pattern's repeat is used. Code 1 (red green / green blue) seen from dx = 1 is green red /
    // blue green, which is code 0. A result of -1 means that no code fits.
    for (int c = 0; c < 4; ++c) {
        bool same = true;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                same = same && debayerSiteColour(c, x, y) == debayerSiteColour(code, x + dx, y + dy);
            }
        }
        if (same) {
            return c;
        }
    }
    return -1;
}

// Samples the scene at whole pixel positions and stores them row by row without padding. The
// colour number of a site is used directly as the index into rgb, so scenes must fill red, green
// and blue in that order.
std::vector<float> mosaic(const Scene& scene, int code, int w, int h, int ox = 0, int oy = 0)
{
    std::vector<float> cfa(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float rgb[3];
            scene(x + ox, y + oy, rgb);
            cfa[size_t(y) * size_t(w) + size_t(x)] = rgb[debayerSiteColour(code, x, y)];
        }
    }
    return cfa;
}

struct Result
{
    // The null deleter is harmless while the pointer is null, as unique_ptr calls its deleter only
    // for a non-null pointer; debayer() replaces both together. Pointers from px() are valid only
    // as long as this Result lives.
    std::unique_ptr<KR_CinemaDNGDebayeringImage, void (*)(KR_CinemaDNGDebayeringImage*)> image{nullptr, nullptr};
    const float* px(int x, int y) const
    {
        return static_cast<const float*>(image->imageBuffer) + (size_t(y) * size_t(image->width) + size_t(x)) * 4;
    }
};

// Frees the pixel buffer first, because its address is stored in the struct that is freed after
// it. Both blocks belong to whoever called debayerInputImage().
void release(KR_CinemaDNGDebayeringImage* image)
{
    if (image) {
        std::free(image->imageBuffer);
        std::free(image);
    }
}

// The input struct only borrows the memory of cfa, so cfa must stay alive through the call. A
// failed run is reported here with EXPECT, since ASSERT cannot be used in a function that returns
// a value; callers therefore assert r.image before they read pixels.
Result debayer(KR_CinemaDNGDebayeringProtocol& patch, std::vector<float>& cfa, int code, int w, int h)
{
    KR_CinemaDNGDebayeringImage in{w, h, 1, 32, code, 0, cfa.data()};
    KPError error;
    Result r;
    r.image = {patch.debayerInputImage(&in, &error), release};
    EXPECT_TRUE(r.image) << error.localizedDescription().toStdString();
    return r;
}

// Red stays within 0.20 to 0.70, green within 0.20 to 0.60 and blue within 0.13 to 0.57, so
// nothing clips when the dcraw test stores the samples as 16 bit integers. The waves are many
// pixels long, which keeps interpolation errors small.
void smoothScene(double x, double y, float rgb[3])
{
    rgb[0] = float(0.45 + 0.25 * std::sin(x / 23.0) * std::cos(y / 31.0));
    rgb[1] = float(0.40 + 0.20 * std::cos(x / 29.0 + y / 37.0));
    rgb[2] = float(0.35 + 0.22 * std::sin((x + y) / 41.0));
}

// All three channels are equal, so any colour in the debayered result comes from interpolation.
// Values run from 0.05 on the left to 0.80 on the right and pass 0.425 on the line itself. The
// square root turns the horizontal offset into the distance at right angles to the line.
void slantedEdge(double x, double y, float rgb[3])
{
    // A line at about 5 degrees as a lens draws it: the step spread by a Gaussian of 1.2 pixels.
    const double distance = (x + 0.5 - 32 - 0.09 * (y + 0.5)) / std::sqrt(1 + 0.09 * 0.09);
    const double bright = 0.5 * (1 + std::erf(distance / (1.2 * std::sqrt(2.0))));
    rgb[0] = rgb[1] = rgb[2] = float(0.05 + 0.75 * bright);
}

struct Method
{
    const char* name;
    std::function<std::unique_ptr<KR_CinemaDNGDebayeringProtocol>()> make;
    // Text because it is pasted into the command line after -q, where 0 selects dcraw's bilinear
    // interpolation and 3 its AHD.
    const char* dcrawQuality;
};

const std::vector<Method>& methods()
{
    static const std::vector<Method> all = {
        {"VCD", [] { return std::make_unique<KR_CinemaDNGDebayeringVCD>(); }, "0"},
        {"AHD", [] { return std::make_unique<KR_CinemaDNGDebayeringAHD>(); }, "3"},
    };
    return all;
}

} // namespace

TEST(KVDNGDebayerPatches, RefuseAnythingButOneFloatChannel)
{
    std::vector<float> cfa(64, 0.5f);
    for (const Method& m : methods()) {
        auto patch = m.make();
        // Each input departs from an accepted one in a single field: three channels, 16 bits, a 1
        // where debayer() passes 0, and pattern code 4, one past the last. All four must give the
        // same error.
        for (KR_CinemaDNGDebayeringImage in : {KR_CinemaDNGDebayeringImage{8, 8, 3, 32, 0, 0, cfa.data()},
                                               KR_CinemaDNGDebayeringImage{8, 8, 1, 16, 0, 0, cfa.data()},
                                               KR_CinemaDNGDebayeringImage{8, 8, 1, 32, 0, 1, cfa.data()},
                                               KR_CinemaDNGDebayeringImage{8, 8, 1, 32, 4, 0, cfa.data()}}) {
            KPError error;
            EXPECT_EQ(patch->debayerInputImage(&in, &error), nullptr) << m.name;
            EXPECT_EQ(error.domain(), "KR_CinemaDNGDebayering");
            EXPECT_EQ(error.code(), -1);
            EXPECT_EQ(error.localizedDescription(), "This patch needs a monochrome 32 bit float buffer as input.");
            EXPECT_EQ(patch->debayerInputImage(&in, nullptr), nullptr) << "no error place";
        }
    }
}

TEST(KVDNGDebayerPatches, FlatColourComesOutEverywhereWithRedAndBlueInPlace)
{
    // Every pixel, borders included, for every pattern: a flat colour is that colour.
    const int w = 37, h = 22;
    for (const Method& m : methods()) {
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE(std::string(m.name) + " code " + std::to_string(code));
            auto patch = m.make();
            std::vector<float> cfa =
                mosaic([](double, double, float rgb[3]) { rgb[0] = 0.7f, rgb[1] = 0.4f, rgb[2] = 0.1f; }, code, w, h);
            Result r = debayer(*patch, cfa, code, w, h);
            ASSERT_TRUE(r.image);
            EXPECT_EQ(r.image->numChannels, 4);
            EXPECT_EQ(r.image->bitsPerChannel, 32);
            int wrong = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const float* p = r.px(x, y);
                    const bool ok = std::fabs(p[0] - 0.7f) < 1e-6 && std::fabs(p[1] - 0.4f) < 1e-6 &&
                                    std::fabs(p[2] - 0.1f) < 1e-6 && p[3] == 1.0f;
                    // The counter moves only for bad pixels, because && stops at a good one. The
                    // first three are printed and the rest stay silent, so a broken patch does not
                    // flood the log with 814 lines per pattern.
                    if (!ok && wrong++ < 3) {
                        ADD_FAILURE() << x << "," << y << ": " << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
                    }
                }
            }
        }
    }
}

TEST(KVDNGDebayerPatches, ACropByOneRowOrColumnShiftsTheResult)
{
    const int w = 64, h = 48;
    for (const Method& m : methods()) {
        for (int code = 0; code < 4; ++code) {
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                SCOPED_TRACE(std::string(m.name) + " code " + std::to_string(code) + " shift " + std::to_string(dx) + "," +
                             std::to_string(dy));
                auto patch = m.make();
                std::vector<float> full = mosaic(smoothScene, code, w, h);
                std::vector<float> crop(size_t(w - dx) * size_t(h - dy));
                for (int y = 0; y < h - dy; ++y) {
                    for (int x = 0; x < w - dx; ++x) {
                        crop[size_t(y) * size_t(w - dx) + size_t(x)] = full[size_t(y + dy) * size_t(w) + size_t(x + dx)];
                    }
                }
                // Cutting off one row or column changes the colour of the first site, so the crop
                // needs its own code. With the wrong one, red and blue would be read from the
                // wrong sites.
                const int cropCode = shiftedCode(code, dx, dy);
                Result a = debayer(*patch, full, code, w, h);
                Result b = debayer(*patch, crop, cropCode, w - dx, h - dy);
                ASSERT_TRUE(a.image && b.image);
                float worst = 0;
                // Pixel (x, y) of the crop and (x + dx, y + dy) of the full frame show the same
                // scene point. The outer ten pixels are left out because the two frames start at
                // different scene points along the shifted axis, so their borders have different
                // neighbours.
                for (int y = 10; y < h - 10; ++y) {
                    for (int x = 10; x < w - 10; ++x) {
                        for (int c = 0; c < 3; ++c) {
                            worst = std::max(worst, std::fabs(a.px(x + dx, y + dy)[c] - b.px(x, y)[c]));
                        }
                    }
                }
                EXPECT_LT(worst, 1e-5f);
            }
        }
    }
}

TEST(KVDNGDebayerPatches, SlantedEdgeKeepsItsChromaLow)
{
    const int w = 64, h = 64;
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        KR_CinemaDNGDebayeringAHD patch;
        std::vector<float> cfa = mosaic(slantedEdge, code, w, h);
        Result r = debayer(patch, cfa, code, w, h);
        ASSERT_TRUE(r.image);
        float worst = 0;
        for (int y = 8; y < h - 8; ++y) {
            for (int x = 8; x < w - 8; ++x) {
                const float* p = r.px(x, y);
                const float mean = (p[0] + p[1] + p[2]) / 3;
                // The spread between the channels is taken relative to their mean, which makes the
                // limit stricter in the dark: at a level of 0.05 the channels may differ by less
                // than 0.001, at 0.80 by less than 0.016.
                worst = std::max(worst, (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]})) / mean);
            }
        }
        EXPECT_LT(worst, 0.02f);
    }
}

TEST(KVDNGDebayerPatches, SmoothSceneAgreesWithDcraw)
{
    if (!kvdngHaveProgram("dcraw")) {
        GTEST_SKIP() << "dcraw is not installed";
    }
    QTemporaryDir dir;
    const int w = 96, h = 64;
    for (int code = 0; code < 4; ++code) {
        std::vector<float> cfa = mosaic(smoothScene, code, w, h);
        KVDNGTestWriter writer(uint32_t(w), uint32_t(h), 16);
        writer.setCFAPattern(kPatterns[code]);
        writer.setWhiteLevel({65535});
        // The identity matrix and a neutral of 1, 1, 1 keep the file's colour data from favouring
        // a channel. Samples are scaled by the white level, so 0.2 is stored as 13107.
        writer.setColorMatrix1({1, 0, 0, 0, 1, 0, 0, 0, 1});
        writer.setAsShotNeutral({1, 1, 1});
        writer.setSamples([&](uint32_t x, uint32_t y) { return uint32_t(std::lround(cfa[y * uint32_t(w) + x] * 65535.0f)); });
        const std::string path = dir.path().toStdString() + "/scene" + std::to_string(code) + ".dng";
        ASSERT_TRUE(writer.write(path));
        for (const Method& m : methods()) {
            SCOPED_TRACE(std::string(m.name) + " code " + std::to_string(code));
            // The options keep dcraw close to plain interpolation: -o 0 leaves the raw colour
            // space, -r 1 1 1 1 sets equal channel multipliers, -4 gives linear 16 bit output and
            // -c sends it to standard output, where kvdngRun() collects it.
            const std::string ppm =
                kvdngRun(std::string("dcraw -q ") + m.dcrawQuality + " -o 0 -r 1 1 1 1 -4 -c '" + path + "'");
            const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n65535\n";
            ASSERT_EQ(ppm.substr(0, header.size()), header);
            // Three samples of two bytes make 6 bytes per pixel, 36864 for 96 × 64. This check
            // must come before theirs() indexes the data, as that has no bounds check of its own.
            ASSERT_EQ(ppm.size(), header.size() + 6u * size_t(w) * size_t(h));
            const auto* s = reinterpret_cast<const uint8_t*>(ppm.data() + header.size());
            auto theirs = [&](int x, int y, int c) {
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c);
                // PPM stores the high byte of a 16 bit sample first: bytes 0x12 and 0x34 give
                // 0x1234, or 4660.
                return float(s[2 * i] << 8 | s[2 * i + 1]);
            };
            auto patch = m.make();
            Result r = debayer(*patch, cfa, code, w, h);
            ASSERT_TRUE(r.image);
            // dcraw scales its output by its own white: both are brought to the same white first.
            double sumOurs = 0, sumTheirs = 0;
            for (int y = 8; y < h - 8; ++y) {
                for (int x = 8; x < w - 8; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        sumOurs += r.px(x, y)[c];
                        sumTheirs += theirs(x, y, c);
                    }
                }
            }
            // One factor serves all three channels, so a difference in colour balance still shows.
            // A wrong overall brightness in the patch would vanish from this comparison, which is
            // why the result is also measured against the scene itself.
            const double scale = sumOurs / sumTheirs;
            double difference = 0, fromTruth = 0;
            int n = 0;
            for (int y = 8; y < h - 8; ++y) {
                for (int x = 8; x < w - 8; ++x) {
                    float truth[3];
                    smoothScene(x, y, truth);
                    for (int c = 0; c < 3; ++c) {
                        difference += std::fabs(r.px(x, y)[c] - theirs(x, y, c) * scale);
                        fromTruth += std::fabs(r.px(x, y)[c] - truth[c]);
                        ++n;
                    }
                }
            }
            EXPECT_LT(difference / n, 0.005);
            EXPECT_LT(fromTruth / n, 0.005);
        }
    }
}

TEST(KVDNGDebayerPasses, BilinearPreparationRefinementAndDiagonalEstimate)
{
    // The bilinear preparation: the four-neighbour mean three times at red and blue sites, not
    // floored; green sites untouched.
    const int w = 12, h = 12;
    std::vector<float> cfa(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Green runs from -0.20 to -0.09 and is negative everywhere, so a floor at zero would
            // show up. It changes only with x, so the mean of the four neighbours equals the ramp
            // at the centre: at x = 4 it is -0.16.
            cfa[size_t(y * w + x)] = debayerSiteColour(1, x, y) == 1 ? -0.2f + 0.01f * float(x) : 0.5f;
        }
    }
    const debayerPlaneInfo in{w, h, 1, 1};
    const debayerPlaneInfo pi{w, h, 3, 1};
    std::vector<float> prelim(size_t(w) * size_t(h) * 3, 9.0f);
    debayerVCD_preparationBI(cfa.data(), prelim.data(), in, pi);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float* p = &prelim[size_t(y * w + x) * 3];
            // Only red and blue sites at least four pixels from every border are written, here
            // within columns and rows 4 to 7. Elsewhere the 9.0 fill must survive.
            const bool region = x >= 4 && x < w - 4 && y >= 4 && y < h - 4 && debayerSiteColour(1, x, y) != 1;
            if (!region) {
                EXPECT_EQ(p[0], 9.0f) << x << "," << y;
                continue;
            }
            const float expected = -0.2f + 0.01f * float(x) + 0.0f;
            EXPECT_NEAR(p[0], expected, 1e-6) << x << "," << y;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
    }

    // Refinement: constant channels come back unchanged, in place and into another plane.
    const debayerPlaneInfo full{w, h, 4, 0};
    std::vector<float> plane(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < plane.size(); i += 4) {
        // These values are exact in binary, which allows the comparison below to demand equality
        // with no tolerance.
        plane[i] = 0.25f, plane[i + 1] = 0.5f, plane[i + 2] = 0.75f, plane[i + 3] = 1.0f;
    }
    const std::vector<float> before = plane;
    debayerVCD_Refinement(plane.data(), plane.data(), full);
    EXPECT_EQ(plane, before);
    std::vector<float> other(plane.size(), -1.0f);
    debayerVCD_Refinement(plane.data(), other.data(), full);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float* p = &other[size_t(y * w + x) * 4];
            // The untouched border is two pixels wide at the left, right and top but four at the
            // bottom, leaving columns 2 to 9 and rows 2 to 7. Inside it the measured colour and
            // the fourth channel are not written: at (2, 2), a green site of code 0, only channels
            // 0 and 2 change from -1.
            const bool region = x >= 2 && x < w - 2 && y >= 2 && y < h - 4;
            const int colour = debayerSiteColour(0, x, y);
            for (int c = 0; c < 4; ++c) {
                const bool written = region && c != 3 && c != colour;
                EXPECT_EQ(p[c], written ? before[size_t(c)] : -1.0f) << x << "," << y << " channel " << c;
            }
        }
    }

    // The diagonal estimate: (0 − 4) / 8 floored to 0; centre 1, neighbours 0.5, far ones 1 → 0.5.
    std::vector<float> site(25, 0.0f);
    const debayerPlaneInfo five{5, 5, 1, 0};
    // In this 5 × 5 plane the centre is index 12. These four lie two steps away on its row and
    // column; 7, 11, 13 and 17 are the direct neighbours.
    for (int k : {2, 10, 14, 22}) {
        site[size_t(k)] = 1.0f;
    }
    EXPECT_EQ(diagPrelimGreenEstimateForRedCenterPixel(2, 2, site.data(), five), 0.0f);
    site[12] = 1.0f;
    for (int k : {7, 11, 13, 17}) {
        site[size_t(k)] = 0.5f;
    }
    EXPECT_FLOAT_EQ(diagPrelimGreenEstimateForRedCenterPixel(2, 2, site.data(), five), 0.5f);
    EXPECT_EQ(diagPrelimGreenEstimateForBlueCenterPixel(2, 2, site.data(), five),
              diagPrelimGreenEstimateForRedCenterPixel(2, 2, site.data(), five));
}
