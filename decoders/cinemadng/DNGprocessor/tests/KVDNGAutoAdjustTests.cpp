/*
 * Exercises exposure measurement, colour-matrix application and iterative white balance on small
 * synthetic float RGBA images. Each test fills an Rgba, passes a record of it to the code under
 * test and compares the returned factor, temperature or pixels with values worked out beforehand.
 * A record points into the vector of its Rgba and owns nothing, so the image has to outlive the
 * record. Failures are checked by their return value (-1 or a null pointer) and, where an error is
 * collected, by its exact text.
 */
#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGAutoAdjust.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_fullColorMatrix.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace matrixOps;

namespace {

// Interleaved pixels, four floats each, row after row without padding. Alpha starts at 1 and set()
// leaves it alone.
struct Rgba
{
    int w, h;
    std::vector<float> px;
    Rgba(int width, int height, float r, float g, float b) : w(width), h(height), px(size_t(width) * size_t(height) * 4)
    {
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 1;
        }
    }
    void set(int x, int y, float r, float g, float b)
    {
        // In an image 5 wide, pixel (2, 1) is number 1 · 5 + 2 = 7 and starts at float 28.
        // Coordinates are not checked against w and h.
        float* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        p[0] = r, p[1] = g, p[2] = b;
    }
    KR_CinemaDNGDebayeringImage record() { return {w, h, 4, 32, 0, 0, px.data()}; }
};

const std::vector<double> kAutoXYZToCamera = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};

} // namespace

TEST(KVDNGAutoExposure, FactorTable)
{
    struct Case
    {
        int w, h;
        float green, lo, hi, expected, tolerance;
    };
    // The first and last rows fit a weight of 5 for middle pixels and 1 for the others: (77 + 4 ·
    // 5) · 0.1 = 9.7, divided by 115.56 gives 0.0839, and 0.15 / 0.0839 = 1.787. The expected
    // factors run from 0.1 to 12, and 1 means the green already lies inside the band. A tolerance
    // of 0 demands the exact float.
    const Case cases[] = {
        {9, 9, 0.1f, 0.15f, 0.5f, 1.7869f, 1e-4f}, // four middle pixels, 9.7 / (80·8/9 + 80·5/9)
        {9, 9, 0.0f, 0.15f, 0.5f, 12.0f, 0},
        {1, 1, 0.2f, 0.15f, 0.5f, 0.1f, 0},
        {1, 1, 0.0f, 0.15f, 0.5f, 1.0f, 0},
        {300, 200, 6.0f, 0.15f, 0.5f, 0.1f, 0},
        {300, 200, 0.3f, 0.15f, 0.5f, 1.0f, 0},
        // A band of one value: 0.3 over 244.8 / (899 · 13 / 9), nine by nine middle pixels.
        {30, 30, 0.2f, 0.3f, 0.3f, 1.5914f, 1e-3f},
    };
    for (const Case& c : cases) {
        // Red and blue stay at 0.5 while green varies, so a measure that mixed them in would miss
        // the expected factors, most clearly in the rows whose green is 0.
        Rgba image(c.w, c.h, 0.5f, c.green, 0.5f);
        KR_CinemaDNGAutoExposureGrayWorld exposure;
        exposure.exposureThresholdLo = c.lo;
        exposure.exposureThresholdHi = c.hi;
        KR_CinemaDNGDebayeringImage r = image.record();
        EXPECT_NEAR(exposure.computeAutoExposureFactorForImage(&r, nullptr), c.expected, c.tolerance)
            << c.w << "x" << c.h << " green " << c.green;
    }
    Rgba image(4, 4, 0, 0, 0);
    KR_CinemaDNGDebayeringImage r = image.record();
    // Only the field of the record changes; the buffer is still float. The refusal therefore has
    // to come from the declared depth.
    r.bitsPerChannel = 16;
    KPError error;
    KR_CinemaDNGAutoExposureGrayWorld exposure;
    EXPECT_EQ(exposure.computeAutoExposureFactorForImage(&r, &error), -1.0f);
    EXPECT_EQ(error.domain(), "KR_CinemaDNGAutoExposureGrayWorld");
    EXPECT_EQ(error.localizedDescription(), "This patch needs a 32 bit float buffer as input.");
}

TEST(KVDNGColorConversion, MatrixOverEveryPixel)
{
    Rgba image(5, 3, 0.2f, 0.4f, 0.6f);
    // One input alpha differs from 1, so the check on p[3] tells an alpha that is set from one
    // that is copied.
    image.px[3] = 0.5f;
    KR_CinemaDNGDebayeringImage r = image.record();
    // Maps (0.2, 0.4, 0.6) to (0.6, 2 · 0.4, 0.2): red and blue trade places and green doubles.
    const QVariantList swap = {0, 0, 1, 0, 2, 0, 1, 0, 0};
    KR_CinemaDNGDebayeringImage* out = KR_CinemaDNGColorConvUtil::applyColorConvMatrix(&swap, &r);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out, &r);
    const auto* p = static_cast<const float*>(out->imageBuffer);
    EXPECT_FLOAT_EQ(p[0], 0.6f);
    EXPECT_FLOAT_EQ(p[1], 0.8f);
    EXPECT_FLOAT_EQ(p[2], 0.2f);
    EXPECT_FLOAT_EQ(p[3], 1.0f) << "alpha is 1";
    EXPECT_EQ(out->width, 5);
    EXPECT_EQ(out->height, 3);
    // A converted record belongs to the caller, buffer and record separately. The buffer goes
    // first because its pointer is stored in the record.
    std::free(out->imageBuffer);
    std::free(out);

    // Here the result is the caller's own record on the stack, so it must not be freed like the
    // one above.
    EXPECT_EQ(KR_CinemaDNGColorConvUtil::applyColorConvMatrix(nullptr, &r), &r) << "no matrix: the same record";
    const QVariantList eight = {1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(KR_CinemaDNGColorConvUtil::applyColorConvMatrix(&eight, &r), nullptr);
    KR_CinemaDNGDebayeringImage three = r;
    three.numChannels = 3;
    EXPECT_EQ(KR_CinemaDNGColorConvUtil::applyColorConvMatrix(&swap, &three), nullptr);
    EXPECT_EQ(KR_CinemaDNGColorConvUtil::applyColorConvMatrix(&swap, nullptr), nullptr);
}

TEST(KVDNGAutoWhiteBalance, GreyConvergesAtOnceToTheAppliedTemperature)
{
    for (float applied : {5000.0f, 3200.0f}) {
        Rgba image(100, 100, 0.3f, 0.3f, 0.3f);
        const std::vector<float> before = image.px;
        KR_CinemaDNGAutoWBIterative wb;
        wb.setAlreadyAppliedWBTemperature(applied);
        KR_CinemaDNGDebayeringImage r = image.record();
        const float kelvin = wb.computeAutoWBForInputImage(&r, nullptr);
        // Compared in mireds, where equal steps are about equally visible: 2 mired is some 50 K at
        // 5000 K but only 20 K at 3200 K.
        EXPECT_NEAR(1e6 / kelvin, 1e6 / applied, 2.0) << applied;
        EXPECT_TRUE(wb.lastConverged());
        EXPECT_EQ(wb.lastIterations(), 1);
        EXPECT_EQ(image.px, before) << "the input is not written";
    }
}

TEST(KVDNGAutoWhiteBalance, FindsTheSceneTemperature)
{
    // A grey card lit at T, seen by the camera and developed for 5000 K, with six colour patches
    // and a saturated spot.
    const floatArray xyzToCamera = [] {
        floatArray m(9);
        for (size_t i = 0; i < 9; ++i) {
            m[i] = float(kAutoXYZToCamera[i]);
        }
        return m;
    }();
    cd_DNGTags tags;
    tags.CameraToXYZMtx = invertMatrix(xyzToCamera);
    tags.CameraXYZWhitePoint = ColorTemperatureToXYZ(6000.0f);
    MetaWriteClip record;
    determineNetColorMatrixNonEXRWithCustomWB(tags, record, false, 5000.0f);
    const floatArray N = record.colorMatrixFromSourceRGBToOutputRGB;
    for (float scene : {2800.0f, 3200.0f, 4300.0f, 5600.0f, 6500.0f}) {
        // Read from the right: the XYZ of the light, what the camera records of it, then the
        // developed RGB. Scaling by green afterwards sets the level to 0.18 and keeps the channel
        // ratios that carry the temperature.
        floatArray grey = multiplyMatrix(N, multiplyMatrix(xyzToCamera, ColorTemperatureToXYZ(scene), 3), 3);
        grey *= 0.18f / grey[1];
        Rgba image(320, 240, grey[0], grey[1], grey[2]);
        const float patches[6][3] = {{0.5f, 0.1f, 0.1f}, {0.1f, 0.4f, 0.1f}, {0.1f, 0.1f, 0.5f},
                                     {0.4f, 0.4f, 0.1f}, {0.1f, 0.4f, 0.4f}, {0.4f, 0.1f, 0.4f}};
        for (int k = 0; k < 6; ++k) {
            for (int y = 40; y < 60; ++y) {
                for (int x = 40 + 40 * k; x < 60 + 40 * k; ++x) {
                    image.set(x, y, patches[k][0], patches[k][1], patches[k][2]);
                }
            }
        }
        image.set(150, 150, 1.0f, 0.0f, 0.0f);
        // No applied temperature is set, so the result rests on the object's default agreeing with
        // the 5000 K used to build N.
        KR_CinemaDNGAutoWBIterative wb;
        KR_CinemaDNGDebayeringImage r = image.record();
        KPError error;
        const float kelvin = wb.computeAutoWBForInputImage(&r, &error);
        ASSERT_GT(kelvin, 0) << error.localizedDescription().toStdString();
        EXPECT_NEAR(1e6 / kelvin, 1e6 / scene, 10.0) << scene << " K detected as " << kelvin;
        EXPECT_LT(wb.lastIterations(), 20);
    }
}

TEST(KVDNGAutoWhiteBalance, NothingToSampleIsAnError)
{
    struct Case
    {
        int w, h;
        float r, g, b;
        const char* what;
    };
    for (const Case& c : {Case{40, 40, 0.3f, 0.3f, 0.3f, "40 x 40"}, Case{100, 100, 1.0f, 0.0f, 0.0f, "all saturated"},
                          Case{100, 30, 0.3f, 0.3f, 0.3f, "too low"}}) {
        Rgba image(c.w, c.h, c.r, c.g, c.b);
        KR_CinemaDNGAutoWBIterative wb;
        KR_CinemaDNGDebayeringImage r = image.record();
        KPError error;
        EXPECT_EQ(wb.computeAutoWBForInputImage(&r, &error), -1.0f) << c.what;
        EXPECT_EQ(error.localizedDescription(), "KVCinemaDNG - no usable samples for white balance") << c.what;
    }
    // A block holding one saturated pixel is dropped; one whose coloured pixel is dark counts.
    Rgba image(100, 100, 0.3f, 0.3f, 0.3f);
    // Turns everything red except the 8 × 8 square with its corner at (20, 20), which leaves one
    // grey block to sample.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (!(x >= 20 && x < 28 && y >= 20 && y < 28)) {
                image.set(x, y, 1.0f, 0.0f, 0.0f);
            }
        }
    }
    // The same pure red hue as the surroundings, but at 0.005: too dark to disqualify the block it
    // lies in.
    image.set(21, 21, 0.005f, 0, 0);
    KR_CinemaDNGAutoWBIterative wb;
    KR_CinemaDNGDebayeringImage r = image.record();
    EXPECT_NEAR(wb.computeAutoWBForInputImage(&r, nullptr), 5000.0f, 20.0f) << "only the grey block counts";

    Rgba sixteen(100, 100, 0.3f, 0.3f, 0.3f);
    KR_CinemaDNGDebayeringImage s = sixteen.record();
    s.bitsPerChannel = 16;
    KPError error;
    EXPECT_EQ(wb.computeAutoWBForInputImage(&s, &error), -1.0f);
    EXPECT_EQ(error.domain(), "KR_CinemaDNGAutoWBIterative");
    EXPECT_EQ(error.localizedDescription(), "This patch needs a 32 bit float buffer as input.");
}
