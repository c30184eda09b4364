/*
 * Draws a checkable button from its own state. Each setter stores an image and calls update(), and
 * the next paint event picks the image, the pen and the background by isChecked(). Placement comes
 * from two static functions that need no widget, so paintEvent holds no layout arithmetic beyond
 * the text baseline.
 */
#include "app/shell/KXDisplayTabBarButton.h"

#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

KXDisplayTabBarButton::KXDisplayTabBarButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
}

void KXDisplayTabBarButton::setImage(const QImage& image)
{
    mImage = image;
    update();
}

void KXDisplayTabBarButton::setAlternateImage(const QImage& image)
{
    mAlternateImage = image;
    update();
}

// Top left of the caption, not its baseline: a 25 wide caption in 60 by 48 bounds gives (17.5,
// 36).
QPointF KXDisplayTabBarButton::captionOrigin(const QSizeF& bounds, qreal captionWidth)
{
    return {(bounds.width() - captionWidth) * 0.5, bounds.height() - 12};
}

// Rounding keeps the icon off half positions: a 33 wide icon in 60 wide bounds gives 13.5, hence
// 14.
QPointF KXDisplayTabBarButton::iconOrigin(const QSizeF& bounds, const QSizeF& iconSize)
{
    return {std::round((bounds.width() - iconSize.width()) * 0.5), 2};
}

void KXDisplayTabBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const bool on = isChecked();
    if (on) {
        QPainterPath tab;
        tab.addRoundedRect(bounds, 3, 3);
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.629f, 0.629f, 0.629f, 0.4f));
        gradient.setColorAt(1, QColor::fromRgbF(0.419f, 0.419f, 0.419f, 0.4f));
        painter.fillPath(tab, gradient);
    }

    const QFont font = KPFonts::systemFont(9);
    const QFontMetricsF metrics(font);
    const QString caption = text();
    painter.setFont(font);
    painter.setPen(on ? QColor::fromRgbF(0, 0, 0) : QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    // drawText takes a baseline, so the ascent is added to the top that captionOrigin answers.
    painter.drawText(captionOrigin(bounds.size(), metrics.horizontalAdvance(caption)) + QPointF(0, metrics.ascent()), caption);

    const QImage& icon = on ? mAlternateImage : mImage;
    if (!icon.isNull()) {
        const QSizeF iconSize = icon.deviceIndependentSize();
        painter.drawImage(QRectF(iconOrigin(bounds.size(), iconSize), iconSize), icon);
    }
}
