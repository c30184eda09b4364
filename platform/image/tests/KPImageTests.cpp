/*
 * Checks the image pipeline from bitmap to rendered pixels: geometry, refusals, threading, filter
 * attributes and formulas, cube lookups and colour space conversion. The helpers build small
 * bitmaps, gradients and cubes with known values, and most tests chain filters by handing one
 * output image to the next filter before rendering to floats. Expected values come from
 * hand-worked pixels, from formulas repeated in the test, or from OpenColorIO and LittleCMS as
 * independent references. Buffers list the top row first while rectangles have their origin at the
 * bottom left, so row indices and y run in opposite directions.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPColorSpace.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <lcms2.h>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

#if KORVANE_HAVE_OPENCOLORIO
namespace OCIO = OCIO_NAMESPACE;
#endif

// A float bitmap from rows listed top first.
std::shared_ptr<KPImage> imageTestBitmap(int width, int height, const std::vector<float>& topFirst)
{
    // This QByteArray constructor copies the floats, so the caller's vector may be a temporary.
    QByteArray data(reinterpret_cast<const char*>(topFirst.data()), qsizetype(topFirst.size() * sizeof(float)));
    return KPImage::imageWithBitmap(data, width, height, width * 16, KPPixelFormat::RGBAf);
}

std::vector<float> imageTestRender(const KPImage& image, const KPRect& rect, int threads = 0, bool* ok = nullptr)
{
    // The fill value −7 lies outside what the tests expect, so a sample the renderer leaves
    // unwritten stands out in a comparison.
    std::vector<float> out(size_t(rect.width * rect.height * 4), -7.0f);
    KPImageContext context(threads);
    // Bands of 3 rows split even these small pictures, so the joins between bands are exercised as
    // well.
    context.setBandHeight(3);
    const bool rendered = context.render(image, rect, out.data(), qsizetype(rect.width) * 16, KPPixelFormat::RGBAf);
    if (ok)
        *ok = rendered;
    return out;
}

// A gradient with values below 0, above 1 and exactly on a lattice of 8 steps.
std::vector<float> imageTestGradient(int size)
{
    // The size must be at least 2, because the ramps divide by size − 1.
    std::vector<float> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float* p = &pixels[(size_t(y) * size + x) * 4];
            // Red runs from −0.25 at the left edge to 1.25 at the right, so clamping in a filter
            // becomes visible.
            p[0] = -0.25f + 1.5f * float(x) / float(size - 1);
            // On the diagonals where x + y is a multiple of 8, green is an exact multiple of 1/7;
            // elsewhere it climbs from −0.2 in the first row to 1.2 in the last.
            p[1] = (x + y) % 8 == 0 ? float((x / 8) % 8) / 7.0f : -0.2f + 1.4f * float(y) / float(size - 1);
            p[2] = float((x * 7 + y * 3) % 17) / 11.0f - 0.3f;
            p[3] = float(x % 5) / 4.0f;
        }
    return pixels;
}

// Fills an n × n × n cube of RGBA floats with a curve that differs per channel and mixes the axes,
// so that swapped axes or channels change the result. It needs n of at least 2, since the
// coordinates divide by n − 1.
QByteArray imageTestCube(int n)
{
    QByteArray data(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const float fr = float(r) / float(n - 1), fg = float(g) / float(n - 1), fb = float(b) / float(n - 1);
                // Blue varies fastest and red slowest: with n = 3 the pure red corner is entry (2
                // × 3 + 0) × 3 + 0 = 18 and holds 0.9, 0.1, 0.
                float* p = e + 4 * ((r * n + g) * n + b);
                p[0] = fr * fr * 0.9f + 0.05f * fb;
                p[1] = std::sqrt(fg) * 0.8f + 0.1f * fr;
                p[2] = 0.5f * fb + 0.3f * fr * fg;
                p[3] = 1.0f;
            }
    return data;
}

TEST(KPImageContext, RendersCropTransformAndOutsideRects)
{
    // 2 × 2, top row first: top-left red, top-right green, bottom-left blue, bottom-right white.
    const auto image = imageTestBitmap(2, 2, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent(), (KPRect{0, 0, 2, 2}));
    // A rect reaching outside the extent: transparent around the image.
    const auto wide = imageTestRender(*image, {-1, 0, 4, 1});
    // The row y = 0 is the bottom one: x = −1 is outside, then blue, then white, and x = 2 is
    // outside again.
    const std::vector<float> bottomRow{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(wide, bottomRow);
    // Crop to the top-right pixel (bottom-left origin: x 1, y 1).
    const auto crop = KPFilterRegistry::shared().filterWithName(QStringLiteral("CICrop"));
    crop->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    crop->setValueForKey(QVariant::fromValue(KPVector(1, 1, 1, 1)), QStringLiteral("inputRectangle"));
    const auto cropped = crop->outputImage();
    EXPECT_EQ(cropped->extent(), (KPRect{1, 1, 1, 1}));
    // The output lists the top row first, so the pixel at x 1, y 1 comes second in the buffer, not
    // last.
    EXPECT_EQ(imageTestRender(*cropped, {0, 0, 2, 2}), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Translating by (1, 0): the extent moves, pixels are copied exactly.
    const auto transform = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIAffineTransform"));
    transform->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    transform->setValueForKey(QVariant::fromValue(KPAffineTransform::translation(1, 0)), QStringLiteral("inputTransform"));
    const auto moved = transform->outputImage();
    EXPECT_EQ(moved->extent(), (KPRect{1, 0, 2, 2}));
    // The rectangle starts at x = 1 together with the moved extent, so the bottom row reads blue,
    // white as before the move.
    EXPECT_EQ(imageTestRender(*moved, {1, 0, 2, 1}), (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 1}));
    // Half a pixel: bilinear between neighbours (and transparent beyond the edge).
    transform->setValueForKey(QVariant::fromValue(KPAffineTransform::translation(0.5, 0)), QStringLiteral("inputTransform"));
    const auto half = imageTestRender(*transform->outputImage(), {0, 0, 3, 1});
    // The centre of output pixel 0 falls on the picture's left edge, halfway between a transparent
    // neighbour and blue, giving 0, 0, 0.5, 0.5. The next pixel mixes blue and white, and the last
    // mixes white with transparent. Colour fades along with alpha here.
    const std::vector<float> halfRow{0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(half, halfRow);
    // Scaling by 2 doubles the extent.
    transform->setValueForKey(QVariant::fromValue(KPAffineTransform::scale(2, 2)), QStringLiteral("inputTransform"));
    EXPECT_EQ(transform->outputImage()->extent(), (KPRect{0, 0, 4, 4}));
}

// A downscale after the render flip, with a crop between, is resampled once: the same pixels as
// the flipped bitmap cropped and scaled, with full-strength edges inside the picture, and the
// recipe reads back as a crop and one transform.
TEST(KPImageContext, AScaleAfterAFlipIsOneResamplingOfTheSamePixels)
{
    const int width = 32, height = 24;
    std::vector<float> pixels = imageTestGradient(32);
    // The gradient is made 32 × 32 and cut to its first 24 rows, because the helper makes squares.
    pixels.resize(size_t(width) * height * 4);
    // With alpha at 1 throughout the source, transparency in the output can come only from the
    // crop and the resampling at its edges.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 1.0f;
    std::vector<float> flippedRows;
    // Copies the rows from last to first, which gives by plain memory moves the picture that the
    // flip transform must produce.
    for (int y = height - 1; y >= 0; --y)
        flippedRows.insert(flippedRows.end(), pixels.begin() + y * width * 4, pixels.begin() + (y + 1) * width * 4);
    // The crop keeps y from 3 to 21 of 24, and y → 24 − y maps that range onto itself, so the
    // rectangle is the same before and after the flip.
    const KPRect kept{2, 3, 26, 18};
    const auto scale = KPAffineTransform{0.4, 0, 0, 0.4, 1.25, 0.5};
    // The first transform maps y to 24 − y. The scale then comes after a crop, which sits between
    // the two transforms that are to be merged.
    const auto folded = imageTestBitmap(width, height, pixels)
                            ->imageByApplyingTransform({1, 0, 0, -1, 0, double(height)})
                            ->imageByCroppingToRect(kept)
                            ->imageByApplyingTransform(scale);
    const auto direct =
        imageTestBitmap(width, height, flippedRows)->imageByCroppingToRect(kept)->imageByApplyingTransform(scale);
    EXPECT_EQ(folded->extent(), direct->extent());
    // The rectangle is larger than the scaled crop on each side, so the soft edges are compared
    // too.
    const KPRect rect{0, 0, 14, 11};
    const auto one = imageTestRender(*folded, rect), two = imageTestRender(*direct, rect);
    ASSERT_EQ(one.size(), two.size());
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_NEAR(one[i], two[i], 1e-5) << i;
    // Pixel (5, 5) lies well inside the scaled crop (x 2.05 to 12.45, y 1.7 to 8.9): opaque.
    EXPECT_FLOAT_EQ(one[(5 * 14 + 5) * 4 + 3], 1.0f);
    // Row 10 of 11 is the bottom row, y 0 to 1, below the crop's lower edge at 1.7, so it stays
    // fully transparent.
    EXPECT_EQ(one[(10 * 14 + 5) * 4 + 3], 0.0f);
    std::shared_ptr<KPImage> source;
    std::vector<KPImageStep> steps;
    ASSERT_TRUE(folded->chainSteps(source, steps));
    // Three operations went in and two come out: the flip has moved past the crop and joined the
    // scale. Two transform steps here would mean that the picture is resampled twice.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, KPImageStep::Kind::Crop);
    EXPECT_EQ(steps[1].kind, KPImageStep::Kind::Transform);
}

TEST(KPImageContext, RefusesInfiniteAndOversizedRects)
{
    // A plain colour image has no bounds, so its own extent is not a rectangle that can be
    // rendered.
    const auto colour = KPImage::imageWithColor(0.5f, 0.5f, 0.5f, 1);
    float pixel[4];
    KPImageContext context;
    KPError error;
    // The buffer holds a single pixel. The refusals must therefore happen before writing starts,
    // or the test itself would overrun it.
    EXPECT_FALSE(context.render(*colour, colour->extent(), pixel, 16, KPPixelFormat::RGBAf, nullptr, &error));
    EXPECT_EQ(error.code(), KPImageErrorInvalidRect);
    EXPECT_FALSE(context.render(*colour, {0, 0, 1e6, 1e6}, pixel, 16, KPPixelFormat::RGBAf, nullptr, &error));
    EXPECT_FALSE(context.render(*colour, {0, 0, NAN, 1}, pixel, 16, KPPixelFormat::RGBAf, nullptr, &error));
    // Two float pixels need 32 bytes a row but the stride is 16, which is reported as a buffer
    // error and not as a rectangle error.
    EXPECT_FALSE(context.render(*colour, {0, 0, 2, 1}, pixel, 16, KPPixelFormat::RGBAf, nullptr, &error));
    EXPECT_EQ(error.code(), KPImageErrorInvalidBuffer);
    // The same context still renders after the refusals, and the colour is found at whatever
    // position is asked for.
    ASSERT_TRUE(context.render(*colour, {5, 5, 1, 1}, pixel, 16, KPPixelFormat::RGBAf, nullptr, &error));
    EXPECT_EQ(pixel[0], 0.5f);
    // A huge downscale would need an intermediate far beyond a band: refused, not allocated.
    const auto transformed = colour->imageByCroppingToRect({0, 0, 60000, 60000})->imageByApplyingTransform(KPAffineTransform::scale(1e-4, 1e-4));
    // At a scale of 1e-4 one output pixel covers 10000 × 10000 source pixels. The rectangle and
    // the buffer are fine in themselves, so the error code has to name the size.
    EXPECT_FALSE(context.render(*transformed, {0, 0, 1, 1}, pixel, 16, KPPixelFormat::RGBAf, nullptr, &error));
    EXPECT_EQ(error.code(), KPImageErrorTooLarge);
    // Short bitmap data is refused.
    EXPECT_EQ(KPImage::imageWithBitmap(QByteArray(10, 0), 2, 2, 32, KPPixelFormat::RGBAf), nullptr);
}

TEST(KPImageContext, ThreadCountsRenderIdenticalPixelsInEveryFormat)
{
    const int size = 64;
    const auto image = imageTestBitmap(size, size, imageTestGradient(size));
    const auto cdl = KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
    cdl->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    // A slope on green alone makes the CDL a real step in the chain, not an identity.
    cdl->setValueForKey(1.3, QStringLiteral("inputSlopeG"));
    const auto transform = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIAffineTransform"));
    transform->setValueForKey(kpObjectValue(cdl->outputImage()), QStringLiteral("inputImage"));
    // The rotation and the fractional shift make each output pixel depend on several source
    // pixels, also on ones across a band boundary.
    transform->setValueForKey(QVariant::fromValue(KPAffineTransform::rotation(0.3).concatenated(KPAffineTransform::translation(10.25, -3.5))),
                              QStringLiteral("inputTransform"));
    const auto controls = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorControls"));
    controls->setValueForKey(kpObjectValue(transform->outputImage()), QStringLiteral("inputImage"));
    controls->setValueForKey(1.4, QStringLiteral("inputContrast"));
    const auto output = controls->outputImage();
    // The rectangle reaches beyond the picture, and its 77 rows leave a last band of 2 rows when
    // cut into bands of 3 (25 × 3 + 2).
    const KPRect rect{-5, -5, 80, 77};
    // The single-threaded result is the reference. The comparisons are exact because the way the
    // work is divided must not alter the arithmetic.
    const auto one = imageTestRender(*output, rect, 1);
    EXPECT_EQ(imageTestRender(*output, rect, 2), one);
    // hardware_concurrency() may return 0 when the count is unknown, so at least two threads are
    // asked for.
    EXPECT_EQ(imageTestRender(*output, rect, int(std::max(2u, std::thread::hardware_concurrency()))), one);
    // 8- and 16-bit buffers, top row first.
    std::vector<quint8> bytes(size_t(size) * size * 4);
    std::vector<quint16> words(size_t(size) * size * 4);
    KPImageContext context;
    // The strides are 4 bytes a pixel for 8-bit samples and 8 for 16-bit ones.
    ASSERT_TRUE(context.render(*image, {0, 0, double(size), double(size)}, bytes.data(), size * 4, KPPixelFormat::RGBA8));
    ASSERT_TRUE(context.render(*image, {0, 0, double(size), double(size)}, words.data(), size * 8, KPPixelFormat::RGBA16));
    const auto source = imageTestGradient(size);
    // The source can be compared index by index because bitmap and output both list the top row
    // first. The expected integer is the clamped value scaled and rounded half up: −0.25 gives 0,
    // 0.5 gives 127.5 + 0.5 = 128 in 8 bits, and 1.25 gives 255.
    for (size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(bytes[i], quint8(std::clamp(source[i], 0.0f, 1.0f) * 255.0f + 0.5f));
        EXPECT_EQ(words[i], quint16(std::clamp(source[i], 0.0f, 1.0f) * 65535.0f + 0.5f));
    }
    // An 8-bit bitmap reads back as its values over 255.
    const QByteArray eight("\x00\x80\xff\x40", 4);
    const auto small = KPImage::imageWithBitmap(eight, 1, 1, 4, KPPixelFormat::RGBA8);
    EXPECT_EQ(imageTestRender(*small, {0, 0, 1, 1}), (std::vector<float>{0, 128 / 255.0f, 1, 64 / 255.0f}));
}

TEST(KPFilter, AttributesDefaultsAndKeys)
{
    const auto controls = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(controls);
    // The comparison covers the order of the keys as well as their names.
    EXPECT_EQ(controls->inputKeys(), (QStringList{"inputImage", "inputSaturation", "inputBrightness", "inputContrast"}));
    EXPECT_EQ(controls->outputKeys(), QStringList{"outputImage"});
    const QVariantMap contrast = controls->customAttributes().value(QStringLiteral("inputContrast")).toMap();
    EXPECT_EQ(contrast.value(QStringLiteral("CIAttributeDefault")).toDouble(), 1.0);
    EXPECT_EQ(contrast.value(QStringLiteral("CIAttributeMin")).toDouble(), 0.25);
    EXPECT_EQ(contrast.value(QStringLiteral("CIAttributeSliderMax")).toDouble(), 4.0);
    EXPECT_EQ(controls->attributes().value(QStringLiteral("CIAttributeFilterName")).toString(), QStringLiteral("CIColorControls"));
    controls->setValueForKey(3.0, QStringLiteral("inputContrast"));
    // Resetting brings contrast back from 3.0 to 1.0, the same figure that the attributes give as
    // the default.
    controls->setDefaults();
    EXPECT_EQ(controls->valueForKey(QStringLiteral("inputContrast")).toDouble(), 1.0);
    // No input image has been set yet, so the output reads as an invalid value. An unknown key is
    // treated differently: it throws on writing and on reading.
    EXPECT_FALSE(controls->valueForKey(QStringLiteral("outputImage")).isValid());
    EXPECT_THROW(controls->setValueForKey(1, QStringLiteral("inputNoSuchKey")), KPException);
    EXPECT_THROW(controls->valueForKey(QStringLiteral("inputNoSuchKey")), KPException);
    // An unknown filter name gives null instead of an exception, so callers have to test the
    // pointer.
    EXPECT_EQ(KPFilterRegistry::shared().filterWithName(QStringLiteral("CINoSuchFilter")), nullptr);
    // An empty category list selects without a category filter; the names below must be among the
    // result, which may hold others.
    const QStringList all = KPFilterRegistry::shared().filterNamesInCategories({});
    for (const char* name : {"CIColorControls", "CIColorMatrix", "CIAffineTransform", "CICrop", "KorvaneCDL", "Korvane3DLUT"})
        EXPECT_TRUE(all.contains(QLatin1String(name))) << name;
    // The output image keeps the parameters it was made with.
    const auto image = imageTestBitmap(1, 1, {0.2f, 0.4f, 0.6f, 1});
    controls->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    controls->setValueForKey(0.1, QStringLiteral("inputBrightness"));
    const auto output = controls->outputImage();
    controls->setValueForKey(0.5, QStringLiteral("inputBrightness"));
    // Red 0.2 plus the earlier brightness 0.1 gives 0.3. If the image read the filter's present
    // value of 0.5, the result would be 0.7.
    EXPECT_NEAR(imageTestRender(*output, {0, 0, 1, 1})[0], 0.3f, 1e-6f);
}

TEST(KPFilter, ColourFormulasInDoublePrecision)
{
    const auto pixels = imageTestGradient(16);
    const auto image = imageTestBitmap(16, 16, pixels);
    const auto controls = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorControls"));
    controls->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    // None of the three is at its neutral value, so a wrong order of the steps changes the
    // numbers.
    const double s = 1.35, b = -0.12, c = 1.7;
    controls->setValueForKey(s, QStringLiteral("inputSaturation"));
    controls->setValueForKey(b, QStringLiteral("inputBrightness"));
    controls->setValueForKey(c, QStringLiteral("inputContrast"));
    const auto out = imageTestRender(*controls->outputImage(), {0, 0, 16, 16});
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Saturation spreads the channels around the luma, brightness is added, and contrast then
        // stretches around 0.5. A grey of 0.5 becomes 0.5 − 0.12 = 0.38, then (0.38 − 0.5) × 1.7 +
        // 0.5 = 0.296. The input is not clamped first.
        const double luma = 0.2126 * pixels[i] + 0.7152 * pixels[i + 1] + 0.0722 * pixels[i + 2];
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[i + k], ((luma + s * (pixels[i + k] - luma)) + b - 0.5) * c + 0.5, 2e-6);
        EXPECT_EQ(out[i + 3], pixels[i + 3]);
    }
    const auto matrix = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorMatrix"));
    matrix->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    // The default matrix returns the gradient bit for bit, including its values below 0 and above
    // 1.
    EXPECT_EQ(imageTestRender(*matrix->outputImage(), {0, 0, 16, 16}), pixels);
    // The red vector weighs the input channels, so (0, 0, 1, 0) puts blue into red. With the bias,
    // the first pixel's red is −0.3 + 0.5 = 0.2.
    matrix->setValueForKey(QVariant::fromValue(KPVector(0, 0, 1, 0)), QStringLiteral("inputRVector"));
    matrix->setValueForKey(QVariant::fromValue(KPVector(0.5, 0, 0, 0)), QStringLiteral("inputBiasVector"));
    const auto swapped = imageTestRender(*matrix->outputImage(), {0, 0, 16, 16});
    EXPECT_FLOAT_EQ(swapped[0], pixels[2] + 0.5f);
}

TEST(KPFilter, CubeAxesAndBadCubeData)
{
    const int n = 3;
    const QByteArray cube = imageTestCube(n);
    const auto lut = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
    // The identity by default.
    const auto source = imageTestBitmap(2, 1, {0.25f, 0.5f, 0.75f, 0.5f, 1.5f, -1, 0, 1});
    lut->setValueForKey(kpObjectValue(source), QStringLiteral("inputImage"));
    // The second pixel has red 1.5 and green −1, which the lookup clamps to the ends of the cube,
    // 1 and 0, even with the identity.
    const auto identity = imageTestRender(*lut->outputImage(), {0, 0, 2, 1});
    EXPECT_NEAR(identity[0], 0.25f, 1e-6f);
    EXPECT_NEAR(identity[4], 1.0f, 1e-6f);
    EXPECT_NEAR(identity[5], 0.0f, 1e-6f);
    lut->setValueForKey(n, QStringLiteral("inputCubeDimension"));
    lut->setValueForKey(cube, QStringLiteral("inputCubeData"));
    // Pure red reads the entry at red index n − 1, green and blue 0: blue varies fastest.
    const auto red = imageTestBitmap(1, 1, {1, 0, 0, 0.5f});
    lut->setValueForKey(kpObjectValue(red), QStringLiteral("inputImage"));
    const auto out = imageTestRender(*lut->outputImage(), {0, 0, 1, 1});
    // With n = 3 this is entry 2 × 9 = 18. If blue were the slowest axis, the same entry would
    // belong to pure blue.
    const float* entry = reinterpret_cast<const float*>(cube.constData()) + 4 * ((n - 1) * n * n);
    // Alpha stays at the image's 0.5; the 1 stored with the cube entry is not used.
    EXPECT_EQ(out, (std::vector<float>{entry[0], entry[1], entry[2], 0.5f}));
    EXPECT_NEAR(out[0], 0.9f, 1e-6f);
    EXPECT_NEAR(out[1], 0.1f, 1e-6f);
    // Data of the wrong size passes the image through.
    lut->setValueForKey(cube.left(cube.size() - 16), QStringLiteral("inputCubeData"));
    // One entry short, 416 bytes where 27 × 16 = 432 are needed, and red comes out as it went in,
    // not as an error or an empty image.
    EXPECT_EQ(imageTestRender(*lut->outputImage(), {0, 0, 1, 1}), (std::vector<float>{1, 0, 0, 0.5f}));
    // The data still has 416 bytes, while a side of 65 would call for 65³ × 16 = 4394000.
    lut->setValueForKey(65, QStringLiteral("inputCubeDimension"));
    EXPECT_EQ(imageTestRender(*lut->outputImage(), {0, 0, 1, 1}), (std::vector<float>{1, 0, 0, 0.5f}));
}

// CDL, colour controls at their defaults and a 3D LUT in both orders against OpenColorIO.
TEST(KPFilter, GradeMathsMatchOpenColorIO)
{
#if !KORVANE_HAVE_OPENCOLORIO
    GTEST_SKIP() << "OpenColorIO (libopencolorio-dev) is not installed";
#else
    const int size = 64, n = 9;
    const auto pixels = imageTestGradient(size);
    const auto image = imageTestBitmap(size, size, pixels);
    const QByteArray cube = imageTestCube(n);
    // The slopes and offsets push some samples out of 0 to 1, and the powers lie below, above and
    // at 1, so clamping before the power matters to the match.
    const double slope[3] = {1.2, 0.9, 1.05}, offset[3] = {-0.05, 0.02, 0.1}, power[3] = {0.8, 1.3, 1.0};
    const double saturation = 0.7;
    // Makes a new filter per call, since apply() sets the input image on the filter it is given.
    auto makeCDL = [&] {
        auto cdl = KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
        const char* channels[3] = {"R", "G", "B"};
        for (int k = 0; k < 3; ++k) {
            // The key is put together from prefix and channel, for example inputSlopeR.
            cdl->setValueForKey(slope[k], QStringLiteral("inputSlope") + QLatin1String(channels[k]));
            cdl->setValueForKey(offset[k], QStringLiteral("inputOffset") + QLatin1String(channels[k]));
            cdl->setValueForKey(power[k], QStringLiteral("inputPower") + QLatin1String(channels[k]));
        }
        cdl->setValueForKey(saturation, QStringLiteral("inputSaturation"));
        return cdl;
    };
    auto makeLUT = [&] {
        auto lut = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
        lut->setValueForKey(n, QStringLiteral("inputCubeDimension"));
        lut->setValueForKey(cube, QStringLiteral("inputCubeData"));
        return lut;
    };
    // Feeds each filter the image of the one before it, so the order of the list is the order of
    // the operations. An empty list returns the input itself.
    auto apply = [](const std::shared_ptr<KPImage>& input, const std::vector<std::shared_ptr<KPFilter>>& filters) {
        auto current = input;
        for (const auto& f : filters) {
            f->setValueForKey(kpObjectValue(current), QStringLiteral("inputImage"));
            current = f->outputImage();
        }
        return current;
    };
    // Runs the same grade through OpenColorIO on a copy of the pixels. The order is a parameter
    // because a CDL before the cube and one after it give different pictures.
    auto oracle = [&](bool cdlFirst) {
        auto cdl = OCIO::CDLTransform::Create();
        // The ASC style clamps to 0 to 1, unlike the library's no-clamp style, and the gradient
        // has values on both sides of that range.
        cdl->setStyle(OCIO::CDL_ASC);
        cdl->setSlope(slope);
        cdl->setOffset(offset);
        cdl->setPower(power);
        cdl->setSat(saturation);
        auto lut = OCIO::Lut3DTransform::Create(n);
        // Linear interpolation is the trilinear kind here; the tetrahedral kind would differ
        // between lattice points.
        lut->setInterpolation(OCIO::INTERP_LINEAR);
        const float* e = reinterpret_cast<const float*>(cube.constData());
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    const float* p = e + 4 * ((r * n + g) * n + b);
                    // setValue takes the three indices by name of axis, so the blue-fastest layout
                    // matters only for reading p from our cube.
                    lut->setValue(r, g, b, p[0], p[1], p[2]);
                }
        auto group = OCIO::GroupTransform::Create();
        if (cdlFirst) {
            group->appendTransform(cdl);
            group->appendTransform(lut);
        } else {
            group->appendTransform(lut);
            group->appendTransform(cdl);
        }
        auto processor = OCIO::Config::CreateRaw()->getProcessor(group);
        // Limits the processor to optimisations that keep the result, so that the reference is not
        // itself an approximation.
        auto cpu = processor->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_LOSSLESS);
        std::vector<float> out = pixels;
        // The descriptor points into out, so apply() overwrites the copy in place and the shared
        // pixels remain usable for the next order.
        OCIO::PackedImageDesc desc(out.data(), size, size, 4);
        cpu->apply(desc);
        return out;
    };
    for (bool cdlFirst : {true, false}) {
        SCOPED_TRACE(cdlFirst ? "CDL first" : "LUT first");
        // The colour controls have no counterpart in the reference, so at their defaults they must
        // leave the values between CDL and cube alone.
        auto controls = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorControls"));
        const auto output = cdlFirst ? apply(image, {makeCDL(), controls, makeLUT()}) : apply(image, {makeLUT(), controls, makeCDL()});
        const auto ours = imageTestRender(*output, {0, 0, double(size), double(size)});
        const auto theirs = oracle(cdlFirst);
        // One figure for the whole picture, alpha included, so a failure reports the largest error
        // instead of thousands of lines.
        double worst = 0.0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::fabs(double(ours[i]) - double(theirs[i])));
        EXPECT_LE(worst, 2e-5);
    }
#endif
}

TEST(KPColorSpace, ProfilesTransformsAndPrimaries)
{
    const auto srgb = KPColorSpace::sRGB();
    // Compares pointers: repeated calls hand out the same object.
    EXPECT_EQ(KPColorSpace::sRGB(), srgb);
    double p[6];
    ASSERT_TRUE(srgb->primaries(p));
    // The array holds x and y for red, green and blue in turn, so index 0 is red x and index 3 is
    // green y.
    EXPECT_NEAR(p[0], 0.64, 1e-3);
    EXPECT_NEAR(p[3], 0.60, 1e-3);
    const double srgbPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, d65[2] = {0.3127, 0.3290};
    const auto linear = KPColorSpace::parametric(QStringLiteral("linear"), srgbPrimaries, d65, 1.0);
    ASSERT_TRUE(linear);
    // A space rebuilt from its own profile bytes must compare equal, although it is a different
    // object.
    const auto copy = KPColorSpace::withICCData(linear->iccData());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(*linear));
    EXPECT_EQ(KPColorSpace::withICCData(QByteArray("no profile")), nullptr);
    // sRGB 0.5 is about 0.214 linear; alpha is kept. A render converts only to another space.
    const auto image = KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(std::vector<float>{0.5f, 0.5f, 0.5f, 0.25f}.data()), 16),
                                                1, 1, 16, KPPixelFormat::RGBAf, srgb);
    float out[4];
    KPImageContext context;
    ASSERT_TRUE(context.render(*image, {0, 0, 1, 1}, out, 16, KPPixelFormat::RGBAf, linear));
    EXPECT_NEAR(out[0], 0.214, 2e-3);
    EXPECT_EQ(out[3], 0.25f);
    ASSERT_TRUE(context.render(*image, {0, 0, 1, 1}, out, 16, KPPixelFormat::RGBAf, srgb));
    // Exactly 0.5, not merely close: with equal source and target spaces the samples skip the trip
    // through linear light and back.
    EXPECT_EQ(out[0], 0.5f);
}

// A matrix-shaper profile made with LittleCMS: primaries, white and one curve for the channels.
std::shared_ptr<const KPColorSpace> imageTestProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries,
                                                     cmsToneCurve* curve)
{
    // The profile stores the curve for the three channels, after which the caller's curve can go.
    // The helper thus takes ownership of the curve, and callers must not free it or use it again.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second fills the array made to
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, data.data(), &size);
    cmsCloseProfile(profile);
    return KPColorSpace::withICCData(data);
}

// Conversions between matrix-shaper spaces (parametric and tabulated curves, D50 and D65 whites)
// against LittleCMS's own calculator in double precision without precalculation, inside and
// outside 0 to 1 and at the curves' joins.
TEST(KPColorSpace, ConversionsMatchTransicc)
{
    const QString transicc = QStandardPaths::findExecutable(QStringLiteral("transicc"));
    if (transicc.isEmpty())
        GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    const cmsCIExyY d65{0.3127, 0.3290, 1.0}, d50{0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE rec709{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIExyYTRIPLE romm{{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Parameters of LittleCMS type 4: above the join 0.081 it computes ((V + 0.099) / 1.099)^(1 /
    // 0.45), below it V / 4.5. At the join the linear part gives 0.081 / 4.5 = 0.018.
    const cmsFloat64Number rec709Curve[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
    // The power 2.6 is stored as 1024 samples, so this profile takes the table path where the
    // others have a formula.
    std::vector<float> gamma26(1024);
    for (size_t i = 0; i < gamma26.size(); ++i)
        gamma26[i] = std::pow(float(i) / float(gamma26.size() - 1), 2.6f);
    const double srgbPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, d65xy[2] = {0.3127, 0.3290};
    // LittleCMS evaluates a tabulated curve (and its inverse) at 16-bit steps of its input: into
    // such a space, where the inverse x^(1/2.6) is steep near 0, its own result moves in stairs
    // of up to (1/2.6) x^(-0.62) / 65535 (2e-4 at x = 0.004), which bounds the agreement there.
    struct Space
    {
        const char* name;
        std::shared_ptr<const KPColorSpace> space;
        double tolerance;
    };
    const std::vector<Space> spaces = {
        {"sRGB", KPColorSpace::sRGB(), 2e-5},
        {"ProPhoto linear", imageTestProfile(d50, romm, cmsBuildGamma(nullptr, 1.0)), 2e-5},
        {"gamma 1.8", KPColorSpace::parametric(QStringLiteral("g18"), srgbPrimaries, d65xy, 1.8), 2e-5},
        {"Rec. 709", imageTestProfile(d65, rec709, cmsBuildParametricToneCurve(nullptr, 4, rec709Curve)), 2e-5},
        {"P3 tabulated 2.6", imageTestProfile(d65, p3, cmsBuildTabulatedToneCurveFloat(nullptr, 1024, gamma26.data())), 3e-4},
    };
    // Each pair gives source and target as indices into spaces. The set leads into and out of the
    // tabulated curve and crosses between D50 and D65 whites.
    const int pairs[][2] = {{1, 0}, {0, 1}, {2, 3}, {3, 4}, {4, 0}, {4, 3}, {1, 3}};
    // 0.081 is the join of the Rec. 709 curve and 0.04045, among the greens, that of sRGB. 1e-7
    // tests the steep start of the inverse curves. The lists give 11 × 5 × 3 = 165 pixels.
    const float levels[] = {0.0f, 1e-7f, 5e-4f, 0.018f, 0.081f, 0.2f, 0.5f, 0.999f, 1.0f, -0.05f, 1.05f};
    std::vector<float> pixels;
    for (float r : levels)
        for (float g : {0.0f, 0.04045f, 0.5f, 1.0f, -0.05f})
            for (float b : {0.0f, 0.3f, 1.0f})
                pixels.insert(pixels.end(), {r, g, b, 0.375f});
    const int count = int(pixels.size() / 4);
    QTemporaryDir dir;
    for (const auto& pair : pairs) {
        const Space& from = spaces[size_t(pair[0])];
        const Space& to = spaces[size_t(pair[1])];
        ASSERT_TRUE(from.space && to.space) << from.name << " to " << to.name;
        const QString source = dir.filePath(QStringLiteral("source.icc")), target = dir.filePath(QStringLiteral("target.icc"));
        for (const auto& [path, space] : {std::pair{source, from.space}, std::pair{target, to.space}}) {
            // The file closes at the end of the loop body, which flushes the profile to disk
            // before the tool starts. Truncation matters because the same two names are used again
            // for each pair.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(space->iccData());
        }
        // Both sides read the same profile bytes (a space made in memory keeps unrounded colorants).
        const auto transform = KPColorSpace::withICCData(from.space->iccData())->transformTo(*KPColorSpace::withICCData(to.space->iccData()));
        ASSERT_TRUE(transform);
        // Makes sure that the matrix-shaper path is what gets measured, not a fallback that
        // happens to be close.
        EXPECT_TRUE(transform->isMatrixShaper()) << from.name << " to " << to.name;
        std::vector<float> ours = pixels;
        transform->apply(ours.data(), count);
        // transicc reads and writes RGB on a scale of 0 to 255, with four decimals.
        QByteArray input;
        // 17 significant digits carry a double through text unchanged, so the tool starts from the
        // same numbers as our transform; 0.5 is sent as 127.5.
        for (int i = 0; i < count; ++i)
            input += QByteArray::number(double(pixels[4 * size_t(i)]) * 255.0, 'g', 17) + ' '
                     + QByteArray::number(double(pixels[4 * size_t(i) + 1]) * 255.0, 'g', 17) + ' '
                     + QByteArray::number(double(pixels[4 * size_t(i) + 2]) * 255.0, 'g', 17) + '\n';
        QProcess tool;
        // The options ask for terse output, relative colorimetric intent and no precalculated
        // table.
        tool.start(transicc, {QStringLiteral("-n"), QStringLiteral("-t1"), QStringLiteral("-c0"), QStringLiteral("-i") + source,
                              QStringLiteral("-o") + target});
        ASSERT_TRUE(tool.waitForStarted());
        tool.write(input);
        // The tool reads until end of input, so without this it would go on waiting and the call
        // below would time out.
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(60000));
        // Line breaks and runs of spaces collapse into single spaces, which makes the output one
        // flat list of 165 × 3 = 495 numbers. Stray text from the tool would upset the count
        // checked next.
        const QList<QByteArray> numbers = tool.readAllStandardOutput().simplified().split(' ');
        ASSERT_EQ(numbers.size(), count * 3) << from.name << " to " << to.name;
        double worst = 0.0;
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                // Undoes the scale of 255. Four decimals there leave a rounding error of about
                // 2e-7, far below the smallest tolerance.
                const double expected = numbers[3 * i + k].toDouble() / 255.0;
                const double difference = std::fabs(double(ours[4 * size_t(i) + size_t(k)]) - expected);
                worst = std::max(worst, difference);
                // The looser of the two tolerances applies, so a pair that touches the tabulated
                // space is allowed 3e-4 in either direction.
                EXPECT_LE(difference, std::max(from.tolerance, to.tolerance)) << from.name << " to " << to.name << ", pixel " << pixels[4 * size_t(i)] << ' '
                                            << pixels[4 * size_t(i) + 1] << ' ' << pixels[4 * size_t(i) + 2] << ", channel " << k;
            }
            // The reference has no alpha, so it is checked here against the constant put in,
            // exactly.
            EXPECT_EQ(ours[4 * size_t(i) + 3], 0.375f);
        }
        // Puts the worst error of the pair into the test report, which shows how much of the
        // tolerance is used up even when the test passes.
        RecordProperty(std::string(from.name) + " to " + to.name, std::to_string(worst));
    }
}

} // namespace

// Profiles from files (RGB only), transforms with another intent and flags, and the display
// curves of a 'vcgt' tag.
TEST(KPColorSpace, FilesIntentsFlagsAndDisplayCurves)
{
    QTemporaryDir dir;
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE wide{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // Takes ownership of the profile: it is closed after saving, so tags have to be written before
    // the call.
    const auto save = [&](cmsHPROFILE profile, const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(cmsSaveProfileToFile(profile, path.toUtf8().constData()));
        cmsCloseProfile(profile);
        return path;
    };
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const QString plain = save(cmsCreateRGBProfile(&d65, &wide, curves), "plain.icc");
    cmsHPROFILE withCurves = cmsCreateRGBProfile(&d65, &wide, curves);
    // Both profiles are built from this curve, so it is freed only after the second one exists.
    cmsFreeToneCurve(gamma);
    const double gammas[3] = {1.2, 0.8, 1.5};
    cmsToneCurve* display[3];
    for (int k = 0; k < 3; ++k) {
        // Type 5 is (aX + b)^g + e from d upwards. With a = 1 and the rest 0 it is the plain power
        // X^g over the whole range.
        const cmsFloat64Number parameters[7] = {gammas[k], 1, 0, 0, 0, 0, 0};
        display[k] = cmsBuildParametricToneCurve(nullptr, 5, parameters);
    }
    // Writing the tag duplicates the curves, so the originals can be freed right after it; the
    // profile itself must still be open.
    cmsWriteTag(withCurves, cmsSigVcgtTag, display);
    cmsFreeToneCurveTriple(display);
    const QString calibrated = save(withCurves, "calibrated.icc");
    // Only the header fields are set. That is enough to make a profile that announces CMYK, which
    // is what the RGB check has to catch.
    cmsHPROFILE cmyk = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(cmyk, cmsSigOutputClass);
    cmsSetColorSpace(cmyk, cmsSigCmykData);
    cmsSetPCS(cmyk, cmsSigLabData);
    const QString cmykPath = save(cmyk, "cmyk.icc");
    QFile garbage(dir.filePath(QStringLiteral("garbage.icc")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 300 bytes are more than the 128 of an ICC header, so the file is long enough for one but
    // holds no valid fields.
    garbage.write(QByteArray(300, 'x'));
    garbage.close();

    const auto space = KPColorSpace::withICCFile(plain);
    ASSERT_TRUE(space);
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(space->isEqual(*KPColorSpace::withICCData(file.readAll())));
    // A missing file, a profile that is not RGB, a file that is no profile and an empty path all
    // end in null, with no exception.
    for (const QString& refused : {dir.filePath(QStringLiteral("missing.icc")), cmykPath, garbage.fileName(), QString()})
        EXPECT_EQ(KPColorSpace::withICCFile(refused), nullptr) << refused.toStdString();

    // Without the tag the result is null instead of identity curves, so callers must test it.
    EXPECT_EQ(space->displayCurves(), nullptr);
    EXPECT_EQ(KPColorSpace::sRGB()->displayCurves(), nullptr);
    const auto calibratedSpace = KPColorSpace::withICCFile(calibrated);
    ASSERT_TRUE(calibratedSpace);
    const auto vcgt = calibratedSpace->displayCurves();
    ASSERT_TRUE(vcgt);
    // The tag keeps the gammas in 16.16 fixed point.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(vcgt->value(k, 0.3f), std::pow(0.3, gammas[k]), 1e-5) << k;
    float rgba[4] = {0.3f, 0.3f, 0.3f, 0.7f}, curved[4] = {0, 0, 0, -7.0f};
    // The three curves have different gammas, so equal inputs show whether a channel uses the
    // wrong one: 0.3 becomes about 0.236 in red and 0.382 in green.
    vcgt->apply(rgba, curved, 1);
    EXPECT_NEAR(curved[1], std::pow(0.3, 0.8), 1e-5);
    // The curves write three channels and leave the output's alpha as it was, so a caller that
    // needs alpha must fill it in.
    EXPECT_EQ(curved[3], -7.0f);

    // The default transform copies alpha; without flags the output's alpha stays unwritten.
    const auto copying = KPColorSpace::sRGB()->transformTo(*space);
    // Passing 0 drops the default flags, among them the one that copies alpha.
    const auto perceptual = KPColorSpace::sRGB()->transformTo(*space, KPRenderingIntent::Perceptual, 0);
    ASSERT_TRUE(copying && perceptual);
    EXPECT_FALSE(perceptual->isMatrixShaper());
    // Alpha starts at −7 in both outputs, which tells a copied 0.7 from a sample that was not
    // written.
    float a[4] = {0, 0, 0, -7.0f}, b[4] = {0, 0, 0, -7.0f};
    copying->apply(rgba, a, 1);
    perceptual->apply(rgba, b, 1);
    EXPECT_EQ(a[3], 0.7f);
    EXPECT_EQ(b[3], -7.0f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-4) << "matrix-shaper spaces map alike in both intents";
}
