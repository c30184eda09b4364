#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPObject.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/shell/KXPlaybackDragNDrop.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

class KPArrayController;
class KXFormatSpecificPlaybackOptionsContainerViewController;
class KPTimer;
class KXHUDWindowController;
class KXMainBrowserViewController;
class KXMainThreadHandOff;
class KXMainWindow;
class KXSelectionController;
class KXTimecodeHUDWindowController;
class KXTimecodeViewController;
class QScreen;
class KXPlaybackControlsController;
class KXPlaybackControlsHUDWindowController;
class KXPlaybackDragNDropController;
class KXPressAltToPanHUDContentController;
class KXTimelineViewController;

// The player tab's controller over the playback view, a process-wide singleton made on first
// call on the main thread. Observable: "isShown", "isFullscreen", "zoomFactor" and
// "fitToScreen" (the view's, announced again here), "timeline", "playhead", "itemAtPlayhead",
// "isPlaying", "framesPerSecond".
//
// It plays the selection controller's listed clip versions (one timeline item each) over the
// selected ones and keeps that timeline in step while the player is shown: a new listing builds
// a new timeline (keeping the playhead on the same frame of the same version when that version
// is still listed), a new selection only narrows the timeline. The engine reports the playhead
// from its clock thread; the controller takes those reports to the main thread without waiting,
// so no call here waits for the player's threads.
class KXPlaybackViewController : public KPObject,
                                 public KXPlaybackViewProtocol,
                                 public KRFilterProviding,
                                 public KXPlaybackViewDelegate,
                                 public KXPlaybackViewDragDelegate,
                                 public KXPlaybackViewMouseTrackingDelegate,
                                 public KXPlaybackDragNDropDragDelegate
{
    KP_OBJECT(KXPlaybackViewController)
    struct SingletonTag
    {
    };

public:
    static KXPlaybackViewController& sharedController();
    explicit KXPlaybackViewController(SingletonTag);
    ~KXPlaybackViewController() override;

    void setAppWindow(KXMainWindow* window);
    KXMainWindow* appWindow() const;
    std::shared_ptr<KPArrayController> videoVersionsArrayController() const { return mVersions; }
    void setVideoVersionsArrayController(std::shared_ptr<KPArrayController> controller)
    {
        mVersions = std::move(controller);
    }

    void loadView() override;
    QWidget* getView() override;
    void startPlayback() override;
    void stopPlayback() override;
    void stepForward() override;
    void stepBackward() override;
    void jumpToNextClip() override;
    void jumpToPreviousClip() override;
    void jumpToMiddleOfCurrentClip() override;
    void hidePlayhead() override;
    // The version at the playhead gets its in (out) point at the item-relative playhead, in one
    // transaction; an unset or crossing opposite point becomes the clip's last (first) frame.
    // The timeline is then rebuilt keeping the playhead.
    void setInPointAtPlayhead() override;
    void setOutPointAtPlayhead() override;
    // The version of the item at the playhead in the main context, or null (logged).
    KXVideoVersionRef videoVersionAtPlayhead() const;
    void requestPlayheadInSelectedClipAtIndex(std::int64_t frame, std::int64_t clipIndex) override;
    // -1 fits to screen; N > 0 zooms to N % with the offset reset; anything else changes
    // nothing. The view is redrawn in every case.
    void requestZoomLevel(int level) override;
    // Loop mode 2 for true, 0 for false, on the timeline (and on every timeline set later);
    // writes no default: "loopPlayback" is the playback options' preference.
    void setTimelineLooping(bool looping) override;
    bool isTimelineLooping() const override;
    void setNeedsRefiltering() override;
    int refilterCount() const { return mRefilters; }
    // The version's position in the listed versions is its item's; a version that is not on the
    // timeline (or not selected there) is logged.
    void requestPlayheadInVersion(std::int64_t frame, const std::shared_ptr<KXVideoVersion>& version) override;
    void setRespectInOutPoints(bool respect) override;
    void setBypassFiltering(bool bypass) override;
    void setBypassLinearization(bool bypass);
    void setR3DDecodeMode(std::uint32_t mode) override;
    void setArriRawDecodeMode(std::int64_t mode) override;

    // The selection's listing as a new timeline over the selected versions, installed.
    void reloadPlaybackView();
    // The same, keeping the absolute playhead and resuming playback 0.5 s later (unless it
    // stopped at the selection's end without looping).
    void reloadPlaybackViewByPreservingPlayhead();
    // Timelines installed so far (each new one counts).
    int timelineInstallCount() const { return mInstalls; }
    void savePlayheadPosition();
    void recoverPlayheadPosition();
    KXVideoVersionRef savedVideoVersion() const { return mSavedVersion; }
    void setSavedVideoVersion(const KXVideoVersionRef& version) { mSavedVersion = version; }
    std::uint32_t savedFrameIndex() const { return mSavedFrame; }
    // When the previous-clip jump last went to a clip's first frame (the clock's seconds).
    std::optional<double> lastTimeJumpedToPreviousClip() const { return mLastPreviousJump; }
    void setLastTimeJumpedToPreviousClip(std::optional<double> when) { mLastPreviousJump = when; }

    // The version's (the clip's versions') items get fresh import and export settings, and the
    // view opens their sources again.
    void invalidateImportExportSettingsForVersion(const KXVideoVersionRef& version);
    void invalidateImportExportSettingsForClip(const KXVideoClipRef& clip);
    void invalidateCurrentImportExportSettings();
    // Every item (selected or not) playing that version, in timeline order.
    static QList<KRTimelineItemRef> itemsMatchingVersion(const KRTimeline& timeline, const KXVideoVersion& version);
    static QList<KRTimelineItemRef> itemsMatchingClip(const KRTimeline& timeline, const KXVideoClip& clip);

    // What the shared filter factory gives for the item.
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override;
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override;

    // The selection followed (the browser hosting the player gives its own) and the browser told
    // of full screen (the last one made, until it is destroyed).
    KXSelectionController* selectionController() const;
    void setSelectionController(std::shared_ptr<KXSelectionController> selection);
    void setMainBrowser(KXMainBrowserViewController* browser) { mBrowser = browser; }
    KXMainBrowserViewController* mainBrowser() const;
    void forgetMainBrowser(KXMainBrowserViewController* browser);

    // Full screen on the screen of "screenIndex" (the first when out of range), with the
    // timeline as a strip along the screen's bottom and the timecode heads-up display.
    QScreen* screenForFullScreen() const;
    void enterFullscreenMode();
    void exitFullscreenMode();
    // Only in full screen: clears "hideTimecodeHUDInFullscreen" and brings the timecode HUD up.
    void showFullscreenTimecodeHUD();
    void switchPlaybackViewFullscreen() override;
    void exitPlaybackViewFullscreen() override;
    void playbackViewWillExitFullscreen(KXPlaybackView& view) override;
    void playbackViewDidExitFullscreen(KXPlaybackView& view) override;
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    KXTimecodeHUDWindowController* timecodeHUD() const { return mTimecodeHUD.get(); }
    KXHUDWindowController* timelineHUD() const { return mTimelineHUD.get(); }
    KXHUDWindowController* pressAltToPanHUD() const { return mPanHUD.get(); }
    KXHUDWindowController* dropHUD() const { return mDropHUD.get(); }
    KXPlaybackDragNDropController* playbackDragNDropController() const { return mDropTargets.get(); }
    // The height of the timeline strip below the picture.
    int timelineStripHeight() const;
    void fixPlaybackViewHeight();

    // Mouse tracking over the view (global positions, y down as the screen's).
    void playbackViewMouseEntered(KXPlaybackView& view, QEvent* event) override;
    void playbackViewMouseExited(KXPlaybackView& view, QEvent* event) override;
    void playbackViewMouseMoved(KXPlaybackView& view, QMouseEvent* event) override;
    void mouseMovedTo(const QPoint& global);
    void mouseExitedAt(const QPoint& global);
    void startedZoomingPlaybackView(KXPlaybackView& view) override;
    void endedZoomingPlaybackView(KXPlaybackView& view) override;

    // Grade drops: on the picture (the current version), and on the three targets (the current
    // version, the selected versions, every version of the current folder).
    static constexpr int kDropOnClip = 1414;
    static constexpr int kDropOnSelection = 1415;
    static constexpr int kDropOnAll = 1416;
    std::optional<unsigned> playbackViewValidateDrop(KXPlaybackView& view, const QMimeData* data) override;
    std::optional<bool> playbackViewAcceptDrop(KXPlaybackView& view, const QMimeData* data) override;
    void playbackViewDraggingExited(KXPlaybackView& view, const QMimeData* data) override;
    void playbackViewDraggingEnded(KXPlaybackView& view, const QMimeData* data) override;
    std::optional<unsigned> dragNDropTargetViewValidateDrop(KXPlaybackDragNDropTargetView& target,
                                                            const QMimeData* data) override;
    std::optional<bool> dragNDropTargetViewAcceptDrop(KXPlaybackDragNDropTargetView& target, const QMimeData* data) override;
    void dragNDropHUDExited();
    unsigned validateDrop(const QMimeData* data, int kind);
    bool acceptDrop(const QMimeData* data, int kind);
    bool insertNewGradesForVersions(const QList<KXVideoVersionRef>& versions, const QMimeData* data);
    // The interface over the view, once, with the main window given: the timeline controller
    // (its view below the picture) and the heads-up displays (setUpHeadsUpDisplays(), unless
    // deferred). Needs the library's selection controller.
    void setUpInterface(bool withHeadsUpDisplays = true);
    bool isInterfaceSetUp() const { return mTimeline != nullptr; }
    // Once the interface is set up: the format options and the playback controls, and the
    // heads-up displays of the controls, the drop targets, the pan hint and the full-screen
    // timeline, which show only over the player (start-up makes them after the first paint).
    void setUpHeadsUpDisplays();
    KXPlaybackControlsHUDWindowController* playbackControlsHUD() const { return mControlsHUD.get(); }
    // Puts the heads-up displays back at their places over the player.
    void fixHUDPositions(bool unused);
    int fixHUDPositionsCount() const { return mFixCount; }

    void addObserver(KPObject* observer, const QString& keyPath) override { KPObject::addObserver(observer, keyPath); }
    void removeObserver(KPObject* observer, const QString& keyPath) override { KPObject::removeObserver(observer, keyPath); }

    bool isShown() const override { return mShown; }
    void setIsShown(bool shown);
    // The centre browser lends the view to its player pane and takes it back: shown or not.
    void viewWillBecomeActive(const QVariant& sender);
    void viewWillBecomeInactive(const QVariant& sender);
    // True while the view is in full-screen mode; the full-screen switch announces it.
    bool isFullscreen() const override;
    void setIsFullscreen(bool fullscreen);
    bool isPlaying() const override;
    KXPlaybackView* playbackView() const override;
    std::shared_ptr<KRTimeline> timeline() const override;
    void setTimeline(const std::shared_ptr<KRTimeline>& timeline);
    std::shared_ptr<KRTimelineItem> itemAtPlayhead() const override { return mItemAtPlayhead; }
    std::int64_t playhead() const override;
    double zoomFactor() const override;
    bool fitToScreen() const override;
    double framesPerSecond() const override;
    KPViewController* timelineViewController() const override;

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    QVariant valueForKey(const QString& key) const override;

private:
    KXPlaybackView* view() const;
    void observeSelection();
    void selectionIndexesDidChange();
    void listingDidChange();
    // A timeline of the listing over the selection, loop and play mode from the defaults.
    std::shared_ptr<KRTimeline> makeTimeline();
    // The playhead and item reports of the timeline, on the main thread.
    void timelineDidReport();
    // One seek of the engine, the timeline's playhead moved at once.
    void seekTo(std::uint32_t absolute);
    void viewStateDidChange();
    void resumePlaybackLater();
    void setPointAtPlayhead(bool inPoint);
    void selectListedVersion(qsizetype index);
    qsizetype listedIndexOfItemAtPlayhead() const;
    QList<KXVideoVersionRef> versionsForDrop(int kind) const;
    // The drop kind of one of the three targets, 0 for another view.
    int dropKindOfTarget(const KXPlaybackDragNDropTargetView& target) const;
    std::optional<QList<KXGradeRef>> draggedGrades(const QMimeData* data) const;
    void moveTimelineViewBack();

    QPointer<QWidget> mView; // the KXPlaybackView
    QPointer<QWidget> mContainer;
    QPointer<QWidget> mWindow; // the KXMainWindow
    std::shared_ptr<KPArrayController> mVersions;
    bool mShown = false;
    bool mFullscreen = false;
    int mFixCount = 0;
    int mRefilters = 0;
    bool mLooping = false;
    int mInstalls = 0;
    std::shared_ptr<KXSelectionController> mSelection;
    KXMainBrowserViewController* mBrowser = nullptr;
    std::vector<KPKeyValueObservation> mSelectionObservations;
    std::vector<KPKeyValueObservation> mViewObservations;
    std::vector<KPKeyValueObservation> mTimelineObservations;
    std::unique_ptr<KXMainThreadHandOff> mTimelineHandOff;
    std::unique_ptr<KXMainThreadHandOff> mViewHandOff;
    // The listing the timeline was made of: item i plays version i.
    QList<KXVideoVersionRef> mListed;
    KRTimelineItemRef mItemAtPlayhead;
    std::uint32_t mPlayhead = 0;
    bool mPlaying = false;
    double mFps = 0.0;
    KXVideoVersionRef mSavedVersion;
    std::uint32_t mSavedFrame = 0;
    std::optional<double> mLastPreviousJump;
    std::shared_ptr<KPTimer> mResumeTimer;
    bool mRestoreFullscreenOnActivation = false;
    std::unique_ptr<KXTimecodeViewController> mTimecodeContent;
    std::unique_ptr<KXTimecodeHUDWindowController> mTimecodeHUD;
    KXTimelineViewController* mTimeline = nullptr;
    std::unique_ptr<KXFormatSpecificPlaybackOptionsContainerViewController> mFormat;
    std::unique_ptr<KXPlaybackControlsController> mControls;
    std::unique_ptr<KXPlaybackDragNDropController> mDropTargets;
    std::unique_ptr<KXPressAltToPanHUDContentController> mPanHint;
    std::unique_ptr<KXPlaybackControlsHUDWindowController> mControlsHUD;
    std::unique_ptr<KXHUDWindowController> mDropHUD;
    std::unique_ptr<KXHUDWindowController> mPanHUD;
    std::unique_ptr<KXHUDWindowController> mTimelineHUD;
};
