/*
 * Tests the status area's version count, its timecode and frame rate text, and the striped work
 * information background. The functions that make the count text and the drawing are checked
 * directly; the controllers run over a small library with a selection controller and a test
 * player. The count is brought up to date from the event loop, while the timecode follows a player
 * report at once on the main thread and through the event loop from another thread, so the place
 * of each processEvents() call matters.
 */
#include "app/activity/KXStatusBarViewController.h"
#include "app/activity/KXStatusTimecodeViewController.h"
#include "app/activity/KXWorkInformationBackgroundView.h"
#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A library with three clip versions and a selection controller over it.
struct KXStatusViewsTest : public ::testing::Test
{
    KXStatusViewsTest()
    {
        const KXFolderRef project =
            XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(library.context.get(), project, QStringLiteral("Day 1"));
        for (int i = 0; i < 3; ++i) {
            auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QStringLiteral("A00%1").arg(i + 1));
            clip->setDuration(100);
            clip->setFps(25.0);
            // At 25 frames a second frame 90000 is 01:00:00:00, and 90000 to 90099 inclusive
            // matches the clip's duration of 100. The first clip gets no range, so its position
            // shows as a frame number instead of a timecode.
            if (i > 0) {
                auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
                range->setStartFrame(90000);
                range->setEndFrameInclusive(90099);
                range->setFps(25.0);
                clip->setTimecodeRange(range);
            }
            XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context.get(), clip, bin->mediaBinInfo());
            versions.append(std::dynamic_pointer_cast<KXVideoVersion>(clip->videoVersions().value(0)));
        }
        EXPECT_TRUE(library.context->save());
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
    }
    KXLibraryFixture library;
    KXFolderRef bin;
    QList<KXVideoVersionRef> versions;
    std::shared_ptr<KXSelectionController> selection;
};

TEST(KXStatusBarText, CountsTheSelectedListedAndHiddenVersions)
{
    // The arguments are selected, listed, the folder's total and whether residuals are hidden. The
    // hidden count is total less listed: 120 - 100 = 20.
    EXPECT_EQ(KXStatusBarViewController::statusText(3, 100, 120, true),
              QStringLiteral("3 of 100 versions selected (20 hidden)"));
    EXPECT_EQ(KXStatusBarViewController::statusText(3, 120, 120, false), QStringLiteral("3 of 120 versions selected"));
    EXPECT_EQ(KXStatusBarViewController::statusText(3, 90, 120, false), QStringLiteral("3 of 90 versions selected"))
        << "a search hides versions, but the hidden count shows only while residuals are hidden";
    // Total less listed would be -4 here; the text shows 0 instead.
    EXPECT_EQ(KXStatusBarViewController::statusText(0, 4, 0, true), QStringLiteral("0 of 4 versions selected (0 hidden)"))
        << "without a current folder";
}

TEST_F(KXStatusViewsTest, StatusBarShowsTheLastOfSeveralChangesInOneTurn)
{
    selection->setIsHidingResiduals(false);
    KXStatusBarViewController bar(selection);
    selection->setCurrentFolder(bin);
    QApplication::processEvents();
    const QList<KXVersionRef> listed = selection->versions().value_or(QList<KXVersionRef>{});
    ASSERT_EQ(listed.size(), 3);
    selection->setSelectedVersions(QList<KXVersionRef>{listed[0]});
    selection->setSelectedVersions(QList<KXVersionRef>{listed[0], listed[1]});
    // Taken after two selections: had the bar updated at once, this would read 2 of 3 and the
    // check after the third selection would fail.
    const QString before = bar.statusTextField()->text();
    selection->setSelectedVersions(QList<KXVersionRef>{listed[0], listed[1], listed[2]});
    EXPECT_EQ(bar.statusTextField()->text(), before) << "read once the selection controller is done";
    QApplication::processEvents();
    EXPECT_EQ(bar.statusTextField()->text(), QStringLiteral("3 of 3 versions selected"));
}

TEST_F(KXStatusViewsTest, TimecodeFollowsTheCurrentVersionAtThePlayhead)
{
    KXTestPlaybackController player;
    const auto item = [&](const KXVideoVersionRef& version) {
        auto playable = std::make_shared<KXVideoVersionFlattenedPlayable>(version);
        // Matches the clip's duration, so versions[1] fills timeline frames 0 to 99 and
        // versions[0] frames 100 to 199.
        playable->frameCount = 100;
        return std::make_shared<KRTimelineItem>(playable);
    };
    const std::shared_ptr<KRTimeline> timeline = KRTimeline::timelineWithTimelineItems({item(versions[1]), item(versions[0])});
    player.setDetachedTimeline(timeline);
    selection->setCurrentVideoVersion(versions[1], false);
    KXStatusTimecodeViewController view(&player, selection);
    const QString fps = QStringLiteral("Playing fps: %1").arg(player.framesPerSecond(), 0, 'f', 0);

    timeline->setPlayhead(48);
    player.announceChange(QStringLiteral("playhead"));
    const QString frame48 = versions[1]->timecodeForFrameIndex(48);
    // Frame 48 at 25 frames a second is 1 second and 23 frames past the range's start. Checking
    // the expected text first matters, as an empty one could match an empty label.
    EXPECT_TRUE(frame48.startsWith(QStringLiteral("01:00:01"))) << frame48.toStdString();
    EXPECT_EQ(view.timecodeTextField()->text(), frame48);
    EXPECT_EQ(view.fpsTextField()->text(), fps);

    // Frame 148 lies in the second item, whose version isn't the current one, so the label keeps
    // its text.
    timeline->setPlayhead(148);
    player.announceChange(QStringLiteral("playhead"));
    EXPECT_EQ(view.timecodeTextField()->text(), frame48) << "another version at the playhead";
    selection->setCurrentVideoVersion(versions[0], false);
    player.announceChange(QStringLiteral("playhead"));
    // 148 - 100 is index 48, and the frame numbers count from 1.
    EXPECT_EQ(view.timecodeTextField()->text(), QStringLiteral("#49")) << "a clip without a timecode range";

    // A report from another thread is read and shown on the main thread.
    timeline->setPlayhead(110);
    // wait() blocks this thread without handling events, so the update asked for by the reporter
    // is still queued at the next check. Index 110 - 100 = 10 then shows as #11.
    QThread* reporter = QThread::create([&] { view.updateView(); });
    reporter->start();
    reporter->wait();
    delete reporter;
    EXPECT_EQ(view.timecodeTextField()->text(), QStringLiteral("#49"));
    QApplication::processEvents();
    EXPECT_EQ(view.timecodeTextField()->text(), QStringLiteral("#11"));

    player.setDetachedTimeline(KRTimeline::timelineWithTimelineItems({}));
    player.announceChange(QStringLiteral("playhead"));
    EXPECT_EQ(view.timecodeTextField()->text(), QStringLiteral("#11")) << "an empty timeline changes nothing";
}

TEST(KXWorkInformationBackground, StripesGradientAndClick)
{
    const QColor running = QColor::fromHsvF(0.6f, 0.3f, 0.5f);
    // Stripes are 1 wide and start at steps of 3, so a width of 10 has them at 0, 3, 6 and 9.
    const KXWorkInformationBackgroundView::Drawing drawing =
        KXWorkInformationBackgroundView::drawingForBounds(running, QSizeF(10, 40));
    EXPECT_EQ(drawing.stripes,
              (QList<QRectF>{QRectF(0, 0, 1, 40), QRectF(3, 0, 1, 40), QRectF(6, 0, 1, 40), QRectF(9, 0, 1, 40)}));
    // The gradient spreads the given value of 0.5, lighter at the top and darker at the bottom;
    // the checks on hue and saturation expect those to stay as given.
    EXPECT_NEAR(drawing.topColor.valueF(), 0.8, 0.01);
    EXPECT_NEAR(drawing.bottomColor.valueF(), 0.4, 0.01);
    EXPECT_NEAR(drawing.topColor.hsvHueF(), 0.6, 0.01);
    EXPECT_NEAR(drawing.bottomColor.hsvSaturationF(), 0.3, 0.01);

    KXWorkInformationBackgroundView view;
    EXPECT_TRUE(view.drawBoundaries());
    EXPECT_NEAR(view.backgroundColor().valueF(), 1.0, 0.01);
    view.resize(60, 30);
    view.setDrawBoundaries(false);
    view.setBackgroundColor(running);
    const QImage square = view.grab().toImage();
    // In the 60 by 30 image, (1, 29) and (0, 28) are the pixels beside the bottom left corner,
    // where a rounded outline would leave the edge.
    EXPECT_EQ(square.pixelColor(1, 29), QColor(Qt::black)) << "a square outline, no rounded corner";
    EXPECT_EQ(square.pixelColor(0, 28), QColor(Qt::black));
    EXPECT_NE(square.pixelColor(30, 15), QColor(Qt::black));

    int clicks = 0;
    KXWorkInformationBackgroundView::setClickAction([&] { ++clicks; });
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 10));
    // The action is static and captures clicks by reference, so it is taken back before clicks
    // goes out of scope.
    KXWorkInformationBackgroundView::setClickAction(nullptr);
    EXPECT_EQ(clicks, 1);
}

} // namespace
