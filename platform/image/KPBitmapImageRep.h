#pragma once

#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPObject.h"

#include <QByteArray>
#include <memory>

class KPImage;

// A bitmap that travels as a value: its size, bytes per row, samples per pixel (with alpha
// last), whether the samples are 32-bit floats (else 8-bit), the name of its colour space and
// its pixels, top row first. Unlike an image recipe it archives, so it can ride in render
// parameters; it becomes an image to render.
class KPBitmapImageRep : public KPObject, public KPCoding
{
    KP_OBJECT(KPBitmapImageRep)
public:
    KPBitmapImageRep() = default;
    // Null when the pixels are too short for the size or the layout is not one an image takes
    // (4 samples of floats or of bytes per pixel).
    static std::shared_ptr<KPBitmapImageRep> bitmapWithPixels(const QByteArray& pixels, int width, int height,
                                                              qsizetype bytesPerRow, int samplesPerPixel, bool floatingPoint,
                                                              const QString& colorSpaceName);

    int pixelsWide() const { return mWidth; }
    int pixelsHigh() const { return mHeight; }
    qsizetype bytesPerRow() const { return mBytesPerRow; }
    int samplesPerPixel() const { return mSamplesPerPixel; }
    int bitsPerSample() const { return mFloatingPoint ? 32 : 8; }
    int bitsPerPixel() const { return bitsPerSample() * mSamplesPerPixel; }
    bool isFloatingPoint() const { return mFloatingPoint; }
    QString colorSpaceName() const { return mColorSpaceName; }
    QByteArray pixels() const { return mPixels; }

    // The pixels as an image without colour matching.
    std::shared_ptr<KPImage> image() const;

    bool isEqual(const KPBitmapImageRep& other) const;

    QStringList archiveClassNames() const override { return {className(), QStringLiteral("NSBitmapImageRep")}; }
    void encodeWithCoder(KPKeyedArchiver& coder) const override;
    bool initWithCoder(const KPKeyedUnarchiver& coder) override;

private:
    bool hasValidLayout() const;

    int mWidth = 0;
    int mHeight = 0;
    qsizetype mBytesPerRow = 0;
    int mSamplesPerPixel = 0;
    bool mFloatingPoint = false;
    QString mColorSpaceName;
    QByteArray mPixels;
};
