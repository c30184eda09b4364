/*
 * Keeps a version navigator and a clip timeline in step with the selection controller and the
 * player. A selection report leads to reloadView, which refills both views through the data-source
 * methods; a pick in the navigator goes the other way, into the selection controller. Playhead
 * reports pass through a hand-off to applyPlayhead, which moves the timeline's playhead, looks up
 * the cue point under it and refreshes the cue label. The layout builder calls setViews before
 * awakeFromNib can do the wiring, and the destructor takes that wiring down again.
 */
#include "shared/shell/KXTimelineViewController.h"

#include "model/KXCuePoint.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"
#include "shared/shell/KXTimelineNavigatorHUD.h"

#include <QVBoxLayout>

namespace {

const QString kKXSelectedVideoVersions = QStringLiteral("selectedVideoVersions");
const QString kKXPlayhead = QStringLiteral("playhead");
const QString kKXIsShown = QStringLiteral("isShown");
const QString kKXIsFullscreen = QStringLiteral("isFullscreen");
const QString kKXCuePointName = QStringLiteral("currentCuePoint.name");
const QString kKXCuePointType = QStringLiteral("currentCuePoint.type");
const QString kKXCurrentCuePoints = QStringLiteral("currentVideoVersion.videoClip.cuePoints");

// Registered during static initialization under the name that nibName() answers, so the layout can
// be found before a controller exists. An owner of another type gets no view.
const KPLayoutRegistration kKXTimelineLayout("TimelineView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXTimelineViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    // The height is the sum of the two fixed strips, 32 + 26 = 58, with no margins or spacing;
    // change them together.
    view->resize(900, 58);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* timeline = new YRTimelineView;
    timeline->setFixedHeight(32);
    auto* navigator = new YRTimelineNavigatorView;
    navigator->setFixedHeight(26);
    layout->addWidget(timeline);
    layout->addWidget(navigator);
    // The controller needs both views before awakeFromNib runs, because that method gives up
    // without a navigator.
    controller->setViews(timeline, navigator);
    return view;
});

} // namespace

// The hand-off's callback captures this, so the hand-off is owned by the controller and goes away
// with it.
KXTimelineViewController::KXTimelineViewController()
    : mPlayheadHandOff(std::make_unique<KXMainThreadHandOff>([this] { applyPlayhead(); }))
{
}

// Undoes awakeFromNib and setViews. The views are held by QPointer because they can be destroyed
// before the controller, so each is tested before its back pointers are cleared.
KXTimelineViewController::~KXTimelineViewController()
{
    if (mCueNotification)
        KPNotificationCenter::defaultCenter().removeObserver(mCueNotification);
    // The key-path observers are added in awakeFromNib, so a controller that never got that far
    // has none to remove. A new addObserver there needs its counterpart here.
    if (mDidAwakeFromNib) {
        if (mSelection) {
            mSelection->removeObserver(this, kKXSelectedVideoVersions);
            mSelection->removeObserver(this, kKXCurrentCuePoints);
        }
        removeObserver(this, kKXCuePointName);
        removeObserver(this, kKXCuePointType);
        if (KXPlaybackViewProtocol* player = plawBackViewController()) {
            player->removeObserver(this, kKXIsShown);
            player->removeObserver(this, kKXIsFullscreen);
        }
    }
    if (mNavigator) {
        // This callback captures this; left in place, a navigator that outlives the controller
        // would call into a destroyed object.
        mNavigator->setHoveredIndexObserver(nullptr);
        mNavigator->setDataSource(nullptr);
        mNavigator->setDelegate(nullptr);
    }
    if (mTimeline) {
        mTimeline->setDataSource(nullptr);
        mTimeline->setDelegate(nullptr);
    }
}

// The selection is used just by the factory lambda, so passing another one once the shared
// instance exists changes nothing. The answer is null when the shared instance is of a different
// controller class.
KXTimelineViewController* KXTimelineViewController::sharedControllerWithWindow(KXMainWindow* window,
                                                                               KXPlaybackViewProtocol* player,
                                                                               KXMainBrowserViewProtocol* browser,
                                                                               std::shared_ptr<KXSelectionController> selection)
{
    return dynamic_cast<KXTimelineViewController*>(
        KXAbstractTimelineViewController::sharedControllerWithWindow(window, player, browser, [selection] {
            auto* made = new KXTimelineViewController;
            made->mSelection = selection ? selection : KXSelectionController::sharedController();
            return made;
        }));
}

bool KXTimelineViewController::initSingleton(KXMainWindow* window, KXPlaybackViewProtocol* player,
                                             KXMainBrowserViewProtocol* browser)
{
    // Tested before anything is stored, so a missing layout fails without changing the controller.
    if (!KPLayouts::hasLayout(nibName()))
        return false;
    // The window, player and browser are set before loadView because awakeFromNib, reached through
    // viewDidLoad, reads the window and the player to build the HUDs and add observers.
    setAppWindow(window);
    setPlawBackViewController(player);
    setMainBrowserViewController(browser);
    return loadView();
}

// Both views must be non-null: they are used at once. The controller becomes data source and
// delegate of each, links which the destructor clears.
void KXTimelineViewController::setViews(YRTimelineView* timeline, YRTimelineNavigatorView* navigator)
{
    mTimeline = timeline;
    mNavigator = navigator;
    timeline->setDataSource(this);
    timeline->setDelegate(this);
    navigator->setDataSource(this);
    navigator->setDelegate(this);
}

void KXTimelineViewController::awakeFromNib()
{
    // Runs its body once: a second call would add every observer twice. Without a navigator it
    // returns before setting the flag, so a later call can still do the work.
    if (mDidAwakeFromNib || !mNavigator)
        return;
    mDidAwakeFromNib = true;
    mNavigator->setHoveredIndexObserver([this](quint64 index) {
        // Back to not found keeps the last hovered version: the card shows it while fading.
        if (index != YRTimelineNavigatorView::kNotFound)
            setCurrentHoveredVideoVersion(clipInAllVideoVersionsAtIndex(index));
    });
    KXPlaybackViewProtocol* player = plawBackViewController();
    // The content controller is kept in a member because the window controller is handed a plain
    // pointer to it.
    mNavigatorHUDContent = std::make_unique<KXTimelineNavigatorHUDContentController>();
    auto* hover = new KXTimelineNavigatorHUDWindowController;
    hover->initWithParentView(mNavigator, mNavigatorHUDContent.get(), appWindow(), player);
    setTimelineNavigatorHUDController(hover);
    // The cue label sits over the player's playback view, so without one there is no label and
    // mCueHUD stays null; setCuePoint allows for that.
    if (player && player->playbackView()) {
        mCueHUDContent = std::make_unique<KXCuePointNameHUDContentController>();
        mCueHUD = std::make_unique<KXCuePointNameHUDWindowController>();
        mCueHUD->initWithParentView(player->playbackView(), mCueHUDContent.get(), appWindow(), player);
    }
    if (mSelection)
        mSelection->addObserver(this, kKXSelectedVideoVersions);
    // The controller observes itself: cuePointAtCurrentFrame changes the current cue point, and
    // the reports on its name and type bring setCuePoint to refresh the label.
    addObserver(this, kKXCuePointName);
    addObserver(this, kKXCuePointType);
    if (player) {
        player->addObserver(this, kKXIsShown);
        player->addObserver(this, kKXIsFullscreen);
    }
    if (mSelection)
        mSelection->addObserver(this, kKXCurrentCuePoints);
    // From any clip: acted on when it is the current version's clip at the time it comes.
    mCueNotification = KPNotificationCenter::defaultCenter().addObserver(
        KXVideoClipCuePointPropertyChangedNotification, nullptr, [this](const KPNotification& notification) {
            // The current version is looked up when the notification arrives, not when the
            // observer is added, so a later change of version needs no new registration.
            const KXVideoVersionRef current = mSelection ? mSelection->currentVideoVersion() : nullptr;
            const KXVideoClipRef clip = current ? current->videoClip() : nullptr;
            if (clip && notification.object == clip.get())
                cuePointAtCurrentFrame();
        });
}

// An absent selection controller and an absent list both come out as an empty list, so callers
// need no null test.
QList<KXVideoVersionRef> KXTimelineViewController::allVersions() const
{
    return mSelection ? mSelection->videoVersions().value_or(QList<KXVideoVersionRef>()) : QList<KXVideoVersionRef>();
}

QList<KXVideoVersionRef> KXTimelineViewController::selectedVersions() const
{
    return mSelection ? mSelection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>()) : QList<KXVideoVersionRef>();
}

// Refills both views from the selection controller. With no selected indexes the navigator marks
// every version: 3 versions and an empty set give indexes 0, 1 and 2. With no versions the set
// stays empty.
void KXTimelineViewController::reloadView()
{
    ++mReloads;
    KPIndexSet indexes = mSelection ? mSelection->selectedVideoVersionIndexes().value_or(KPIndexSet()) : KPIndexSet();
    const QList<KXVideoVersionRef> versions = allVersions();
    const qsizetype count = versions.size();
    if (indexes.isEmpty() && count > 0)
        indexes = KPIndexSet::indexSetWithIndexesInRange(0, count);
    if (mNavigator) {
        // Each version's clip looked up once for both the length and the title.
        QList<ListedSegment> segments;
        segments.reserve(count);
        for (const KXVideoVersionRef& version : versions) {
            const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
            segments.append({clip ? float(clip->duration().value_or(0)) : 0.0f, clip ? clip->name() : QString()});
        }
        // While this snapshot is set, the navigator's count, length and title methods answer from
        // it, so they agree with one another during reloadData. It is dropped right after, and
        // later questions go to the live list.
        mReloadSegments = std::move(segments);
        mNavigator->reloadData();
        mReloadSegments.reset();
        // Set after reloadData so that the indexes refer to the new segments.
        mNavigator->setSelectedSegments(indexes);
        // The hover observer ignores kNotFound, so this clears the navigator's hover mark without
        // clearing the last hovered version.
        mNavigator->setCurrentHoveredIndex(YRTimelineNavigatorView::kNotFound);
    }
    if (mTimeline)
        mTimeline->reloadData();
}

qint64 KXTimelineViewController::numberOfSegmentsForTimelineNavigator(YRTimelineNavigatorView&)
{
    // Must count the same list that the length and title methods index, hence the same test for
    // the snapshot.
    return mReloadSegments ? mReloadSegments->size() : allVersions().size();
}

float KXTimelineViewController::timelineNavigatorLengthOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index)
{
    // An index past the end gives length 0. The signed size is cast to quint64 so that both sides
    // of the comparison are unsigned.
    if (mReloadSegments)
        return index < quint64(mReloadSegments->size()) ? mReloadSegments->at(qsizetype(index)).length : 0.0f;
    const KXVideoVersionRef version = clipInAllVideoVersionsAtIndex(index);
    return version ? float(version->frameCount().value_or(0)) : 0.0f;
}

QString KXTimelineViewController::timelineNavigatorTitleOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index)
{
    if (mReloadSegments)
        return index < quint64(mReloadSegments->size()) ? mReloadSegments->at(qsizetype(index)).title : QString();
    const KXVideoVersionRef version = clipInAllVideoVersionsAtIndex(index);
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    return clip ? clip->name() : QString();
}

std::optional<KPIndexSet>
KXTimelineViewController::timelineNavigatorSelectionForProposedSelection(YRTimelineNavigatorView& navigator,
                                                                         const KPIndexSet& proposed)
{
    // An empty proposal is answered with the present selection, so it cannot clear the navigator:
    // with segment 2 selected, it leaves segment 2 selected.
    return proposed.isEmpty() ? navigator.selectedSegments() : proposed;
}

void KXTimelineViewController::timelineNavigatorSelectionDidChange(YRTimelineNavigatorView& navigator)
{
    // The views are not reloaded here; that follows from the selection controller's report on
    // selectedVideoVersions, handled in observeValueForKeyPath.
    if (mSelection)
        mSelection->setSelectedVideoVersionIndexes(navigator.selectedSegments());
}

void KXTimelineViewController::timelineNavigatorMouseMoved(YRTimelineNavigatorView&, const QPointF&)
{
    KXTimelineNavigatorHUDWindowController* hud = timelineNavigatorHUDController();
    KXHUDWindow* panel = hud ? hud->playbackViewHUD() : nullptr;
    if (!panel || panel->fadePanel())
        return;
    // The card is moved on every mouse move but ordered front just when hidden, and positioned
    // first so that it does not appear at its old place.
    hud->setHUDPosition();
    if (!hud->isPanelVisible())
        hud->orderFrontPlaybackViewHUD();
}

void KXTimelineViewController::timelineNavigatorMouseExited(YRTimelineNavigatorView&)
{
    if (KXTimelineNavigatorHUDWindowController* hud = timelineNavigatorHUDController())
        hud->orderOutPlaybackViewHUD();
}

qint64 KXTimelineViewController::numberOfClipsInTimelineView(YRTimelineView&)
{
    // With no versions listed the count is 0, even if the selection still holds some.
    return allVersions().isEmpty() ? 0 : selectedVersions().size();
}

KXVideoVersionRef KXTimelineViewController::timelineViewClipForIndex(YRTimelineView&, quint64 index)
{
    return clipInSelectedVideoVersionsAtIndex(index);
}

void KXTimelineViewController::cuePointAtCurrentFrameForTimelineView(YRTimelineView&)
{
    cuePointAtCurrentFrame();
}

std::optional<QString>
KXTimelineViewController::timelineViewLabelForFrameAtIndexPath(YRTimelineView&, const YRTimelineIndexPath::KUIndexPath& path)
{
    // The path's clip part counts within the timeline's list, not the navigator's. An index with
    // no version gives an empty label rather than an empty optional.
    const KXVideoVersionRef version = clipInSelectedVideoVersionsAtIndex(YRTimelineIndexPath::clip(path));
    if (!version)
        return QString();
    return version->timecodeForFrameIndex(YRTimelineIndexPath::frame(path));
}

// An empty selection stands for all versions: index 2 is then the third version of the whole list.
// With two versions selected, index 2 is out of range and gives null.
KXVideoVersionRef KXTimelineViewController::clipInSelectedVideoVersionsAtIndex(quint64 index) const
{
    const QList<KXVideoVersionRef> selected = selectedVersions();
    const QList<KXVideoVersionRef> list = selected.isEmpty() ? allVersions() : selected;
    return index < quint64(list.size()) ? list.at(qsizetype(index)) : nullptr;
}

KXVideoVersionRef KXTimelineViewController::clipInAllVideoVersionsAtIndex(quint64 index) const
{
    const QList<KXVideoVersionRef> list = allVersions();
    return index < quint64(list.size()) ? list.at(qsizetype(index)) : nullptr;
}

// Works from the timeline view's playhead, not the player's, so the playhead must be placed before
// this is called, as applyPlayhead does. When nothing matches, the current cue point becomes null.
void KXTimelineViewController::cuePointAtCurrentFrame()
{
    if (!mTimeline)
        return;
    const YRTimelineIndexPath::KUIndexPath position = mTimeline->playheadPosition();
    // A usable position has two parts, clip and frame. Any other length gives -1, which skips the
    // search.
    const qint64 frame = position.length() == 2 ? qint64(YRTimelineIndexPath::frame(position)) : -1;
    const KXVideoVersionRef current = mSelection ? mSelection->currentVideoVersion() : nullptr;
    const KXVideoClipRef clip = current ? current->videoClip() : nullptr;
    KXCuePointRef match;
    if (clip && frame >= 0) {
        for (const KXCuePointRef& cuePoint : clip->cuePoints()) {
            const qint32 start = qint32(cuePoint->framePosition().value_or(0));
            const qint32 length = qint32(cuePoint->duration().value_or(0));
            // Both ends count: a cue point at 100 with duration 25 covers frames 100 to 125, and
            // one with duration 0 still matches its start frame. The sum is made in 64 bits so
            // that it cannot overflow. Where cue points overlap, the first in the clip's list
            // wins.
            if (start <= frame && frame <= qint64(start) + length) {
                match = cuePoint;
                break;
            }
        }
    }
    // Setting just a changed value keeps observers from being told the same cue point again for
    // each frame played.
    if (match != currentCuePoint())
        setCurrentCuePoint(match);
}

// Pushes the current cue point to the label. The type is wrapped in angle brackets; without a cue
// point it becomes "<>", the name is empty and the last argument is false. mCueType is updated
// even when there is no label.
void KXTimelineViewController::setCuePoint()
{
    const KXCuePointRef cuePoint = currentCuePoint();
    mCueType = cuePoint ? QStringLiteral("<%1>").arg(cuePoint->typeString()) : QStringLiteral("<>");
    if (mCueHUD)
        mCueHUD->setCuePointNameHUDWithName(cuePoint ? cuePoint->name() : QString(), mCueType, cuePoint != nullptr);
}

void KXTimelineViewController::applyPlayhead()
{
    KXPlaybackViewProtocol* player = plawBackViewController();
    const auto timeline = player ? player->timeline() : nullptr;
    if (!timeline || !mTimeline)
        return;
    // The item index is relative to the selection because the timeline lists the selected
    // versions. The playhead is placed first, since the cue point search reads it back from the
    // view.
    mTimeline->positionPlayheadOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(
        timeline->itemRelativePlayhead(), timeline->selectionRelativeIndexOfItemAtPlayhead()));
    cuePointAtCurrentFrame();
    // Called even when the cue point did not change, so the label is refreshed on each pass.
    setCuePoint();
}

void KXTimelineViewController::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    KXPlaybackViewProtocol* player = plawBackViewController();
    // The player is known here by its protocol type, whose address may differ from that of its
    // KPObject base; the cast makes the two pointers comparable.
    const bool fromPlayer = player && object == dynamic_cast<KPObject*>(player);
    if (keyPath == kKXSelectedVideoVersions && object == mSelection.get()) {
        const bool playerTab = mainBrowserViewController() &&
                               mainBrowserViewController()->tabViewIndex() == KXMainBrowserViewProtocol::kPlayerTabIndex;
        // Selection changes reload the views just while the player tab is in front or the player
        // is fullscreen.
        if (playerTab || (player && player->isFullscreen()))
            reloadView();
    } else if (keyPath == kKXPlayhead) {
        // The player's thread: everything happens on the main thread, one hand-off at a time.
        mPlayheadHandOff->schedule();
    } else if (keyPath == kKXIsFullscreen && fromPlayer) {
        // A fullscreen change refreshes the label whether or not the player is shown, and puts
        // away the hover card.
        setCuePoint();
        if (KXTimelineNavigatorHUDWindowController* hud = timelineNavigatorHUDController())
            hud->orderOutPlaybackViewHUD();
    } else if (((keyPath == kKXCuePointName || keyPath == kKXCuePointType) && object == this) ||
               (keyPath == kKXIsShown && fromPlayer)) {
        // Cue changes are not pushed to the label while the player is hidden; the isShown report
        // catches up once it appears.
        if (player && player->isShown())
            setCuePoint();
    } else if (keyPath == kKXCurrentCuePoints) {
        // The clip's list of cue points changed, so the playhead may now be on another one, or on
        // none, without having moved.
        cuePointAtCurrentFrame();
    } else {
        KXAbstractTimelineViewController::observeValueForKeyPath(keyPath, object, change);
    }
}
