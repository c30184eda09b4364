/*
 * Keeps the source image and the tint apart and derives the displayed pixmap from both. Each
 * setter returns early on an equal value, otherwise it stores the value and calls updateImage().
 */
#include "app/browser/KXTintedImageView.h"

#include <QPainter>
#include <QPixmap>

KXTintedImageView::KXTintedImageView(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

void KXTintedImageView::setSourceImage(const QImage& image)
{
    // The cheap key comparison comes first; the pixel comparison also catches an equal image held
    // in other memory.
    if (image.cacheKey() == mSource.cacheKey() || image == mSource)
        return;
    mSource = image;
    updateImage();
}

void KXTintedImageView::setTintColor(const QColor& color)
{
    if (color == mTint)
        return;
    mTint = color;
    updateImage();
}

void KXTintedImageView::updateImage()
{
    if (!mTint.isValid()) {
        mDisplayed = mSource;
    } else if (!mSource.isNull()) {
        // The colour through the source's own alpha.
        QImage tinted(mSource.size(), QImage::Format_ARGB32_Premultiplied);
        // Set before painting so that both images use the same scale: a 32-pixel source at ratio 2
        // draws 16 units wide and fills all 32 pixels.
        tinted.setDevicePixelRatio(mSource.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        painter.drawImage(0, 0, mSource);
        // SourceIn multiplies the tint by the alpha already drawn, so a half-transparent pixel
        // gets a half-transparent tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), mTint);
        painter.end();
        mDisplayed = tinted;
    } else {
        return;
    }
    ++mRebuilds;
    setPixmap(QPixmap::fromImage(mDisplayed));
}
