#pragma once

#include "platform/core/KPObject.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QPointer>
#include <memory>

class KPArrayController;
class KXFormatSpecificPlaybackOptionsContainerViewController;
class KXHUDWindowController;
class KXMainWindow;
class KXPlaybackControlsController;
class KXPlaybackControlsHUDWindowController;
class KXPlaybackDragNDropController;
class KXPressAltToPanHUDContentController;
class KXTimelineViewController;

// The player tab's controller over the playback view, a process-wide singleton made on first
// call on the main thread. Observable: "isShown", "isFullscreen", "zoomFactor" and
// "fitToScreen" (the view's, announced again here), "timeline".
class KXPlaybackViewController : public KPObject, public KXPlaybackViewProtocol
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
    void hidePlayhead() override {}
    void setInPointAtPlayhead() override {}
    void setOutPointAtPlayhead() override {}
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
    void setR3DDecodeMode(std::uint32_t mode) override;
    void setArriRawDecodeMode(std::int64_t mode) override;
    // Only in full screen: clears "hideTimecodeHUDInFullscreen" and brings the timecode HUD up.
    void showFullscreenTimecodeHUD();
    void switchPlaybackViewFullscreen() override {}
    void exitPlaybackViewFullscreen() override {}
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
    std::shared_ptr<KRTimelineItem> itemAtPlayhead() const override { return nullptr; }
    std::int64_t playhead() const override;
    double zoomFactor() const override;
    bool fitToScreen() const override;
    double framesPerSecond() const override;
    KPViewController* timelineViewController() const override;

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    QVariant valueForKey(const QString& key) const override;

private:
    KXPlaybackView* view() const;

    QPointer<QWidget> mView; // the KXPlaybackView
    QPointer<QWidget> mContainer;
    QPointer<QWidget> mWindow; // the KXMainWindow
    std::shared_ptr<KPArrayController> mVersions;
    bool mShown = false;
    bool mFullscreen = false;
    int mFixCount = 0;
    int mRefilters = 0;
    bool mLooping = false;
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
