/*
 * Makes the navigator's root layer, which adds no behaviour to KPLayer.
 */
#include "shared/shell/YRTimelineNavigatorLayer.h"

std::shared_ptr<YRTimelineNavigatorLayer> YRTimelineNavigatorLayer::layer()
{
    return std::make_shared<YRTimelineNavigatorLayer>();
}
