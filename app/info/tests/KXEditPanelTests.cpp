/*
 * Tests the edit panels of the info pane, from suffix counting and window placement to applying a
 * value and undoing it. Most panel tests build versions in a model fixture, load a panel on them,
 * type a value, call apply, and then check the captions, the posted key paths, the beeps and the
 * undo stack. The undo manager and the beep handler are shared by the whole process, so tests that
 * look at them start with an environment object that resets both. Separate tests cover the
 * geometry functions, the bubble view, the table header and the timed change of the panel's
 * height.
 */
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXTableHeaderView.h"
#include "app/browser/KXTableLayoutSheet.h"
#include "app/info/KXEditPanelController.h"
#include "app/info/KXEditPanelKinds.h"
#include "app/info/KXEditPanelWindow.h"
#include "app/info/KXShutterNumberFormatter.h"
#include "app/info/KXTimecodeEditPanelController.h"
#include "datastore/KDManagedObject.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "shared/library/KXSelectionController.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Counts the beeps and the notifications of the panels, and starts from an empty undo history.
struct PanelEnvironment
{
    // Puts a counting handler in place of the current beep and keeps the old one for the
    // destructor. The undo stack is emptied so that canUndo and undoActionName speak only of what
    // the test itself did.
    PanelEnvironment()
    {
        previousBeep = kxSetTableLayoutBeep([this] { ++beeps; });
        KDUndoManager::sharedManager()->removeAllActions();
        token = KPNotificationCenter::defaultCenter().addObserver(
            KXGeneralClipInfoDidChangeNotification, nullptr,
            [this](const KPNotification& n) { keyPaths.append(n.userInfo.value(QStringLiteral("keyPath")).toString()); });
    }
    ~PanelEnvironment()
    {
        // Both callbacks capture this, so they must be unhooked before the counters go away.
        // Clearing the undo stack here also drops steps that refer to objects of the test's
        // fixture.
        KPNotificationCenter::defaultCenter().removeObserver(token);
        kxSetTableLayoutBeep(previousBeep);
        KDUndoManager::sharedManager()->removeAllActions();
    }
    std::function<void()> previousBeep;
    int beeps = 0;
    // Gets one entry per notification, in posting order, so its length also tells how many objects
    // were changed through a panel.
    QStringList keyPaths;
    KPNotificationCenter::Token token;
};

struct PanelLibrary
{
    // Inserts a clip, its timecode range and one version on it. The defaults give 250 frames at 25
    // fps, which is ten seconds starting at frame 0. Each call makes a new clip, so two versions
    // from here never share one.
    KXVideoVersionRef version(const QString& caption, double fps = 25, qint64 frames = 250, qint64 start = 0, qint64 in = -1,
                              qint64 out = -1)
    {
        auto clip = fixture.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setDuration(frames);
        clip->setFps(fps);
        auto range = fixture.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(start);
        // The end is inclusive, hence the minus one: start 0 with 250 frames ends at frame 249.
        range->setEndFrameInclusive(start + frames - 1);
        range->setFps(fps);
        range->setDropFlag(false);
        clip->setTimecodeRange(range);
        auto version = fixture.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        version->setVideoClip(clip);
        version->setCaption(caption);
        version->setInPoint(in);
        version->setOutPointInclusive(out);
        return version;
    }
    KXLibraryFixture fixture;
};

// Wraps the typed references as variants, the form in which a panel takes its edited objects. The
// order is kept, since sequential suffixes are handed out by position.
QVariantList values(const QList<KXVideoVersionRef>& versions)
{
    QVariantList list;
    for (const KXVideoVersionRef& version : versions)
        list.append(kpObjectValue(version));
    return list;
}

QStringList captions(const QList<KXVideoVersionRef>& versions)
{
    QStringList list;
    for (const KXVideoVersionRef& version : versions)
        list.append(version->caption());
    return list;
}

// Builds a panel and configures it without showing it, so the caller still has to call showPanel.
// The first version becomes the primary object, and an empty list leaves the primary unset. The
// load is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
template <typename T> std::shared_ptr<T> loadedPanel(const QList<KXVideoVersionRef>& versions, const QString& keyPath)
{
    auto panel = std::make_shared<T>();
    EXPECT_TRUE(panel->loadWindow());
    panel->setPanelTitle(QStringLiteral("Edit Scene"));
    panel->setEditedObjects(values(versions));
    if (!versions.isEmpty())
        panel->setPrimaryEditedObject(kpObjectValue(versions.first()));
    panel->setEditedKeyPath(keyPath);
    return panel;
}

// A delegate with a fixed answer, no by default, that counts how often it is asked.
struct Answering : KXEditPanelControllerDelegate
{
    bool answer = false;
    int asked = 0;
    bool editPanelControllerShouldApply(KXEditPanelController*) override
    {
        ++asked;
        return answer;
    }
};

} // namespace

// The seed's first run of digits or its first letter is what counts up. A number keeps the text
// before it and its zero padding, so "_01" gives "_02", and it grows when needed, so "_9" gives
// "_10". A letter drops what surrounds it and steps by character code, so "-a" gives "a" then "b",
// and "z" is followed by "{". A seed with neither gives a null string, as does a number past
// 4294967295.
TEST(KXEditPanelSuffix, SuffixesFromTheSeed)
{
    const struct
    {
        const char* seed;
        quint32 count;
        QStringList suffixes;
    } cases[] = {
        {"_01", 3, {"_01", "_02", "_03"}},
        {"7", 12, {"7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18"}},
        {"_9", 2, {"_9", "_10"}},
        {"x", 4, {"x", "y", "z", "{"}},
        {"-a", 2, {"a", "b"}},
        {"--", 2, {QString(), QString()}},
        {"%@01", 2, {"%@01", "%@02"}}, // the seed is text, never a format
        {"%%5", 2, {"%%5", "%%6"}},
        {"", 1, {QString()}},
        {"\nA1 rest", 2, {"A", "B"}},
        {"_4294967295", 2, {"_4294967295", QString()}}, // no number beyond the range
    };
    for (const auto& c : cases)
        for (quint32 i = 0; i < c.count; ++i) {
            const QString suffix = kxSequentialSuffix(QString::fromUtf8(c.seed), i);
            EXPECT_EQ(suffix, c.suffixes.value(int(i))) << c.seed << " " << i;
            // QString treats null and empty as equal in a comparison, so the check above cannot
            // tell them apart. Null is the sign that no suffix could be made, and it is checked on
            // its own.
            EXPECT_EQ(suffix.isNull(), c.suffixes.value(int(i)).isNull()) << c.seed << " " << i;
        }
}

// Follows one sequential edit from the preview to undo and redo. The value "Take" and the seed
// "_01" give each version its own caption by its position in the list.
TEST(KXEditPanelController, SequentialApplyPreviewsSetsInOrderAndUndoesAtOnce)
{
    PanelEnvironment env;
    PanelLibrary library;
    const QList<KXVideoVersionRef> versions{library.version("A"), library.version("B"), library.version("C")};
    auto panel = loadedPanel<KXSimpleEditPanelController>(versions, QStringLiteral("caption"));
    panel->showPanel();
    EXPECT_EQ(panel->window()->height(), KXEditPanelController::kSequentialHeight);
    // The panel opens with the primary object's caption as the proposed value.
    EXPECT_EQ(panel->nextStringValue(), QStringLiteral("A"));
    EXPECT_EQ(panel->applyToSelectionInfoLabel()->text(), QStringLiteral("Will edit 3 Versions"));
    panel->setNextStringValue(QStringLiteral("Take"));
    panel->sequentialSuffixTextField()->setText(QStringLiteral("_01"));
    // The text was set from code, so the test reports the change itself before it reads the
    // preview.
    panel->controlTextDidChange();
    EXPECT_EQ(panel->sequentialSuffixResultField()->text(), QStringLiteral("Take_01, Take_02, Take_03"));
    panel->apply();
    EXPECT_EQ(captions(versions), (QStringList{"Take_01", "Take_02", "Take_03"}));
    // One notification per changed object, even though the three changes form one undo step.
    EXPECT_EQ(env.keyPaths, (QStringList{"caption", "caption", "caption"}));
    EXPECT_FALSE(panel->window()->isVisible());
    const auto undo = KDUndoManager::sharedManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Scene"));
    undo->undo();
    EXPECT_EQ(captions(versions), (QStringList{"A", "B", "C"}));
    // After a single undo nothing is left on the stack, which proves that the three captions were
    // grouped.
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(captions(versions), (QStringList{"Take_01", "Take_02", "Take_03"}));
    // The steps outlive the panel (the opening pane replaces its panels).
    panel.reset();
    undo->undo();
    EXPECT_EQ(captions(versions), (QStringList{"A", "B", "C"}));
}

// "--" holds neither a digit nor a letter, so no suffix can be made. The panel must find this out
// before it changes the first version, otherwise half the selection would be edited.
TEST(KXEditPanelController, ASeedWithoutTokenBeepsLogsAndChangesNothing)
{
    PanelEnvironment env;
    PanelLibrary library;
    const QList<KXVideoVersionRef> versions{library.version("A"), library.version("B")};
    auto panel = loadedPanel<KXSimpleEditPanelController>(versions, QStringLiteral("caption"));
    panel->showPanel();
    panel->setNextStringValue(QStringLiteral("Take"));
    panel->sequentialSuffixTextField()->setText(QStringLiteral("--"));
    // Collects log messages only between start and stop, so that the message found is the one from
    // this apply.
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    panel->apply();
    log->stop();
    EXPECT_EQ(env.beeps, 1);
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Could not create a suffix with value from text field: --")), 0);
    EXPECT_EQ(captions(versions), (QStringList{"A", "B"}));
    EXPECT_TRUE(env.keyPaths.isEmpty());
    EXPECT_FALSE(KDUndoManager::sharedManager()->canUndo());
    EXPECT_TRUE(panel->window()->isVisible());
    // The application has no focus widget while none of its windows is active, which is common in
    // test runs. The window still remembers which child was given the focus, so that is the
    // fallback.
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() : panel->window()->focusWidget(),
              panel->sequentialSuffixTextField());
}

// Walks through the ways an apply can end, on the same two versions. The steps build on each
// other: captions, undo history and the beep count carry over from one block to the next.
TEST(KXEditPanelController, ApplyRoads)
{
    PanelEnvironment env;
    PanelLibrary library;
    const QList<KXVideoVersionRef> versions{library.version("A"), library.version("B")};
    const auto undo = KDUndoManager::sharedManager();

    // Check box off: only the primary object, only when its value differs.
    auto panel = loadedPanel<KXSimpleEditPanelController>(versions, QStringLiteral("caption"));
    panel->showPanel();
    panel->applyToSelectionCheckboxButton()->setChecked(false);
    // setChecked does not emit a click, so the check box's action is called by hand.
    panel->applyCheckbox();
    panel->apply();
    // The proposed value is still "A", the primary's own caption, so there is nothing to write: no
    // notification and no empty undo step.
    EXPECT_TRUE(env.keyPaths.isEmpty());
    EXPECT_FALSE(undo->canUndo());
    panel->showPanel();
    panel->applyToSelectionCheckboxButton()->setChecked(false);
    panel->applyCheckbox();
    panel->setNextStringValue(QStringLiteral("Z"));
    panel->apply();
    EXPECT_EQ(captions(versions), (QStringList{"Z", "B"}));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Scene"));

    // Two applies are two undo steps.
    panel->showPanel();
    panel->applyToSelectionCheckboxButton()->setChecked(false);
    panel->setNextStringValue(QStringLiteral("Y"));
    panel->apply();
    // The first undo takes "Y" back to "Z" and the second "Z" back to "A". Had the two applies
    // been merged, the first undo would already give "A".
    undo->undo();
    EXPECT_EQ(captions(versions), (QStringList{"Z", "B"}));
    undo->undo();
    EXPECT_EQ(captions(versions), (QStringList{"A", "B"}));

    // One object: no check box, no suffix, the short panel.
    auto single = loadedPanel<KXSimpleEditPanelController>({versions.first()}, QStringLiteral("caption"));
    single->showPanel();
    // isVisibleTo asks whether the control would show if its window did, so the answer does not
    // depend on the state of the window on screen.
    EXPECT_FALSE(single->applyToSelectionCheckboxButton()->isVisibleTo(single->window()));
    EXPECT_FALSE(single->applyToSelectionLabel()->isVisibleTo(single->window()));
    EXPECT_FALSE(single->applyToSelectionInfoLabel()->isVisibleTo(single->window()));
    EXPECT_EQ(single->window()->height(), KXEditPanelController::kCompactHeight);
    EXPECT_FALSE(single->sequentialSuffixTextField()->isVisibleTo(single->window()));

    // No value where none is allowed: a beep, the panel stays open.
    auto base = std::make_shared<KXEditPanelController>(QStringLiteral("KXSimpleEditPanel"));
    ASSERT_TRUE(base->loadWindow());
    base->setEditedObjects(values(versions));
    base->setPrimaryEditedObject(kpObjectValue(versions.first()));
    base->setEditedKeyPath(QStringLiteral("caption"));
    base->showPanel();
    base->apply();
    // The count runs from the start of the test, so it also shows that none of the earlier applies
    // beeped.
    EXPECT_EQ(env.beeps, 1);
    EXPECT_TRUE(base->window()->isVisible());
    // With nil allowed the same apply goes through and clears both captions. The comparison with
    // "" holds for null strings too, so it does not say which of the two is stored.
    base->setAllowsNilValue(true);
    base->apply();
    EXPECT_EQ(captions(versions), (QStringList{"", ""}));
    EXPECT_FALSE(base->window()->isVisible());

    // A delegate answering no closes without change.
    Answering delegate;
    panel->setPanelDelegate(&delegate);
    panel->showPanel();
    panel->setNextStringValue(QStringLiteral("Q"));
    panel->apply();
    EXPECT_EQ(delegate.asked, 1);
    // The captions are still the empty ones from the block before. "Q" was never written, although
    // the panel closed as after a normal apply.
    EXPECT_EQ(captions(versions), (QStringList{"", ""}));
    EXPECT_FALSE(panel->window()->isVisible());
}

// The label takes its noun from the kind of the edited objects: clips are counted as Masters,
// versions as Versions.
TEST(KXEditPanelController, InfoLabelNamesMastersForClips)
{
    PanelLibrary library;
    const KXVideoClipRef a = library.version("A")->videoClip();
    const KXVideoClipRef b = library.version("B")->videoClip();
    auto panel = std::make_shared<KXSimpleEditPanelController>();
    ASSERT_TRUE(panel->loadWindow());
    panel->setEditedObjects({kpObjectValue(a), kpObjectValue(b)});
    panel->setPrimaryEditedObject(kpObjectValue(a));
    panel->setEditedKeyPath(QStringLiteral("duration"));
    // Fills the controls from the settings without putting the window on screen.
    panel->resetController();
    EXPECT_EQ(panel->applyToSelectionInfoLabel()->text(), QStringLiteral("Will edit 2 Masters"));
}

TEST(KXEditPanelGeometry, PlacementAndDrag)
{
    const QRectF screen(0, 0, 1920, 1080);
    // Room right of the parent: the arrow on the left, its tip 15 left of and 9 below p.
    KXEditPanelPlacement placement = kxEditPanelPlacement(screen, QRectF(0, 0, 1200, 800), QPointF(500, 300), 300);
    // The side is optional, so it must be known to hold a value before it is dereferenced. Here
    // 1920 - 1200 leaves 720 free, enough for a panel 300 wide.
    ASSERT_TRUE(placement.arrowRight);
    EXPECT_FALSE(*placement.arrowRight);
    // The arrow's tip sits 53 below the panel's top edge. The top left is therefore (485, 256):
    // 500 - 15 across, and 300 + 9 - 53 down.
    EXPECT_EQ(placement.topLeft + QPointF(0, 53), QPointF(485, 309));
    // Less free width than the panel: left of the point, the arrow on the right.
    placement = kxEditPanelPlacement(screen, QRectF(100, 0, 1600, 800), QPointF(500, 300), 300);
    // The parent ends at 1700, which leaves 220 and is less than 300. The panel then starts at 170
    // and ends at 470, 30 short of the point.
    EXPECT_TRUE(*placement.arrowRight);
    EXPECT_EQ(placement.topLeft, QPointF(170, 256));
    EXPECT_LT(placement.topLeft.x() + 300, 500);
    // Without a screen: no offset, the arrow as it was.
    placement = kxEditPanelPlacement(std::nullopt, QRectF(), QPointF(500, 300), 300);
    EXPECT_FALSE(placement.arrowRight.has_value());
    // The x stays at the point itself, while the y is still 300 + 9 - 53 = 256.
    EXPECT_EQ(placement.topLeft, QPointF(500, 256));

    const QSizeF size(300, 164);
    // A press near the bottom right corner does not move the panel. Both coordinates must lie in
    // the corner for that: moving 20 left or 20 up is enough to make it a drag again.
    EXPECT_FALSE(kxEditPanelDragMoves(QPointF(270, 150), size));
    EXPECT_TRUE(kxEditPanelDragMoves(QPointF(250, 150), size));
    EXPECT_TRUE(kxEditPanelDragMoves(QPointF(270, 130), size));
    // The origin is the pointer minus the point where the panel was grabbed: (300, -20), whose y
    // is then raised to the area's top edge at 25.
    EXPECT_EQ(kxEditPanelDragOrigin(QPointF(400, 30), QPointF(100, 50), QRectF(0, 25, 1920, 1055)), QPointF(300, 25));
    // The top is the one limit seen here. The panel may leave the screen at the left and at the
    // bottom, so (-500, 2950) is kept.
    EXPECT_EQ(kxEditPanelDragOrigin(QPointF(-400, 3000), QPointF(100, 50), screen), QPointF(-500, 2950));
}

// A new view has its arrow on the left, so setting that side again requests no repaint, and
// neither does setting the right side twice.
TEST(KXEditPanelWindow, ArrowSideRepaintsOnlyOnChange)
{
    EditPanelContentView view;
    view.resize(300, 164);
    view.setArrowRight(false);
    EXPECT_EQ(view.repaintRequests(), 0);
    view.setArrowRight(true);
    EXPECT_EQ(view.repaintRequests(), 1);
    // At the tip's height the path reaches the right edge at 299, while the left edge, where the
    // other arrow would be, lies outside the bubble.
    EXPECT_TRUE(view.bubblePath().contains(QPointF(299, 53)));
    EXPECT_FALSE(view.bubblePath().contains(QPointF(1, 53)));
    view.setArrowRight(true);
    EXPECT_EQ(view.repaintRequests(), 1);
}

// The header's menu actions need the column under the last right click. It is 0 before any request
// and -1 for a click behind the last column.
TEST(KXTableHeaderView, RemembersTheColumnOfTheLastMenuRequest)
{
    // The model is declared before the table so that it outlives it.
    QStandardItemModel model(2, 2);
    QTableView table;
    auto* header = new KXTableHeaderView(Qt::Horizontal, &table);
    table.setHorizontalHeader(header);
    table.setModel(&model);
    // A stretched last section would fill the header, and no point would be left behind the
    // columns. With two sections of 80, x 120 falls in column 1 and x 300 in none.
    header->setStretchLastSection(false);
    header->resizeSection(0, 80);
    header->resizeSection(1, 80);
    table.resize(400, 200);
    table.show();
    EXPECT_EQ(header->lastClickedColumnIndex(), 0);
    QContextMenuEvent onSecond(QContextMenuEvent::Mouse, QPoint(120, 5), header->mapToGlobal(QPoint(120, 5)));
    // Sent to the viewport, since that is the widget under the mouse in a scroll area.
    QApplication::sendEvent(header->viewport(), &onSecond);
    EXPECT_EQ(header->lastClickedColumnIndex(), 1);
    QContextMenuEvent beyond(QContextMenuEvent::Mouse, QPoint(300, 5), header->mapToGlobal(QPoint(300, 5)));
    QApplication::sendEvent(header->viewport(), &beyond);
    EXPECT_EQ(header->lastClickedColumnIndex(), -1);
}

// Switching the check box off shrinks the panel to the compact height and switching it on grows it
// back. The test clock moves the animation, so a height halfway can be checked without waiting.
TEST(KXEditPanelController, SequentialControlsAnimateOnTheClockAndKeepTheTopEdge)
{
    PanelLibrary library;
    const QList<KXVideoVersionRef> versions{library.version("A"), library.version("B")};
    KPTestClock clock;
    auto panel = loadedPanel<KXSimpleEditPanelController>(versions, QStringLiteral("caption"));
    panel->showPanel();
    // Kept for comparison, because a panel hanging from its arrow must change its height at the
    // bottom edge.
    const int top = panel->window()->geometry().top();
    ASSERT_EQ(panel->window()->height(), KXEditPanelController::kSequentialHeight);
    panel->applyToSelectionCheckboxButton()->setChecked(false);
    panel->applyCheckbox();
    clock.advance(0.15);
    EXPECT_GT(panel->window()->height(), KXEditPanelController::kCompactHeight);
    EXPECT_LT(panel->window()->height(), KXEditPanelController::kSequentialHeight);
    // 0.15 and 0.16 make 0.31, past the end of the animation, so the height is now exact and no
    // longer in between.
    clock.advance(0.16);
    EXPECT_EQ(panel->window()->height(), KXEditPanelController::kCompactHeight);
    EXPECT_EQ(panel->window()->geometry().top(), top);
    EXPECT_FALSE(panel->applyToSelectionInfoLabel()->isVisibleTo(panel->window()));
    panel->applyToSelectionCheckboxButton()->setChecked(true);
    panel->applyCheckbox();
    clock.advance(0.31);
    EXPECT_EQ(panel->window()->height(), KXEditPanelController::kSequentialHeight);
    EXPECT_TRUE(panel->sequentialSuffixTextField()->isVisibleTo(panel->window()));
    panel->cancel();
}
