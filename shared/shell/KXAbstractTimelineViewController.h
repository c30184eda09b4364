#pragma once

#include "model/KXModelForward.h"
#include "shared/shell/YRTimelineView.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>
#include <functional>

class KXMainBrowserViewProtocol;
class KXMainWindow;
class KXPlaybackViewProtocol;
class KXTimelineNavigatorHUDWindowController;

// What the timeline controller offers back to the player, the commands and the navigator's
// card; the two object properties are observable under their names.
class KXTimelineViewProtocol
{
public:
    virtual ~KXTimelineViewProtocol() = default;
    virtual KXTimelineNavigatorHUDWindowController* timelineNavigatorHUDController() const = 0;
    virtual void setTimelineNavigatorHUDController(KXTimelineNavigatorHUDWindowController* controller) = 0;
    virtual KXVideoVersionRef currentHoveredVideoVersion() const = 0;
    virtual void setCurrentHoveredVideoVersion(const KXVideoVersionRef& version) = 0;
    virtual KXCuePointRef currentCuePoint() const = 0;
    virtual void setCurrentCuePoint(const KXCuePointRef& cuePoint) = 0;
};

// The base of the application's one timeline controller: it is made once, by
// sharedControllerWithWindow(), and found with sharedController(); constructing another raises
// an internal inconsistency (a programming error). Clicks in the timeline seek the player
// instead of moving the timeline's own playhead.
class KXAbstractTimelineViewController : public KUViewController, public YRTimelineViewDelegate, public KXTimelineViewProtocol
{
    KP_OBJECT(KXAbstractTimelineViewController)
public:
    using Factory = std::function<KXAbstractTimelineViewController*()>;

    // The shared instance: made by the factory (which names the concrete class) and stored
    // before initSingleton() runs when there is none; otherwise the arguments are ignored.
    static KXAbstractTimelineViewController* sharedControllerWithWindow(KXMainWindow* window, KXPlaybackViewProtocol* player,
                                                                        KXMainBrowserViewProtocol* browser,
                                                                        const Factory& make);
    // Null, with a debug log line, before the instance exists.
    static KXAbstractTimelineViewController* sharedController();

    ~KXAbstractTimelineViewController() override;

    // Abstract: raise "You must override %@ in a subclass".
    virtual bool initSingleton(KXMainWindow* window, KXPlaybackViewProtocol* player, KXMainBrowserViewProtocol* browser);
    virtual void reloadView();
    void viewWillBecomeActive(const QVariant& sender);

    std::optional<bool> timelineViewShouldMovePlayheadToFrameAtIndexPath(YRTimelineView& view,
                                                                         const YRTimelineIndexPath::KUIndexPath& path,
                                                                         bool whileDragging) override;

    KXTimelineNavigatorHUDWindowController* timelineNavigatorHUDController() const override;
    void setTimelineNavigatorHUDController(KXTimelineNavigatorHUDWindowController* controller) override;
    KXVideoVersionRef currentHoveredVideoVersion() const override { return mHovered; }
    void setCurrentHoveredVideoVersion(const KXVideoVersionRef& version) override;
    KXCuePointRef currentCuePoint() const override { return mCuePoint; }
    void setCurrentCuePoint(const KXCuePointRef& cuePoint) override;
    QVariant valueForKey(const QString& key) const override;

    KXMainWindow* appWindow() const;
    void setAppWindow(KXMainWindow* window);
    KXPlaybackViewProtocol* plawBackViewController() const { return mPlayer; }
    void setPlawBackViewController(KXPlaybackViewProtocol* player) { mPlayer = player; }
    KXMainBrowserViewProtocol* mainBrowserViewController() const { return mBrowser; }
    void setMainBrowserViewController(KXMainBrowserViewProtocol* browser) { mBrowser = browser; }

protected:
    // Only sharedControllerWithWindow() may construct; anything else raises.
    KXAbstractTimelineViewController();

private:
    std::unique_ptr<KXTimelineNavigatorHUDWindowController> mNavigatorHUD;
    KXVideoVersionRef mHovered;
    QPointer<KXMainWindow> mAppWindow;
    KXPlaybackViewProtocol* mPlayer = nullptr;
    KXMainBrowserViewProtocol* mBrowser = nullptr;
    KXCuePointRef mCuePoint;
};
