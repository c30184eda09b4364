/*
 * Drives the player by turning the selection's listed versions into a timeline, installing it in
 * the playback view and publishing the view's and timeline's state under its own keys. A new
 * listing rebuilds the timeline, while a change of selected indexes is applied to the installed
 * one. In the other direction, playhead reports pass through a main-thread hand-off to
 * timelineDidReport, which makes the version at the playhead the selection's current one. The list
 * noted when a timeline is built is shared state: a timeline item's index is also its index in
 * that list. The window has to be set before the interface is set up; the view makes itself on
 * first need. Full screen, the floating panels, pointer tracking and grade drops are handled here
 * too, and changed grades or settings end in an invalidation of the view.
 */
#include "app/playback/KXPlaybackViewController.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/playback/KXDisplaySettingsController.h"
#include "app/shell/KXAppLog.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDTransactionGuard.h"
#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/KXTimelineFactory.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/KXPlaybackControls.h"
#include "shared/shell/KXPlaybackDragNDrop.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXTimelineNavigatorHUD.h"
#include "shared/shell/KXTimelineViewController.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <limits>

namespace {
// The playhead and itemAtPlayhead keys serve twice: they are observed on the timeline and sent
// again under the same names by this controller.
const QString kKXPlayhead = QStringLiteral("playhead");
const QString kKXItemAtPlayhead = QStringLiteral("itemAtPlayhead");
const QString kKXIsPlaying = QStringLiteral("isPlaying");
// The view calls its own rate "fps"; this is the controller's key, whose value is 0 while nothing
// plays.
const QString kKXFramesPerSecond = QStringLiteral("framesPerSecond");
// From here on the names are keys of the user defaults, so changing one loses the setting stored
// under it.
const QString kKXLoopPlayback = QStringLiteral("loopPlayback");
const QString kKXRespectsInOutPoints = QStringLiteral("playbackRespectsInOutPoints");
const QString kKXHideTimecodeHUD = QStringLiteral("hideTimecodeHUDInFullscreen");
const QString kKXScreenIndex = QStringLiteral("screenIndex");
// A rebuild that keeps the playhead resumes playing this much later.
constexpr double kKXResumeDelay = 0.5;
// A second previous-clip press within this time goes to the previous version.
constexpr double kKXPreviousClipInterval = 0.5;
// In full screen the timeline strip shows while the pointer is this close to the bottom.
constexpr int kKXTimelineBand = 40;
// Stands in for a timeline view that has no height yet, and is the least height taken from its
// size hint.
constexpr int kKXDefaultTimelineHeight = 120;

// Gives a null ID for a null item and for an item whose playable is not a flattened video version,
// so callers have to test for null before using it.
KPManagedObjectID kxPlayableID(const KRTimelineItemRef& item)
{
    const auto playable = item ? std::dynamic_pointer_cast<KXVideoVersionFlattenedPlayable>(item->playable()) : nullptr;
    return playable ? playable->objectID() : KPManagedObjectID();
}

// The null test comes first so that an item that plays no version cannot match a version whose own
// ID is null.
bool kxPlaysVersion(const KRTimelineItemRef& item, const KXVideoVersion& version)
{
    const KPManagedObjectID id = kxPlayableID(item);
    return !id.isNull() && id == version.objectID();
}
} // namespace

// The instance is held through a heap pointer that is not deleted, so its destructor does not run
// during static destruction, when the application object and its widgets may already be gone.
KXPlaybackViewController& KXPlaybackViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXPlaybackViewController>(std::make_shared<KXPlaybackViewController>(SingletonTag{}));
    return **instance;
}

// Change callbacks merely schedule these hand-offs. The state is read when the hand-off runs, so
// the reader sees the values of that moment and not those that caused the change.
KXPlaybackViewController::KXPlaybackViewController(SingletonTag)
    : mTimelineHandOff(std::make_unique<KXMainThreadHandOff>([this] { timelineDidReport(); })),
      mViewHandOff(std::make_unique<KXMainThreadHandOff>([this] { viewStateDidChange(); }))
{
}

// The timer and the observations go first because their callbacks capture this object. The panels
// go before the container, since they were set up with the playback view inside it as their parent
// view.
KXPlaybackViewController::~KXPlaybackViewController()
{
    if (mResumeTimer)
        mResumeTimer->invalidate();
    mSelectionObservations.clear();
    mViewObservations.clear();
    mTimelineObservations.clear();
    mTimecodeHUD.reset();
    mControlsHUD.reset();
    mDropHUD.reset();
    mPanHUD.reset();
    mTimelineHUD.reset();
    // A container placed inside another widget belongs to that widget and is deleted with it;
    // deleting is left to this object while the container has no parent.
    if (mContainer && !mContainer->parentWidget())
        delete mContainer.data();
}

// Needed before setUpInterface, which returns without doing anything while there is no window; the
// panels and the full-screen timecode display are made with it too.
void KXPlaybackViewController::setAppWindow(KXMainWindow* window)
{
    mWindow = window;
}

// The downcast holds because setAppWindow accepts nothing but a KXMainWindow; the result is null
// until then.
KXMainWindow* KXPlaybackViewController::appWindow() const
{
    return static_cast<KXMainWindow*>(mWindow.data());
}

// Null until loadView has run, which is why methods that do not load the view themselves test
// mView before calling this.
KXPlaybackView* KXPlaybackViewController::view() const
{
    return static_cast<KXPlaybackView*>(mView.data());
}

KXPlaybackView* KXPlaybackViewController::playbackView() const
{
    return view();
}

// Builds the widgets once and can be called again at no cost, so any method that needs the view
// calls it first. The container holds the playback view and, later, the timeline below it.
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
    // Zoom and fit changes arrive at once in observeValueForKeyPath, which sends them on as the
    // controller's own. The playing state and the rate below take the hand-off instead.
    view()->KPObject::addObserver(this, QStringLiteral("zoomFactor"));
    view()->KPObject::addObserver(this, QStringLiteral("fitToScreen"));
    for (const QString& key : {QStringLiteral("playing"), QStringLiteral("fps")})
        mViewObservations.push_back(kpObserve(view(), key, 0, [this](auto&&...) { mViewHandOff->schedule(); }));
    view()->setDelegate(this);
    view()->setDragDelegate(this);
    view()->setMouseTrackingDelegate(this);
    view()->setFilterProvider(KXFilterFactory::sharedFactory());
    // The cast skips the connection when there is no GUI application. With the view as context
    // object, Qt cuts the connection when the view is destroyed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, mView, [this](Qt::ApplicationState state) {
            // Only the active and inactive states matter here; the hidden and suspended states
            // leave full screen as it is.
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
            else if (state == Qt::ApplicationInactive)
                applicationWillResignActive();
        });
}

// Hands out the container, not the playback view, because the timeline has to move with the
// picture.
QWidget* KXPlaybackViewController::getView()
{
    loadView();
    return mContainer;
}

// ---- selection and timeline

KXSelectionController* KXPlaybackViewController::selectionController() const
{
    return mSelection.get();
}

// Switches the observed selection without rebuilding the timeline: the old timeline stays
// installed until a listing change or a reload. Setting the same selection again keeps the
// observations and the noted listing.
void KXPlaybackViewController::setSelectionController(std::shared_ptr<KXSelectionController> selection)
{
    if (selection == mSelection)
        return;
    mSelectionObservations.clear();
    // The timecode display reads the selection it was made with: it is made again for the next.
    if (!isFullscreen()) {
        // The panel goes before its content, as it was set up with a plain pointer to that
        // content.
        mTimecodeHUD.reset();
        mTimecodeContent.reset();
    }
    mSelection = std::move(selection);
    // The old list says nothing about the new selection. While it is empty,
    // selectionIndexesDidChange ignores the indexes of a non-empty new listing, until makeTimeline
    // notes that listing.
    mListed.clear();
    if (!mSelection)
        return;
    // Two keys with different costs: new indexes are applied to the installed timeline, a new
    // listing makes another timeline.
    mSelectionObservations.push_back(kpObserve(mSelection.get(), QStringLiteral("selectedVideoVersionIndexes"), 0,
                                               [this](auto&&...) { selectionIndexesDidChange(); }));
    mSelectionObservations.push_back(
        kpObserve(mSelection.get(), QStringLiteral("videoVersions"), 0, [this](auto&&...) { listingDidChange(); }));
}

KXMainBrowserViewController* KXPlaybackViewController::mainBrowser() const
{
    return mBrowser;
}

// Compares first, so that a browser going away late does not clear a successor that has already
// been set.
void KXPlaybackViewController::forgetMainBrowser(KXMainBrowserViewController* browser)
{
    if (mBrowser == browser)
        mBrowser = nullptr;
}

// Builds a timeline from the current listing without installing it. It replaces mListed and
// mLooping at once, so a caller that needs the item shown by the old timeline has to look it up
// before calling.
std::shared_ptr<KRTimeline> KXPlaybackViewController::makeTimeline()
{
    KXSelectionController* selection = selectionController();
    // Noted together with the timeline so that item n plays mListed[n]; jumps and selection
    // changes rely on that.
    mListed = selection && selection->videoVersions() ? *selection->videoVersions() : QList<KXVideoVersionRef>();
    std::shared_ptr<KRTimeline> line = KXTimelineFactory::playbackTimelineWithVersions(mListed);
    QList<int> selected;
    if (selection && selection->selectedVideoVersionIndexes())
        for (qsizetype index : *selection->selectedVideoVersionIndexes())
            selected.append(int(index));
    line->setSelectedItemsIndexes(selected);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The stored default wins over a loop state set through setTimelineLooping, so each rebuild
    // returns to the default. Mode 2 is the value that isTimelineLooping reads as looping.
    mLooping = defaults.boolForKey(kKXLoopPlayback);
    line->setLoopMode(mLooping ? 2 : 0);
    if (defaults.boolForKey(kKXRespectsInOutPoints))
        line->setPlayMode(1);
    return line;
}

void KXPlaybackViewController::reloadPlaybackView()
{
    setTimeline(makeTimeline());
}

// Keeps the absolute frame, which shows the same picture as long as the items before it keep their
// lengths. listingDidChange follows the version instead, because there the list itself may differ.
void KXPlaybackViewController::reloadPlaybackViewByPreservingPlayhead()
{
    const std::shared_ptr<KRTimeline> old = timeline();
    bool resume = isPlaying();
    const std::uint32_t playhead = old ? old->playhead() : KRFrameIndexNotFound;
    std::shared_ptr<KRTimeline> line = makeTimeline();
    if (playhead != KRFrameIndexNotFound) {
        line->setInitialPlayhead(playhead);
        // At the last frame without looping there is nothing left to play, and startPlayback would
        // go back to the beginning. With a selection ending at frame 99 and the playhead at 99,
        // the player therefore stays there, stopped.
        if (playhead >= line->frameIndexOfLastFrameInSelection() && line->loopMode() == 0)
            resume = false;
    }
    setTimeline(line);
    // Has to come after setTimeline, which cancels any resume still waiting.
    if (resume)
        resumePlaybackLater();
}

// A new request replaces the one waiting, so the delay counts from the last: requests at 0 s and
// 0.3 s start playback once, at 0.8 s.
void KXPlaybackViewController::resumePlaybackLater()
{
    if (mResumeTimer)
        mResumeTimer->invalidate();
    mResumeTimer = KPTimer::scheduledTimerOnMainLoop(kKXResumeDelay, [this](KPTimer&) {
        mResumeTimer.reset();
        startPlayback();
    });
}

void KXPlaybackViewController::listingDidChange()
{
    // While hidden there is nothing to keep up to date, as viewWillBecomeActive builds a new
    // timeline anyway.
    if (!mShown)
        return;
    // A new listing comes with every merged save: the version at the playhead keeps its frame and
    // the player its state while that version is still listed and selected.
    const std::shared_ptr<KRTimeline> old = timeline();
    KXVideoVersionRef shown;
    std::uint32_t relative = 0;
    if (old) {
        // Looked up in the old list, which makeTimeline replaces below. The range test also covers
        // a timeline made elsewhere, for which the list was emptied.
        const std::uint32_t index = old->indexOfItemAtPlayhead();
        if (index != KRFrameIndexNotFound && index < std::uint32_t(mListed.size()))
            shown = mListed.at(index);
        relative = old->itemRelativePlayhead();
    }
    const bool playing = isPlaying();
    std::shared_ptr<KRTimeline> line = makeTimeline();
    if (shown) {
        // Goes from the place in the new listing to the place among the selected items, which is
        // what the frame lookup takes. A version now listed at 4 with indexes 2, 4 and 7 selected
        // has position 1, and its relative frame is looked up in that item.
        const qsizetype listed = mListed.indexOf(shown);
        const qsizetype selected = listed < 0 ? -1 : line->selectedItemsIndexes().indexOf(int(listed));
        const std::uint32_t frame = selected < 0
                                        ? KRFrameIndexNotFound
                                        : line->frameIndexForItemRelativeFrameIndex(relative, std::uint32_t(selected));
        if (frame != KRFrameIndexNotFound) {
            // Set before the timeline is installed, so that the first report already carries the
            // kept frame and the current version does not change in between.
            line->setInitialPlayhead(frame);
            setTimeline(line);
            if (playing)
                startPlayback();
            return;
        }
    }
    // The version shown is no longer listed or selected, or its frame was not found: the new
    // timeline opens at its own starting place and playback is not resumed.
    setTimeline(line);
}

// Changes the selected items of the installed timeline, so its items and sources are kept. An
// empty selection leaves the player on what it showed.
void KXPlaybackViewController::selectionIndexesDidChange()
{
    if (!mShown)
        return;
    KXSelectionController* selection = selectionController();
    const std::shared_ptr<KRTimeline> line = timeline();
    const std::optional<KPIndexSet> indexes = selection ? selection->selectedVideoVersionIndexes() : std::nullopt;
    if (!indexes || indexes->isEmpty() || !line || line->items().isEmpty())
        return;
    // A selection of another listing comes before that listing's own change, which rebuilds.
    if (!selection->videoVersions() || *selection->videoVersions() != mListed)
        return;
    // Item and relative frame are read before the new indexes are set, because the absolute frames
    // count through the selected items and shift with them.
    const std::uint32_t item = line->indexOfItemAtPlayhead();
    const std::uint32_t relative = line->itemRelativePlayhead();
    QList<int> selected;
    for (qsizetype index : *indexes)
        selected.append(int(index));
    // An unchanged selection ends here; going on would seek needlessly and disturb playback.
    if (selected == line->selectedItemsIndexes())
        return;
    line->setSelectedItemsIndexes(selected);
    // Finds the item's place in the new selection. With the playhead on frame 10 of item 4 and
    // indexes 2 and 4 selected, the position is 1 and frame 10 of the second selected clip is
    // requested. An item no longer selected sends the playhead to frame 0.
    const qsizetype position = item == KRFrameIndexNotFound ? -1 : selected.indexOf(int(item));
    if (position >= 0)
        requestPlayheadInSelectedClipAtIndex(relative, position);
    else
        seekTo(0);
}

// Takes an absolute frame of the timeline and does not check its range; callers turn relative
// frames into absolute ones first. A timeline exists only inside a loaded view, so testing the
// timeline covers the view as well.
void KXPlaybackViewController::seekTo(std::uint32_t absolute)
{
    const std::shared_ptr<KRTimeline> line = timeline();
    if (!line)
        return;
    // The player shows that frame and plays on from it; a still it was still making for an
    // earlier place is dropped rather than moving the playhead back. The timeline's playhead
    // moves at once, so that the timecode and the timeline follow before the frame is decoded.
    view()->requestPlayhead(absolute);
    line->setPlayhead(absolute);
}

// Runs from the hand-off and directly from setTimeline. It compares the timeline with the last
// values sent, so a report that changes nothing sends nothing.
void KXPlaybackViewController::timelineDidReport()
{
    const std::shared_ptr<KRTimeline> line = timeline();
    if (!line)
        return;
    // The saved place first, so that the current version does not follow a playhead that the
    // recovery moves on at once.
    if (mSavedVersion)
        recoverPlayheadPosition();
    const std::uint32_t playhead = line->playhead();
    // The cached value exists for this comparison; playhead() reads the timeline itself and can be
    // ahead of it.
    if (playhead != mPlayhead)
        changeValueForKey(kKXPlayhead, [&] { mPlayhead = playhead; });
    const KRTimelineItemRef item = line->itemAtPlayhead();
    if (item != mItemAtPlayhead) {
        const KPManagedObjectID id = kxPlayableID(item);
        // A version that has not been saved has a temporary ID and is not made current. The
        // selection is told before the key change below, so observers of itemAtPlayhead already
        // find the new current version.
        if (!id.isNull() && !id.isTemporaryID())
            if (KXSelectionController* selection = selectionController())
                selection->setCurrentVideoVersionIDMainThread(id);
        changeValueForKey(kKXItemAtPlayhead, [&] { mItemAtPlayhead = item; });
    }
}

// Stopping changes the rate too: when a view playing at 24 stops, isPlaying turns false and
// framesPerSecond goes from 24 to 0.
void KXPlaybackViewController::viewStateDidChange()
{
    if (!mView)
        return;
    const bool playing = view()->isPlaying();
    const double fps = playing ? view()->fps() : 0.0;
    if (playing != mPlaying)
        changeValueForKey(kKXIsPlaying, [&] { mPlaying = playing; });
    if (fps != mFps)
        changeValueForKey(kKXFramesPerSecond, [&] { mFps = fps; });
}

// ---- transport

void KXPlaybackViewController::startPlayback()
{
    if (!mView)
        return;
    // Playing from the end starts over: with a selection ending at frame 249 and the playhead at
    // 249 or beyond, it seeks to the first frame of the first selected item. The test for an empty
    // selection protects the lookup of item 0.
    if (const std::shared_ptr<KRTimeline> line = timeline();
        line && !line->selectedItemsIndexes().isEmpty() && line->playhead() >= line->frameIndexOfLastFrameInSelection())
        seekTo(line->firstFrameOfSelectedItemAtIndex(0));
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

// An index into mListed, since items and list share their order, or -1 when there is no timeline
// or no item under the playhead.
qsizetype KXPlaybackViewController::listedIndexOfItemAtPlayhead() const
{
    const std::shared_ptr<KRTimeline> line = timeline();
    const std::uint32_t index = line ? line->indexOfItemAtPlayhead() : KRFrameIndexNotFound;
    return index == KRFrameIndexNotFound ? -1 : qsizetype(index);
}

// An index outside the list does nothing, so stepping past the first or last version stays where
// it is. The new selection comes back through selectionIndexesDidChange, which moves the playhead.
void KXPlaybackViewController::selectListedVersion(qsizetype index)
{
    KXSelectionController* selection = selectionController();
    if (selection && index >= 0 && index < mListed.size())
        selection->setSelectedVideoVersionIndexes(KPIndexSet(index));
}

void KXPlaybackViewController::jumpToNextClip()
{
    if (!mView)
        return;
    KXSelectionController* selection = selectionController();
    const auto indexes = selection ? selection->selectedVideoVersionIndexes() : std::nullopt;
    // With one version selected, the timeline has no other clip to go to, so the selection itself
    // moves through the listing. With several, the view jumps between the selected clips.
    if (indexes && indexes->count() == 1) {
        const qsizetype current = listedIndexOfItemAtPlayhead();
        if (current >= 0)
            selectListedVersion(current + 1);
        return;
    }
    view()->jumpToNextClip();
}

// With one version selected, a press inside the clip returns to its start, and a press at the
// start or soon after the last return goes to the previous version. Otherwise the view jumps.
void KXPlaybackViewController::jumpToPreviousClip()
{
    if (!mView)
        return;
    KXSelectionController* selection = selectionController();
    const auto indexes = selection ? selection->selectedVideoVersionIndexes() : std::nullopt;
    const std::shared_ptr<KRTimeline> line = timeline();
    if (!indexes || indexes->count() != 1 || !line) {
        view()->jumpToPreviousClip();
        return;
    }
    const double now = KPClock::current().now();
    // Without an earlier press the elapsed time is the largest possible, so the first press counts
    // as a late one.
    const double elapsed = mLastPreviousJump ? now - *mLastPreviousJump : std::numeric_limits<double>::max();
    // The time matters during playback, when the playhead has already left frame 0. From frame 30
    // a press returns to the start; another 0.2 s later finds frame 5, say, but still goes to the
    // previous version, while one 0.8 s later returns to the start again.
    if (line->itemRelativePlayhead() > 0 && elapsed > kKXPreviousClipInterval) {
        const std::uint32_t first =
            line->frameIndexForItemRelativeFrameIndex(0, line->selectionRelativeIndexOfItemAtPlayhead());
        if (first != KRFrameIndexNotFound)
            seekTo(first);
        mLastPreviousJump = now;
        return;
    }
    const qsizetype current = listedIndexOfItemAtPlayhead();
    if (current >= 0)
        selectListedVersion(current - 1);
}

void KXPlaybackViewController::jumpToMiddleOfCurrentClip()
{
    if (mView)
        view()->jumpToMiddleOfCurrentClip();
}

void KXPlaybackViewController::hidePlayhead()
{
    if (auto* timelineView = mTimeline ? mTimeline->timelineView() : nullptr)
        timelineView->hidePlayhead();
}

// ---- playhead requests

void KXPlaybackViewController::requestPlayheadInSelectedClipAtIndex(std::int64_t frame, std::int64_t clipIndex)
{
    const std::shared_ptr<KRTimeline> line = timeline();
    if (!line)
        return;
    // The clip index counts the selected items, not the listing. Negative values are refused
    // before the casts, since -1 as an unsigned 32-bit number would become 4294967295.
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
    seekTo(absolute);
}

// Finds the first selected item that plays the version, comparing object IDs, and passes its
// position on. A version that is listed but not selected is logged and the playhead stays.
void KXPlaybackViewController::requestPlayheadInVersion(std::int64_t frame, const std::shared_ptr<KXVideoVersion>& version)
{
    const std::shared_ptr<KRTimeline> line = timeline();
    qsizetype selectedIndex = -1;
    if (line && version) {
        const QList<KRTimelineItemRef> selected = line->selectedItems();
        for (qsizetype i = 0; i < selected.size() && selectedIndex < 0; ++i)
            if (kxPlaysVersion(selected.at(i), *version))
                selectedIndex = i;
    }
    if (selectedIndex < 0) {
        KU_LOG_FUNCTION(0, "error", KXAppLogModule,
                        kpFormat(QStringLiteral("playhead not found: %d in version: %@"), qint64(frame),
                                 version ? version->description() : QStringLiteral("(null)")));
        return;
    }
    requestPlayheadInSelectedClipAtIndex(frame, selectedIndex);
}

KXVideoVersionRef KXPlaybackViewController::videoVersionAtPlayhead() const
{
    // The item last reported comes first; the timeline is asked when nothing has been reported.
    // The version is then fetched by ID from the selection's main context, so a caller gets null
    // when there is no context or the object is not found.
    const KPManagedObjectID id =
        kxPlayableID(mItemAtPlayhead ? mItemAtPlayhead : (timeline() ? timeline()->itemAtPlayhead() : nullptr));
    KXSelectionController* selection = selectionController();
    KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr;
    KXVideoVersionRef version;
    if (!id.isNull() && context)
        version = std::dynamic_pointer_cast<KXVideoVersion>(context->existingObjectWithPermanentID(id));
    if (!version)
        KU_LOG_FUNCTION(0, "error", KXAppLogModule,
                        QStringLiteral("Could set in point at playhead because video version could not be found."));
    return version;
}

// The frame is relative to the clip, so the place stays valid when other versions are listed or
// selected before the player returns.
void KXPlaybackViewController::savePlayheadPosition()
{
    KXSelectionController* selection = selectionController();
    mSavedVersion = selection ? selection->currentVideoVersion() : nullptr;
    const std::shared_ptr<KRTimeline> line = timeline();
    mSavedFrame = line ? line->itemRelativePlayhead() : 0;
}

void KXPlaybackViewController::recoverPlayheadPosition()
{
    // The saved place is taken out before the seek. The seek moves the playhead and so brings
    // another timelineDidReport, which would otherwise recover the same place again and hold the
    // playhead there.
    const KXVideoVersionRef saved = std::move(mSavedVersion);
    const std::uint32_t frame = mSavedFrame;
    mSavedVersion.reset();
    mSavedFrame = 0;
    KXSelectionController* selection = selectionController();
    const auto selected = selection ? selection->selectedVideoVersions() : std::nullopt;
    // A version that is no longer selected has no frames in the timeline; the saved place is
    // dropped without an error in the log.
    if (saved && selected && selected->contains(saved))
        requestPlayheadInVersion(frame, saved);
}

// ---- in and out points

void KXPlaybackViewController::setPointAtPlayhead(bool inPoint)
{
    KXSelectionController* selection = selectionController();
    KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr;
    const std::shared_ptr<KRTimeline> line = timeline();
    // In and out points count from the clip, so the absolute playhead is turned into the item's
    // own frame number.
    const std::uint32_t relative = line ? line->itemRelativeFrameIndexAtFrameIndex(line->playhead()) : KRFrameIndexNotFound;
    const KXVideoVersionRef version = videoVersionAtPlayhead();
    KDTransactionGuard transaction(context);
    if (version && relative != KRFrameIndexNotFound) {
        const qint64 at = relative;
        if (inPoint) {
            version->setInPoint(at);
            const qint64 out = version->outPointInclusive().value_or(-1);
            // Keeps the out point from lying before the in point. In a clip of 100 frames with out
            // at 40, an in point at 60 moves out to 99; an out at 80 would stay. With an unknown
            // frame count the maximum of -1 and 60 puts out on the in point itself.
            if (out == -1 || out < at)
                version->setOutPointInclusive(std::max<qint64>(version->frameCount().value_or(0) - 1, at));
        } else {
            version->setOutPointInclusive(at);
            const qint64 in = version->inPoint().value_or(-1);
            // The mirrored case: with the in point at 30, an out point at 20 moves in back to 0.
            // An in point that was not set becomes 0 as well.
            if (in == -1 || in > at)
                version->setInPoint(0);
        }
    }
    // Ended before the rebuild, which makes its items from the versions and their new points.
    transaction.end();
    reloadPlaybackViewByPreservingPlayhead();
}

void KXPlaybackViewController::setInPointAtPlayhead()
{
    setPointAtPlayhead(true);
}

void KXPlaybackViewController::setOutPointAtPlayhead()
{
    setPointAtPlayhead(false);
}

// ---- options

void KXPlaybackViewController::requestZoomLevel(int level)
{
    // Level -1 fits the picture to the view and a positive level is a percentage, so 50 gives a
    // factor of 0.5. Zero and other negative levels only repaint.
    loadView();
    if (level == -1) {
        view()->setFitToScreen(true);
    } else if (level > 0) {
        view()->setFitToScreen(false);
        // A fixed zoom starts without the offset left from earlier panning.
        view()->setDrawingOffset(QPointF());
        view()->setZoomFactor(level / 100.0);
    }
    view()->update();
}

// Affects the installed timeline and the state reported while there is none. It does not store the
// default that makeTimeline reads, so a choice meant to outlast a rebuild has to be stored by the
// caller.
void KXPlaybackViewController::setTimelineLooping(bool looping)
{
    mLooping = looping;
    if (const std::shared_ptr<KRTimeline> line = timeline())
        line->setLoopMode(looping ? 2 : 0);
}

// The timeline's own mode counts when there is one; the remembered flag answers before that.
bool KXPlaybackViewController::isTimelineLooping() const
{
    const std::shared_ptr<KRTimeline> line = timeline();
    return line ? line->loopMode() == 2 : mLooping;
}

void KXPlaybackViewController::setNeedsRefiltering()
{
    // Counted before the view test, so requests made without a view are counted too.
    ++mRefilters;
    if (!mView)
        return;
    // Only the parameters of the item shown: the sources and the decode-ahead stay.
    const std::shared_ptr<KRTimeline> line = timeline();
    if (const KRTimelineItemRef item = line ? line->itemAtPlayhead() : nullptr)
        view()->invalidateFilterParametersForTimelineItem(*item);
    view()->update();
}

void KXPlaybackViewController::setRespectInOutPoints(bool respect)
{
    // Stored even without a timeline, because makeTimeline reads the default for the next one.
    KPUserDefaults::standardUserDefaults().setBool(respect, kKXRespectsInOutPoints);
    const std::shared_ptr<KRTimeline> line = timeline();
    if (!line)
        return;
    if (!respect) {
        line->setPlayMode(0);
        return;
    }
    // The mode is set before the first and last frames are asked for, so that they are the limits
    // under the new mode.
    line->setPlayMode(1);
    const std::uint32_t position = line->selectionRelativeIndexOfItemAtPlayhead();
    if (position == KRFrameIndexNotFound)
        return;
    const std::uint32_t first = line->firstFrameOfSelectedItemAtIndex(position);
    const std::uint32_t last = line->lastFrameOfSelectedItemAtIndex(position);
    if (first == KRFrameIndexNotFound || last == KRFrameIndexNotFound)
        return;
    // Brings the playhead inside the range: with 25 to 80 allowed, 10 becomes 25, 90 becomes 80
    // and 50 stays. The inner maximum keeps the upper bound from falling below the lower one, for
    // which std::clamp is undefined.
    seekTo(std::clamp(line->playhead(), first, std::max(first, last)));
}

// The default serves timelines made later. The loop changes the items already there, selected or
// not, so the playhead and decoding sources need no rebuild.
void KXPlaybackViewController::setBypassFiltering(bool bypass)
{
    KPUserDefaults::standardUserDefaults().setBool(bypass, QStringLiteral("playbackBypassFiltering"));
    if (const std::shared_ptr<KRTimeline> line = timeline())
        for (const KRTimelineItemRef& item : line->items())
            if (const auto settings = item->importSettings())
                settings->setBypassFiltering(bypass);
    invalidateCurrentImportExportSettings();
}

void KXPlaybackViewController::setBypassLinearization(bool bypass)
{
    KPUserDefaults::standardUserDefaults().setBool(bypass, QStringLiteral("playbackBypassLinearization"));
    if (const std::shared_ptr<KRTimeline> line = timeline())
        for (const KRTimelineItemRef& item : line->items())
            if (const auto settings = std::dynamic_pointer_cast<KRAlexaImportSettings>(item->importSettings()))
                settings->setBypassLinearization(bypass);
    invalidateCurrentImportExportSettings();
}

// Unlike the ARRIRAW mode below, the new value is not set on the existing items; it takes effect
// through the rebuilt timeline, which keeps the playhead.
void KXPlaybackViewController::setR3DDecodeMode(std::uint32_t mode)
{
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("r3dVideoDecodeMode"));
    reloadPlaybackViewByPreservingPlayhead();
}

void KXPlaybackViewController::setArriRawDecodeMode(std::int64_t mode)
{
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("arriRawVideoDecodeMode"));
    if (const std::shared_ptr<KRTimeline> line = timeline())
        for (const KRTimelineItemRef& item : line->items()) {
            const auto settings = std::dynamic_pointer_cast<KRArriRawImportSettings>(item->importSettings());
            if (!settings)
                continue;
            // The mode is set first because the output size is then computed by these same
            // settings. An item without export settings or a playable keeps its output size.
            settings->setVideoDecodeMode(mode);
            if (const auto output = item->exportSettings(); output && item->playable())
                output->setOutputSize(
                    settings->decodedSizeOfOriginalSize(KRTimelineItem::pixelSizeOfPlayable(*item->playable())));
        }
    invalidateCurrentImportExportSettings();
}

// ---- import and export settings, filters

QList<KRTimelineItemRef> KXPlaybackViewController::itemsMatchingVersion(const KRTimeline& timeline,
                                                                        const KXVideoVersion& version)
{
    // Goes through the whole timeline instead of stopping at the first match, as a version may be
    // played by several items.
    QList<KRTimelineItemRef> items;
    for (const KRTimelineItemRef& item : timeline.items())
        if (kxPlaysVersion(item, version))
            items.append(item);
    return items;
}

QList<KRTimelineItemRef> KXPlaybackViewController::itemsMatchingClip(const KRTimeline& timeline, const KXVideoClip& clip)
{
    QList<KRTimelineItemRef> items;
    // A clip's list can hold versions that are not video versions; these have no item to match and
    // are left out.
    for (const KXVersionRef& version : clip.videoVersions())
        if (const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version))
            items.append(itemsMatchingVersion(timeline, *video));
    return items;
}

// Replaces the settings inside the existing items, so the timeline, the playhead and the selection
// stay as they are.
void KXPlaybackViewController::invalidateImportExportSettingsForVersion(const KXVideoVersionRef& version)
{
    const std::shared_ptr<KRTimeline> line = timeline();
    if (!line || !version)
        return;
    const QList<KRTimelineItemRef> items = itemsMatchingVersion(*line, *version);
    if (items.isEmpty())
        return;
    // Each item takes the settings a fresh playback item of the version gets.
    for (const KRTimelineItemRef& item : items) {
        // Built anew for every matching item, so that two items do not end up sharing the settings
        // objects of one fresh item.
        const KRTimelineItemRef fresh = KXTimelineFactory::playbackTimelineWithVersions({version})->items().value(0);
        if (!fresh)
            break;
        item->setImportSettings(fresh->importSettings());
        item->setExportSettings(fresh->exportSettings());
    }
    invalidateCurrentImportExportSettings();
}

void KXPlaybackViewController::invalidateImportExportSettingsForClip(const KXVideoClipRef& clip)
{
    if (!clip)
        return;
    for (const KXVersionRef& version : clip->videoVersions())
        if (const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version))
            invalidateImportExportSettingsForVersion(video);
}

// The last step of the methods that change settings on existing items: the view is told here that
// what it holds is out of date. Without a view there is nothing to refresh.
void KXPlaybackViewController::invalidateCurrentImportExportSettings()
{
    if (mView)
        view()->invalidateImportOrExportSettings();
}

std::shared_ptr<KPFilter> KXPlaybackViewController::filterForTimelineItem(const KRTimelineItem& item)
{
    return KXFilterFactory::sharedFactory()->filterForTimelineItem(item);
}

QVariantMap KXPlaybackViewController::filterParametersForTimelineItem(const KRTimelineItem& item)
{
    return KXFilterFactory::sharedFactory()->filterParametersForTimelineItem(item);
}

// ---- interface

void KXPlaybackViewController::setUpInterface(bool withHeadsUpDisplays)
{
    loadView();
    KXMainWindow* window = appWindow();
    // An existing timeline controller makes a second call do nothing, whatever its argument;
    // panels left out the first time come from setUpHeadsUpDisplays.
    if (mTimeline || !window)
        return;
    mTimeline =
        KXTimelineViewController::sharedControllerWithWindow(window, this, &KXMainBrowserViewController::sharedController());
    // Goes in after the playback view, so it lies below it. The view keeps the stretch and takes
    // the remaining height.
    if (mTimeline && mTimeline->view())
        mContainer->layout()->addWidget(mTimeline->view());
    if (withHeadsUpDisplays)
        setUpHeadsUpDisplays();
}

void KXPlaybackViewController::setUpHeadsUpDisplays()
{
    KXMainWindow* window = appWindow();
    // The controls panel marks the whole set as made. The timeline controller and the window have
    // to exist first.
    if (!mTimeline || mControlsHUD || !window)
        return;
    // The order follows the dependencies: the format options are handed to the controls, and each
    // content controller is handed to its panel as a plain pointer. These members therefore have
    // to outlive the panels.
    mFormat = std::make_unique<KXFormatSpecificPlaybackOptionsContainerViewController>();
    mFormat->initWithPlaybackController(this);
    mControls = std::make_unique<KXPlaybackControlsController>();
    mControls->initWithPlaybackController(this, mFormat.get());
    mControlsHUD = std::make_unique<KXPlaybackControlsHUDWindowController>();
    mControlsHUD->initWithParentView(mView, mControls.get(), window, this);
    mDropTargets = std::make_unique<KXPlaybackDragNDropController>();
    mDropHUD = std::make_unique<KXPlaybackDragNDropHUDWindowController>();
    mDropHUD->initWithParentView(mView, mDropTargets.get(), window, this);
    // The three targets report to this one delegate, and dropKindOfTarget tells them apart by
    // address.
    for (KXPlaybackDragNDropTargetView* target :
         {mDropTargets->applyToClipTargetView(), mDropTargets->applyToSelectionTargetView(),
          mDropTargets->applyToAllTargetView()})
        if (target)
            target->setDragDelegate(this);
    mPanHint = std::make_unique<KXPressAltToPanHUDContentController>();
    mPanHUD = std::make_unique<KXPressAltToPanHUDWindowController>();
    mPanHUD->initWithParentView(mView, mPanHint.get(), window, this);
    mTimelineHUD = std::make_unique<KXTimelineViewHUDWindowController>();
    // Made without content: the timeline view normally lives in the container and is moved into
    // this panel on entering full screen.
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

// Observers hear real changes only. The flag also decides whether selection changes and pointer
// moves are followed.
void KXPlaybackViewController::setIsShown(bool shown)
{
    if (shown != mShown)
        changeValueForKey(QStringLiteral("isShown"), [&] { mShown = shown; });
}

void KXPlaybackViewController::viewWillBecomeActive(const QVariant&)
{
    // Activating a tab already shown must not rebuild, which would interrupt playback.
    if (mShown)
        return;
    loadView();
    if (mTimeline) {
        mTimeline->viewWillBecomeActive(QVariant());
        QWidget* timelineView = mTimeline->view();
        // In full screen the timeline view belongs to the strip panel, so it is not pulled back
        // into the container.
        if (!isFullscreen() && timelineView && timelineView->parentWidget() != mContainer)
            mContainer->layout()->addWidget(timelineView);
    }
    // Without a saved place among the selected versions, the player opens on the current
    // version's first frame.
    if (KXSelectionController* selection = selectionController()) {
        const auto selected = selection->selectedVideoVersions();
        if (!mSavedVersion || !selected || !selected->contains(mSavedVersion)) {
            mSavedVersion = selection->currentVideoVersion();
            mSavedFrame = 0;
        }
    }
    // The saved place has to be set before this, because installing the timeline runs
    // timelineDidReport, which recovers the place and clears it.
    reloadPlaybackView();
    KXDisplaySettingsController& display = KXDisplaySettingsController::sharedController();
    if (!display.panelIsHidden())
        display.showDisplaySettingsPanel(nullptr);
    // Comes last, so that observers of isShown find the timeline already in place.
    setIsShown(true);
}

void KXPlaybackViewController::viewWillBecomeInactive(const QVariant&)
{
    KXDisplaySettingsController::sharedController().justOrderOutDisplaySettingsPanel();
    // The timeline is reached through the view, so the place is taken before the view is
    // deactivated.
    savePlayheadPosition();
    if (mView)
        view()->deactivateView();
    setIsShown(false);
}

// The two tests can differ: while another program is in front the view has left full screen but
// the flag stays, and on entering the view is there before the flag is set.
bool KXPlaybackViewController::isFullscreen() const
{
    return mFullscreen || (mView && view()->isInFullScreenMode());
}

// Answers the controller's own keys with live values, so a reader may see a playhead newer than
// the last change sent. Other keys go to the base class.
QVariant KXPlaybackViewController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("isShown"))
        return mShown;
    if (key == QLatin1String("isFullscreen"))
        return isFullscreen();
    if (key == kKXPlayhead)
        return qint64(playhead());
    if (key == kKXItemAtPlayhead)
        return QVariant::fromValue(KPObjectRef(mItemAtPlayhead));
    if (key == kKXIsPlaying)
        return isPlaying();
    if (key == kKXFramesPerSecond)
        return framesPerSecond();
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

// The view owns the installed timeline and no second reference is kept here, so the two cannot
// disagree. Null before the view is loaded.
std::shared_ptr<KRTimeline> KXPlaybackViewController::timeline() const
{
    return mView ? view()->timeline() : nullptr;
}

// The one place where a timeline is installed, null included. Installing the same timeline again
// does nothing and leaves a waiting resume in place.
void KXPlaybackViewController::setTimeline(const std::shared_ptr<KRTimeline>& timeline)
{
    loadView();
    if (view()->timeline() == timeline)
        return;
    // A resume still waiting was meant for the timeline being replaced; it would start the new one
    // unasked.
    if (mResumeTimer) {
        mResumeTimer->invalidate();
        mResumeTimer.reset();
    }
    // Dropped before the exchange, so that late changes of the old timeline no longer schedule
    // reports.
    mTimelineObservations.clear();
    if (timeline) {
        if (timeline != nullptr && !mListed.isEmpty() && timeline->items().size() != mListed.size())
            mListed.clear(); // a timeline made elsewhere: its items are not the listing's
        for (const QString& key : {kKXPlayhead, kKXItemAtPlayhead})
            mTimelineObservations.push_back(
                kpObserve(timeline.get(), key, 0, [this](auto&&...) { mTimelineHandOff->schedule(); }));
    } else {
        mListed.clear();
    }
    ++mInstalls;
    changeValueForKey(QStringLiteral("timeline"), [&] { view()->setTimeline(timeline); });
    // Called directly because a newly installed timeline need not send a change by itself; this
    // publishes its playhead and item at once.
    timelineDidReport();
}

// Absolute frame in the timeline. The result 0 means either the first frame or no timeline.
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
    return mView && view()->isPlaying() ? view()->fps() : 0.0;
}

void KXPlaybackViewController::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    // The view is both a widget and a KPObject, and the two parts can have different addresses.
    // The cast makes the comparison use the KPObject part, which is what the notification passes.
    if (mView && object == static_cast<KPObject*>(view())) {
        // The view's zoom is the controller's: its observers hear every change, and a change
        // of the fit changes the zoom shown.
        willChangeValueForKey(keyPath);
        didChangeValueForKey(keyPath);
        // A change of fitToScreen sends zoomFactor as well; a change of zoomFactor itself has just
        // been sent and is not repeated.
        if (keyPath != QStringLiteral("zoomFactor")) {
            willChangeValueForKey(QStringLiteral("zoomFactor"));
            didChangeValueForKey(QStringLiteral("zoomFactor"));
        }
        return;
    }
    KPObject::observeValueForKeyPath(keyPath, object, change);
}

// ---- full screen

QScreen* KXPlaybackViewController::screenForFullScreen() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The stored index may name a screen that is gone: with index 2 and two screens left, the
    // first screen is used. The result is null when there are no screens.
    const qint64 index = KPUserDefaults::standardUserDefaults().integerForKey(kKXScreenIndex);
    if (index >= 0 && index < screens.size())
        return screens.at(index);
    return screens.isEmpty() ? nullptr : screens.first();
}

int KXPlaybackViewController::timelineStripHeight() const
{
    QWidget* strip = mTimeline ? mTimeline->view() : nullptr;
    if (strip && strip->height() > 0)
        return strip->height();
    // Before its first layout the view has no height, so the size hint counts, but at least 120: a
    // hint of 80 gives 120, a hint of 150 gives 150.
    return strip ? std::max(strip->sizeHint().height(), kKXDefaultTimelineHeight) : kKXDefaultTimelineHeight;
}

// Moves the view to the chosen screen, the timeline into its strip, and then places the panels.
// isFullscreen is announced after the view and strip are in place, so observers can use the new
// geometry.
void KXPlaybackViewController::enterFullscreenMode()
{
    loadView();
    if (view()->isInFullScreenMode())
        return;
    QScreen* screen = screenForFullScreen();
    // Measured while the timeline view is still laid out in the container; afterwards its height
    // would no longer be the one the user sees.
    const int strip = timelineStripHeight();
    QWidget* timelineView = mTimeline ? mTimeline->view() : nullptr;
    if (timelineView && mContainer->layout())
        mContainer->layout()->removeWidget(timelineView);
    requestZoomLevel(-1);
    view()->enterFullScreenMode(screen);
    if (screen)
        view()->setGeometry(screen->geometry());
    view()->activateWindow();
    view()->raise();
    view()->setFocus(Qt::OtherFocusReason);
    // The timeline as a strip along the bottom of the screen, over the picture.
    if (auto* hud = static_cast<KXTimelineViewHUDWindowController*>(mTimelineHUD.get())) {
        hud->rehostPanel();
        hud->changeTimelineSuperview();
        if (KXHUDWindow* panel = hud->playbackViewHUD()) {
            const QSize size = screen ? screen->geometry().size() : view()->size();
            // The strip keeps its height and takes the full width: on a screen of 1920 by 1080 a
            // strip of 120 lies at y 960.
            panel->setGeometry(0, size.height() - strip, size.width(), strip);
            panel->orderFront();
            panel->raise();
        }
    } else if (timelineView) {
        // Without a strip panel the timeline view is hidden; moveTimelineViewBack shows it again
        // on leaving.
        timelineView->hide();
    }
    setIsFullscreen(true);
    if (mControlsHUD)
        mControlsHUD->setInitialPosition();
    // Made on first use and kept for later. setSelectionController drops it outside full screen,
    // and then this makes one for the new selection.
    if (!mTimecodeHUD && appWindow()) {
        mTimecodeContent = std::make_unique<KXTimecodeViewController>();
        mTimecodeContent->initWithPlaybackController(this, true, selectionController());
        mTimecodeHUD = std::make_unique<KXTimecodeHUDWindowController>();
        mTimecodeHUD->initWithParentView(mView, mTimecodeContent.get(), appWindow(), this);
    }
    if (mTimecodeHUD) {
        mTimecodeHUD->setInitialPosition();
        if (!KPUserDefaults::standardUserDefaults().boolForKey(kKXHideTimecodeHUD))
            mTimecodeHUD->orderFrontPlaybackViewHUD();
    }
    if (auto* pan = static_cast<KXPressAltToPanHUDWindowController*>(mPanHUD.get()))
        pan->setInitialPosition();
    if (KXMainBrowserViewController* browser = mainBrowser()) {
        // Tab 3 is exchanged for tab 2 during full screen. Leaving selects tab 3 whichever tab was
        // open before.
        if (browser->tabViewIndex() == 3)
            browser->setTabViewIndex(2);
        browser->setPlayMode(true);
    }
}

void KXPlaybackViewController::exitFullscreenMode()
{
    if (!mView || !view()->isInFullScreenMode())
        return;
    // The steps before and after are run from here, around the view's own exit: the timeline has
    // to be out of the strip first, and the layout and window activation need the view back in the
    // container.
    playbackViewWillExitFullscreen(*view());
    view()->exitFullScreenMode();
    playbackViewDidExitFullscreen(*view());
}

void KXPlaybackViewController::switchPlaybackViewFullscreen()
{
    if (mView && view()->isInFullScreenMode())
        exitFullscreenMode();
    else
        enterFullscreenMode();
}

void KXPlaybackViewController::exitPlaybackViewFullscreen()
{
    if (mView && view()->isInFullScreenMode())
        exitFullscreenMode();
}

void KXPlaybackViewController::moveTimelineViewBack()
{
    QWidget* timelineView = mTimeline ? mTimeline->view() : nullptr;
    if (!timelineView || !mContainer)
        return;
    // Both tests are needed. Removing a widget from a layout does not change its parent, so the
    // view can still be the container's child and yet be missing from its layout.
    if (timelineView->parentWidget() != mContainer || mContainer->layout()->indexOf(timelineView) < 0)
        mContainer->layout()->addWidget(timelineView);
    timelineView->show();
}

void KXPlaybackViewController::playbackViewWillExitFullscreen(KXPlaybackView&)
{
    // Moved out before the panel is hidden, so that the timeline is not hidden along with the
    // panel that held it.
    moveTimelineViewBack();
    if (mTimelineHUD)
        if (KXHUDWindow* panel = mTimelineHUD->playbackViewHUD())
            panel->hide();
    requestZoomLevel(-1);
    if (mPanHUD)
        if (KXHUDWindow* panel = mPanHUD->playbackViewHUD())
            panel->hide();
    if (KXMainBrowserViewController* browser = mainBrowser())
        browser->setTabViewIndex(3);
}

void KXPlaybackViewController::playbackViewDidExitFullscreen(KXPlaybackView&)
{
    if (mTimecodeHUD)
        if (KXHUDWindow* panel = mTimecodeHUD->playbackViewHUD())
            panel->hide();
    // This exit was asked for, so the next activation of the application must not go back to full
    // screen.
    mRestoreFullscreenOnActivation = false;
    setIsFullscreen(false);
    if (mControlsHUD)
        mControlsHUD->setInitialPosition();
    fixHUDPositions(true);
    // The full-screen window was the active one: the application's active window would stay
    // the view, now inside the main window, which then never counts as active.
    if (auto* box = qobject_cast<QBoxLayout*>(mContainer ? mContainer->layout() : nullptr))
        box->setStretchFactor(view(), 1);
    if (QWidget* window = view()->window(); window && window != view()) {
        QApplication::setActiveWindow(window);
        window->activateWindow();
        window->raise();
    }
}

void KXPlaybackViewController::showFullscreenTimecodeHUD()
{
    if (!mView || !view()->isInFullScreenMode())
        return;
    // The choice is stored, so the display also comes up at the next entry to full screen.
    KPUserDefaults::standardUserDefaults().setBool(false, kKXHideTimecodeHUD);
    if (mTimecodeHUD)
        mTimecodeHUD->orderFrontPlaybackViewHUD();
}

void KXPlaybackViewController::applicationWillResignActive()
{
    // Out of full screen while another program is in front; isFullscreen stays, to return.
    if (!mView || !mFullscreen || !view()->isInFullScreenMode())
        return;
    // Tells the return apart from an exit that was asked for. Only the view leaves here; the steps
    // that put the timeline back and announce the change are not run.
    mRestoreFullscreenOnActivation = true;
    view()->exitFullScreenMode();
    if (auto* box = qobject_cast<QBoxLayout*>(mContainer ? mContainer->layout() : nullptr))
        box->setStretchFactor(view(), 1);
}

void KXPlaybackViewController::applicationDidBecomeActive()
{
    // Returns only after applicationWillResignActive took the view out. The flag is cleared first,
    // so one departure gives one return.
    if (mView && mFullscreen && mRestoreFullscreenOnActivation && !view()->isInFullScreenMode()) {
        mRestoreFullscreenOnActivation = false;
        QScreen* screen = screenForFullScreen();
        view()->enterFullScreenMode(screen);
        if (screen)
            view()->setGeometry(screen->geometry());
    }
    // Runs on every activation, with or without full screen, so the view takes its settings anew
    // after the user has been in another program.
    invalidateCurrentImportExportSettings();
}

void KXPlaybackViewController::fixPlaybackViewHeight()
{
    if (mView && mContainer && !view()->isInFullScreenMode()) {
        // Stretches the view from its own top to the container's bottom: a container 800 high with
        // the view at y 30 gives 770. A height of zero or less, as before the first layout, is not
        // applied.
        const int height = mContainer->height() - view()->y();
        if (height != view()->height() && height > 0)
            view()->resize(view()->width(), height);
    }
    fixHUDPositions(true);
}

// ---- mouse tracking

void KXPlaybackViewController::playbackViewMouseEntered(KXPlaybackView&, QEvent*)
{
    // The panel is a window of its own, so it must not come up for a hidden tab or a main window
    // that is not visible.
    if (mShown && mControlsHUD && appWindow() && appWindow()->isVisible())
        mControlsHUD->orderFrontPlaybackViewHUD();
}

void KXPlaybackViewController::playbackViewMouseExited(KXPlaybackView&, QEvent*)
{
    // The exit position is read from the cursor, since the leaving event is not used for it.
    mouseExitedAt(QCursor::pos());
}

void KXPlaybackViewController::playbackViewMouseMoved(KXPlaybackView&, QMouseEvent* event)
{
    mouseMovedTo(event ? event->globalPosition().toPoint() : QCursor::pos());
}

void KXPlaybackViewController::mouseExitedAt(const QPoint& global)
{
    if (isFullscreen() && mView) {
        const QRect frame = view()->window()->geometry();
        // Reaching the strip leaves the picture but not the player, so the controls stay.
        // QRect::bottom() is the last row inside: for 1080 rows it is 1079, and with a strip of
        // 120 any y above 959 counts as the strip.
        if (global.y() > frame.bottom() - timelineStripHeight())
            return; // over the timeline strip
    }
    if (mControlsHUD)
        mControlsHUD->orderOutPlaybackViewHUD(nullptr);
}

// Handles the strip first, then the edges of the screen, then brings the controls up. The global
// position is passed in, so the method does not depend on an event.
void KXPlaybackViewController::mouseMovedTo(const QPoint& global)
{
    if (!mShown || !mView)
        return;
    if (isFullscreen()) {
        const QRect frame = view()->window()->geometry();
        // With a bottom of 1079 the band begins at 1039: the strip appears at y 1039 or below it
        // on the screen, and goes when the pointer is higher up.
        const int band = frame.bottom() - kKXTimelineBand;
        if (KXHUDWindow* strip = mTimelineHUD ? mTimelineHUD->playbackViewHUD() : nullptr) {
            if (strip->isVisible() && global.y() < band)
                strip->hide();
            else if (!strip->isVisible() && global.y() >= band) {
                strip->orderFront();
                strip->raise();
            }
        }
        KXHUDWindow* controls = mControlsHUD ? mControlsHUD->playbackViewHUD() : nullptr;
        if (controls && controls->isVisible() && !controls->isFadingOut()) {
            const QRect screen = view()->screen() ? view()->screen()->geometry() : frame;
            // Touching the top, left or right edge sends the controls away; the bottom is left out
            // because the strip is there. QRect::right() is the last column, 1919 on a screen 1920
            // wide, so the pointer can reach it.
            if (global.y() <= screen.top() || global.x() <= screen.left() || global.x() >= screen.right()) {
                mControlsHUD->orderOutPlaybackViewHUD();
                // Going on would bring the controls straight back through the code below.
                return;
            }
        }
    }
    if (!mControlsHUD)
        return;
    // A move during the fade-out brings the controls back.
    KXHUDWindow* controls = mControlsHUD->playbackViewHUD();
    // A panel that is fading still counts as visible, so this case has to be tested before the one
    // for a hidden panel.
    if (controls && controls->isVisible() && controls->isFadingOut()) {
        controls->setFadePanel(true);
        controls->orderFront();
    } else if (!mControlsHUD->isPanelVisible()) {
        mControlsHUD->orderFrontPlaybackViewHUD();
    }
    mControlsHUD->manageMouseMovementTimer();
}

void KXPlaybackViewController::startedZoomingPlaybackView(KXPlaybackView&)
{
    if (mPanHUD)
        mPanHUD->orderFrontPlaybackViewHUD();
}

void KXPlaybackViewController::endedZoomingPlaybackView(KXPlaybackView&)
{
    // The hint stays for a while after the zoom ends, and the timer is started only if the hint is
    // up.
    if (auto* pan = static_cast<KXPressAltToPanHUDWindowController*>(mPanHUD.get()); pan && pan->isPanelVisible())
        pan->startTimerForOrderOutHUD();
}

// ---- grade drops

std::optional<QList<KXGradeRef>> KXPlaybackViewController::draggedGrades(const QMimeData* data) const
{
    // Three results have to be told apart: nullopt when there is no context or data or the objects
    // cannot be resolved, an empty list when the drag carries no grades, and otherwise the grades
    // found. The drop methods go on only with exactly one.
    KXSelectionController* selection = selectionController();
    KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr;
    if (!context || !data)
        return std::nullopt;
    const QByteArray archive = data->data(kxGradesDragMimeType());
    if (archive.isEmpty())
        return QList<KXGradeRef>();
    // The guard on the next line takes over this lock, so each return below releases it.
    context->lock();
    KDContextUnlockOnExit unlock{*context};
    // A grade deleted while it was dragged cannot be resolved: the drop is refused.
    KPError error;
    const auto objects = KXDragNDrop::resolveManagedObjects(context, archive, &error);
    if (!objects)
        return std::nullopt;
    QList<KXGradeRef> grades;
    // Objects that are not grades are left out, so the list can be shorter than what was dragged.
    for (const KPManagedObjectRef& object : *objects)
        if (auto grade = std::dynamic_pointer_cast<KXGrade>(object))
            grades.append(grade);
    return grades;
}

// An unknown kind or a missing selection gives an empty list. The kind for all takes the current
// folder's video versions, whether or not they are listed or selected.
QList<KXVideoVersionRef> KXPlaybackViewController::versionsForDrop(int kind) const
{
    KXSelectionController* selection = selectionController();
    QList<KXVideoVersionRef> versions;
    if (!selection)
        return versions;
    if (kind == kDropOnClip) {
        if (const KXVideoVersionRef current = selection->currentVideoVersion())
            versions.append(current);
    } else if (kind == kDropOnSelection) {
        versions = selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    } else if (kind == kDropOnAll) {
        if (const KXFolderRef folder = selection->currentFolder())
            for (const KXVersionRef& version : folder->versions())
                if (auto video = std::dynamic_pointer_cast<KXVideoVersion>(version))
                    versions.append(video);
    }
    return versions;
}

unsigned KXPlaybackViewController::validateDrop(const QMimeData* data, int kind)
{
    const auto grades = draggedGrades(data);
    KXSelectionController* selection = selectionController();
    // A current version is required for each kind of drop, also for those that go to the selection
    // or the whole folder.
    if (!grades || grades->size() != 1 || !selection || !selection->currentVideoVersion())
        return KXDragOperationNone::push();
    // One version that cannot take the grade refuses the whole drop, so a grade is not announced
    // for just a part of the targets.
    for (const KXVideoVersionRef& version : versionsForDrop(kind))
        if (!KXGradeFactory::canApplyGrade(grades->first(), version))
            return KXDragOperationNone::push();
    return KXDragOperationMoveGrade::push();
}

bool KXPlaybackViewController::acceptDrop(const QMimeData* data, int kind)
{
    // Hidden before the checks, so the panel also goes when the drop is refused.
    if (mDropHUD)
        mDropHUD->orderOutPlaybackViewHUD();
    KXSelectionController* selection = selectionController();
    if (!selection || !selection->currentVideoVersion())
        return false;
    return insertNewGradesForVersions(versionsForDrop(kind), data);
}

bool KXPlaybackViewController::insertNewGradesForVersions(const QList<KXVideoVersionRef>& versions, const QMimeData* data)
{
    const auto grades = draggedGrades(data);
    if (!grades || grades->size() != 1)
        return false;
    KXSelectionController* selection = selectionController();
    KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr;
    // One transaction spans the copies for all the versions, however many there are.
    KDTransactionGuard transaction(context);
    const std::shared_ptr<KXGradeFactory> factory = KXGradeFactory::sharedFactory();
    // Each version gets a duplicate of its own; the dragged grade stays where it was.
    for (const KXVideoVersionRef& version : versions)
        factory->duplicateGradeOntoVideoVersion(grades->first(), version);
    transaction.end();
    // After the transaction has ended, so the picture is filtered with the new grades. This
    // reaches the item at the playhead without a rebuild.
    setNeedsRefiltering();
    return true;
}

std::optional<unsigned> KXPlaybackViewController::playbackViewValidateDrop(KXPlaybackView&, const QMimeData* data)
{
    // Dragging over the picture brings up the panel with the three targets. A drop on the picture
    // itself counts as a drop on the current clip.
    if (mDropHUD)
        mDropHUD->orderFrontPlaybackViewHUD();
    return validateDrop(data, kDropOnClip);
}

std::optional<bool> KXPlaybackViewController::playbackViewAcceptDrop(KXPlaybackView&, const QMimeData* data)
{
    if (mDropHUD)
        mDropHUD->orderOutPlaybackViewHUD();
    return acceptDrop(data, kDropOnClip);
}

void KXPlaybackViewController::playbackViewDraggingExited(KXPlaybackView&, const QMimeData*)
{
    // The panel is asked first whether it should go, because the drag may have left the picture
    // for the panel. At the end of the drag it goes without being asked.
    if (mDropHUD && mDropHUD->playbackViewHUDShouldOrderOut())
        mDropHUD->orderOutPlaybackViewHUD();
}

void KXPlaybackViewController::playbackViewDraggingEnded(KXPlaybackView&, const QMimeData*)
{
    dragNDropHUDExited();
}

void KXPlaybackViewController::dragNDropHUDExited()
{
    if (mDropHUD)
        mDropHUD->orderOutPlaybackViewHUD();
}

// Compares addresses, so only the three targets made in setUpHeadsUpDisplays are known. 0 means no
// known target, which the two callers test for; the kinds therefore have to differ from 0.
int KXPlaybackViewController::dropKindOfTarget(const KXPlaybackDragNDropTargetView& target) const
{
    if (!mDropTargets)
        return 0;
    if (&target == mDropTargets->applyToClipTargetView())
        return kDropOnClip;
    if (&target == mDropTargets->applyToSelectionTargetView())
        return kDropOnSelection;
    if (&target == mDropTargets->applyToAllTargetView())
        return kDropOnAll;
    return 0;
}

std::optional<unsigned> KXPlaybackViewController::dragNDropTargetViewValidateDrop(KXPlaybackDragNDropTargetView& target,
                                                                                  const QMimeData* data)
{
    const int kind = dropKindOfTarget(target);
    // An unknown target refuses the drag without resolving the dragged data.
    return kind ? validateDrop(data, kind) : kKXDragOperationNone;
}

std::optional<bool> KXPlaybackViewController::dragNDropTargetViewAcceptDrop(KXPlaybackDragNDropTargetView& target,
                                                                            const QMimeData* data)
{
    const int kind = dropKindOfTarget(target);
    return kind ? acceptDrop(data, kind) : false;
}
