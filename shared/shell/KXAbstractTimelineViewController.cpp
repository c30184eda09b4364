/*
 * Holds the program's single timeline controller and the behaviour its subclasses share: it passes
 * playhead requests on to the player and announces changes of the hovered version, the cue point
 * and the navigator HUD by key. sharedControllerWithWindow has to run first, with a factory that
 * makes the concrete subclass; it opens the constructor's guard, publishes the instance and then
 * calls initSingleton. After that sharedController returns the same instance. A subclass must
 * override initSingleton and reloadView, as the versions here raise.
 */
#include "shared/shell/KXAbstractTimelineViewController.h"

#include "logging/KULogger.h"
#include "model/KXCuePoint.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "shared/library/KXSharedLog.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/KXPlaybackViewProtocol.h"
#include "shared/shell/KXTimelineNavigatorHUD.h"

namespace {
// The one instance, filled before it is initialised; never freed.
KXAbstractTimelineViewController* gKXSharedTimelineController = nullptr;
// Set while the factory constructs the instance.
bool gKXMakingTimelineController = false;

// Setters announce changes under these keys and valueForKey answers to the first two, so observers
// depend on the exact spelling.
const QString kKXHoveredVersionKey = QStringLiteral("currentHoveredVideoVersion");
const QString kKXCuePointKey = QStringLiteral("currentCuePoint");
const QString kKXNavigatorHUDKey = QStringLiteral("timelineNavigatorHUDController");

[[noreturn]] void kxRaiseMustOverride(const char* selector)
{
    KPException::raise(KPInternalInconsistencyException,
                       kpFormat(QStringLiteral("You must override %@ in a subclass"), selector));
}
} // namespace

// Raises when constructed outside the factory call, where the flag is unset, and also when an
// instance already exists.
KXAbstractTimelineViewController::KXAbstractTimelineViewController()
{
    if (!gKXMakingTimelineController || gKXSharedTimelineController)
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("The timeline controller is made once, by sharedControllerWithWindow."));
}

KXAbstractTimelineViewController::~KXAbstractTimelineViewController()
{
    // Clearing the pointer keeps sharedController from returning a deleted object and lets a new
    // instance be made. An object that was never published leaves it alone.
    if (gKXSharedTimelineController == this)
        gKXSharedTimelineController = nullptr;
}

KXAbstractTimelineViewController*
KXAbstractTimelineViewController::sharedControllerWithWindow(KXMainWindow* window, KXPlaybackViewProtocol* player,
                                                             KXMainBrowserViewProtocol* browser, const Factory& make)
{
    // Once an instance exists, the window, player, browser and factory of later calls are ignored.
    // Without a factory and an instance the result is null.
    if (gKXSharedTimelineController || !make)
        return gKXSharedTimelineController;
    gKXMakingTimelineController = true;
    KXAbstractTimelineViewController* made = nullptr;
    // The flag must fall even when the factory throws, or the constructor would afterwards accept
    // a direct call.
    try {
        made = make();
    } catch (...) {
        gKXMakingTimelineController = false;
        throw;
    }
    gKXMakingTimelineController = false;
    // Published before initSingleton, so code run from there can already use sharedController. A
    // factory that returns null leaves the pointer null, and a later call can try again.
    gKXSharedTimelineController = made;
    if (made)
        made->initSingleton(window, player, browser);
    return made;
}

KXAbstractTimelineViewController* KXAbstractTimelineViewController::sharedController()
{
    // A missing instance is logged, not raised, so callers can receive null.
    if (!gKXSharedTimelineController) {
        const QVariantMap metaData{
            {QStringLiteral("class"), staticClassName()},
            {QStringLiteral("prettyFunctionOutput"), QStringLiteral("+[KXAbstractTimelineViewController sharedController]")},
            {QStringLiteral("pointer"), QString::asprintf("%p", static_cast<const void*>(nullptr))}};
        KULogger::logMessage(QStringLiteral("Timeline View Controller is nill. Something went wrong."), 3,
                             QStringLiteral("debug"), KXSharedLogModule, metaData);
    }
    return gKXSharedTimelineController;
}

bool KXAbstractTimelineViewController::initSingleton(KXMainWindow*, KXPlaybackViewProtocol*, KXMainBrowserViewProtocol*)
{
    kxRaiseMustOverride("initSingleton:withPlayBackViewController:withMainBrowserViewProtocol:");
}

void KXAbstractTimelineViewController::reloadView()
{
    kxRaiseMustOverride("reloadView");
}

// Becoming active simply reloads, so a subclass gets this behaviour through its own reloadView.
void KXAbstractTimelineViewController::viewWillBecomeActive(const QVariant&)
{
    reloadView();
}

// Always answers false: the view does not move the playhead itself, the player is asked to.
// Without a player nothing moves.
std::optional<bool> KXAbstractTimelineViewController::timelineViewShouldMovePlayheadToFrameAtIndexPath(
    YRTimelineView&, const YRTimelineIndexPath::KUIndexPath& path, bool whileDragging)
{
    if (mPlayer) {
        // Only a drag stops playback; a plain click during playback just requests the new
        // position.
        if (whileDragging && mPlayer->isPlaying())
            mPlayer->stopPlayback();
        mPlayer->requestPlayheadInSelectedClipAtIndex(std::int64_t(YRTimelineIndexPath::frame(path)),
                                                      std::int64_t(YRTimelineIndexPath::clip(path)));
    }
    return false;
}

KXTimelineNavigatorHUDWindowController* KXAbstractTimelineViewController::timelineNavigatorHUDController() const
{
    return mNavigatorHUD.get();
}

void KXAbstractTimelineViewController::setTimelineNavigatorHUDController(KXTimelineNavigatorHUDWindowController* controller)
{
    // The controller owns the HUD, so resetting to the pointer already held would free the object
    // still in use. Returning early also avoids announcing a change that is none.
    if (controller == mNavigatorHUD.get())
        return;
    changeValueForKey(kKXNavigatorHUDKey, [&] { mNavigatorHUD.reset(controller); });
}

// Announces even when the same version is set again; null clears it.
void KXAbstractTimelineViewController::setCurrentHoveredVideoVersion(const KXVideoVersionRef& version)
{
    changeValueForKey(kKXHoveredVersionKey, [&] { mHovered = version; });
}

void KXAbstractTimelineViewController::setCurrentCuePoint(const KXCuePointRef& cuePoint)
{
    changeValueForKey(kKXCuePointKey, [&] { mCuePoint = cuePoint; });
}

// Both objects are returned as KPObject so that readers can unpack one type; an unset one gives an
// invalid variant. Other keys go to the base class.
QVariant KXAbstractTimelineViewController::valueForKey(const QString& key) const
{
    if (key == kKXHoveredVersionKey)
        return mHovered ? QVariant::fromValue(std::static_pointer_cast<KPObject>(mHovered)) : QVariant();
    if (key == kKXCuePointKey)
        return mCuePoint ? QVariant::fromValue(std::static_pointer_cast<KPObject>(mCuePoint)) : QVariant();
    return KUViewController::valueForKey(key);
}

KXMainWindow* KXAbstractTimelineViewController::appWindow() const
{
    return mAppWindow;
}

// Not announced to observers, unlike the setters above.
void KXAbstractTimelineViewController::setAppWindow(KXMainWindow* window)
{
    mAppWindow = window;
}
