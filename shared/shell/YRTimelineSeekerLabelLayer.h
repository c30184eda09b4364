#pragma once

#include "platform/ui/KPTextLayer.h"

#include <QString>

// The font of the seeker's timecode label and of its measurement; replaceable.
extern QString kYRTimelineSeekerFontName;

// The seeker's timecode label: centred white text at 18 points on a blue fill.
class YRTimelineSeekerLabelLayer : public KPTextLayer
{
public:
    static std::shared_ptr<YRTimelineSeekerLabelLayer> layer();
    YRTimelineSeekerLabelLayer();
    // The label's font: kYRTimelineSeekerFontName at 18 points.
    static QFont seekerFont();

    void draw(QPainter& painter, const QRectF& area) const override;
};
