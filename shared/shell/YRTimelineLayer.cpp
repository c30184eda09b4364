#include "shared/shell/YRTimelineLayer.h"

#include "shared/shell/YRShadowLayer.h"

YRTimelineLayer::Ref YRTimelineLayer::layer()
{
    return std::make_shared<YRTimelineLayer>();
}

YRTimelineLayer::YRTimelineLayer() : mTopShadowLayer(YRShadowLayer::layer()) {}

YRTimelineLayer::~YRTimelineLayer() = default;

void YRTimelineLayer::layoutSublayers()
{
    if (needsLayout()) {
        clearNeedsLayout();
        if (mLayoutDelegate)
            mLayoutDelegate(*this);
    }
    KPLayer::layoutSublayers();
}
