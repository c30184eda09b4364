/*
 * Drives the history list, the queue list and the centre that holds them both, offscreen, over a
 * fixture library of queued and finished jobs. Most tests act as a user would, through outlines,
 * headers, search field and buttons, then read the result from the outline model, the tree
 * controller or the shared selection controller. The lists meet in that controller, so a selection
 * made in one is checked for its effect on the other. Changes to jobs reach the lists after a turn
 * of the event loop, which is why tests process events before counting rows. Filters, sorting and
 * dividers go to the user defaults, and tests build a second controller to see them restored.
 */
#include "app/activity/KXActivityOutlineView.h"
#include "app/activity/KXActivityViewDisplay.h"
#include "app/activity/KXMasterActivityViewController.h"
#include "app/activity/KXWorkOutlineModel.h"
#include "app/activity/tests/KXWorkSelectionTestFixture.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXVolume.h"
#include "platform/ui/KPSplitView.h"
#include "platform/ui/KPTabBar.h"
#include "platform/ui/KPTreeController.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

// Titles come back in the menu's order. The flags are appended to the caller's list without
// clearing it, so flag and title positions match if the list came in empty.
QStringList kxMenuTitles(const QMenu* menu, QList<bool>* enabled = nullptr)
{
    QStringList titles;
    for (const QAction* action : menu->actions()) {
        titles.append(action->text());
        if (enabled)
            enabled->append(action->isEnabled());
    }
    return titles;
}

// Both lists over the fixture, shown offscreen so that rows have places.
struct KXActivityListsTest : public KXWorkSelectionTest
{
    // Runs once the base fixture and both lists exist. Each view needs a size and must be shown
    // before its rows have rectangles, and processing events lets the pending layout finish before
    // a test asks for a position.
    KXActivityListsTest()
    {
        for (KXAbstractWorkViewController* list :
             {static_cast<KXAbstractWorkViewController*>(&history), static_cast<KXAbstractWorkViewController*>(&queueList)}) {
            list->view()->resize(900, 700);
            list->view()->show();
        }
        QApplication::processEvents();
    }
    // The top-level model index of the job in the list; invalid when it is not listed.
    static QModelIndex indexOf(KXAbstractWorkViewController& list, const KXActivityJobRef& job)
    {
        // Compares object identity over the top-level rows, so a task gives an invalid index even
        // when its job is expanded. The result is good until the list refetches, after which the
        // job has to be looked up again.
        KXWorkOutlineModel* model = list.outlineModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (kpObjectFromValue(list.outlineView()->nodeForIndex(index)->representedObject()) == job)
                return index;
        }
        return {};
    }
    // Scrolls first because the point is in viewport coordinates: the centre of a row scrolled out
    // of sight would lie outside the viewport, and a menu event there would miss the row.
    static QPoint pointOf(KXAbstractWorkViewController& list, const QModelIndex& index)
    {
        list.outlineView()->scrollTo(index);
        return list.outlineView()->visualRect(index).center();
    }
    // Hands the whole selection over in one call, so the outline goes from the old selection to
    // the new one in one step instead of reporting partial selections. The Rows flag widens each
    // index to its full row.
    static void select(KXAbstractWorkViewController& list, const QList<QModelIndex>& indexes)
    {
        QItemSelection selection;
        for (const QModelIndex& index : indexes)
            selection.select(index, index);
        list.outlineView()->selectionModel()->select(selection,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Both lists are built after the base fixture and destroyed before it, so the library and its
    // jobs outlive the controllers that show them.
    KXWorkHistoryViewController history;
    KXWorkQueueViewController queueList;
};

// Checks what each list shows at first, then follows selections into the shared controller and
// across to the other list, and ends with the history's search.
TEST_F(KXActivityListsTest, ListsShowTheirJobsAndHandTheirSelectionOver)
{
    EXPECT_EQ(history.outlineModel()->rowCount(), 9);
    EXPECT_EQ(queueList.outlineModel()->rowCount(), 3);
    EXPECT_TRUE(queueList.advancedControlsBox()->isHidden()) << "the queue has no scope bar";
    EXPECT_FALSE(history.advancedControlsBox()->isHidden());
    EXPECT_EQ(history.scopeBar()->numberOfGroups(), 3);
    QHeaderView* queueHeader = queueList.outlineView()->header();
    for (const QString& column : KXWorkQueueViewController::hiddenColumnIdentifiers())
        EXPECT_TRUE(queueHeader->isSectionHidden(KXWorkOutlineModel::columnOfIdentifier(column))) << column.toStdString();
    for (const char* column : {"remainingTime", "scheduledDate"})
        EXPECT_TRUE(history.outlineView()->header()->isSectionHidden(KXWorkOutlineModel::columnOfIdentifier(column)));
    // Descending by finish date puts the latest finished job in row 0, which the test of a job
    // moving to the history counts on.
    EXPECT_EQ(history.treeController().sortDescriptors().value(0).key(), QStringLiteral("finishDate"));
    EXPECT_FALSE(history.treeController().sortDescriptors().value(0).ascending());

    select(history, {indexOf(history, failedJobs[2])});
    EXPECT_EQ(controller->selectedWorkItems(), QVariantList{kpObjectValue(failedJobs[2])});
    EXPECT_EQ(controller->currentSelectedPart(), KXWorkSelectionController::HistoryPart);
    // Taking the selection in the queue switches the part from 0 to 1 and empties the history. The
    // outline's selection and the tree controller's are checked separately, since one could be
    // cleared while the other still held the old job.
    select(queueList, {indexOf(queueList, queue[2])});
    EXPECT_EQ(controller->currentSelectedPart(), KXWorkSelectionController::QueuePart);
    EXPECT_TRUE(history.outlineView()->selectionModel()->selectedRows().isEmpty()) << "the other list lets go";
    EXPECT_TRUE(history.treeController().selectedObjects().isEmpty());
    // If an empty selection were passed on, the list that lets go could wipe the item the other
    // list has just set. The controller therefore keeps queue[2] and part 1 even though no row is
    // selected now.
    queueList.outlineView()->selectionModel()->clearSelection();
    EXPECT_EQ(controller->selectedWorkItems(), QVariantList{kpObjectValue(queue[2])}) << "an empty selection is kept out";
    EXPECT_EQ(controller->currentSelectedPart(), KXWorkSelectionController::QueuePart);

    history.searchField()->setText(QStringLiteral("OffloadJob"));
    EXPECT_EQ(history.outlineModel()->rowCount(), 0) << "the offload is still queued";
    // The search matches the kind of a job and ignores case: the lower-case text finds the single
    // render job among the nine rows, and clearing the field brings the nine back.
    history.searchField()->setText(QStringLiteral("renderjob"));
    EXPECT_EQ(history.outlineModel()->rowCount(), 1);
    history.searchField()->clear();
    EXPECT_EQ(history.outlineModel()->rowCount(), 9);

    // The names are folded once; a renamed task is found by its new name.
    history.searchField()->setText(QStringLiteral("B002"));
    // No row matches before the renaming, so the hit further down can come from nothing but the
    // new name.
    EXPECT_EQ(history.outlineModel()->rowCount(), 0);
    // The name holds a letter outside ASCII, hence fromUtf8. Saving before the next search lets
    // the change reach the list, which must then drop the folded name it had kept for this task.
    succeededJobs[1]->children().value(0)->setName(QString::fromUtf8("B002C001_é.mov"));
    ASSERT_TRUE(library.context->save());
    // Case and accents are both folded: the search text becomes b002c001_e and the name becomes
    // b002c001_e.mov, so one contains the other.
    history.searchField()->setText(QStringLiteral("b002c001_E"));
    EXPECT_EQ(history.outlineModel()->rowCount(), 1);
    history.searchField()->clear();
}

// Finishes a queued job while another job is selected and expanded in the history. The refetch
// inserts a row above that job, and its selection and expansion must follow the job, not the row
// number.
TEST_F(KXActivityListsTest, AFinishedJobMovesToTheHistoryAndListedRowsKeepSelectionAndExpansion)
{
    const QModelIndex failed = indexOf(history, failedJobs[1]);
    select(history, {failed});
    history.outlineView()->expand(failed);
    queue[0]->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    // A finish date one minute ahead sorts after those of jobs finished up to now, so under the
    // descending order the job lands in row 0.
    queue[0]->setFinishDate(QDateTime::currentDateTimeUtc().addSecs(60));
    ASSERT_TRUE(library.context->save());
    // The update merely schedules the refetch. The lists change when the event loop runs on the
    // next line: the history goes from 9 to 10 rows and the queue from 3 to 2.
    KXWorkStateController::sharedController().didUpdateWorkStatus();
    QApplication::processEvents();
    EXPECT_EQ(history.outlineModel()->rowCount(), 10);
    EXPECT_EQ(queueList.outlineModel()->rowCount(), 2);
    EXPECT_EQ(indexOf(history, queue[0]).row(), 0) << "newest finished first";
    // The index taken before the refetch no longer names the right row, since the new row 0 pushed
    // the others down by one, so the job is looked up again.
    const QModelIndex moved = indexOf(history, failedJobs[1]);
    EXPECT_TRUE(history.outlineView()->selectionModel()->isRowSelected(moved.row(), {}));
    EXPECT_TRUE(history.outlineView()->isExpanded(moved));
    EXPECT_EQ(history.treeController().selectedObjects(), QVariantList{kpObjectValue(failedJobs[1])});
}

// The first history list is still alive when the second is made, so sort order and expansion must
// be stored when they change, not when a list is destroyed.
TEST_F(KXActivityListsTest, SortOrderAndExpandedRowsOutliveTheList)
{
    QHeaderView* header = history.outlineView()->header();
    header->setSortIndicator(KXWorkOutlineModel::columnOfIdentifier(QStringLiteral("jobType")), Qt::AscendingOrder);
    EXPECT_EQ(history.treeController().sortDescriptors().value(0).key(), QStringLiteral("jobType"));
    history.outlineView()->expand(indexOf(history, failedJobs[0]));
    // The same header change is made on the queue to show the contrast: a history opened later
    // sorts by jobType, while a queue opened later is back at creationDate.
    queueList.outlineView()->header()->setSortIndicator(KXWorkOutlineModel::columnOfIdentifier(QStringLiteral("jobType")),
                                                        Qt::AscendingOrder);
    KXWorkHistoryViewController reopened;
    EXPECT_EQ(reopened.treeController().sortDescriptors().value(0).key(), QStringLiteral("jobType"));
    EXPECT_TRUE(reopened.treeController().sortDescriptors().value(0).ascending());
    EXPECT_TRUE(reopened.outlineView()->isExpanded(indexOf(reopened, failedJobs[0])));
    KXWorkQueueViewController reopenedQueue;
    EXPECT_EQ(reopenedQueue.treeController().sortDescriptors().value(0).key(), QStringLiteral("creationDate"))
        << "the queue is always newest first";
}

// Covers which rows a context click selects and how the menu's titles and enabling follow from
// that selection.
TEST_F(KXActivityListsTest, ContextMenuSelectsTheClickedRowAndOffersTheListsActions)
{
    KXActivityOutlineView* outline = history.outlineView();
    EXPECT_EQ(outline->menuForEvent(QPoint(10, outline->viewport()->height() - 2)), nullptr) << "below the last row";

    const QModelIndex first = indexOf(history, failedJobs[0]);
    const QModelIndex second = indexOf(history, failedJobs[1]);
    // Another job is selected first, so that a click on the second failed job visibly has to
    // replace the selection.
    select(history, {indexOf(history, succeededJobs[3])});
    QMenu* menu = outline->menuForEvent(pointOf(history, second));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(outline->selectionModel()->selectedRows(), QModelIndexList{second}) << "the clicked row alone";
    // Selecting the one unread job read it.
    EXPECT_EQ(kxMenuTitles(menu), (QStringList{"Restart All Subtasks", "Restart Only Failed Subtasks", "Mark as Unread"}));

    // Of the two failed jobs one has been read by the click above and the other has not. A mixed
    // selection offers Mark as Read, and triggering it must leave both read.
    select(history, {first, second});
    menu = outline->menuForEvent(pointOf(history, second));
    EXPECT_EQ(outline->selectionModel()->selectedRows().size(), 2) << "a selected row keeps the whole selection";
    EXPECT_EQ(kxMenuTitles(menu).last(), QStringLiteral("Mark as Read")) << "a read and an unread job";
    menu->actions().last()->trigger();
    EXPECT_TRUE(isRead(failedJobs[0]) && isRead(failedJobs[1])) << "the unread one marked";

    // Both of these jobs count as read, so the last item offers the opposite.
    select(history, {indexOf(history, succeededJobs[0]), indexOf(history, succeededJobs[1])});
    menu = outline->menuForEvent(pointOf(history, indexOf(history, succeededJobs[0])));
    EXPECT_EQ(kxMenuTitles(menu).last(), QStringLiteral("Mark as Unread"));

    // The job has to be expanded before its task has a place on screen to click. A task alone
    // still gets the history's three items, each of them disabled.
    const QModelIndex job = indexOf(history, succeededJobs[2]);
    outline->expand(job);
    QList<bool> enabled;
    menu = outline->menuForEvent(pointOf(history, history.outlineModel()->index(0, 0, job)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(kxMenuTitles(menu, &enabled).size(), 3) << "a task alone";
    EXPECT_EQ(enabled, (QList<bool>{false, false, false}));

    menu = queueList.outlineView()->menuForEvent(pointOf(queueList, indexOf(queueList, queue[1])));
    // The flags of the previous menu must go, because the helper appends: without this the list
    // would hold three false values before the true one.
    enabled.clear();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(kxMenuTitles(menu, &enabled), QStringList{"Abort All Subtasks"});
    EXPECT_EQ(enabled, QList<bool>{true});
}

// Checks the drawing rules by calling the outline's delegate methods directly, then confirms that
// the outline itself uses the computed height.
TEST_F(KXActivityListsTest, RowsAreStripedByJobAndSizedByTheirLines)
{
    KXActivityOutlineView& outline = *history.outlineView();
    const QColor background = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    ASSERT_TRUE(background.isValid());
    KPTreeNode* root = history.treeController().arrangedRoot();
    // Top-level row 1 gets the brighter stripe and row 0 the plain background. The raw node
    // pointers belong to the tree, so they are good only while it is not rebuilt.
    KPTreeNode* odd = root->childNodes()[1].get();
    EXPECT_EQ(history.outlineViewColorOfRowByItem(outline, root->childNodes()[0].get()), background);
    EXPECT_EQ(history.outlineViewColorOfRowByItem(outline, nullptr), background) << "below the last row";
    const QColor brighter = history.outlineViewColorOfRowByItem(outline, odd);
    EXPECT_GT(brighter.valueF(), background.valueF());
    ASSERT_FALSE(odd->childNodes().isEmpty());
    EXPECT_EQ(history.outlineViewColorOfRowByItem(outline, odd->childNodes()[0].get()), brighter) << "its job's stripe";

    // The column decides what is filled in: jobType sets the text colour, white for a job and
    // darker for a task, and progress sets the bar height, 17 for a job and 10 for a task.
    KXWorkCellAppearance jobCell, taskCell, jobBar, taskBar;
    history.outlineViewWillDisplayCell(outline, jobCell, QStringLiteral("jobType"), odd);
    history.outlineViewWillDisplayCell(outline, taskCell, QStringLiteral("jobType"), odd->childNodes()[0].get());
    history.outlineViewWillDisplayCell(outline, jobBar, QStringLiteral("progress"), odd);
    history.outlineViewWillDisplayCell(outline, taskBar, QStringLiteral("progress"), odd->childNodes()[0].get());
    EXPECT_EQ(jobCell.textColor, QColor(Qt::white));
    EXPECT_LT(taskCell.textColor.valueF(), 1.0);
    EXPECT_EQ(jobBar.progressBarHeight, 17.0f);
    EXPECT_EQ(taskBar.progressBarHeight, 10.0f);

    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setLabel(QStringLiteral("Shuttle"));
    volume->setMountPath(QStringLiteral("/media/korvane-tests/Shuttle"));
    const auto destination = [&](const QString& path) {
        auto destination = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        destination->setVolumeInfo(volume);
        destination->setRelativePath(path);
        return destination;
    };
    // A job's lines come from its destination paths, a task's from its resolved ones. Four lines
    // give 86 and three give 66, 20 apart; a single line gives 48, more than the 26 that this step
    // alone would leave.
    auto fourWay = std::dynamic_pointer_cast<KXCopyJob>(succeededJobs[0]);
    for (const char* path : {"A/", "B/", "C/", "D/"})
        fourWay->addDestinationPathsObject(destination(QLatin1String(path)));
    auto oneWay = std::dynamic_pointer_cast<KXCopyJob>(succeededJobs[1]);
    oneWay->addDestinationPathsObject(destination(QStringLiteral("A/")));
    auto task = std::dynamic_pointer_cast<KXCopyTask>(succeededJobs[2]->children().value(0));
    task->setName(QStringLiteral("A001.mov"));
    for (const char* path : {"A/X_A001.mov", "B/Y_A001.mov", "C/Z_A001.mov"})
        task->addResolvedDestinationPathsObject(destination(QLatin1String(path)));
    EXPECT_EQ(history.heightOfRowByItem(fourWay), 86.0);
    EXPECT_EQ(history.heightOfRowByItem(oneWay), 48.0);
    EXPECT_EQ(history.heightOfRowByItem(task), 66.0);
    // The outline keeps row heights from its last layout, so it must be laid out again before it
    // shows the 86 that the new destinations call for.
    history.outlineView()->doItemsLayout();
    EXPECT_EQ(history.outlineView()->visualRect(indexOf(history, fourWay)).height(), 86) << "the outline's own row";
}

// moveSection takes visual places. The two refused moves must be undone completely, because the
// last one counts on the destination column still standing at place 2 before it goes to 4.
TEST_F(KXActivityListsTest, TheFirstTwoColumnsStayInPlace)
{
    QHeaderView* header = history.outlineView()->header();
    const int readMark = KXWorkOutlineModel::columnOfIdentifier(QStringLiteral("readMark"));
    const int destination = KXWorkOutlineModel::columnOfIdentifier(QStringLiteral("destination"));
    header->moveSection(0, 4);
    EXPECT_EQ(header->logicalIndex(0), readMark) << "column 0 cannot move";
    header->moveSection(5, 1);
    EXPECT_EQ(header->visualIndex(KXWorkOutlineModel::columnOfIdentifier(QStringLiteral("jobType"))), 1)
        << "nor can another column take place 1";
    header->moveSection(2, 4);
    EXPECT_EQ(header->visualIndex(destination), 4) << "the others move freely";
}

// The groups combine: of nine rows, Failed in group 1 leaves three, and Unread in group 0 then
// leaves two of those. One choice is made by code and the other by a click, and both must filter
// and be stored.
TEST_F(KXActivityListsTest, ScopeBarChoicesFromCodeAreAppliedLikeClicks)
{
    KXScopeBar& bar = *history.scopeBar();
    EXPECT_EQ(bar.itemIdentifiers(2), KXWorkHistoryViewController::scopeBarItems()[2]);
    bar.setSelected(true, QStringLiteral("Failed"), 1);
    EXPECT_EQ(bar.selectedItem(1), QStringLiteral("Failed"));
    EXPECT_EQ(history.outlineModel()->rowCount(), 3);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXWorkHistoryViewController::KXWorkHistoryStateFilterKey),
              QStringLiteral("Failed"));
    bar.setSelected(true, QStringLiteral("Sometimes"), 1);
    EXPECT_EQ(bar.selectedItem(1), QStringLiteral("Failed")) << "an unknown item changes nothing";
    bar.buttonForItem(QStringLiteral("Unread"), 0)->click();
    EXPECT_EQ(history.outlineModel()->rowCount(), 2);
    {
        // A second list made while the first is alive reads both choices back from the user
        // defaults. The inner scope ends it before the groups are reset.
        KXWorkHistoryViewController restored;
        EXPECT_EQ(restored.scopeBar()->selectedItem(0), QStringLiteral("Unread"));
        EXPECT_EQ(restored.scopeBar()->selectedItem(1), QStringLiteral("Failed"));
    }
    // The choices are written to the user defaults, where a list made later would pick them up and
    // start out filtered, so both groups go back to All.
    bar.setSelected(true, QStringLiteral("All"), 0);
    bar.setSelected(true, QStringLiteral("All"), 1);
}

// The three unfinished states share the running colour and each finished state has its own. The
// job is asked through its key and the task through the display function, so both routes are
// checked against the theme.
TEST(KXActivityStatusColorTest, StatesGiveTheThemesStatusColours)
{
    KXLibraryFixture library;
    const struct
    {
        KXWorkStateRef state;
        QString key;
    } cases[] = {
        {KXWorkState::unscheduledWorkState(), KXColorKeyJobStatusBackgroundRunning},
        {KXWorkState::scheduledWorkState(), KXColorKeyJobStatusBackgroundRunning},
        {KXWorkState::startedWorkState(), KXColorKeyJobStatusBackgroundRunning},
        {KXWorkState::finishedSuccessfullyWorkState(), KXColorKeyJobStatusBackgroundSucceeded},
        {KXWorkState::finishedUnsuccessfullyWorkState(), KXColorKeyJobStatusBackgroundFailed},
    };
    for (const auto& c : cases) {
        const auto [job, task] =
            kxInsertJob(library.context.get(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), c.state->identifier());
        const QColor expected = KIColorizer::colorForIdentifier(c.key).value<QColor>();
        // Two invalid colours compare equal, so without this check a colour missing from the theme
        // could let the comparisons below pass.
        ASSERT_TRUE(expected.isValid()) << c.key.toStdString();
        EXPECT_EQ(job->valueForKey(QStringLiteral("statusColor")).value<QColor>(), expected) << c.key.toStdString();
        EXPECT_EQ(KXActivityViewDisplay::statusColor(*task), expected) << c.key.toStdString();
    }
    const auto task = kxInsertJob(library.context.get(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                                  KXWorkState::startedWorkState()->identifier())
                          .second;
    // An invalid value means that the task has no children to offer at all; an empty list would
    // still be a valid value.
    EXPECT_FALSE(task->valueForKey(QStringLiteral("children")).isValid()) << "a task is a leaf";
    EXPECT_FALSE(task->valueForKey(QStringLiteral("activityIcon")).isValid());
}

// Has no lists of its own, unlike the fixture above, since the centre under test makes its own
// pair and a second pair would share the same selection controller.
struct KXActivityCentreTest : public KXWorkSelectionTest
{
};

// Follows the detail area from its collapsed default through opening and toggling to a second
// centre that finds it open. The stored dividers are removed at both ends, so the test starts from
// the default layout and leaves none behind.
TEST_F(KXActivityCentreTest, LaysOutItsListsAndPersistsTheDividers)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KXMasterActivityViewController::KXActivitySplitViewAutosaveKey);
    QByteArray saved;
    {
        KXMasterActivityViewController centre;
        centre.view()->resize(900, 700);
        centre.awakeFromNib();
        centre.view()->show();
        QApplication::processEvents();
        KPSplitView& split = *centre.splitView();
        EXPECT_EQ(split.extentOfSubview(centre.workQueueViewContainer()), 100.0) << "divider 0 as far as it goes";
        EXPECT_TRUE(split.isSubviewCollapsed(centre.detailViewContainer()));
        EXPECT_EQ(centre.workHistoryViewController()->view()->parentWidget(), centre.workHistoryViewContainer());
        EXPECT_EQ(centre.workQueueViewController()->view()->parentWidget(), centre.workQueueViewContainer());

        KPTabBar& tabs = *centre.tabBar();
        ASSERT_EQ(tabs.count(), 4);
        EXPECT_EQ(tabs.selectedIndex(), 1);
        EXPECT_EQ(tabs.item(1).toolTip, QStringLiteral("Table View"));
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(tabs.isItemEnabled(i));
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.itemRect(3).center());
        EXPECT_EQ(tabs.selectedIndex(), 1) << "the strip does not react to clicks";

        // Opening the detail takes room from the two lists, but the queue keeps at least 100 and
        // the history at least 70. The dividers are stored at once, while the centre is still
        // alive.
        centre.detailViewButton()->click();
        EXPECT_FALSE(split.isSubviewCollapsed(centre.detailViewContainer()));
        EXPECT_GE(split.extentOfSubview(centre.workQueueViewContainer()), 100.0) << "the minimum sizes hold";
        EXPECT_GE(split.extentOfSubview(centre.workHistoryViewContainer()), 70.0);
        saved = defaults.dataForKey(KXMasterActivityViewController::KXActivitySplitViewAutosaveKey);
        EXPECT_FALSE(saved.isEmpty());

        KPTestClock clock;
        centre.viewWillBecomeActive({});
        EXPECT_TRUE(centre.workHistoryViewController()->hasMarkAsReadTimer()) << "activation reaches the history";
        centre.viewWillBecomeInactive({});
        EXPECT_FALSE(centre.workHistoryViewController()->hasMarkAsReadTimer());
        centre.triggerDetailView();
        EXPECT_TRUE(split.isSubviewCollapsed(centre.detailViewContainer()));
        // Toggles back to open on purpose. Collapsed is the default, so a reopened centre with the
        // detail showing must have read the stored dividers.
        centre.triggerDetailView();
    }
    KXMasterActivityViewController reopened;
    reopened.view()->resize(900, 700);
    reopened.awakeFromNib();
    EXPECT_FALSE(reopened.splitView()->isSubviewCollapsed(reopened.detailViewContainer())) << "the stored dividers";
    defaults.removeObjectForKey(KXMasterActivityViewController::KXActivitySplitViewAutosaveKey);
}

} // namespace
