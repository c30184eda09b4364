#pragma once

#include "platform/ui/KPTextLayer.h"

// The title of a navigator segment: white "Miso" 12 with a shadow, wrapped and cut at the end,
// laid 4 points in from the segment's left edge and 3 points below its top (y up: its bottom 3
// points below the segment's). Never the target of a hit test, so clicks reach the segment.
class YRTimelineSegmentTextLayer : public KPTextLayer
{
public:
    static std::shared_ptr<YRTimelineSegmentTextLayer> textLayerWithTitle(const QString& title);
    explicit YRTimelineSegmentTextLayer(const QString& title = QString());

    const QString& title() const { return mTitle; }
    void setTitle(const QString& title);

private:
    QString mTitle;
};
