/*
 * Paints a pie of coloured wedges with an optional outline. A setter stores its value and
 * schedules a repaint when the value differs from the stored one. paintEvent then turns a
 * segment's share into a wedge of degrees, on the disc that geometryForBounds fits into the
 * widget's rectangle.
 */
#include "app/shell/PieChartView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

std::shared_ptr<const PieChartViewSegment> KXPieChartViewSegment::segmentWithValue(double value, const QColor& color)
{
    return std::make_shared<KXPieChartViewSegment>(value, color);
}

PieChartView::PieChartView(QWidget* parent) : QWidget(parent) {}

PieChartView::PieChartView(const PieChartSegments& segments, QWidget* parent) : QWidget(parent), mSegments(segments)
{
    // Segments of equal value keep the order they were given in. setSegments does not sort, so a
    // list set later is drawn as it comes.
    std::stable_sort(mSegments.begin(), mSegments.end(),
                     [](const auto& first, const auto& second) { return first->value() < second->value(); });
}

void PieChartView::setSegments(const PieChartSegments& segments)
{
    // Compares the shared pointers, not the values behind them: new segment objects with equal
    // values still repaint.
    if (segments == mSegments)
        return;
    mSegments = segments;
    update();
}

void PieChartView::setBorderWidth(float width)
{
    if (width == mBorderWidth)
        return;
    mBorderWidth = width;
    update();
}

void PieChartView::setBorderColor(const QColor& color)
{
    if (color == mBorderColor)
        return;
    mBorderColor = color;
    update();
}

void PieChartView::setStartAngle(float angle)
{
    if (angle == mStartAngle)
        return;
    mStartAngle = angle;
    update();
}

PieChartView::Geometry PieChartView::geometryForBounds(const QRectF& bounds)
{
    const qreal radius = std::min(bounds.width(), bounds.height()) / 2;
    // Bounds of 100 by 60 at the origin give the centre (50, 30), a segment radius of 29 and a
    // border radius of 29.5.
    return {QPointF(bounds.x() + bounds.width() * 0.5, bounds.y() + bounds.height() * 0.5), radius - 1, radius - 0.5};
}

void PieChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry geometry = geometryForBounds(QRectF(rect()));
    const QRectF disc(geometry.center - QPointF(geometry.segmentRadius, geometry.segmentRadius),
                      QSizeF(geometry.segmentRadius * 2, geometry.segmentRadius * 2));
    qreal angle = mStartAngle;
    painter.setPen(Qt::NoPen);
    for (const auto& segment : std::as_const(mSegments)) {
        // A share of 0.25 sweeps 90 degrees, and the next wedge starts where this one ends.
        const qreal sweep = float(segment->value()) * 360;
        QPainterPath path(geometry.center);
        path.arcTo(disc, angle, sweep);
        path.closeSubpath();
        painter.fillPath(path, segment->color());
        angle += sweep;
    }
    if (mBorderWidth > 0) {
        QPen pen(mBorderColor);
        pen.setWidthF(mBorderWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(geometry.center, geometry.borderRadius, geometry.borderRadius);
    }
}
