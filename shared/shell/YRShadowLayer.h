#pragma once

#include "platform/ui/KPLayer.h"

// The dark strip along the top edge of the timeline: grey 0.1 fading from alpha 0.8 at the
// top to 0 at the bottom, over the whole layer.
class YRShadowLayer : public KPLayer
{
public:
    static std::shared_ptr<YRShadowLayer> layer();
    void draw(QPainter& painter, const QRectF& area) const override;
};
