#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>

// An image view showing its source image, tinted when a tint colour is set (the image's shape
// filled with the colour). The displayed image is rebuilt only when a value really changes.
class KXTintedImageView : public QLabel
{
public:
    explicit KXTintedImageView(QWidget* parent = nullptr);

    QImage sourceImage() const { return mSource; }
    void setSourceImage(const QImage& image);
    QColor tintColor() const { return mTint; }
    // An invalid colour clears the tint.
    void setTintColor(const QColor& color);

    QImage displayedImage() const { return mDisplayed; }
    int imageRebuildCount() const { return mRebuilds; }

private:
    void updateImage();

    QImage mSource;
    QColor mTint;
    QImage mDisplayed;
    int mRebuilds = 0;
};
