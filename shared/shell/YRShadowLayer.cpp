/*
 * Paints a vertical fade into the area to be redrawn; the gradient is anchored to the layer's
 * whole bounds, so a partial repaint gets the same shades as a full one.
 */
#include "shared/shell/YRShadowLayer.h"

#include <QLinearGradient>
#include <QPainter>

std::shared_ptr<YRShadowLayer> YRShadowLayer::layer()
{
    return std::make_shared<YRShadowLayer>();
}

void YRShadowLayer::draw(QPainter& painter, const QRectF& area) const
{
    // Over the area being painted, top to bottom of the strip.
    const QRectF strip = bounds();
    QLinearGradient gradient(QPointF(strip.center().x(), strip.top()), QPointF(strip.center().x(), strip.bottom()));
    gradient.setColorAt(0, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.8f));
    gradient.setColorAt(1, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.0f));
    painter.fillRect(area, gradient);
}
