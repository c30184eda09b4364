/*
 * Lays out and paints a row of bars with a shadow strip on top. A layout pass first lets the
 * delegate place the bars, then lays out the insides of the marked bars. Painting relies on the
 * order the sublayers are kept in, and falls back to the base class when the shadow is not last.
 */
#include "shared/shell/YRTimelineLayer.h"

#include "shared/shell/YRShadowLayer.h"

#include <algorithm>

YRTimelineLayer::Ref YRTimelineLayer::layer()
{
    return std::make_shared<YRTimelineLayer>();
}

YRTimelineLayer::YRTimelineLayer() : mTopShadowLayer(YRShadowLayer::layer()) {}

YRTimelineLayer::~YRTimelineLayer() = default;

void YRTimelineLayer::layoutSublayers()
{
    if (needsLayout()) {
        // Cleared before the delegate runs, so a mark set during its work is not wiped afterwards.
        clearNeedsLayout();
        if (mLayoutDelegate)
            mLayoutDelegate(*this);
    }
    // The bars carry no constraints; only those marked place their labels again.
    if (!sublayerNeedsLayout())
        return;
    clearSublayerNeedsLayout();
    for (const KPLayer::Ref& sublayer : std::as_const(sublayers()))
        if (sublayer->needsLayout())
            sublayer->layoutSublayers();
}

void YRTimelineLayer::renderSublayers(QPainter& painter, const QRectF& localDirty) const
{
    const QList<KPLayer::Ref>& layers = sublayers();
    // The view keeps the bars in order and the shadow last, none raised or rotated.
    const bool barsThenShadow = !layers.isEmpty() && layers.last() == mTopShadowLayer;
    if (localDirty.isEmpty() || !barsThenShadow) {
        KPLayer::renderSublayers(painter, localDirty);
        return;
    }
    const auto bars = layers.cend() - 1;
    // Skips bars that end left of the dirty area: with bars at 0-100 and 101-200 and a dirty left
    // edge of 150, painting starts at the second.
    auto bar = std::partition_point(layers.cbegin(), bars, [&localDirty](const KPLayer::Ref& l) {
        return l->presentationFrame().right() < localDirty.left();
    });
    for (; bar != bars && (*bar)->presentationFrame().left() <= localDirty.right(); ++bar)
        (*bar)->render(painter, localDirty);
    mTopShadowLayer->render(painter, localDirty);
}
