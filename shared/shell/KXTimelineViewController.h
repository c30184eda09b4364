#pragma once

#include "shared/shell/KXAbstractTimelineViewController.h"
#include "shared/shell/YRTimelineNavigatorView.h"

#include <memory>

class KXCuePointNameHUDWindowController;
class KXMainThreadHandOff;
class KXSelectionController;

// The application's timeline controller ("TimelineView": the timeline, 32 high, over the
// navigator, 26 high): the navigator lists the selection controller's versions, the timeline
// shows the selected ones, the player's playhead is mirrored on the timeline, the navigator's
// hover card and the cue-point label over the player follow the mouse and the playhead. Reports
// of the player's thread are handled on the main thread, through one coalesced hand-off.
class KXTimelineViewController : public KXAbstractTimelineViewController,
                                 public YRTimelineViewDataSource,
                                 public YRTimelineNavigatorViewDataSource,
                                 public YRTimelineNavigatorViewDelegate
{
    KP_OBJECT(KXTimelineViewController)
public:
    // The shared instance, made on the first call; selection null: the shared selection
    // controller.
    static KXTimelineViewController* sharedControllerWithWindow(KXMainWindow* window, KXPlaybackViewProtocol* player,
                                                                KXMainBrowserViewProtocol* browser,
                                                                std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXTimelineViewController() override;

    QString nibName() const override { return QStringLiteral("TimelineView"); }
    bool initSingleton(KXMainWindow* window, KXPlaybackViewProtocol* player, KXMainBrowserViewProtocol* browser) override;
    void viewDidLoad() override { awakeFromNib(); }
    void awakeFromNib();
    void reloadView() override;
    int reloadCount() const { return mReloads; }

    qint64 numberOfSegmentsForTimelineNavigator(YRTimelineNavigatorView& navigator) override;
    float timelineNavigatorLengthOfSegmentAtIndex(YRTimelineNavigatorView& navigator, quint64 index) override;
    QString timelineNavigatorTitleOfSegmentAtIndex(YRTimelineNavigatorView& navigator, quint64 index) override;
    std::optional<KPIndexSet> timelineNavigatorSelectionForProposedSelection(YRTimelineNavigatorView& navigator,
                                                                             const KPIndexSet& proposed) override;
    void timelineNavigatorSelectionDidChange(YRTimelineNavigatorView& navigator) override;
    void timelineNavigatorMouseMoved(YRTimelineNavigatorView& navigator, const QPointF& point) override;
    void timelineNavigatorMouseExited(YRTimelineNavigatorView& navigator) override;

    qint64 numberOfClipsInTimelineView(YRTimelineView& view) override;
    KXVideoVersionRef timelineViewClipForIndex(YRTimelineView& view, quint64 index) override;
    void cuePointAtCurrentFrameForTimelineView(YRTimelineView& view) override;
    std::optional<QString> timelineViewLabelForFrameAtIndexPath(YRTimelineView& view,
                                                                const YRTimelineIndexPath::KUIndexPath& path) override;
    std::optional<bool> canSeekInTimelineView(YRTimelineView&) override { return true; }

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    KXVideoVersionRef clipInSelectedVideoVersionsAtIndex(quint64 index) const;
    KXVideoVersionRef clipInAllVideoVersionsAtIndex(quint64 index) const;
    void cuePointAtCurrentFrame();
    void setCuePoint();
    // The player's playhead placed on the timeline, then the cue point at it.
    void applyPlayhead();

    YRTimelineView* timelineView() const { return mTimeline; }
    YRTimelineNavigatorView* navigatorView() const { return mNavigator; }
    void setViews(YRTimelineView* timeline, YRTimelineNavigatorView* navigator);
    KXCuePointNameHUDWindowController* cuePointNameController() const { return mCueHUD.get(); }
    QString currentCuePointTypeString() const { return mCueType; }
    KXSelectionController* selectionController() const { return mSelection.get(); }
    const KXMainThreadHandOff& playheadHandOff() const { return *mPlayheadHandOff; }

private:
    KXTimelineViewController();
    QList<KXVideoVersionRef> allVersions() const;
    QList<KXVideoVersionRef> selectedVersions() const;

    std::shared_ptr<KXSelectionController> mSelection;
    QPointer<YRTimelineView> mTimeline;
    QPointer<YRTimelineNavigatorView> mNavigator;
    std::unique_ptr<KXCuePointNameHUDWindowController> mCueHUD;
    std::unique_ptr<KPViewController> mNavigatorHUDContent;
    std::unique_ptr<KPViewController> mCueHUDContent;
    std::unique_ptr<KXMainThreadHandOff> mPlayheadHandOff;
    // The navigator's lengths and titles, read once per version while reloadView reloads it.
    struct ListedSegment
    {
        float length = 0.0f;
        QString title;
    };
    std::optional<QList<ListedSegment>> mReloadSegments;
    QString mCueType;
    quint64 mCueNotification = 0;
    int mReloads = 0;
    bool mDidAwakeFromNib = false;
};
