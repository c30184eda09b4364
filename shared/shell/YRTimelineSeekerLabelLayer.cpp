/*
 * A text layer for the seeker's label, with fixed font, centring and rounded corners, that paints
 * its own background beneath the text.
 */
#include "shared/shell/YRTimelineSeekerLabelLayer.h"

#include "platform/ui/KPFonts.h"
#include "shared/shell/YRTimelineGeometry.h"

#include <QPainter>
#include <QPainterPath>

QString kYRTimelineSeekerFontName = QStringLiteral("Helvetica");

std::shared_ptr<YRTimelineSeekerLabelLayer> YRTimelineSeekerLabelLayer::layer()
{
    return std::make_shared<YRTimelineSeekerLabelLayer>();
}

YRTimelineSeekerLabelLayer::YRTimelineSeekerLabelLayer()
{
    setFont(seekerFont());
    setAlignment(Qt::AlignHCenter);
    setCornerRadius(2.0);
    setMasksToBounds(true);
}

QFont YRTimelineSeekerLabelLayer::seekerFont()
{
    // Falls back to the system font at the same size when the named font is not found.
    return KPFonts::fontNamed(kYRTimelineSeekerFontName, 18).value_or(KPFonts::systemFont(18));
}

void YRTimelineSeekerLabelLayer::draw(QPainter& painter, const QRectF& area) const
{
    // The fill must come before the base class draws, or it would cover the text. It uses the
    // colour for a seeker that is not on a cue point.
    painter.fillRect(bounds(), YRTimelineGeometry::seekerColor(false));
    KPTextLayer::draw(painter, area);
}
