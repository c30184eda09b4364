#include "platform/core/KPException.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaTestSupport.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "shared/shell/KXAbstractTimelineViewController.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXTimelineNavigatorHUD.h"
#include "shared/shell/KXTimelineViewController.h"
#include "shared/shell/YRTimelineSegmentLayer.h"
#include "shared/shell/YRTimelineSegmentTextLayer.h"
#include "shared/shell/tests/KXHUDTestSupport.h"
#include "shared/shell/tests/KXTimelineTestLibrary.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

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
    KXTestBrowser browser, other;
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
    KXTimelineTestLibrary fixture;
    const auto& selection = fixture.selection;
    const auto& versions = fixture.versions;

    KXTestPlaybackController player;
    KXTestBrowser browser;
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
    fixture.list();
    selection->setSelectedVideoVersionIndexes(KPIndexSet());
    EXPECT_EQ(timeline->reloadCount(), reloads);
    browser.index = KXMainBrowserViewProtocol::kPlayerTabIndex;
    timeline->viewWillBecomeActive(QVariant());
    EXPECT_EQ(timeline->numberOfSegmentsForTimelineNavigator(navigator), 5);
    EXPECT_FLOAT_EQ(timeline->timelineNavigatorLengthOfSegmentAtIndex(navigator, 3), 100.0f);
    EXPECT_EQ(timeline->timelineNavigatorTitleOfSegmentAtIndex(navigator, 3), QStringLiteral("clip100.mov"));
    ASSERT_EQ(navigator.segments().size(), 5);
    EXPECT_EQ(navigator.segments().at(4)->titleLayer()->title(), QStringLiteral("clip30.mov"));
    // The selection controller never leaves the listing without a selected version.
    const KPIndexSet selected = selection->selectedVideoVersionIndexes().value_or(KPIndexSet());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(navigator.selectedSegments(), selected);
    EXPECT_EQ(timeline->numberOfClipsInTimelineView(strip), 1);
    // An empty proposal keeps the segments.
    EXPECT_EQ(timeline->timelineNavigatorSelectionForProposedSelection(navigator, KPIndexSet()), selected);

    // Full screen on another tab reloads too.
    browser.index = 0;
    player.setIsFullscreen(true);
    selection->setSelectedVideoVersionIndexes(KPIndexSet{1, 2, 3});
    EXPECT_EQ(timeline->reloadCount(), reloads + 2);
    player.setIsFullscreen(false);
    EXPECT_EQ(timeline->numberOfClipsInTimelineView(strip), 3);
    EXPECT_EQ(navigator.selectedSegments(), (KPIndexSet{1, 2, 3}));
    EXPECT_EQ(timeline->timelineViewLabelForFrameAtIndexPath(strip, YRTimelineIndexPath::indexPathForFrame(5, 0)),
              QStringLiteral("01:00:00.05"));
    EXPECT_EQ(timeline->timelineViewLabelForFrameAtIndexPath(strip, YRTimelineIndexPath::indexPathForFrame(5, 2)),
              QStringLiteral("#6"));

    // The cue point at the playhead, both ends inclusive.
    selection->setCurrentVideoVersion(versions[1]);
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
    delete timeline;
}

namespace {

// The controller over the fixture in a main window with the test player, its view under the
// player's, observing the player's timeline as the player controller has it do.
struct TimelineHost
{
    TimelineHost()
    {
        fixture.list();
        // Current before the controller exists: its set-up sees this clip, not the later ones.
        fixture.selection->setCurrentVideoVersion(fixture.versions[0]);
        browser.index = KXMainBrowserViewProtocol::kPlayerTabIndex;
        line = fixture.timeline();
        host.player->setDetachedTimeline(line);
        controller = KXTimelineViewController::sharedControllerWithWindow(&host.window, host.player.get(), &browser,
                                                                          fixture.selection);
        controller->view()->setParent(&host.window);
        controller->view()->setGeometry(50, 560, 900, 58);
        controller->view()->show();
        line->addObserver(controller, QStringLiteral("playhead"));
        fixture.selection->setSelectedVideoVersionIndexes(KPIndexSet::indexSetWithIndexesInRange(0, 5));
        QCoreApplication::processEvents();
    }
    ~TimelineHost()
    {
        line->removeObserver(controller, QStringLiteral("playhead"));
        delete controller;
    }
    // The player's thread moves the playhead to a frame of a clip; nothing is applied there.
    void playheadFromWorker(std::uint32_t frame, std::uint32_t clip)
    {
        const std::uint32_t absolute = line->frameIndexForItemRelativeFrameIndex(frame, clip);
        const YRTimelineIndexPath::KUIndexPath before = controller->timelineView()->playheadPosition();
        QThread* worker = QThread::create([this, absolute] { line->setPlayhead(absolute); });
        worker->start();
        worker->wait();
        delete worker;
        EXPECT_EQ(controller->timelineView()->playheadPosition(), before) << "applied on the player's thread";
        QCoreApplication::processEvents();
    }
    KXCuePointNameHUDWindowController& cueHUD() const { return *controller->cuePointNameController(); }
    // Shown and not on its way out.
    static bool isUp(const KXHUDWindowController& hud)
    {
        return hud.isPanelVisible() && !hud.playbackViewHUD()->isFadingOut();
    }

    KPTestClock clock;
    KXTimelineTestLibrary fixture;
    KXHUDHost host;
    KXTestBrowser browser;
    std::shared_ptr<KRTimeline> line;
    KXTimelineViewController* controller = nullptr;
};

} // namespace

TEST(KXTimelineViewController, PlayheadReportsAreAppliedOnTheMainThreadAndShowTheCuePoint)
{
    TimelineHost t;
    ASSERT_NE(t.controller->cuePointNameController(), nullptr);
    const auto* content = dynamic_cast<const KXCuePointNameHUDContentController*>(t.cueHUD().hudContentController());
    ASSERT_NE(content, nullptr);
    // The current version follows the playhead into the second clip.
    t.fixture.selection->setCurrentVideoVersion(t.fixture.versions[1]);
    t.playheadFromWorker(24, 1);
    EXPECT_EQ(t.controller->timelineView()->playheadPosition(), YRTimelineIndexPath::indexPathForFrame(24, 1));
    ASSERT_NE(t.controller->currentCuePoint(), nullptr);
    EXPECT_EQ(t.controller->currentCuePoint(), t.fixture.cuePoints[1]);
    EXPECT_TRUE(TimelineHost::isUp(t.cueHUD()));
    EXPECT_EQ(content->shownName(), QStringLiteral("action"));
    EXPECT_EQ(t.controller->currentCuePointTypeString(), QStringLiteral("<%1>").arg(t.fixture.cuePoints[1]->typeString()));

    t.playheadFromWorker(25, 1);
    EXPECT_EQ(t.controller->currentCuePoint(), nullptr);
    EXPECT_FALSE(TimelineHost::isUp(t.cueHUD()));
    EXPECT_EQ(t.controller->currentCuePointTypeString(), QStringLiteral("<>"));

    // 1,000 reports of the player's thread: one hand-off, the last playhead shown.
    const int applied = t.controller->playheadHandOff().appliedCount();
    QThread* worker = QThread::create([&t] {
        for (std::uint32_t frame = 0; frame < 1000; ++frame)
            t.line->setPlayhead(frame % 200);
        t.line->setPlayhead(t.line->frameIndexForItemRelativeFrameIndex(7, 3));
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(t.controller->playheadHandOff().isPending());
    EXPECT_EQ(t.controller->playheadHandOff().appliedCount(), applied);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.controller->playheadHandOff().appliedCount(), applied + 1);
    EXPECT_EQ(t.controller->timelineView()->playheadPosition(), YRTimelineIndexPath::indexPathForFrame(7, 3));
}

TEST(KXTimelineViewController, ACuePointOfTheClipThatBecameCurrentIsFoundWhenItMoves)
{
    TimelineHost t;
    t.fixture.selection->setCurrentVideoVersion(t.fixture.versions[1]);
    t.playheadFromWorker(15, 1);
    EXPECT_EQ(t.controller->currentCuePoint(), nullptr);
    EXPECT_FALSE(TimelineHost::isUp(t.cueHUD()));

    // Moved onto the playhead, then lengthened over it after a move away.
    t.fixture.cuePoints[0]->setFramePosition(15);
    EXPECT_EQ(t.controller->currentCuePoint(), t.fixture.cuePoints[0]);
    EXPECT_TRUE(TimelineHost::isUp(t.cueHUD()));
    t.fixture.cuePoints[0]->setFramePosition(12);
    EXPECT_EQ(t.controller->currentCuePoint(), nullptr);
    t.fixture.cuePoints[0]->setDuration(3);
    EXPECT_EQ(t.controller->currentCuePoint(), t.fixture.cuePoints[0]);

    // A cue point of a clip that is not the current version's changes nothing.
    t.fixture.selection->setCurrentVideoVersion(t.fixture.versions[3]);
    t.playheadFromWorker(15, 3);
    EXPECT_EQ(t.controller->currentCuePoint(), nullptr);
    t.fixture.cuePoints[0]->setFramePosition(13);
    EXPECT_EQ(t.controller->currentCuePoint(), nullptr);
}

TEST(KXTimelineViewController, FullScreenClosesTheHoverCardAndRefreshesTheCuePointLabel)
{
    TimelineHost t;
    t.fixture.selection->setCurrentVideoVersion(t.fixture.versions[1]);
    t.playheadFromWorker(20, 1);
    ASSERT_TRUE(TimelineHost::isUp(t.cueHUD()));
    KXTimelineNavigatorHUDWindowController* hover = t.controller->timelineNavigatorHUDController();
    ASSERT_NE(hover, nullptr);

    for (const bool fullscreen : {true, false}) {
        SCOPED_TRACE(fullscreen);
        hover->orderFrontPlaybackViewHUD();
        ASSERT_TRUE(TimelineHost::isUp(*hover));
        // The label is gone meanwhile; the change of mode puts it back.
        t.cueHUD().orderOutPlaybackViewHUD();
        t.clock.advance(0.5);
        ASSERT_FALSE(t.cueHUD().isPanelVisible());
        t.host.player->setIsFullscreen(fullscreen);
        EXPECT_FALSE(TimelineHost::isUp(*hover));
        EXPECT_TRUE(TimelineHost::isUp(t.cueHUD()));
        t.clock.advance(0.5);
        EXPECT_FALSE(hover->isPanelVisible());
    }
}

TEST(KXTimelineViewController, TheNextCuePointShowsItsLabelWhileTheLastOnesFadesOut)
{
    TimelineHost t;
    t.fixture.selection->setCurrentVideoVersion(t.fixture.versions[1]);
    t.fixture.cuePoints[0]->setFramePosition(26);
    t.playheadFromWorker(24, 1);
    ASSERT_EQ(t.controller->currentCuePoint(), t.fixture.cuePoints[1]);
    t.clock.advance(0.5);
    // Frame 25 leaves "action", frame 26 reaches "slate" while the label fades out.
    t.playheadFromWorker(25, 1);
    ASSERT_TRUE(t.cueHUD().playbackViewHUD()->isFadingOut());
    t.clock.advance(1.0 / 24);
    t.playheadFromWorker(26, 1);
    EXPECT_EQ(t.controller->currentCuePoint(), t.fixture.cuePoints[0]);
    EXPECT_TRUE(TimelineHost::isUp(t.cueHUD()));
    t.clock.advance(0.5);
    EXPECT_TRUE(t.cueHUD().isPanelVisible());
    EXPECT_EQ(dynamic_cast<const KXCuePointNameHUDContentController*>(t.cueHUD().hudContentController())->shownName(),
              QStringLiteral("slate"));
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

TEST(KXTimelineNavigatorHUD, CardShowsTheVersionsPosterFromThePosterCacheOrThePlaceholder)
{
    KXMediaLibrary lib;
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(lib.rollVersion);
    ASSERT_NE(version, nullptr);
    KXTimelineNavigatorHUDContentView card;
    card.resize(222, 165);
    card.refreshFromVersion(version);
    // Without a poster file: the placeholder poster ("unknown_poster.jpg", 240 on its longer side).
    const QImage placeholder = KXVersionPoster::placeholderPoster().image();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(card.image().size(), placeholder.size());
    EXPECT_EQ(card.image().width(), 240);

    // A version with a poster file: its picture, 125 high in the card.
    QImage red(192, 108, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*lib.binVersion), kxJpegData(red, 0.9f)));
    card.refreshFromVersion(std::dynamic_pointer_cast<KXVideoVersion>(lib.binVersion));
    EXPECT_EQ(card.image().size(), QSize(192, 108));
    EXPECT_GT(card.image().pixelColor(96, 54).red(), 200);
    EXPECT_NEAR(card.imageRect().width(), 125.0 * 192 / 108, 0.05);
    EXPECT_EQ(card.name(), lib.clip->name());

    // The provider answers in place of the cache.
    kxSetTimelineNavigatorPosterProvider([](const KXVideoVersionRef&) { return QImage(10, 10, QImage::Format_RGB32); });
    card.refreshFromVersion(version);
    EXPECT_EQ(card.image().size(), QSize(10, 10));
    kxSetTimelineNavigatorPosterProvider(nullptr);
}
