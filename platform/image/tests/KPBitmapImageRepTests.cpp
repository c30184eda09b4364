/*
 * Sends a float bitmap through a keyed archive and back, renders the result, and checks which
 * buffer layouts the factory turns down. Both tests use the same generated pixels, whose red
 * differs from pixel to pixel so that a shifted row or column shows.
 */
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/image/KPBitmapImageRep.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"

#include <gtest/gtest.h>

namespace {

QByteArray bitmapTestPixels(int width, int height)
{
    QByteArray pixels(width * height * 16, Qt::Uninitialized);
    auto* p = reinterpret_cast<float*>(pixels.data());
    for (int i = 0; i < width * height; ++i) {
        // Red counts the pixels in hundredths; the negative blue shows whether a step on the way
        // clamps.
        p[4 * i] = float(i) / 100.0f;
        p[4 * i + 1] = 0.25f;
        p[4 * i + 2] = -0.5f;
        p[4 * i + 3] = 1.0f;
    }
    return pixels;
}

TEST(KPBitmapImageRep, KeyedArchiveRoundTripAndImage)
{
    const auto bitmap = KPBitmapImageRep::bitmapWithPixels(bitmapTestPixels(8, 4), 8, 4, 128, 4, true,
                                                           QStringLiteral("NSCalibratedRGBColorSpace"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->bitsPerPixel(), 128);
    KPError error;
    const QByteArray archive = KPKeyedArchiver::archivedDataWithRootObject(kpObjectValue(bitmap), &error);
    ASSERT_FALSE(archive.isEmpty());
    const auto back = kpObjectFromValue<KPBitmapImageRep>(KPKeyedUnarchiver::unarchiveObjectWithData(archive, &error));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*bitmap));

    const auto image = back->image();
    ASSERT_TRUE(image);
    float out[8 * 4 * 4];
    ASSERT_TRUE(KPImageContext(1).render(*image, KPRect{0, 0, 8, 4}, out, 128, KPPixelFormat::RGBAf));
    // Pixel 13 is column 5 of the second row (8 + 5), so its red is 13 / 100.
    EXPECT_FLOAT_EQ(out[4 * 13], 0.13f);
    EXPECT_FLOAT_EQ(out[4 * 13 + 2], -0.5f);
}

TEST(KPBitmapImageRep, RefusedLayouts)
{
    const QByteArray pixels = bitmapTestPixels(8, 4);
    // 8 × 4 float pixels need 512 bytes, 128 to a row.
    EXPECT_FALSE(KPBitmapImageRep::bitmapWithPixels(pixels.left(100), 8, 4, 128, 4, true, {})) << "too short";
    EXPECT_FALSE(KPBitmapImageRep::bitmapWithPixels(pixels, 8, 4, 64, 4, true, {})) << "rows too short";
    EXPECT_FALSE(KPBitmapImageRep::bitmapWithPixels(pixels, 8, 4, 128, 3, true, {})) << "three samples";
    EXPECT_FALSE(KPBitmapImageRep::bitmapWithPixels(pixels, 0, 4, 128, 4, true, {})) << "no width";
    // With byte samples a row needs 8 × 4 = 32 bytes, so the 512-byte buffer is longer than the
    // layout asks for and is still accepted.
    EXPECT_TRUE(KPBitmapImageRep::bitmapWithPixels(pixels, 8, 4, 32, 4, false, {})) << "bytes";
}

} // namespace
