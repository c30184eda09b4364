/*
 * Acts as a playback controller whose requests are written to mCalls as text, while the state it
 * reports comes from a KXPlaybackView or from values set by hand. requestZoomLevel also acts on
 * the view; the playhead and decode requests are recorded and do nothing more. The getters that
 * read the view fall back to fixed values once it is gone.
 */
#include "shared/shell/testing/KXTestPlaybackController.h"

#include "platform/rendering/KRTimeline.h"
#include "shared/shell/KXMainAbstractViewController.h"
#include "shared/shell/KXPlaybackView.h"

namespace {
const QString kTestPlayerShown = QStringLiteral("isShown");
const QString kTestPlayerFullscreen = QStringLiteral("isFullscreen");
} // namespace

KXTestPlaybackController::KXTestPlaybackController(QWidget* parent, std::shared_ptr<KRPlaybackClock> clock)
    : mView(new KXPlaybackView(parent, std::move(clock))),
      mTimelineController(std::make_unique<KXMainAbstractViewController>())
{
    // The values before any setter runs: shown and not fullscreen.
    declareStoredKey(kTestPlayerShown, true);
    declareStoredKey(kTestPlayerFullscreen, false);
    mTimelineController->setView(new QWidget);
}

KXTestPlaybackController::~KXTestPlaybackController()
{
    // A view with a parent is deleted by that parent under Qt's rules, so only a parentless one is
    // deleted here.
    if (mView && !mView->parent())
        delete mView.data();
}

QWidget* KXTestPlaybackController::getView()
{
    // Even this getter is recorded, so an expected list of calls must include each getView.
    mCalls << QStringLiteral("getView");
    return mView;
}

void KXTestPlaybackController::requestPlayheadInSelectedClipAtIndex(std::int64_t frame, std::int64_t clipIndex)
{
    mCalls << QStringLiteral("requestPlayhead:%1:inSelectedClipAtIndex:%2").arg(frame).arg(clipIndex);
}

void KXTestPlaybackController::requestZoomLevel(int level)
{
    mCalls << QStringLiteral("requestZoomLevel:%1").arg(level);
    if (!mView)
        return;
    // -1 fits the picture to the view, and a level above 0 is a percentage: 150 sets a factor of
    // 1.5. Other values change nothing, yet the repaint and the announcement still follow.
    if (level == -1)
        mView->setFitToScreen(true);
    else if (level > 0) {
        mView->setDrawingOffset(QPointF());
        mView->setZoomFactor(level / 100.0);
    }
    mView->update();
    announceChange(QStringLiteral("zoomFactor"));
}

void KXTestPlaybackController::setTimelineLooping(bool looping)
{
    mCalls << QStringLiteral("setTimelineLooping:%1").arg(looping);
    mLooping = looping;
}

void KXTestPlaybackController::requestPlayheadInVersion(std::int64_t frame, const std::shared_ptr<KXVideoVersion>& version)
{
    // The version is recorded only as 1 when given or 0 when null.
    mCalls << QStringLiteral("requestPlayheadInVersion:%1:%2").arg(frame).arg(version != nullptr);
}

void KXTestPlaybackController::setRespectInOutPoints(bool respect)
{
    mCalls << QStringLiteral("setRespectInOutPoints:%1").arg(respect);
}

void KXTestPlaybackController::setBypassFiltering(bool bypass)
{
    mCalls << QStringLiteral("setBypassFiltering:%1").arg(bypass);
}

void KXTestPlaybackController::setR3DDecodeMode(std::uint32_t mode)
{
    // Eight hex digits padded with zeros: a mode of 31 is recorded as 0x0000001f.
    mCalls << QStringLiteral("setR3DDecodeMode:0x%1").arg(mode, 8, 16, QLatin1Char('0'));
}

void KXTestPlaybackController::setArriRawDecodeMode(std::int64_t mode)
{
    mCalls << QStringLiteral("setArriRawDecodeMode:%1").arg(mode);
}

void KXTestPlaybackController::setItemAtPlayhead(std::shared_ptr<KRTimelineItem> item)
{
    willChangeValueForKey(QStringLiteral("itemAtPlayhead"));
    mItemAtPlayhead = std::move(item);
    didChangeValueForKey(QStringLiteral("itemAtPlayhead"));
}

// Nothing changes between the two calls; they tell observers to read again a value that is held
// elsewhere.
void KXTestPlaybackController::announceChange(const QString& key)
{
    willChangeValueForKey(key);
    didChangeValueForKey(key);
}

bool KXTestPlaybackController::isShown() const
{
    return storedValue(kTestPlayerShown).toBool();
}

void KXTestPlaybackController::setIsShown(bool shown)
{
    setStoredValue(kTestPlayerShown, shown);
}

bool KXTestPlaybackController::isFullscreen() const
{
    return storedValue(kTestPlayerFullscreen).toBool();
}

void KXTestPlaybackController::setIsFullscreen(bool fullscreen)
{
    setStoredValue(kTestPlayerFullscreen, fullscreen);
}

bool KXTestPlaybackController::isPlaying() const
{
    // A value set by setPlayingState, even false, hides the view's own state until it is set to no
    // value again.
    if (mPlaying)
        return *mPlaying;
    return mView && mView->isPlaying();
}

void KXTestPlaybackController::setPlayingState(std::optional<bool> playing)
{
    willChangeValueForKey(QStringLiteral("isPlaying"));
    mPlaying = playing;
    didChangeValueForKey(QStringLiteral("isPlaying"));
}

std::shared_ptr<KRTimeline> KXTestPlaybackController::timeline() const
{
    // A detached timeline takes precedence, and playhead() reads through here, so it follows the
    // same choice.
    if (mDetachedTimeline)
        return mDetachedTimeline;
    return mView ? mView->timeline() : nullptr;
}

std::int64_t KXTestPlaybackController::playhead() const
{
    const auto line = timeline();
    return line ? std::int64_t(line->playhead()) : 0;
}

double KXTestPlaybackController::zoomFactor() const
{
    return mView ? mView->zoomFactor() : 1.0;
}

bool KXTestPlaybackController::fitToScreen() const
{
    return mView && mView->fitToScreen();
}

double KXTestPlaybackController::framesPerSecond() const
{
    return mView ? mView->fps() : 0.0;
}

KPViewController* KXTestPlaybackController::timelineViewController() const
{
    return mTimelineController.get();
}
