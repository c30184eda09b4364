#pragma once

#include "platform/core/KPIndexSet.h"
#include "platform/core/KPNotFound.h"
#include "platform/ui/KPLayerHostWidget.h"

#include <QColor>
#include <QPointF>
#include <functional>
#include <optional>

class YRTimelineNavigatorLayer;
class YRTimelineNavigatorView;
class YRTimelineSegmentLayer;

// Describes the navigator's segments: how many, their lengths and titles.
class YRTimelineNavigatorViewDataSource
{
public:
    virtual ~YRTimelineNavigatorViewDataSource();
    virtual qint64 numberOfSegmentsForTimelineNavigator(YRTimelineNavigatorView& navigator) = 0;
    virtual float timelineNavigatorLengthOfSegmentAtIndex(YRTimelineNavigatorView& navigator, quint64 index) = 0;
    virtual QString timelineNavigatorTitleOfSegmentAtIndex(YRTimelineNavigatorView& navigator, quint64 index) = 0;
};

// Decides every proposed selection and hears of selection changes and pointer moves. An
// operation not overridden is not implemented: without the proposal answer, clicks change no
// selection.
class YRTimelineNavigatorViewDelegate
{
public:
    virtual ~YRTimelineNavigatorViewDelegate();
    virtual std::optional<KPIndexSet> timelineNavigatorSelectionForProposedSelection(YRTimelineNavigatorView& navigator,
                                                                                     const KPIndexSet& proposed);
    virtual void timelineNavigatorSelectionDidChange(YRTimelineNavigatorView& navigator);
    virtual void timelineNavigatorMouseMoved(YRTimelineNavigatorView& navigator, const QPointF& point);
    virtual void timelineNavigatorMouseExited(YRTimelineNavigatorView& navigator);
};

// A strip of selectable titled segments, each as wide as its share of the total length, kept in
// proportion by layer constraints when the view is resized. A click selects one segment, a
// Ctrl-click toggles one, a Shift-click selects the range from the last clicked segment; the
// delegate may replace every proposal. Data source and delegate are not owned.
class YRTimelineNavigatorView : public KPLayerHostWidget
{
public:
    using SegmentRef = std::shared_ptr<YRTimelineSegmentLayer>;
    // The platform's not-found index.
    static constexpr quint64 kNotFound = quint64(KPNotFound);

    explicit YRTimelineNavigatorView(QWidget* parent = nullptr);
    ~YRTimelineNavigatorView() override;

    YRTimelineNavigatorViewDataSource* dataSource() const { return mDataSource; }
    void setDataSource(YRTimelineNavigatorViewDataSource* dataSource) { mDataSource = dataSource; }
    YRTimelineNavigatorViewDelegate* delegate() const { return mDelegate; }
    void setDelegate(YRTimelineNavigatorViewDelegate* delegate) { mDelegate = delegate; }
    std::shared_ptr<YRTimelineNavigatorLayer> contentLayer() const { return mContentLayer; }
    QList<SegmentRef> segments() const { return mSegments; }
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);
    quint64 currentHitIndex() const { return mCurrentHitIndex; }
    void setCurrentHitIndex(quint64 index) { mCurrentHitIndex = index; }
    quint64 currentHoveredIndex() const { return mCurrentHoveredIndex; }
    void setCurrentHoveredIndex(quint64 index);
    // Told of every change of the hovered index.
    void setHoveredIndexObserver(std::function<void(quint64)> observer) { mHoveredObserver = std::move(observer); }
    std::optional<KPIndexSet> oldSelection() const { return mOldSelection; }
    void setOldSelection(const std::optional<KPIndexSet>& selection) { mOldSelection = selection; }
    QList<float> xCoordinatesForSegments() const { return mXCoordinates; }
    qint32 countOfSegments() const { return qint32(mXCoordinates.size()); }

    // Rebuilds every segment from the data source.
    void reloadData();
    void setupLayers();
    KPIndexSet selectedSegments() const { return mSelection; }
    // Ignored for an empty set or one that names an index beyond the segments.
    void setSelectedSegments(const KPIndexSet& indexes);
    void selectSegments(const KPIndexSet& indexes, bool extendingSelection);
    void selectAll();
    void deselectAll();
    void resetSelection() { mSelection.removeAllIndexes(); }
    void updateSelection();
    quint64 indexOfHoveredLayer() const;
    quint64 lookupIndexSegmentByCoordinate(const QPointF& point) const;
    KPIndexSet extendSelectionWithHitIndex(quint64 index) const;
    KPIndexSet extendSelectionToHitIndex(quint64 index) const;
    void updateContentScale();
    // Runs the segments' constraint layout now (the paint does it otherwise).
    void layoutIfNeeded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyProposal(const KPIndexSet& proposal, bool onlyWithDelegate);
    // The bounds narrowed by 4 points on the left and right.
    QRectF trackingArea() const;

    YRTimelineNavigatorViewDataSource* mDataSource = nullptr;
    YRTimelineNavigatorViewDelegate* mDelegate = nullptr;
    std::shared_ptr<YRTimelineNavigatorLayer> mContentLayer;
    QList<SegmentRef> mSegments;
    KPIndexSet mSelection;
    std::optional<KPIndexSet> mOldSelection;
    quint64 mCurrentHitIndex = 0;
    quint64 mCurrentHoveredIndex = kNotFound;
    std::function<void(quint64)> mHoveredObserver;
    QColor mBackgroundColor;
    QList<float> mXCoordinates;
    std::optional<QPointF> mLastPointer;
    bool mShown = false;
    bool mPointerInside = false;
};
