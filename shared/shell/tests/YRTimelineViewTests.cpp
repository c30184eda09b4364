/*
 * Exercises a timeline whose bars are sized by frame counts, with a playhead that is set and a
 * seeker that follows the pointer. A fixture fills a data source with clip versions, connects it
 * and a delegate to the view, then loads and lays out once. The first tests call the view directly
 * and read bars, index paths and the source's told counter; the pointer tests show the view and
 * send it mouse events. Animations and the cursor check run on a test clock, so time passes there
 * when a test advances it.
 */
#include "platform/core/KPException.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "shared/shell/YRShadowLayer.h"
#include "shared/shell/YRTimelineClipLayer.h"
#include "shared/shell/YRTimelineLayer.h"
#include "shared/shell/YRTimelineView.h"
#include "shared/shell/tests/YRTimelineTestSupport.h"

#include <QCursor>
#include <QPaintEvent>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using YRTimelineIndexPath::indexPathForFrame;
using Path = YRTimelineIndexPath::KUIndexPath;

namespace {

// Hands out versions from a list, counts the cue point calls in told, and raises at index raiseAt
// to make a reload fail half way. The default of -1 matches no index.
struct ClipSource : YRTimelineViewDataSource
{
    qint64 numberOfClipsInTimelineView(YRTimelineView&) override { return clips.size(); }
    KXVideoVersionRef timelineViewClipForIndex(YRTimelineView&, quint64 index) override
    {
        if (qsizetype(index) == raiseAt)
            KPException::raise(KPGenericException, QStringLiteral("no clip here"));
        return clips.at(qsizetype(index));
    }
    void cuePointAtCurrentFrameForTimelineView(YRTimelineView&) override { ++told; }
    QList<KXVideoVersionRef> clips;
    qsizetype raiseAt = -1;
    int told = 0;
};

struct LabelledSource : ClipSource
{
    // Puts the clip before the frame: frame 149 of clip 1 gives "1:149".
    std::optional<QString> timelineViewLabelForFrameAtIndexPath(YRTimelineView&, const Path& path) override
    {
        return QStringLiteral("%1:%2").arg(YRTimelineIndexPath::clip(path)).arg(YRTimelineIndexPath::frame(path));
    }
};

// Answers the seeking question, and the playhead question when asked to; records the questions.
struct SeekDelegate : YRTimelineViewDelegate
{
    std::optional<bool> canSeekInTimelineView(YRTimelineView&) override { return canSeek; }
    std::optional<bool> timelineViewShouldMovePlayheadToFrameAtIndexPath(YRTimelineView&, const Path& path,
                                                                         bool dragging) override
    {
        asked.append({path, dragging});
        return answersPlayhead ? std::optional<bool>(true) : std::nullopt;
    }
    bool canSeek = true;
    bool answersPlayhead = true;
    QList<std::pair<Path, bool>> asked;
};

struct TimelineFixture
{
    explicit TimelineFixture(const QList<qint64>& frames)
    {
        for (qint64 f : frames)
            source.clips.append(clips.version(f));
        view.resize(410, 30);
        view.setDataSource(&source);
        view.setDelegate(&delegate);
        view.reloadData();
        view.layoutIfNeeded();
    }
    QRectF bar(int i) const { return view.clipLayers().at(i)->frame(); }
    // Destruction runs backwards: the view goes before the delegate and the source it was given,
    // and the library goes after the versions the source holds.
    YRClipLibrary clips;
    LabelledSource source;
    SeekDelegate delegate;
    YRTimelineView view;
};

} // namespace

TEST(YRTimelineView, LaysOutBarsByFrames)
{
    // Two bars share 410 - 10 = 400 points less a gap of 2, so 398. A quarter is 99.5, which ends
    // bar 0 at 104.5; bar 1 runs from 106.5 to 405.
    TimelineFixture timeline({100, 300});
    TimelineFixture narrow({10, 300});
    ASSERT_EQ(timeline.view.clipLayers().size(), 2);
    EXPECT_DOUBLE_EQ(timeline.bar(0).left(), 5.0);
    EXPECT_DOUBLE_EQ(timeline.bar(0).right(), 104.5);
    EXPECT_DOUBLE_EQ(timeline.bar(1).left(), 106.5);
    EXPECT_DOUBLE_EQ(timeline.bar(1).right(), 405.0);
    EXPECT_DOUBLE_EQ(timeline.bar(0).top(), 5.0); // 1 point above the bottom, 24 high
    EXPECT_DOUBLE_EQ(timeline.bar(0).height(), 24.0);
    const auto shadow = timeline.view.contentLayer()->topShadowLayer();
    EXPECT_EQ(shadow->frame(), QRectF(0, 0, 410, 8));
    EXPECT_EQ(timeline.view.contentLayer()->sublayers().last(), shadow);

    // The seeker's label widens its bar; the layout animates over 0.15 s on the clock.
    KPTestClock clock;
    const double before = narrow.bar(0).width();
    narrow.view.positionSeekerOnFrameAtIndexPath(indexPathForFrame(3, 0));
    narrow.view.layoutIfNeeded();
    const auto label = narrow.view.clipLayers().at(0)->labelSize().width();
    // The frame already has its new width while the clock stands at the start of the animation;
    // animationKeys is what tells that it still runs. Advancing by 0.2 s passes the 0.15 s.
    EXPECT_GT(narrow.bar(0).width(), before);
    EXPECT_LT(narrow.bar(0).width(), label + 30);
    EXPECT_FALSE(narrow.view.clipLayers().at(0)->animationKeys().isEmpty());
    clock.advance(0.2);
    EXPECT_TRUE(narrow.view.clipLayers().at(0)->animationKeys().isEmpty());

    // A reload sets the frames at once.
    timeline.view.resize(600, 30);
    timeline.view.reloadData();
    timeline.view.layoutIfNeeded();
    EXPECT_TRUE(timeline.view.clipLayers().at(1)->animationKeys().isEmpty());
}

TEST(YRTimelineView, ClipsOfNoFramesShareTheStrip)
{
    // Zero frames give no proportions, so the bars take equal halves, 398 / 2 = 199. With no frame
    // to point at, positions map to nothing and even frame 0 is refused.
    TimelineFixture timeline({0, 0});
    EXPECT_NEAR(timeline.bar(0).width(), 199.0, 1e-3);
    EXPECT_NEAR(timeline.bar(1).width(), 199.0, 1e-3);
    for (double p : {0.0, 0.5, 1.0})
        EXPECT_EQ(timeline.view.indexPathForRelativePosition(p), std::nullopt);
    EXPECT_FALSE(timeline.view.positionPlayheadOnFrameAtIndexPath(indexPathForFrame(0, 0)));
}

TEST(YRTimelineView, IndexPathsFromPositions)
{
    TimelineFixture timeline({100, 300});
    // indexPathForFrame takes the frame first, then the clip. Position 1 is the last frame itself,
    // 299 of clip 1, not one past it.
    EXPECT_EQ(timeline.view.indexPathForRelativePosition(0), indexPathForFrame(0, 0));
    EXPECT_EQ(timeline.view.indexPathForRelativePosition(1), indexPathForFrame(299, 1));
    // NaN compares false with both bounds, so a plain test for below 0 or above 1 would let it
    // through.
    for (double outside : {std::nan(""), -0.1, 1.1})
        EXPECT_EQ(timeline.view.indexPathForRelativePosition(outside), std::nullopt) << outside;
    // 150 less the 100 frames of clip 0 is frame 50 of clip 1. The total, 400, is one past the
    // last position, 399.
    EXPECT_EQ(timeline.view.indexPathForAbsolutePosition(150), indexPathForFrame(50, 1));
    EXPECT_EQ(timeline.view.indexPathForAbsolutePosition(timeline.view.totalNumberOfFramesInClips()), std::nullopt);

    TimelineFixture none({});
    for (double p : {0.0, 0.5, 1.0})
        EXPECT_EQ(none.view.indexPathForRelativePosition(p), std::nullopt);
    EXPECT_EQ(none.view.indexPathForAbsolutePosition(0), std::nullopt);
}

TEST(YRTimelineView, PlayheadMovesOnlyToFramesInsideAClip)
{
    TimelineFixture timeline({10, 20});
    ASSERT_TRUE(timeline.view.positionPlayheadOnFrameAtIndexPath(indexPathForFrame(4, 0)));
    // Taken after a successful move: the three refusals must leave it alone, and the accepted move
    // further down adds exactly 1.
    const int told = timeline.source.told;
    // A frame beyond the target clip is refused before anything changes.
    EXPECT_FALSE(timeline.view.positionPlayheadOnFrameAtIndexPath(indexPathForFrame(20, 1)));
    EXPECT_FALSE(timeline.view.positionPlayheadOnFrameAtIndexPath(indexPathForFrame(0, 2)));
    EXPECT_FALSE(timeline.view.positionPlayheadOnFrameAtIndexPath(std::nullopt));
    EXPECT_TRUE(timeline.view.clipLayers().at(0)->showsPlayhead());
    EXPECT_EQ(timeline.view.playheadPosition(), indexPathForFrame(4, 0));
    EXPECT_EQ(timeline.source.told, told);

    EXPECT_TRUE(timeline.view.positionPlayheadOnFrame(19, timeline.source.clips.at(1)));
    EXPECT_FALSE(timeline.view.clipLayers().at(0)->showsPlayhead());
    EXPECT_TRUE(timeline.view.clipLayers().at(1)->showsPlayhead());
    EXPECT_EQ(timeline.source.told, told + 1);
    EXPECT_FALSE(timeline.view.positionPlayheadOnFrame(0, timeline.clips.version(5)));
}

// Records the rectangles of every paint.
struct PaintRegions : QObject
{
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false passes the event on, so the view still paints.
        return false;
    }
    QRegion painted;
};

TEST(YRTimelineView, PlayheadMovesRepaintOnlyTheirBars)
{
    TimelineFixture timeline({10, 20, 30});
    timeline.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline.view));
    // Lets the paints caused by showing the view finish before the filter is installed; they could
    // cover bar 2 as well.
    QCoreApplication::processEvents();
    PaintRegions regions;
    timeline.view.installEventFilter(&regions);
    ASSERT_TRUE(timeline.view.positionPlayheadOnFrameAtIndexPath(indexPathForFrame(5, 1)));
    QCoreApplication::processEvents();
    const QRect first = timeline.bar(0).toAlignedRect();
    const QRect second = timeline.bar(1).toAlignedRect();
    EXPECT_FALSE(regions.painted.isEmpty());
    EXPECT_TRUE((first | second).contains(regions.painted.boundingRect())); // the bar left and the bar reached
    EXPECT_FALSE(regions.painted.intersects(timeline.bar(2).toAlignedRect()));
    // Cleared because the filter adds regions up. The next move stays within clip 1, so now that
    // bar alone may repaint.
    regions.painted = QRegion();
    ASSERT_TRUE(timeline.view.positionPlayheadOnFrameAtIndexPath(indexPathForFrame(6, 1)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(second.contains(regions.painted.boundingRect()));
    timeline.view.removeEventFilter(&regions);
}

TEST(YRTimelineView, ReloadKeepsTheClipUnderThePlayhead)
{
    TimelineFixture timeline({10, 20, 30});
    ASSERT_TRUE(timeline.view.positionPlayheadOnFrameAtIndexPath(indexPathForFrame(7, 1)));
    const auto layer = timeline.view.clipLayers().at(1);
    const int told = timeline.source.told;

    // The clip at index 1 goes to index 0. The playhead follows the clip and not the index: frame
    // 7 and the layer are kept, and the source is not told.
    timeline.source.clips.swapItemsAt(0, 1);
    timeline.view.reloadData();
    EXPECT_EQ(timeline.view.playheadPosition(), indexPathForFrame(7, 0));
    EXPECT_EQ(timeline.view.clipLayers().at(0), layer);
    EXPECT_TRUE(layer->showsPlayhead());
    EXPECT_EQ(timeline.source.told, told);

    // The clip gone: frame 0 of the first clip, the data source told once.
    timeline.source.clips.removeAt(0);
    timeline.view.reloadData();
    EXPECT_EQ(timeline.view.playheadPosition(), indexPathForFrame(0, 0));
    EXPECT_EQ(timeline.source.told, told + 1);
    EXPECT_EQ(layer->superlayer(), nullptr);
    EXPECT_TRUE(timeline.view.clipLayers().at(0)->showsPlayhead());
}

TEST(YRTimelineView, ReloadFailuresAreLogged)
{
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    TimelineFixture timeline({10, 20, 30, 40});
    // Indexes 0 and 1 are read before the raise at 2. The reload keeps those two and drops the
    // rest, instead of going back to the four bars it had.
    timeline.source.raiseAt = 2;
    timeline.view.reloadData();
    EXPECT_EQ(timeline.view.clipObjects().size(), 2);
    EXPECT_EQ(timeline.view.clipLayers().size(), 2);
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Exception: no clip here")), 0);

    const auto layers = timeline.view.clipLayers();
    timeline.view.setDataSource(nullptr);
    timeline.view.reloadData();
    log->stop();
    EXPECT_EQ(log->levelOfMessage(
                  QStringLiteral("TimelineView needs a dataSource that conforms to the YRTimelineViewDataSource protocol.")),
              0);
    EXPECT_EQ(timeline.view.clipLayers(), layers);
}

// Shows a timeline of 400 frames for mouse events. The clock is declared before the timeline, so
// it is in place when the view is built and outlives it.
class YRTimelinePointer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // A shape other than the default arrow, so tests can tell a restored cursor from one that
        // was merely reset.
        view.setCursor(Qt::PointingHandCursor);
    }
    void move(double x) { QTest::mouseMove(&view, QPoint(int(x), 15)); }
    // The x of frame a counted over all 400 frames of the active area.
    static double xOfFrame(double a) { return 5 + a / 399.0 * 400.0; }

    KPTestClock clock;
    TimelineFixture timeline{{100, 300}};
    YRTimelineView& view = timeline.view;
};

TEST_F(YRTimelinePointer, RefusedSeekingKeepsCursorAndShowsNoSeeker)
{
    timeline.delegate.canSeek = false;
    move(50);
    move(60);
    EXPECT_FALSE(view.seekerEnabled());
    EXPECT_FALSE(view.isCursorHidden());
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(view.clipLayers().at(0)->showsSeeker());
}

TEST_F(YRTimelinePointer, SeekerFollowsThePointerAndCursorHidesOnce)
{
    move(xOfFrame(50));
    EXPECT_TRUE(view.isCursorHidden());
    EXPECT_EQ(view.cursor().shape(), Qt::BlankCursor);
    // Overall frame 249 less the 100 of clip 0 is frame 149 of clip 1. The cursor is already
    // hidden at this move; if the blank shape were stored now as the one to restore, the shape
    // check at the end would fail.
    move(255); // 250 of 400 points: frame 249.375 of 399 overall
    EXPECT_EQ(view.seekerPosition(), indexPathForFrame(149, 1));
    EXPECT_EQ(view.clipLayers().at(1)->seekerFrameIdx(), 149);
    EXPECT_FALSE(view.clipLayers().at(0)->showsSeeker());
    EXPECT_EQ(view.clipLayers().at(1)->seekerLabelString(), QStringLiteral("1:149"));
    // Out of the active area: the cursor the view had before is back.
    move(2);
    EXPECT_FALSE(view.isCursorHidden());
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(view.clipLayers().at(1)->showsSeeker());
}

TEST_F(YRTimelinePointer, PressDragAndReleaseAskTheDelegate)
{
    // A press without seeker position is ignored, with no tracking.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 15));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_TRUE(timeline.delegate.asked.isEmpty());

    // This move gives the press a seeker position to work from. The press asks with dragging
    // false, the drag with true, and the last question is false again.
    move(xOfFrame(10));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(int(xOfFrame(10)), 15));
    QTest::mouseMove(&view, QPoint(int(xOfFrame(200)), 15));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(int(xOfFrame(200)), 15));
    QList<bool> dragging;
    for (const auto& question : timeline.delegate.asked)
        dragging.append(question.second);
    EXPECT_EQ(dragging, (QList<bool>{false, true, true, false}));
    EXPECT_EQ(view.playheadPosition(), view.seekerPosition());
    EXPECT_EQ(YRTimelineIndexPath::clip(view.playheadPosition()), 1u);
    EXPECT_TRUE(view.isCursorHidden());

    // A release outside the active area shows the cursor and hides the seeker.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(int(xOfFrame(100)), 15));
    // x is still within the strip; y 2 alone puts the release outside. The press before it needed
    // no new move, as the earlier drag left a seeker position.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(int(xOfFrame(100)), 2));
    EXPECT_FALSE(view.isCursorHidden());
    for (const auto& layer : view.clipLayers())
        EXPECT_FALSE(layer->showsSeeker());
}

TEST_F(YRTimelinePointer, DelegateWithoutThePlayheadQuestionNeverMovesIt)
{
    // No answer counts as a refusal: the playhead stays on frame 0 of clip 0, where the load put
    // it, while the seeker goes on following the drag into clip 1.
    timeline.delegate.answersPlayhead = false;
    move(xOfFrame(200));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(int(xOfFrame(200)), 15));
    QTest::mouseMove(&view, QPoint(int(xOfFrame(300)), 15));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(int(xOfFrame(300)), 15));
    EXPECT_EQ(view.playheadPosition(), indexPathForFrame(0, 0));
    EXPECT_EQ(YRTimelineIndexPath::clip(*view.seekerPosition()), 1u);
}

TEST_F(YRTimelinePointer, CursorCheckRecoversFromAMissedExit)
{
    move(xOfFrame(50));
    ASSERT_TRUE(view.isCursorHidden());
    // The test moves the pointer without sending the view a move or leave event, so the check on
    // the clock has to find the position itself: y 15 is within the view's height of 30, y 200 is
    // not.
    QCursor::setPos(view.mapToGlobal(QPoint(200, 15)));
    clock.advance(0.5);
    EXPECT_TRUE(view.isCursorHidden()); // still inside
    QCursor::setPos(view.mapToGlobal(QPoint(200, 200)));
    clock.advance(0.5);
    EXPECT_FALSE(view.isCursorHidden());
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
}
