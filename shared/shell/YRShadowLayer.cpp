#include "shared/shell/YRShadowLayer.h"

#include <QLinearGradient>
#include <QPainter>

std::shared_ptr<YRShadowLayer> YRShadowLayer::layer()
{
    return std::make_shared<YRShadowLayer>();
}

void YRShadowLayer::draw(QPainter& painter) const
{
    const QRectF area = bounds();
    QLinearGradient gradient(QPointF(area.center().x(), area.top()), QPointF(area.center().x(), area.bottom()));
    gradient.setColorAt(0, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.8f));
    gradient.setColorAt(1, QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.0f));
    painter.fillRect(area, gradient);
}
