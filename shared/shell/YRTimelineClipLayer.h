#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "shared/shell/YRTimelineSegmentLayer.h"

#include <QSizeF>

class YRTimelineSeekerLabelLayer;

// One clip bar of the timeline: for one clip version its in and out regions, frame markers,
// playhead, seeker with its timecode label, and the clip's cue points. It redraws when the
// version's in or out point or the clip's cue points change and lets go of version or clip
// when they are deleted from the library. Always selected; its length is the frame count.
class YRTimelineClipLayer : public YRTimelineSegmentLayer
{
public:
    using Ref = std::shared_ptr<YRTimelineClipLayer>;
    // A missing version raises an internal-inconsistency KPException.
    static Ref layerWithClip(const KXVideoVersionRef& version);
    explicit YRTimelineClipLayer(const KXVideoVersionRef& version);
    ~YRTimelineClipLayer() override;

    KXVideoVersionRef representedVersion() const { return mVersion; }
    KXVideoClipRef representedClip() const { return mClip; }
    // The version's frame count; 0 without version.
    qint32 frames() const;

    bool isSelected() const override { return true; }
    void setSelected(bool) override {}
    float length() const override { return float(frames()); }
    void setLength(float) override {}

    bool showsPlayhead() const { return mShowsPlayhead; }
    bool showsSeeker() const { return mShowsSeeker; }
    qint32 playheadFrameIdx() const { return mPlayheadFrameIdx; }
    void setPlayheadFrameIdx(qint32 frameIdx);
    qint32 seekerFrameIdx() const { return mSeekerFrameIdx; }
    void setSeekerFrameIdx(qint32 frameIdx);
    void hidePlayhead() { setPlayheadFrameIdx(-1); }
    void hideSeeker() { setSeekerFrameIdx(-1); }

    QString seekerLabelString() const;
    void setSeekerLabelString(const QString& label);
    std::shared_ptr<YRTimelineSeekerLabelLayer> seekerLabelLayer() const { return mLabelLayer; }
    // The label text's size in the seeker font; zero while the seeker is hidden.
    QSizeF labelSize() const;
    // The frame indicator in the bar's bounds (y up).
    QRectF seekerRectForFrameIdx(qint32 frameIdx) const;

    void draw(QPainter& painter, const QRectF& area) const override;
    void layoutSublayers() override;

private:
    void observeVersion();
    void objectsDidChange(const KPNotification& notification);

    KXVideoVersionRef mVersion;
    KXVideoClipRef mClip;
    bool mShowsPlayhead = false;
    bool mShowsSeeker = false;
    qint32 mPlayheadFrameIdx = 0;
    qint32 mSeekerFrameIdx = 0;
    std::shared_ptr<YRTimelineSeekerLabelLayer> mLabelLayer;
    KPKeyValueObservation mInPointObservation;
    KPKeyValueObservation mOutPointObservation;
    KPKeyValueObservation mCuePointsObservation;
    KPNotificationObservation mContextObservation;
};
