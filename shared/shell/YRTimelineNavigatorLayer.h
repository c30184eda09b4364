#pragma once

#include "platform/ui/KPLayer.h"

// The navigator view's backing layer: it holds the segments, laid out by their constraints.
class YRTimelineNavigatorLayer : public KPLayer
{
public:
    static std::shared_ptr<YRTimelineNavigatorLayer> layer();
};
