#include "app/playback/KXPlaybackViewController.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/ui/KPArrayController.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/KXPlaybackControls.h"
#include "shared/shell/KXPlaybackDragNDrop.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXTimelineNavigatorHUD.h"
#include "shared/shell/KXTimelineViewController.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

KXPlaybackViewController& KXPlaybackViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXPlaybackViewController>(std::make_shared<KXPlaybackViewController>(SingletonTag{}));
    return **instance;
}

KXPlaybackViewController::KXPlaybackViewController(SingletonTag) {}

KXPlaybackViewController::~KXPlaybackViewController()
{
    mControlsHUD.reset();
    mDropHUD.reset();
    mPanHUD.reset();
    mTimelineHUD.reset();
    if (mContainer && !mContainer->parentWidget())
        delete mContainer.data();
}

void KXPlaybackViewController::setAppWindow(KXMainWindow* window)
{
    mWindow = window;
}

KXMainWindow* KXPlaybackViewController::appWindow() const
{
    return static_cast<KXMainWindow*>(mWindow.data());
}

KXPlaybackView* KXPlaybackViewController::view() const
{
    return static_cast<KXPlaybackView*>(mView.data());
}

KXPlaybackView* KXPlaybackViewController::playbackView() const
{
    return view();
}

void KXPlaybackViewController::loadView()
{
    if (mContainer)
        return;
    mContainer = new QWidget;
    mContainer->setObjectName(QStringLiteral("playerContainer"));
    auto* layout = new QVBoxLayout(mContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mView = new KXPlaybackView(mContainer);
    mView->setObjectName(QStringLiteral("playbackView"));
    layout->addWidget(mView, 1);
    view()->KPObject::addObserver(this, QStringLiteral("zoomFactor"));
    view()->KPObject::addObserver(this, QStringLiteral("fitToScreen"));
}

QWidget* KXPlaybackViewController::getView()
{
    loadView();
    return mContainer;
}

void KXPlaybackViewController::startPlayback()
{
    if (mView)
        view()->play();
}

void KXPlaybackViewController::stopPlayback()
{
    if (mView)
        view()->stop();
}

void KXPlaybackViewController::stepForward()
{
    if (mView)
        view()->stepForward();
}

void KXPlaybackViewController::stepBackward()
{
    if (mView)
        view()->stepBackward();
}

void KXPlaybackViewController::jumpToNextClip()
{
    if (mView)
        view()->jumpToNextClip();
}

void KXPlaybackViewController::jumpToPreviousClip()
{
    if (mView)
        view()->jumpToPreviousClip();
}

void KXPlaybackViewController::jumpToMiddleOfCurrentClip()
{
    if (mView)
        view()->jumpToMiddleOfCurrentClip();
}

void KXPlaybackViewController::requestPlayheadInSelectedClipAtIndex(std::int64_t frame, std::int64_t clipIndex)
{
    const std::shared_ptr<KRTimeline> line = timeline();
    if (!line)
        return;
    const std::uint32_t absolute =
        frame < 0 || clipIndex < 0 || clipIndex >= line->selectedItemsIndexes().size()
            ? KRFrameIndexNotFound
            : line->frameIndexForItemRelativeFrameIndex(std::uint32_t(frame), std::uint32_t(clipIndex));
    if (absolute == KRFrameIndexNotFound) {
        KU_LOG_FUNCTION(
            0, "error", KXAppLogModule,
            kpFormat(QStringLiteral("playhead not found for %d in selectedClip: %d"), qint64(frame), qint64(clipIndex)));
        return;
    }
    // The player shows that frame and plays on from it; a still it was still making for an
    // earlier place is dropped rather than moving the playhead back. The timeline's playhead
    // moves at once, so that the timecode and the timeline follow before the frame is decoded.
    view()->requestPlayhead(absolute);
    line->setPlayhead(absolute);
}

void KXPlaybackViewController::requestPlayheadInVersion(std::int64_t frame, const std::shared_ptr<KXVideoVersion>& version)
{
    const std::shared_ptr<KRTimeline> line = timeline();
    qsizetype selectedIndex = -1;
    if (line && version && mVersions) {
        const qsizetype listed = KPArrayController::indexOfObject(mVersions->arrangedObjects(), kpObjectValue(version));
        if (listed >= 0)
            selectedIndex = line->selectedItemsIndexes().indexOf(int(listed));
    }
    if (selectedIndex < 0) {
        KU_LOG_FUNCTION(0, "error", KXAppLogModule,
                        kpFormat(QStringLiteral("playhead not found: %d in version: %@"), qint64(frame),
                                 version ? version->description() : QStringLiteral("(null)")));
        return;
    }
    requestPlayheadInSelectedClipAtIndex(frame, selectedIndex);
}

void KXPlaybackViewController::requestZoomLevel(int level)
{
    loadView();
    if (level == -1) {
        view()->setFitToScreen(true);
    } else if (level > 0) {
        view()->setFitToScreen(false);
        view()->setDrawingOffset(QPointF());
        view()->setZoomFactor(level / 100.0);
    }
    view()->update();
}

void KXPlaybackViewController::setTimelineLooping(bool looping)
{
    mLooping = looping;
    if (const std::shared_ptr<KRTimeline> line = timeline())
        line->setLoopMode(looping ? 2 : 0);
}

bool KXPlaybackViewController::isTimelineLooping() const
{
    const std::shared_ptr<KRTimeline> line = timeline();
    return line ? line->loopMode() == 2 : mLooping;
}

void KXPlaybackViewController::setNeedsRefiltering()
{
    ++mRefilters;
    if (mView) {
        view()->invalidateImportOrExportSettings();
        view()->update();
    }
}

void KXPlaybackViewController::setRespectInOutPoints(bool respect)
{
    KPUserDefaults::standardUserDefaults().setBool(respect, QStringLiteral("playbackRespectsInOutPoints"));
}

void KXPlaybackViewController::setBypassFiltering(bool bypass)
{
    KPUserDefaults::standardUserDefaults().setBool(bypass, QStringLiteral("playbackBypassFiltering"));
    if (mView)
        view()->invalidateImportOrExportSettings();
}

void KXPlaybackViewController::setR3DDecodeMode(std::uint32_t mode)
{
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("r3dVideoDecodeMode"));
}

void KXPlaybackViewController::setArriRawDecodeMode(std::int64_t mode)
{
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("arriRawVideoDecodeMode"));
    if (mView)
        view()->invalidateImportOrExportSettings();
}

void KXPlaybackViewController::setUpInterface(bool withHeadsUpDisplays)
{
    loadView();
    KXMainWindow* window = appWindow();
    if (mTimeline || !window)
        return;
    mTimeline =
        KXTimelineViewController::sharedControllerWithWindow(window, this, &KXMainBrowserViewController::sharedController());
    if (mTimeline && mTimeline->view())
        mContainer->layout()->addWidget(mTimeline->view());
    if (withHeadsUpDisplays)
        setUpHeadsUpDisplays();
}

void KXPlaybackViewController::setUpHeadsUpDisplays()
{
    KXMainWindow* window = appWindow();
    if (!mTimeline || mControlsHUD || !window)
        return;
    mFormat = std::make_unique<KXFormatSpecificPlaybackOptionsContainerViewController>();
    mFormat->initWithPlaybackController(this);
    mControls = std::make_unique<KXPlaybackControlsController>();
    mControls->initWithPlaybackController(this, mFormat.get());
    mControlsHUD = std::make_unique<KXPlaybackControlsHUDWindowController>();
    mControlsHUD->initWithParentView(mView, mControls.get(), window, this);
    mDropTargets = std::make_unique<KXPlaybackDragNDropController>();
    mDropHUD = std::make_unique<KXPlaybackDragNDropHUDWindowController>();
    mDropHUD->initWithParentView(mView, mDropTargets.get(), window, this);
    mPanHint = std::make_unique<KXPressAltToPanHUDContentController>();
    mPanHUD = std::make_unique<KXPressAltToPanHUDWindowController>();
    mPanHUD->initWithParentView(mView, mPanHint.get(), window, this);
    mTimelineHUD = std::make_unique<KXTimelineViewHUDWindowController>();
    mTimelineHUD->initWithParentView(mView, nullptr, window, this);
}

KPViewController* KXPlaybackViewController::timelineViewController() const
{
    return mTimeline;
}

void KXPlaybackViewController::fixHUDPositions(bool unused)
{
    (void)unused;
    ++mFixCount;
    if (mControlsHUD)
        mControlsHUD->setInitialPosition();
}

void KXPlaybackViewController::setIsShown(bool shown)
{
    if (shown != mShown)
        changeValueForKey(QStringLiteral("isShown"), [&] { mShown = shown; });
}

void KXPlaybackViewController::viewWillBecomeActive(const QVariant&)
{
    setIsShown(true);
}

void KXPlaybackViewController::viewWillBecomeInactive(const QVariant&)
{
    setIsShown(false);
}

bool KXPlaybackViewController::isFullscreen() const
{
    return mFullscreen || (mView && view()->isInFullScreenMode());
}

QVariant KXPlaybackViewController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("isShown"))
        return mShown;
    if (key == QLatin1String("isFullscreen"))
        return isFullscreen();
    return KPObject::valueForKey(key);
}

void KXPlaybackViewController::setIsFullscreen(bool fullscreen)
{
    if (fullscreen != mFullscreen)
        changeValueForKey(QStringLiteral("isFullscreen"), [&] { mFullscreen = fullscreen; });
}

bool KXPlaybackViewController::isPlaying() const
{
    return mView && view()->isPlaying();
}

std::shared_ptr<KRTimeline> KXPlaybackViewController::timeline() const
{
    return mView ? view()->timeline() : nullptr;
}

void KXPlaybackViewController::setTimeline(const std::shared_ptr<KRTimeline>& timeline)
{
    loadView();
    if (view()->timeline() == timeline)
        return;
    if (timeline)
        timeline->setLoopMode(mLooping ? 2 : 0);
    changeValueForKey(QStringLiteral("timeline"), [&] { view()->setTimeline(timeline); });
}

std::int64_t KXPlaybackViewController::playhead() const
{
    const std::shared_ptr<KRTimeline> line = timeline();
    return line ? std::int64_t(line->playhead()) : 0;
}

double KXPlaybackViewController::zoomFactor() const
{
    return mView ? view()->zoomFactor() : 1.0;
}

bool KXPlaybackViewController::fitToScreen() const
{
    return mView ? view()->fitToScreen() : true;
}

double KXPlaybackViewController::framesPerSecond() const
{
    return mView ? view()->fps() : 0.0;
}

void KXPlaybackViewController::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    if (mView && object == static_cast<KPObject*>(view())) {
        // The view's zoom is the controller's: its observers hear every change, and a change
        // of the fit changes the zoom shown.
        willChangeValueForKey(keyPath);
        didChangeValueForKey(keyPath);
        if (keyPath != QStringLiteral("zoomFactor")) {
            willChangeValueForKey(QStringLiteral("zoomFactor"));
            didChangeValueForKey(QStringLiteral("zoomFactor"));
        }
        return;
    }
    KPObject::observeValueForKeyPath(keyPath, object, change);
}

void KXPlaybackViewController::showFullscreenTimecodeHUD()
{
    if (!isFullscreen())
        return;
    KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("hideTimecodeHUDInFullscreen"));
    if (mTimelineHUD)
        mTimelineHUD->orderFrontPlaybackViewHUD();
}
