#include "app/browser/KXRepeatedImageView.h"

#include <QPainter>

void KXRepeatedImageView::setImage(const QImage& image)
{
    mImage = image;
    mPattern = image.isNull() ? QBrush() : QBrush(image);
    update();
}

void KXRepeatedImageView::paintEvent(QPaintEvent*)
{
    if (mImage.isNull())
        return;
    QPainter painter(this);
    // The pattern's phase is the view's own origin, whatever its place in the window.
    painter.setBrushOrigin(0, 0);
    painter.fillRect(rect(), mPattern);
}
