/*
 * Holds a bitmap as plain numbers and bytes, and turns it into an image or an archive and back.
 * Pixels come in through the factory or through the decoder, and both finish with hasValidLayout,
 * so a bitmap they report as good has enough bytes for its size. A default-constructed one has no
 * size and fails that check, which image() repeats for this reason.
 */
#include "platform/image/KPBitmapImageRep.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPImage.h"

KP_REGISTER_CLASS(KPBitmapImageRep, KPObject);

std::shared_ptr<KPBitmapImageRep> KPBitmapImageRep::bitmapWithPixels(const QByteArray& pixels, int width, int height,
                                                                     qsizetype bytesPerRow, int samplesPerPixel,
                                                                     bool floatingPoint, const QString& colorSpaceName)
{
    auto bitmap = std::make_shared<KPBitmapImageRep>();
    bitmap->mWidth = width;
    bitmap->mHeight = height;
    bitmap->mBytesPerRow = bytesPerRow;
    bitmap->mSamplesPerPixel = samplesPerPixel;
    bitmap->mFloatingPoint = floatingPoint;
    bitmap->mColorSpaceName = colorSpaceName;
    bitmap->mPixels = pixels;
    // The check reads the members, so it can only run once they are all filled in.
    return bitmap->hasValidLayout() ? bitmap : nullptr;
}

bool KPBitmapImageRep::hasValidLayout() const
{
    if (mWidth <= 0 || mHeight <= 0 || mWidth > 65536 || mHeight > 65536 || mSamplesPerPixel != 4)
        return false;
    // Width is widened before it is multiplied. A row may be padded, but the last one needs no
    // padding: 2 x 3 pixels of bytes with 12 bytes per row need 12 * 2 + 8 = 32 bytes, not 36.
    const qsizetype rowBytes = qsizetype(mWidth) * mSamplesPerPixel * (mFloatingPoint ? 4 : 1);
    return mBytesPerRow >= rowBytes && mPixels.size() >= mBytesPerRow * (mHeight - 1) + rowBytes;
}

std::shared_ptr<KPImage> KPBitmapImageRep::image() const
{
    if (!hasValidLayout())
        return nullptr;
    return KPImage::imageWithBitmap(mPixels, mWidth, mHeight, mBytesPerRow,
                                    mFloatingPoint ? KPPixelFormat::RGBAf : KPPixelFormat::RGBA8, nullptr);
}

bool KPBitmapImageRep::isEqual(const KPBitmapImageRep& other) const
{
    // The row stride and any padding bytes count too, so two bitmaps that show the same picture
    // with different strides are not equal. The pixels are compared last, after the cheap fields.
    return mWidth == other.mWidth && mHeight == other.mHeight && mBytesPerRow == other.mBytesPerRow &&
           mSamplesPerPixel == other.mSamplesPerPixel && mFloatingPoint == other.mFloatingPoint &&
           mColorSpaceName == other.mColorSpaceName && mPixels == other.mPixels;
}

void KPBitmapImageRep::encodeWithCoder(KPKeyedArchiver& coder) const
{
    // The keys must stay the same as those in initWithCoder, or archives no longer read back.
    coder.encodeInt64(mWidth, QStringLiteral("pixelsWide"));
    coder.encodeInt64(mHeight, QStringLiteral("pixelsHigh"));
    coder.encodeInt64(mBytesPerRow, QStringLiteral("bytesPerRow"));
    coder.encodeInt64(mSamplesPerPixel, QStringLiteral("samplesPerPixel"));
    coder.encodeBool(mFloatingPoint, QStringLiteral("floatingPoint"));
    coder.encodeObject(mColorSpaceName, QStringLiteral("colorSpaceName"));
    coder.encodeObject(mPixels, QStringLiteral("pixels"));
}

bool KPBitmapImageRep::initWithCoder(const KPKeyedUnarchiver& coder)
{
    const qint64 width = coder.decodeInt64ForKey(QStringLiteral("pixelsWide"));
    const qint64 height = coder.decodeInt64ForKey(QStringLiteral("pixelsHigh"));
    const qint64 bytesPerRow = coder.decodeInt64ForKey(QStringLiteral("bytesPerRow"));
    const qint64 samples = coder.decodeInt64ForKey(QStringLiteral("samplesPerPixel"));
    // The ranges are checked on the 64-bit values, before they are narrowed: a width of 4294967297
    // would otherwise become 1 as an int. The limit on the stride keeps its product with the
    // height far inside 64 bits.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || bytesPerRow <= 0 ||
        bytesPerRow > (qint64(1) << 32) || samples != 4)
        return false;
    mWidth = int(width);
    mHeight = int(height);
    mBytesPerRow = qsizetype(bytesPerRow);
    mSamplesPerPixel = int(samples);
    mFloatingPoint = coder.decodeBoolForKey(QStringLiteral("floatingPoint"));
    mColorSpaceName = coder.decodeObjectForKey(QStringLiteral("colorSpaceName")).toString();
    mPixels = coder.decodeObjectForKey(QStringLiteral("pixels")).toByteArray();
    // Whether the pixels suffice depends on the sample type and the stride, so this comes last. On
    // false the members may already hold the decoded values.
    return hasValidLayout();
}
