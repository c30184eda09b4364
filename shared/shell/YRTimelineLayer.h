#pragma once

#include "platform/ui/KPLayer.h"

#include <functional>

class YRShadowLayer;

// The timeline view's backing layer: it holds the clip bars and the top shadow strip and asks
// its layout delegate (the view) to place them whenever it is marked for layout.
class YRTimelineLayer : public KPLayer
{
public:
    using Ref = std::shared_ptr<YRTimelineLayer>;
    static Ref layer();
    YRTimelineLayer();
    ~YRTimelineLayer() override;

    std::shared_ptr<YRShadowLayer> topShadowLayer() const { return mTopShadowLayer; }
    void setLayoutDelegate(std::function<void(KPLayer& layer)> delegate) { mLayoutDelegate = std::move(delegate); }
    void layoutSublayers() override;

private:
    std::shared_ptr<YRShadowLayer> mTopShadowLayer;
    std::function<void(KPLayer&)> mLayoutDelegate;
};
