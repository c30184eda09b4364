#pragma once

#include "platform/ui/KPLayer.h"

class YRTimelineSegmentTextLayer;

// One selectable bar of the timeline navigator and the base of the timeline's clip bars: a grey
// gradient (darker when selected) in a 1-point grey border, clipped to its bounds.
class YRTimelineSegmentLayer : public KPLayer
{
public:
    using Ref = std::shared_ptr<YRTimelineSegmentLayer>;
    static Ref layer() { return layerWithIndex(0); }
    static Ref layerWithIndex(int index);
    // With a constraint-laid title sublayer.
    static Ref layerWithIndexAndTitle(int index, const QString& title);
    explicit YRTimelineSegmentLayer(int index = 0);

    virtual bool isSelected() const { return mSelected; }
    virtual void setSelected(bool selected);
    int index() const { return mIndex; }
    virtual float length() const { return mLength; }
    virtual void setLength(float length) { mLength = length; }
    std::shared_ptr<YRTimelineSegmentTextLayer> titleLayer() const { return mTitleLayer; }
    // The title sublayer's text; nothing without a title sublayer.
    void setTitle(const QString& title);

    void draw(QPainter& painter, const QRectF& area) const override;

private:
    bool mSelected = false;
    const int mIndex;
    float mLength = 0.0f;
    std::shared_ptr<YRTimelineSegmentTextLayer> mTitleLayer;
};
