#pragma once

#include "platform/ui/KPLayer.h"

#include <functional>

class YRShadowLayer;

// The timeline view's backing layer: it holds the clip bars and the top shadow strip and asks
// its layout delegate (the view) to place them whenever it is marked for layout; a bar lays out
// its own sublayers only when marked.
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

protected:
    // The bars stand left to right (also while their layout animates), so those under the dirty
    // rectangle are found by halving.
    void renderSublayers(QPainter& painter, const QRectF& localDirty) const override;

private:
    std::shared_ptr<YRShadowLayer> mTopShadowLayer;
    std::function<void(KPLayer&)> mLayoutDelegate;
};
