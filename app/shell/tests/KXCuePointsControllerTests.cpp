// The cue points controller: next and previous with their wrap and fallback, closing into a
// range, adding with undo and name editing, removing with one undo and deletion once no undo can
// bring the points back, the jumps, the list that follows the clip and the timecode transformer.
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXCuePointsController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUndoManager.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPResponder.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// The centre browser: its showPlayer: counted.
class KXCuePointsFakeBrowser : public KPResponder, public KXMainBrowserViewProtocol
{
public:
    // The handler captures this, so the count belongs to the browser object; the fixture hands
    // that object out through a provider and withdraws it before the member is destroyed.
    KXCuePointsFakeBrowser()
    {
        setActionHandler(QStringLiteral("showPlayer:"), [this](QObject*) { ++shown; });
    }
    // The index is fixed and the setter discards its value, which leaves the shown count as the
    // sign that a jump brought the player forward.
    int tabViewIndex() const override { return 1; }
    void setTabViewIndex(int) override {}
    int shown = 0;
};

// Two clips in a bin, the first current, a player over a 100-frame timeline whose playhead the
// test sets; the controller on that selection and player with an undo manager of its own.
struct KXCuePointsTest : public ::testing::Test
{
    // The library and its selection are built first, then the timeline, and the shared controller
    // is attached last, when everything its providers return already exists.
    KXCuePointsTest()
    {
        project = library.insertProject(QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(context(), project, QStringLiteral("A"));
        library.insertClip(bin);
        library.insertClip(bin);
        library.selection->setAllowNoCurrentVersion(true);
        library.select(bin);
        // A missing list becomes an empty one. The two clips inserted above make versions[0] and
        // versions[1] valid; the list test later switches between them.
        versions = library.selection->versions().value_or(QList<KXVersionRef>());
        library.selection->setSelectedVersions(QList<KXVersionRef>{versions[0]});
        library.selection->setCurrentVersion(versions[0]);
        // The playable has a frame count and no movie, which is enough for playhead arithmetic
        // over frames 0 to 99.
        auto playable = std::make_shared<KRPlayable>();
        playable->frameCount = 100;
        timeline = KRTimeline::timelineWithTimelineItems({std::make_shared<KRTimelineItem>(playable)});
        player.setDetachedTimeline(timeline);
        KXXandorackActionTarget::setCentreBrowserProvider([this] { return &browser; });
        cues().setSelectionController(library.selection);
        cues().setPlayerProvider([this] { return &player; });
        cues().setUserInfoShower([this] { ++paneShown; });
        cues().setUndoManager(undo);
    }
    // The controller is shared and outlives the fixture, while its providers capture this and it
    // holds the undo manager. Everything is detached here because the members are destroyed right
    // after this body.
    ~KXCuePointsTest() override
    {
        cues().setCuePointsTableView(nullptr);
        cues().setUndoManager(nullptr);
        cues().setUserInfoShower(nullptr);
        cues().setSelectionController(nullptr);
        cues().setPlayerProvider(nullptr);
        KXXandorackActionTarget::setCentreBrowserProvider(nullptr);
    }
    static KXCuePointsController& cues() { return KXCuePointsController::sharedController(); }
    KDManagedObjectContext* context() { return library.library.context.get(); }
    KXVideoClipRef clip() const { return library.selection->currentVideoVersion()->videoClip(); }
    // The playhead must be moved first, since the controller takes the new point's position from
    // it. Frames are expected to lie within the 100-frame timeline.
    KXCuePointRef pointAt(qint64 frame)
    {
        timeline->setPlayhead(std::uint32_t(frame));
        return cues().createCuePointAtCurrentFrameIndex();
    }
    // A missing point or position reads as -1, which no real frame equals, so a failed lookup
    // shows up as a wrong number instead of a null dereference.
    static qint64 position(const KXCuePointRef& point) { return point ? point->framePosition().value_or(-1) : -1; }

    KXVolumesTestLibrary library;
    KXFolderRef project;
    KXFolderRef bin;
    QList<KXVersionRef> versions;
    KXTestPlaybackController player;
    std::shared_ptr<KRTimeline> timeline;
    KXCuePointsFakeBrowser browser;
    std::shared_ptr<KPUndoManager> undo = std::make_shared<KPUndoManager>();
    int paneShown = 0;
};

TEST_F(KXCuePointsTest, NextWrapsToTheFirstAndPreviousFallsBackToIt)
{
    EXPECT_EQ(cues().nextCuePoint(), nullptr) << "no cue points";
    EXPECT_EQ(cues().previousCuePoint(), nullptr);
    // The points are added out of order, so the expected results hold only if the controller goes
    // by position and not by order of insertion.
    for (const qint64 frame : {30, 10, 20})
        pointAt(frame);
    // Next looks strictly after the playhead, previous at or before it. At 20 that gives 30 and 20
    // itself; at 35 nothing follows, so next wraps to 10; at 5 nothing precedes, so previous falls
    // back to the first point, 10; at 30 next wraps although a point lies exactly there.
    const struct
    {
        qint64 playhead, next, previous;
    } cases[] = {{20, 30, 20}, {35, 10, 30}, {5, 10, 10}, {10, 20, 10}, {30, 10, 30}};
    for (const auto& c : cases) {
        timeline->setPlayhead(std::uint32_t(c.playhead));
        EXPECT_EQ(position(cues().nextCuePoint()), c.next) << "playhead " << c.playhead;
        EXPECT_EQ(position(cues().previousCuePoint()), c.previous) << "playhead " << c.playhead;
    }
}

TEST_F(KXCuePointsTest, ClosingMakesARangeOrMovesThePointBeforeItsStart)
{
    // A point at 20 closed at 25 keeps its position and gets duration 25 - 20 = 5. Closed at 15,
    // which is before its start, it moves to 15 with duration 0. Closed on its own frame it stays
    // a plain point.
    const struct
    {
        qint64 at, closedAt, position, duration;
    } cases[] = {{20, 25, 20, 5}, {20, 15, 15, 0}, {20, 20, 20, 0}};
    for (const auto& c : cases) {
        const KXCuePointRef point = pointAt(c.at);
        cues().closeCuePoint(point, std::uint32_t(c.closedAt));
        EXPECT_EQ(position(point), c.position) << c.at << " closed at " << c.closedAt;
        EXPECT_EQ(point->duration().value_or(-1), c.duration) << c.at << " closed at " << c.closedAt;
        // The point is taken off again so that each row has the clip to itself, and so that the
        // command below first meets a clip with no cue points.
        clip()->removeCuePointsObject(point);
    }

    // The command closes the previous point, the first one when the playhead lies before all.
    timeline->setPlayhead(0);
    cues().closePreviousCuePointWithCurrentFrameIndex(); // nothing to close
    const KXCuePointRef later = pointAt(20);
    // Frame 15 lies before the only point, so the previous point is the fallback, the one at 20.
    // Closing it at an earlier frame then moves it to 15, as in the second row above.
    timeline->setPlayhead(15);
    cues().closePreviousCuePointWithCurrentFrameIndex();
    EXPECT_EQ(position(later), 15);
    EXPECT_EQ(later->duration().value_or(-1), 0);
}

TEST_F(KXCuePointsTest, AddingSelectsAndEditsTheNewPointUndoablyAndShowsThePane)
{
    // The table is installed before the points exist, since the name editor opens in the new
    // point's row.
    QTableView table;
    cues().installCuePointsTableView(&table);
    // Qt reports a child as visible only when its ancestors are shown, so the editor check below
    // depends on this.
    table.show();
    pointAt(40);
    // Frame 12 sorts ahead of the existing 40, so the new point belongs in row 0; a row taken from
    // the order of adding would be 1.
    timeline->setPlayhead(12);
    cues().addCuePointWithName();
    ASSERT_EQ(clip()->cuePoints().size(), 2);
    const QVariantList selected = cues().cuePointsArrayController()->selectedObjects();
    ASSERT_EQ(selected.size(), 1);
    const KXCuePointRef added = kpObjectFromValue<KXCuePoint>(selected.first());
    EXPECT_EQ(position(added), 12);
    // Item views create their editors as children of the viewport, which is why the line edit is
    // looked for there.
    const auto* editor = table.viewport()->findChild<QLineEdit*>();
    EXPECT_TRUE(editor && editor->isVisible()) << "the name is being edited";
    EXPECT_EQ(table.currentIndex().row(), 0) << "the new point's row, first by position";
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add Cue Point"));
    // Two points have been made by now, but the one from pointAt(40) did not ask for the pane.
    EXPECT_EQ(paneShown, 1);

    // Undo takes the point off the clip without deleting it, because redo has to attach the very
    // same object again.
    undo->undo();
    EXPECT_EQ(clip()->cuePoints().size(), 1) << "undo detaches it";
    EXPECT_FALSE(added->isDeleted());
    undo->redo();
    EXPECT_TRUE(clip()->cuePoints().contains(added)) << "redo attaches it again";
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add Cue Point"));
}

TEST_F(KXCuePointsTest, RemovingIsOneUndoForEveryPointAndPointsNoUndoCanRestoreAreDeleted)
{
    QList<KXCuePointRef> points;
    for (const qint64 frame : {10, 20, 30})
        points.append(pointAt(frame));
    // This point stays out of the selection and must survive both the removal and the later
    // deletion.
    const KXCuePointRef kept = pointAt(50);
    QVariantList selection;
    // The array controller holds its objects as variants, so each point is wrapped before it is
    // selected.
    for (const KXCuePointRef& point : points)
        selection.append(kpObjectValue(point));
    cues().cuePointsArrayController()->setSelectedObjects(selection);
    // The sender is null: what gets removed is decided by the array controller's selection.
    cues().removeCuePoint(nullptr);
    EXPECT_EQ(clip()->cuePoints(), QList<KXCuePointRef>{kept});
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Remove Cue Point"));

    undo->undo();
    EXPECT_EQ(clip()->cuePoints().size(), 4) << "one undo brings all three back";
    undo->redo();
    EXPECT_EQ(clip()->cuePoints().size(), 1);
    // After the redo the points are off the clip, yet the undo stack can still bring them back, so
    // deleting them at this stage would break the next undo.
    for (const KXCuePointRef& point : points)
        EXPECT_FALSE(point->isDeleted()) << "a redone remove can still be undone";

    // Emptying the stack removes the last way to reattach the points, and that is the moment they
    // are deleted. The test's own list keeps the objects reachable for the check.
    undo->removeAllActions();
    for (const KXCuePointRef& point : points)
        EXPECT_TRUE(point->isDeleted()) << position(point) << ": detached with no undo left";
    EXPECT_FALSE(kept->isDeleted());
}

TEST_F(KXCuePointsTest, JumpsShowThePlayerAndRequestThePlayheadInTheCurrentVersion)
{
    pointAt(10);
    pointAt(30);
    // The playhead stands past the last point, so the jump also exercises the wrap to frame 10.
    timeline->setPlayhead(35);
    player.clearCalls();
    cues().jumpToNextCuePoint();
    // The whole call list is compared, so an additional playhead request would fail as well as a
    // wrong frame.
    EXPECT_EQ(player.calls(), QStringList{QStringLiteral("requestPlayheadInVersion:10:1")}) << "past the last: the first";
    EXPECT_EQ(browser.shown, 1);
    EXPECT_EQ(position(kpObjectFromValue<KXCuePoint>(cues().cuePointsArrayController()->selectedObjects().value(0))), 10);

    // The list's jump button: its row's cue point.
    QTableView table;
    // This table arrives after the points were made, so it has to fill itself from what the clip
    // already holds.
    cues().installCuePointsTableView(&table);
    table.show();
    QApplication::processEvents();
    ASSERT_EQ(table.model()->rowCount(), 2);
    player.clearCalls();
    // Rows are sorted by position, so row 1 is the point at 30. Column 0 holds the name, column 1
    // the position and column 2 the jump button.
    const QModelIndex go = table.model()->index(1, 2);
    // Emitting the signal directly stands for a mouse click and avoids any dependence on the
    // cell's pixel geometry.
    emit table.clicked(go);
    EXPECT_EQ(player.calls(), QStringList{QStringLiteral("requestPlayheadInVersion:30:1")});
    EXPECT_EQ(browser.shown, 2);
    EXPECT_FALSE(table.model()->data(go, Qt::DecorationRole).isNull()) << "the button's image";
}

TEST_F(KXCuePointsTest, BothJumpsClearThePlayersSavedPlayhead)
{
    // The saved version is state of the real playback controller, so this test replaces the
    // fixture's test player with the shared one; the destructor clears the provider again.
    KXPlaybackViewController& shared = KXPlaybackViewController::sharedController();
    cues().setPlayerProvider([&shared] { return &shared; });
    pointAt(10);
    for (const bool next : {true, false}) {
        // The saved version is set anew in each round, since the first jump clears it and the
        // second check would otherwise pass without the jump doing anything.
        shared.setSavedVideoVersion(library.selection->currentVideoVersion());
        // The jump button's action takes its point from the array controller, so the single point
        // is selected by index first.
        cues().cuePointsArrayController()->setSelectionIndexes({0});
        next ? cues().jumpToNextCuePoint() : cues().jumpToCuePoint(nullptr);
        EXPECT_EQ(shared.savedVideoVersion(), nullptr) << (next ? "next" : "jump button");
    }
}

TEST_F(KXCuePointsTest, TheListFollowsTheCurrentClipAndItsCuePoints)
{
    QTableView table;
    cues().installCuePointsTableView(&table);
    const KXCuePointRef first = pointAt(10);
    EXPECT_EQ(table.model()->rowCount(), 1);
    // A cue point the clip gains elsewhere shows without a call.
    XMManagedObjectContext::insertNewCuePointWithPosition(context(), 5, clip());
    // The count is right without running the event loop, so the list reacts to the clip's change
    // synchronously.
    EXPECT_EQ(table.model()->rowCount(), 2);
    // Frame 5 was added later but sorts ahead of 10, so it takes row 0.
    EXPECT_EQ(table.model()->data(table.model()->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("5"));

    library.selection->setSelectedVersions(QList<KXVersionRef>{versions[1]});
    library.selection->setCurrentVersion(versions[1]);
    EXPECT_EQ(table.model()->rowCount(), 0) << "the other clip has none";

    // Names are edited in the list.
    library.selection->setSelectedVersions(QList<KXVersionRef>{versions[0]});
    // Back on the first clip the list is refilled in position order, which puts the point at 10 in
    // row 1; the edit below relies on that.
    library.selection->setCurrentVersion(versions[0]);
    ASSERT_EQ(table.model()->rowCount(), 2);
    // The name column accepts edits, the position column does not.
    EXPECT_TRUE(table.model()->flags(table.model()->index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(table.model()->flags(table.model()->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(table.model()->setData(table.model()->index(1, 0), QStringLiteral("Slate"), Qt::EditRole));
    EXPECT_EQ(first->name(), QStringLiteral("Slate"));
}

TEST_F(KXCuePointsTest, TheTransformerShowsTheClipsTimecodeInWhiteElseTheFrame)
{
    const KXCuePointRef point = pointAt(25);
    const auto transformer = KPValueTransformer::valueTransformerForName(QStringLiteral("KXCuePointTimecodeTransformer"));
    ASSERT_TRUE(transformer);
    // The clip has no timecode range yet, so the bare frame number is the result and no colour is
    // set on it.
    auto plain = transformer->transformedValue(kpObjectValue(point)).value<KPAttributedString>();
    EXPECT_EQ(plain.string(), QStringLiteral("25"));
    EXPECT_FALSE(plain.attributesAt(0).foregroundColor) << "the frame in the list's own colour";

    auto range = library.library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
    // At 25 frames a second, 25 × 3600 frames are one hour, so the clip starts at 01:00:00:00 and
    // its 100 frames end at offset 99. The point at 25 is one second in, 01:00:01:00.
    range->setStartFrame(25 * 3600);
    range->setEndFrameInclusive(25 * 3600 + 99);
    range->setFps(25.0);
    clip()->setTimecodeRange(range);
    const auto timecode = transformer->transformedValue(kpObjectValue(point)).value<KPAttributedString>();
    // The index given to the range counts from the clip's start. The next check pins the absolute
    // text, so an error shared by the range and the transformer would still show.
    EXPECT_EQ(timecode.string(), range->tcStringAtIndex(25));
    EXPECT_TRUE(timecode.string().startsWith(QStringLiteral("01:00:01"))) << timecode.string().toStdString();
    const std::optional<KPColor> colour = timecode.attributesAt(0).foregroundColor;
    ASSERT_TRUE(colour);
    EXPECT_EQ(std::tuple(colour->red, colour->green, colour->blue), std::tuple(1.0f, 1.0f, 1.0f));

    // A value that holds no cue point gives an invalid variant, not an empty string.
    EXPECT_FALSE(transformer->transformedValue(QStringLiteral("not a cue point")).isValid());
}

} // namespace
