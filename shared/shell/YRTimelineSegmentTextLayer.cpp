#include "shared/shell/YRTimelineSegmentTextLayer.h"

#include "platform/ui/KPFonts.h"

std::shared_ptr<YRTimelineSegmentTextLayer> YRTimelineSegmentTextLayer::textLayerWithTitle(const QString& title)
{
    return std::make_shared<YRTimelineSegmentTextLayer>(title);
}

YRTimelineSegmentTextLayer::YRTimelineSegmentTextLayer(const QString& title) : mTitle(title)
{
    setForegroundColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f));
    // Looked up once: navigators make thousands of titles at a time.
    static const QFont titleFont = KPFonts::fontNamed(QStringLiteral("Miso"), 12).value_or(KPFonts::systemFont(12));
    setFont(titleFont);
    setShadowOpacity(0.9);
    setShadowOffset(QPointF(0, 0));
    setWrapped(true);
    setTruncatesAtEnd(true);
    setString(title);
    // y down: left + 4, top 3 below the segment's top, 6 narrower, as high as the segment.
    setConstraints({
        {KPLayerConstraint::MinX, QStringLiteral("superlayer"), KPLayerConstraint::MinX, 1.0, 4.0},
        {KPLayerConstraint::MaxY, QStringLiteral("superlayer"), KPLayerConstraint::MaxY, 1.0, 3.0},
        {KPLayerConstraint::Width, QStringLiteral("superlayer"), KPLayerConstraint::Width, 1.0, -6.0},
        {KPLayerConstraint::Height, QStringLiteral("superlayer"), KPLayerConstraint::Height, 1.0, 0.0},
    });
}

void YRTimelineSegmentTextLayer::setTitle(const QString& title)
{
    mTitle = title;
    setString(title);
}
