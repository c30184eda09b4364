#pragma once

#include <QVariantList>

class KRTimeline;
class KRTimelineItem;

// What a rendering process tells its delegate, possibly off the main thread: frames as they are
// rendered, each finished item, then exactly one of the finish or the cancel of the timeline.
class KRRenderingProcessDelegate
{
public:
    virtual ~KRRenderingProcessDelegate() = default;
    // One element per rendered frame.
    virtual void didRenderFrames(const QVariantList& frames) = 0;
    virtual void didFinishRenderingOfTimelineItem(const KRTimelineItem& item) = 0;
    virtual void didFinishRenderingOfTimeline(const KRTimeline& timeline) = 0;
    virtual void didCancelledRenderingOfTimeline(const KRTimeline& timeline) = 0;
};
