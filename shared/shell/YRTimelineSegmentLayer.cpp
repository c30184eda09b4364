/*
 * Paints a timeline bar as a vertical grey gradient and can carry one title, which is held both as
 * a sublayer and in mTitleLayer.
 */
#include "shared/shell/YRTimelineSegmentLayer.h"

#include "shared/shell/YRTimelineSegmentTextLayer.h"

#include <QLinearGradient>
#include <QPainter>

YRTimelineSegmentLayer::Ref YRTimelineSegmentLayer::layerWithIndex(int index)
{
    return std::make_shared<YRTimelineSegmentLayer>(index);
}

YRTimelineSegmentLayer::Ref YRTimelineSegmentLayer::layerWithIndexAndTitle(int index, const QString& title)
{
    Ref segment = layerWithIndex(index);
    segment->mTitleLayer = YRTimelineSegmentTextLayer::textLayerWithTitle(title);
    segment->addSublayer(segment->mTitleLayer);
    return segment;
}

YRTimelineSegmentLayer::YRTimelineSegmentLayer(int index) : mIndex(index)
{
    setBorderColor(QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
    setBorderWidth(1.0);
    setCornerRadius(0.0);
    setMasksToBounds(true);
}

void YRTimelineSegmentLayer::setTitle(const QString& title)
{
    // The comparison spares a text update for an unchanged title, and a bar made by layerWithIndex
    // alone ignores the call.
    if (mTitleLayer && mTitleLayer->title() != title)
        mTitleLayer->setTitle(title);
}

void YRTimelineSegmentLayer::setSelected(bool selected)
{
    // Only a real change asks for a repaint, since the gradient depends on the selection.
    if (mSelected == selected)
        return;
    mSelected = selected;
    setNeedsDisplay();
}

void YRTimelineSegmentLayer::draw(QPainter& painter, const QRectF& area) const
{
    // The gradient spans the whole bounds and not just the area to fill, so a partial repaint
    // matches what is already drawn.
    const QRectF box = bounds();
    const float top = isSelected() ? 0.6f : 0.8f;
    const float bottom = isSelected() ? 0.3f : 0.5f;
    QLinearGradient gradient(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    gradient.setColorAt(0, QColor::fromRgbF(top, top, top, 1.0f));
    gradient.setColorAt(1, QColor::fromRgbF(bottom, bottom, bottom, 1.0f));
    painter.fillRect(area, gradient);
}
