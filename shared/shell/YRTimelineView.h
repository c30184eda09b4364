#pragma once

#include "model/KXModelForward.h"
#include "platform/ui/KPLayerHostWidget.h"
#include "shared/shell/YRTimelineIndexPath.h"

#include <QColor>
#include <QCursor>
#include <optional>

class KPTimer;
class YRTimelineClipLayer;
class YRTimelineLayer;
class YRTimelineView;

// Supplies the timeline's clips (clip versions) and the seeker's labels, and hears of playhead
// moves. Optional operations answer "not implemented" (no value) unless overridden.
class YRTimelineViewDataSource
{
public:
    virtual ~YRTimelineViewDataSource();
    virtual qint64 numberOfClipsInTimelineView(YRTimelineView& view) = 0;
    virtual KXVideoVersionRef timelineViewClipForIndex(YRTimelineView& view, quint64 index) = 0;
    // After every successful playhead move.
    virtual void cuePointAtCurrentFrameForTimelineView(YRTimelineView& view) = 0;
    // The seeker's label at a (clip, frame) path.
    virtual std::optional<QString> timelineViewLabelForFrameAtIndexPath(YRTimelineView& view,
                                                                        const YRTimelineIndexPath::KUIndexPath& path);
};

// Decides whether the seeker follows the pointer and whether the playhead moves to it. A
// missing delegate or an operation not implemented counts as false.
class YRTimelineViewDelegate
{
public:
    virtual ~YRTimelineViewDelegate();
    virtual std::optional<bool> canSeekInTimelineView(YRTimelineView& view);
    virtual std::optional<bool> timelineViewShouldMovePlayheadToFrameAtIndexPath(YRTimelineView& view,
                                                                                 const YRTimelineIndexPath::KUIndexPath& path,
                                                                                 bool whileDragging);
};

// The clip timeline strip: one bar per clip side by side, each as wide as its share of the
// frames, with the playhead and the seeker (the frame under the pointer, with its label). The
// widget draws nothing itself; its layers do. Moving the pointer over the strip (inset by 5
// points) moves the seeker and hides the cursor; pressing and dragging moves the playhead
// where the delegate agrees. Data source and delegate are not owned and must outlive the view
// or be cleared.
class YRTimelineView : public KPLayerHostWidget
{
public:
    using KUIndexPath = YRTimelineIndexPath::KUIndexPath;
    using ClipLayerRef = std::shared_ptr<YRTimelineClipLayer>;

    explicit YRTimelineView(QWidget* parent = nullptr);
    ~YRTimelineView() override;

    YRTimelineViewDataSource* dataSource() const { return mDataSource; }
    void setDataSource(YRTimelineViewDataSource* dataSource) { mDataSource = dataSource; }
    YRTimelineViewDelegate* delegate() const { return mDelegate; }
    void setDelegate(YRTimelineViewDelegate* delegate) { mDelegate = delegate; }
    std::shared_ptr<YRTimelineLayer> contentLayer() const { return mContentLayer; }
    QList<ClipLayerRef> clipLayers() const { return mClipLayers; }
    void setClipLayers(const QList<ClipLayerRef>& layers) { mClipLayers = layers; }
    QList<KXVideoVersionRef> clipObjects() const { return mClipObjects; }
    void setClipObjects(const QList<KXVideoVersionRef>& clips) { mClipObjects = clips; }
    KUIndexPath playheadPosition() const { return mPlayheadPosition; }
    void setPlayheadPosition(const KUIndexPath& path) { mPlayheadPosition = path; }
    std::optional<KUIndexPath> seekerPosition() const { return mSeekerPosition; }
    void setSeekerPosition(const std::optional<KUIndexPath>& path) { mSeekerPosition = path; }
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);
    quint32 totalFramesOfClips() const { return mTotalFramesOfClips; }
    bool seekerEnabled() const { return mSeekerEnabled; }
    bool isCursorHidden() const { return mCursorHidden; }

    // Asks the data source for all clips again; layers of clips that stay are kept.
    void reloadData();
    void positionSeekerOnFrameAtIndexPath(const std::optional<KUIndexPath>& path);
    void hideSeeker();
    void hidePlayhead();
    // True when the playhead moved; a refused move changes nothing.
    bool positionPlayheadOnFrameAtIndexPath(const std::optional<KUIndexPath>& path);
    bool positionPlayheadOnFrame(quint32 frame, const KXVideoVersionRef& clip);
    std::optional<KUIndexPath> indexPathForRelativePosition(double position) const;
    std::optional<KUIndexPath> indexPathForAbsolutePosition(quint64 position) const;
    quint32 totalNumberOfFramesInClips() const;
    void updateContentScale();
    // Runs a pending layout of the bars now (the paint does it otherwise).
    void layoutIfNeeded();

    // The pointer's steps, as the events drive them.
    void mouseDraggedToPoint(const QPointF& point);
    void mouseUpAtPoint(const QPointF& point);
    void checkCursor();
    void resetCursor();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutSublayersOfLayer(KPLayer& layer);
    void mouseEntered(const QPointF& point);
    void mouseMoved(const QPointF& point);
    void mouseExited();
    QRectF activeArea() const;
    double relativePosition(const QPointF& point) const;
    bool delegateAllowsPlayheadMove(const KUIndexPath& path, bool dragging);
    QList<qint32> frameCounts() const;
    void logError(const QString& message);

    YRTimelineViewDataSource* mDataSource = nullptr;
    YRTimelineViewDelegate* mDelegate = nullptr;
    std::shared_ptr<YRTimelineLayer> mContentLayer;
    QList<ClipLayerRef> mClipLayers;
    QList<KXVideoVersionRef> mClipObjects;
    KUIndexPath mPlayheadPosition;
    std::optional<KUIndexPath> mSeekerPosition;
    quint32 mTotalFramesOfClips = 0;
    bool mSeekerEnabled = false;
    std::shared_ptr<KPTimer> mCursorCheckTimer;
    bool mCursorHidden = false;
    QCursor mShownCursor;
    QColor mBackgroundColor;
    bool mPointerInside = false;
    bool mTrackingPress = false;
    bool mLayoutAtOnce = false;
};
