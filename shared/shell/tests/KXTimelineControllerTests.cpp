#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/shell/KXTimelineViewController.h"
#include "platform/core/KPException.h"
#include "shared/shell/KXAbstractTimelineViewController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXTimelineNavigatorHUD.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include "platform/core/KPKeyValueObserving.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// A concrete controller that only records its initialisation.
struct RecordingTimelineController : KXAbstractTimelineViewController
{
    bool initSingleton(KXMainWindow* window, KXPlaybackViewProtocol* player, KXMainBrowserViewProtocol* browser) override
    {
        ++inits;
        setAppWindow(window);
        setPlawBackViewController(player);
        setMainBrowserViewController(browser);
        return true;
    }
    int inits = 0;
};

// Leaves the abstract operations alone.
struct BareTimelineController : KXAbstractTimelineViewController
{
};

struct Browser : KXMainBrowserViewProtocol
{
    int tabViewIndex() const override { return index; }
    void setTabViewIndex(int i) override { index = i; }
    int index = 0;
};

} // namespace

TEST(KXAbstractTimelineViewController, OneSharedInstanceThatSeeksThePlayer)
{
    const QString nill = QStringLiteral("Timeline View Controller is nill. Something went wrong.");
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    EXPECT_EQ(KXAbstractTimelineViewController::sharedController(), nullptr);
    EXPECT_EQ(KXAbstractTimelineViewController::sharedController(), nullptr);
    log->stop();
    EXPECT_EQ(log->levelOfMessage(nill), 3);

    // The abstract operations raise; constructing outside the factory is refused.
    const auto raisedReason = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const KPException& exception) {
            return exception.reason();
        }
        return QString();
    };
    EXPECT_EQ(raisedReason([] {
                  KXAbstractTimelineViewController::sharedControllerWithWindow(nullptr, nullptr, nullptr,
                                                                               [] { return new BareTimelineController; });
              }),
              QStringLiteral("You must override initSingleton:withPlayBackViewController:withMainBrowserViewProtocol: in "
                             "a subclass"));
    // The bare instance stays the shared one: it was stored before its initialisation.
    KXAbstractTimelineViewController* bare = KXAbstractTimelineViewController::sharedController();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(raisedReason([bare] { bare->viewWillBecomeActive(QVariant()); }),
              QStringLiteral("You must override reloadView in a subclass"));
    EXPECT_FALSE(raisedReason([] { RecordingTimelineController second; }).isEmpty());
    delete bare;

    KXTestPlaybackController player;
    Browser browser, other;
    auto* shared = KXAbstractTimelineViewController::sharedControllerWithWindow(
        nullptr, &player, &browser, [] { return new RecordingTimelineController; });
    ASSERT_NE(shared, nullptr);
    auto* again = KXAbstractTimelineViewController::sharedControllerWithWindow(
        nullptr, nullptr, &other, [] { return new RecordingTimelineController; });
    EXPECT_EQ(again, shared);
    EXPECT_EQ(static_cast<RecordingTimelineController*>(shared)->inits, 1);
    EXPECT_EQ(shared->plawBackViewController(), &player);
    EXPECT_EQ(shared->mainBrowserViewController(), &browser);

    // A click seeks without stopping, a drag while playing stops first; never a move of its own.
    YRTimelineView view;
    const auto path = YRTimelineIndexPath::indexPathForFrame(7, 2);
    EXPECT_EQ(shared->timelineViewShouldMovePlayheadToFrameAtIndexPath(view, path, false), false);
    EXPECT_EQ(shared->timelineViewShouldMovePlayheadToFrameAtIndexPath(view, path, true), false);
    EXPECT_EQ(player.calls(), (QStringList{QStringLiteral("requestPlayhead:7:inSelectedClipAtIndex:2"),
                                           QStringLiteral("requestPlayhead:7:inSelectedClipAtIndex:2")}));
    shared->setPlawBackViewController(nullptr);
    delete shared;
}

TEST(KXTimelineViewController, NavigatorListsTheVersionsAndTheTimelineTheSelectedOnes)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    kxInsertFixedFolders(c);
    const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef bin = insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
    QList<KXVideoClipRef> clips;
    QList<KXVersionRef> versions;
    for (int frames : {24, 48, 10, 100, 30}) {
        const KXVideoClipRef clip = kxInsertClip(c, QStringLiteral("clip%1.mov").arg(frames), {bin});
        clip->setDuration(frames);
        clip->setFps(24.0);
        clips.append(clip);
        versions.append(clip->versions().first());
    }
    insertNewCuePointWithPosition(c, 10, clips[1]);
    insertNewCuePointWithPosition(c, 20, clips[1])->setDuration(4);
    auto selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();

    KXTestPlaybackController player;
    Browser browser;
    KXTimelineViewController* timeline =
        KXTimelineViewController::sharedControllerWithWindow(nullptr, &player, &browser, selection);
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(timeline->navigatorView(), nullptr);
    YRTimelineNavigatorView& navigator = *timeline->navigatorView();
    YRTimelineView& strip = *timeline->timelineView();

    // No versions: nothing anywhere.
    timeline->reloadView();
    EXPECT_EQ(timeline->numberOfSegmentsForTimelineNavigator(navigator), 0);
    EXPECT_EQ(timeline->numberOfClipsInTimelineView(strip), 0);
    EXPECT_TRUE(navigator.selectedSegments().isEmpty());

    // Another tab and not full screen: a selection change reloads nothing; the player tab does.
    const int reloads = timeline->reloadCount();
    selection->setCurrentFolder(bin);
    selection->setSelectedVideoVersionIndexes(KPIndexSet());
    EXPECT_EQ(timeline->reloadCount(), reloads);
    browser.index = KXMainBrowserViewProtocol::kPlayerTabIndex;
    timeline->viewWillBecomeActive(QVariant());
    EXPECT_EQ(timeline->numberOfSegmentsForTimelineNavigator(navigator), 5);
    EXPECT_FLOAT_EQ(timeline->timelineNavigatorLengthOfSegmentAtIndex(navigator, 3), 100.0f);
    // The selection controller never leaves the listing without a selected version.
    const KPIndexSet selected = selection->selectedVideoVersionIndexes().value_or(KPIndexSet());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(navigator.selectedSegments(), selected);
    EXPECT_EQ(timeline->numberOfClipsInTimelineView(strip), 1);
    // An empty proposal keeps the segments.
    EXPECT_EQ(timeline->timelineNavigatorSelectionForProposedSelection(navigator, KPIndexSet()), selected);

    selection->setSelectedVideoVersionIndexes(KPIndexSet{1, 2, 3});
    EXPECT_EQ(timeline->reloadCount(), reloads + 2);
    EXPECT_EQ(timeline->numberOfClipsInTimelineView(strip), 3);
    EXPECT_EQ(navigator.selectedSegments(), (KPIndexSet{1, 2, 3}));
    EXPECT_EQ(timeline->timelineViewLabelForFrameAtIndexPath(strip, YRTimelineIndexPath::indexPathForFrame(5, 2)),
              QStringLiteral("#6"));

    // The cue point at the playhead, both ends inclusive.
    selection->setCurrentVideoVersion(std::dynamic_pointer_cast<KXVideoVersion>(versions[1]));
    const struct
    {
        quint64 frame;
        qint64 position;
    } cases[] = {{24, 20}, {20, 20}, {10, 10}, {25, -1}, {11, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        strip.setPlayheadPosition(YRTimelineIndexPath::indexPathForFrame(c.frame, 0));
        timeline->cuePointAtCurrentFrame();
        const KXCuePointRef found = timeline->currentCuePoint();
        EXPECT_EQ(found ? found->framePosition().value_or(-2) : -1, c.position);
    }

    // The hovered version survives the index going back to not found.
    navigator.setCurrentHoveredIndex(3);
    EXPECT_EQ(timeline->currentHoveredVideoVersion(), versions[3]);
    navigator.setCurrentHoveredIndex(YRTimelineNavigatorView::kNotFound);
    EXPECT_EQ(timeline->currentHoveredVideoVersion(), versions[3]);

    // Playhead reports of the player's thread: nothing runs there, one hand-off applies them.
    QThread* worker = QThread::create([timeline] {
        for (int i = 0; i < 1000; ++i)
            timeline->observeValueForKeyPath(QStringLiteral("playhead"), nullptr, KPKeyValueChange());
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(timeline->playheadHandOff().isPending());
    EXPECT_EQ(timeline->playheadHandOff().appliedCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(timeline->playheadHandOff().appliedCount(), 1);
    delete timeline;
}

TEST(KXTimelineNavigatorHUD, CardStaysInsideTheNavigatorOrTheFullScreenWindow)
{
    const QSizeF card(232.2, 175);
    const QRectF navigator(100, 600, 800, 26);
    const QRectF screen(0, 0, 1920, 1080);
    const struct
    {
        double mouseX;
        bool fullscreen;
        double x, y;
    } cases[] = {
        {110, false, 100, 600 - 5 - 175},             // left end: the navigator's left edge
        {890, false, 900 - 232.2 - 1, 600 - 5 - 175}, // right end: 1 point inside
        {500, false, 500 - 116.1, 600 - 5 - 175},     // centred on the mouse
        {20, true, 0, 1080 - 26 - 5 - 175},           // full screen: the window's edges
        {1910, true, 1920 - 232.2 - 1, 1080 - 26 - 5 - 175},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mouseX);
        const QPointF origin = kxNavigatorHUDOrigin(c.mouseX, card, navigator, c.fullscreen ? &screen : nullptr);
        EXPECT_NEAR(origin.x(), c.x, 1e-9);
        EXPECT_NEAR(origin.y(), c.y, 1e-9);
    }
}

TEST(KXTimelineNavigatorHUD, CardPosterRectAndShortenedName)
{
    const QRectF wide = kxNavigatorCardPosterRect(QSizeF(1920, 1080), QRectF(0, 0, 232.2, 165));
    EXPECT_NEAR(wide.width(), 222.2, 0.05);
    EXPECT_DOUBLE_EQ(wide.height(), 125.0);
    EXPECT_DOUBLE_EQ(wide.y(), 40.0);
    const QRectF square = kxNavigatorCardPosterRect(QSizeF(64, 64), QRectF(0, 0, 125, 165));
    EXPECT_DOUBLE_EQ(square.width(), 125.0);
    EXPECT_DOUBLE_EQ(square.x(), 0.0);

    const auto width = [](const QString& text) { return 10.0 * text.size(); };
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(kxNavigatorCardShortenedName(QStringLiteral("A001"), 40, width), QStringLiteral("A001"));
    EXPECT_EQ(kxNavigatorCardShortenedName(QStringLiteral("ab cdefg"), 50, width), QStringLiteral("ab c") + ellipsis);
    // "ab cdef" → "ab cd…" → "ab c…" → "ab …": the space before the ellipsis is dropped.
    EXPECT_EQ(kxNavigatorCardShortenedName(QStringLiteral("ab cdef"), 40, width), QStringLiteral("ab") + ellipsis);
    EXPECT_EQ(kxNavigatorCardShortenedName(QStringLiteral("abcdef"), 5, width), ellipsis);

    KXTimelineNavigatorHUDContentView card;
    card.resize(222, 165);
    card.setImage(QImage(1920, 1080, QImage::Format_RGB32));
    const int resizes = card.resizeCount();
    card.setImage(QImage(960, 540, QImage::Format_RGB32));
    EXPECT_EQ(card.resizeCount(), resizes);
    card.setImage(QImage());
    EXPECT_FALSE(card.image().isNull());
    EXPECT_EQ(card.durationText(), QStringLiteral("0 frames"));
    EXPECT_DOUBLE_EQ(card.flagOpacity(), 0.2);
}
