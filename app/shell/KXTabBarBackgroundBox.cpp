/*
 * Paints the tab bar's background in two fills whose order matters: an opaque gradient over the
 * whole widget, then a translucent shadow on top of it.
 */
#include "app/shell/KXTabBarBackgroundBox.h"

#include <QLinearGradient>
#include <QPainter>

KXTabBarBackgroundBox::KXTabBarBackgroundBox(QWidget* parent) : QWidget(parent) {}

void KXTabBarBackgroundBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    QLinearGradient background(bounds.topLeft(), bounds.bottomLeft());
    background.setColorAt(0, QColor::fromRgbF(0.864f, 0.864f, 0.864f));
    background.setColorAt(1, QColor::fromRgbF(0.672f, 0.672f, 0.672f));
    painter.fillRect(bounds, background);

    const QRectF band(0, 0, bounds.width(), 5);
    QLinearGradient shadow(band.topLeft(), band.bottomLeft());
    // Only the alpha changes, from 0.5 to 0, so the band ends without an edge at y = 5.
    shadow.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.5f));
    shadow.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(band, shadow);
}
