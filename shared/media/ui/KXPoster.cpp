/*
 * Wraps a lazily rendered representation in a handle whose copies share one state and one mutex.
 * Size, drawing and pixel access take that mutex, so a render started by one thread finishes
 * before another thread sees the representation. A null handle simply has no state, and these
 * methods test for that before they lock.
 */
#include "shared/media/ui/KXPoster.h"

#include "platform/image/KPImage.h"
#include "ui/kit/KILazyCIImageRep.h"

#include <QPainter>
#include <mutex>

struct KXPoster::State
{
    std::mutex mutex;
    std::unique_ptr<KILazyCIImageRep> representation;
};

KXPoster::KXPoster(std::unique_ptr<KILazyCIImageRep> representation, const QString& name) : mName(name)
{
    // Without a representation the handle stays null but keeps its name, so isNull and
    // isPlaceholder can both be true.
    if (!representation)
        return;
    mState = std::make_shared<State>();
    mState->representation = std::move(representation);
}

KXPoster KXPoster::withImage(const QImage& image, const QString& name)
{
    if (image.isNull())
        return {};
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    // This constructor copies the bytes, so the bitmap does not depend on the local QImage's
    // lifetime.
    const QByteArray pixels(reinterpret_cast<const char*>(straight.constBits()), straight.sizeInBytes());
    auto bitmap =
        KPImage::imageWithBitmap(pixels, straight.width(), straight.height(), straight.bytesPerLine(), KPPixelFormat::RGBA8);
    auto representation = KILazyCIImageRep::withImage(bitmap, nullptr);
    if (representation)
        representation->setDiscardsImageAfterRendering(true);
    return KXPoster(std::move(representation), name);
}

QSizeF KXPoster::size() const
{
    if (!mState)
        return {};
    std::lock_guard lock(mState->mutex);
    return mState->representation->size();
}

bool KXPoster::draw(QPainter* painter, const QRectF& destination) const
{
    if (!mState || !painter)
        return false;
    std::lock_guard lock(mState->mutex);
    return mState->representation->drawInRect(painter, destination);
}

QImage KXPoster::image() const
{
    if (!mState)
        return {};
    QSize size;
    {
        std::lock_guard lock(mState->mutex);
        // An earlier render is reused; otherwise it happens here, under the lock, and a failed one
        // gives a null image.
        if (!mState->representation->cachedImageRep().rendered && !mState->representation->drawCachedImage())
            return {};
        const KILazyCIImageRep::Bitmap& bitmap = mState->representation->cachedImageRep();
        if (!bitmap.image.isNull())
            return bitmap.image;
        size = QSize(bitmap.pixelsWide, bitmap.pixelsHigh);
    }
    return size.isEmpty() ? QImage() : QImage(size, QImage::Format_ARGB32_Premultiplied);
}

bool KXPoster::isRendered() const
{
    if (!mState)
        return false;
    std::lock_guard lock(mState->mutex);
    return mState->representation->cachedImageRep().rendered;
}
