#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <memory>

class KPColorSpace;
class KPImage;

// An image recipe (KPImage) standing in as an image representation: it reports the recipe's
// size at once and renders it only at its first draw, through KPImageContext in its working
// colour space, into a bitmap it keeps and draws from then on. The bitmap's bytes are display
// values: with a display colour space they are converted into it (a linear working space is no
// display encoding), else they are the working space's own. An extent beyond what a context
// renders (an infinite one, say) is never allocated: such a draw answers false.
class KILazyCIImageRep
{
public:
    // None without an image.
    static std::unique_ptr<KILazyCIImageRep> withImage(std::shared_ptr<const KPImage> image,
                                                       std::shared_ptr<const KPColorSpace> workingColorSpace,
                                                       std::shared_ptr<const KPColorSpace> displayColorSpace = nullptr);
    // A representation of the same recipe and colour space that renders on its own.
    std::unique_ptr<KILazyCIImageRep> copy() const;

    // The extent's width and height when the image was set.
    QSizeF size() const { return mSize; }
    const std::shared_ptr<const KPImage>& ciImage() const { return mImage; }
    // Another image drops the rendered bitmap and takes the new image's size.
    void setCiImage(std::shared_ptr<const KPImage> image);
    const std::shared_ptr<const KPColorSpace>& workingColorSpace() const { return mWorkingColorSpace; }
    void setWorkingColorSpace(std::shared_ptr<const KPColorSpace> space) { mWorkingColorSpace = std::move(space); }
    const std::shared_ptr<const KPColorSpace>& displayColorSpace() const { return mDisplayColorSpace; }

    // The rendered bitmap: straight RGBA rows of bytesPerRow bytes (the extent's width × 4,
    // truncated), shown through a premultiplied image. Null until the first draw; clearing it
    // renders again at the next draw.
    struct Bitmap
    {
        QImage image;
        int pixelsWide = 0;
        int pixelsHigh = 0;
        qsizetype bytesPerRow = 0;
        bool rendered = false;
    };
    const Bitmap& cachedImageRep() const { return mCache; }
    void clearCachedImageRep() { mCache = Bitmap(); }

    // With true, a successful render drops the recipe (and what it holds, a decoded source say)
    // and keeps only the bitmap, which then draws on its own; ciImage() is null afterwards.
    void setDiscardsImageAfterRendering(bool discards) { mDiscardsImage = discards; }

    // Renders the bitmap; false (and nothing allocated) for an extent a context does not render.
    bool drawCachedImage();
    // False without an image (and no bitmap) or for an extent that cannot be rendered; otherwise the bitmap
    // (rendered first when there is none) drawn from the source rectangle (null: all of it).
    bool drawInRect(QPainter* painter, const QRectF& destination, const QRectF& source = QRectF(),
                    QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver, double fraction = 1.0);

private:
    KILazyCIImageRep() = default;

    std::shared_ptr<const KPImage> mImage;
    std::shared_ptr<const KPColorSpace> mWorkingColorSpace;
    std::shared_ptr<const KPColorSpace> mDisplayColorSpace;
    QSizeF mSize;
    Bitmap mCache;
    bool mDiscardsImage = false;
};
