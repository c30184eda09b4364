/*
 * Turns an image recipe into a bitmap at the first draw and paints from that bitmap afterwards.
 * drawInRect calls drawCachedImage while mCache is not marked rendered; a failed render leaves
 * mCache as it was, so a later draw tries again. Changing the recipe clears the cache, and a
 * successful render can drop the recipe.
 */
#include "ui/kit/KILazyCIImageRep.h"

#include "platform/image/KPColorSpace.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"

#include <QByteArray>
#include <cmath>
#include <cstring>

namespace {

QSizeF extentSize(const KPImage& image)
{
    const KPRect extent = image.extent();
    return QSizeF(extent.width, extent.height);
}

// One context for every representation: its worker threads are made once.
const KPImageContext& lazyRenderContext()
{
    static const KPImageContext context;
    return context;
}

} // namespace

std::unique_ptr<KILazyCIImageRep> KILazyCIImageRep::withImage(std::shared_ptr<const KPImage> image,
                                                              std::shared_ptr<const KPColorSpace> workingColorSpace,
                                                              std::shared_ptr<const KPColorSpace> displayColorSpace)
{
    if (!image)
        return nullptr;
    std::unique_ptr<KILazyCIImageRep> representation(new KILazyCIImageRep);
    representation->mWorkingColorSpace = std::move(workingColorSpace);
    representation->mDisplayColorSpace = std::move(displayColorSpace);
    representation->mSize = extentSize(*image);
    representation->mImage = std::move(image);
    return representation;
}

std::unique_ptr<KILazyCIImageRep> KILazyCIImageRep::copy() const
{
    // The copy starts without the bitmap and with the discard flag off. Once the recipe has been
    // dropped, withImage gets null and so the result is null.
    return withImage(mImage, mWorkingColorSpace, mDisplayColorSpace);
}

void KILazyCIImageRep::setCiImage(std::shared_ptr<const KPImage> image)
{
    // The same pointer keeps the bitmap; that includes null after the recipe was dropped.
    if (image == mImage)
        return;
    mImage = std::move(image);
    mCache = Bitmap();
    if (mImage)
        mSize = extentSize(*mImage);
}

bool KILazyCIImageRep::drawCachedImage()
{
    if (!mImage)
        return false;
    const KPRect extent = mImage->extent();
    Bitmap bitmap;
    // This flag, not the image, marks the cache as filled, so an empty extent is not processed
    // again at each draw.
    bitmap.rendered = true;
    if (extent.isEmpty() && std::isfinite(extent.width) && std::isfinite(extent.height)) {
        // An empty extent: a bitmap of no pixels, which draws nothing.
        mCache = bitmap;
        return true;
    }
    const KPRect pixels{std::floor(extent.x), std::floor(extent.y), std::trunc(extent.width), std::trunc(extent.height)};
    if (!KPImageContext::isRenderableRect(pixels))
        return false;
    bitmap.pixelsWide = int(pixels.width);
    bitmap.pixelsHigh = int(pixels.height);
    // Taken from the untruncated width, so it can exceed the bytes of the pixels: a width of 10.5
    // gives 10 pixels but 42 bytes per row. The copy below therefore steps through the buffer by
    // 42 and takes 40 bytes of each row.
    bitmap.bytesPerRow = qsizetype(std::trunc(extent.width * 4));
    if (bitmap.pixelsWide > 0 && bitmap.pixelsHigh > 0) {
        QByteArray buffer(bitmap.bytesPerRow * bitmap.pixelsHigh, Qt::Uninitialized);
        if (!lazyRenderContext().render(*mImage, pixels, buffer.data(), bitmap.bytesPerRow, KPPixelFormat::RGBA8,
                                        mDisplayColorSpace ? mDisplayColorSpace : mWorkingColorSpace))
            return false;
        QImage straight(bitmap.pixelsWide, bitmap.pixelsHigh, QImage::Format_RGBA8888);
        for (int row = 0; row < bitmap.pixelsHigh; ++row)
            std::memcpy(straight.scanLine(row), buffer.constData() + row * bitmap.bytesPerRow, size_t(bitmap.pixelsWide) * 4);
        bitmap.image = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    mCache = bitmap;
    // From here on the bitmap is the only source: clearing it leaves nothing to draw, and
    // drawInRect answers false.
    if (mDiscardsImage)
        mImage.reset();
    return true;
}

bool KILazyCIImageRep::drawInRect(QPainter* painter, const QRectF& destination, const QRectF& source,
                                  QPainter::CompositionMode operation, double fraction)
{
    if (!mImage && !mCache.rendered)
        return false;
    if (!mCache.rendered && !drawCachedImage())
        return false;
    // An empty extent ends here: a success with nothing to paint.
    if (mCache.image.isNull())
        return true;
    const QRectF from = source.isNull() ? QRectF(mCache.image.rect()) : source;
    const QPainter::CompositionMode previousOperation = painter->compositionMode();
    const qreal previousOpacity = painter->opacity();
    painter->setCompositionMode(operation);
    painter->setOpacity(previousOpacity * fraction);
    painter->drawImage(destination, mCache.image, from);
    painter->setCompositionMode(previousOperation);
    painter->setOpacity(previousOpacity);
    return true;
}
