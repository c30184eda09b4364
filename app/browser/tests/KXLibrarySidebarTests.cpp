/*
 * Drives the library sidebar, with its jobs and volumes list, project row and folder outline,
 * through real mouse events and its controllers. A choice in one list must become the current
 * folder, clear the other lists, switch the main view and be written to the defaults, from which a
 * later sidebar restores it. The lists share one selection controller, and the main view index
 * lives in a shared controller that outlasts each test. Tests that depend on stored values
 * therefore write them before they build the sidebar. The final test checks revealing a version
 * and queuing copies.
 */
#include "app/browser/KXCurrentProjectTableViewController.h"
#include "app/browser/KXFolderOutlineView.h"
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXJobsAndVolumesTableViewController.h"
#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXLibraryViewController.h"
#include "app/browser/KXTableView.h"
#include "app/browser/tests/KXSidebarTestSupport.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/shell/KXMainTabController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"
#include "shared/media/KXMediaBinOperations.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Projects Alpha (bin "Day 1" with two clips) and Beta (bin "Day 2"), a fresh defaults file.
struct KXSidebarTest : public ::testing::Test
{
    KXSidebarTest()
        : defaults(QDir(KPFolders::makeTemporaryFolder(QStringLiteral("sidebar"))).filePath(QStringLiteral("defaults.plist")))
    {
        KDManagedObjectContext* c = library.library.context.get();
        alpha = library.insertProject(QStringLiteral("Alpha"));
        beta = library.insertProject(QStringLiteral("Beta"));
        day1 = XMManagedObjectContext::insertNewMediaBinWithParent(c, alpha, QStringLiteral("Day 1"));
        day2 = XMManagedObjectContext::insertNewMediaBinWithParent(c, beta, QStringLiteral("Day 2"));
        library.insertClip(day1);
        library.insertClip(day1);
        c->save();
        // The main tab controller is shared by the whole process. Starting at 1, a view no test
        // expects, means that a later 0, 5 or 6 was really set by the sidebar.
        KXMainTabController::sharedController().setMainTabViewIndex(1);
    }
    // Kept out of the constructor because the sidebar restores its selection while it is being set
    // up, so a test may need to fill the defaults first. The size and show() give the rows real
    // rectangles to click on.
    void makeSidebar()
    {
        sidebar = std::make_unique<KXLibraryViewController>(library.selection, &defaults);
        sidebar->view()->resize(300, 600);
        sidebar->view()->show();
    }
    KXTableView* jobsTable() const { return sidebar->jobsAndVolumesTableViewController()->tableView(); }
    KXTableView* projectTable() const { return sidebar->currentProjectTableViewController()->tableView(); }
    KXFolderTreeController& tree() const { return sidebar->folderViewController()->folderTreeController(); }
    // Presses the middle of the row's first cell. The events go to the viewport because the
    // rectangle is in viewport coordinates.
    static void press(KXTableView* table, int row)
    {
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    }
    static int mainView() { return KXMainTabController::sharedController().mainTabViewIndex(); }
    bool jobsListCleared() const { return sidebar->jobsAndVolumesTableViewController()->selectedRow() == -1; }
    // Looks at both the tree controller and the view's own selection, since one could be cleared
    // while the other still shows a row.
    bool outlineCleared() const
    {
        return tree().selectedFolders().isEmpty() &&
               sidebar->folderViewController()->outlineView()->selectionModel()->selectedRows().isEmpty();
    }
    QString storedFolder() const { return defaults.stringForKey(KXSelectedFolderUIDKey); }
    QString storedProject() const { return defaults.stringForKey(KXSelectedProjectUIDKey); }

    KXVolumesTestLibrary library;
    KPUserDefaults defaults;
    KXFolderRef alpha, beta, day1, day2;
    std::unique_ptr<KXLibraryViewController> sidebar;
};

} // namespace

TEST_F(KXSidebarTest, AFirstLaunchOpensTheFirstProjectItself)
{
    makeSidebar();
    EXPECT_EQ(library.selection->currentProject(), alpha);
    // With nothing stored, the folder chosen is the project itself and not its first bin.
    EXPECT_EQ(library.selection->currentFolder(), alpha);
    EXPECT_TRUE(sidebar->currentProjectTableViewController()->isRowSelected());
    EXPECT_EQ(mainView(), 0);
    EXPECT_EQ(tree().projectFolder(), alpha);
}

TEST_F(KXSidebarTest, AStoredFolderThatWasDeletedRestoresTheStoredProject)
{
    // The bin is saved once so that it really existed, its uid is stored, and then it is deleted
    // and saved again. The sidebar thus finds a uid that leads to no folder.
    const KXFolderRef gone =
        XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), beta, QStringLiteral("Gone"));
    library.library.context->save();
    defaults.setString(beta->uid(), KXSelectedProjectUIDKey);
    defaults.setString(gone->uid(), KXSelectedFolderUIDKey);
    library.library.context->deleteObject(gone);
    library.library.context->save();
    makeSidebar();
    // Beta is the second project, so this result can only come from the stored project and not
    // from the first-launch choice.
    EXPECT_EQ(library.selection->currentProject(), beta);
    EXPECT_EQ(library.selection->currentFolder(), beta);
}

TEST_F(KXSidebarTest, ThePressedProjectRowBecomesTheCurrentFolder)
{
    makeSidebar();
    tree().setSelectedFolders({day1});
    ASSERT_EQ(library.selection->currentFolder(), day1);
    // Pressing Jobs first takes the selection away from the project row and switches the main
    // view. The press on the project row then has something to change back.
    press(jobsTable(), 0);
    press(projectTable(), 0);
    EXPECT_EQ(library.selection->currentFolder(), alpha);
    EXPECT_EQ(mainView(), 0);
    EXPECT_TRUE(outlineCleared());
    EXPECT_TRUE(jobsListCleared());
    EXPECT_TRUE(sidebar->currentProjectTableViewController()->isRowSelected());
    EXPECT_EQ(storedFolder(), alpha->uid());
    EXPECT_EQ(storedProject(), alpha->uid());
}

TEST_F(KXSidebarTest, TheProjectRowsMenuIsTheCurrentProjectsWhereverTheClickLands)
{
    makeSidebar();
    // One point lies in the middle of the row, the other is a fixed spot near the left edge. Both
    // must give the same kind of menu.
    for (const QPoint& at : {projectTable()->visualRect(projectTable()->model()->index(0, 0)).center(), QPoint(5, 30)}) {
        const QMenu* menu = projectTable()->menuForEvent(at);
        ASSERT_TRUE(menu);
        // Three creation items, a separator and the seven common entries make 11.
        EXPECT_EQ(menu->actions().size(), 11);
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("New Folder"));
    }
    EXPECT_EQ(jobsTable()->menuForEvent(jobsTable()->visualRect(jobsTable()->model()->index(0, 0)).center()), nullptr);
}

TEST_F(KXSidebarTest, TheJobsAndVolumesRowsSwitchTheMainView)
{
    makeSidebar();
    // Starts from a selected bin, so that a cleared outline is the result of the press and not the
    // initial state.
    tree().setSelectedFolders({day1});
    const struct
    {
        int row;
        KXFolderRef folder;
        // Row 0 comes up twice, with view 5 both times, to show that switching back from the
        // volumes view works as well.
        int view;
    } cases[] = {
        {0, library.fixedFolders.jobs, 5}, {1, library.fixedFolders.volumesRoot, 6}, {0, library.fixedFolders.jobs, 5}};
    for (const auto& c : cases) {
        press(jobsTable(), c.row);
        EXPECT_EQ(library.selection->currentFolder(), c.folder) << c.row;
        EXPECT_EQ(mainView(), c.view) << c.row;
        EXPECT_TRUE(outlineCleared()) << c.row;
        EXPECT_FALSE(sidebar->currentProjectTableViewController()->isRowSelected()) << c.row;
        EXPECT_EQ(sidebar->jobsAndVolumesTableViewController()->selectedRow(), c.row);
        EXPECT_EQ(storedFolder(), c.folder->uid()) << c.row;
    }
    // The jobs and volumes folders belong to no project, so choosing them replaces the stored
    // folder but leaves the stored project alone.
    EXPECT_EQ(storedProject(), alpha->uid());
}

TEST_F(KXSidebarTest, AnOutlineChoiceClearsTheOtherListsAndIsStored)
{
    makeSidebar();
    // Gives the jobs and volumes list a selected row that the click in the outline then has to
    // clear.
    press(jobsTable(), 1);
    // A click on the outline's row goes through the tree controller.
    KXFolderOutlineView* outline = sidebar->folderViewController()->outlineView();
    // The outline starts with the project's children, not with the project, so its first top-level
    // row is the bin. The assertion makes sure the click lands on the intended row.
    const QModelIndex dayIndex = outline->model()->index(0, 0);
    ASSERT_EQ(dayIndex.data().toString(), QStringLiteral("Day 1"));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(dayIndex).center());
    EXPECT_EQ(library.selection->currentFolder(), day1);
    EXPECT_EQ(mainView(), 0);
    EXPECT_TRUE(jobsListCleared());
    EXPECT_FALSE(sidebar->currentProjectTableViewController()->isRowSelected());
    EXPECT_EQ(storedFolder(), day1->uid());

    // A project's volumes folder shows the volumes view.
    const KXFolderRef volumes = KXVolumesTestLibrary::childOfType(alpha, KXFolderTypeVolumes);
    tree().setSelectedFolders({volumes});
    // The same main view as for the second row of the jobs and volumes list.
    EXPECT_EQ(mainView(), 6);
    EXPECT_EQ(storedFolder(), volumes->uid());

    // Clearing the outline changes nothing of the sidebar's: the stored choice stays, no other
    // list takes the selection.
    tree().clearFolderSelection();
    EXPECT_EQ(storedFolder(), volumes->uid());
    EXPECT_TRUE(jobsListCleared());
    EXPECT_FALSE(sidebar->currentProjectTableViewController()->isRowSelected());
}

TEST_F(KXSidebarTest, ASecondSidebarOnTheSameDefaultsRestoresProjectAndFolder)
{
    makeSidebar();
    library.selection->setCurrentProject(beta);
    library.selection->selectFolder(day2);
    ASSERT_EQ(library.selection->currentFolder(), day2);
    EXPECT_EQ(storedFolder(), day2->uid());
    EXPECT_EQ(storedProject(), beta->uid());
    // The first sidebar is gone before the second is built, so it can no longer react to the
    // selection or write to the defaults.
    sidebar.reset();

    // The new selection controller has not been given beta or day2, so finding them there proves
    // that they came from the defaults.
    auto selection = std::make_shared<KXSelectionController>(library.library.context);
    selection->initSingleton();
    KXLibraryViewController second(selection, &defaults);
    EXPECT_EQ(selection->currentProject(), beta);
    EXPECT_EQ(selection->currentFolder(), day2);
}

TEST_F(KXSidebarTest, TheActionsRevealAVersionAndDuplicateVersionsIntoTheFirstOnesBin)
{
    makeSidebar();
    const QList<KXVideoVersionRef> versions = day1->mediaBinInfo()->videoVersions();
    ASSERT_EQ(versions.size(), 2);
    KXLibraryActionsController& actions = *sidebar->libraryActionsController();
    // Nothing was selected in the tree beforehand. The call has to find the version's bin by
    // itself, select it in the tree and narrow the selected versions to this one.
    actions.revealVersionInProjectTree(versions[1]);
    EXPECT_EQ(library.selection->currentFolder(), day1);
    EXPECT_EQ(library.selection->selectedVersions(), QList<KXVersionRef>{versions[1]});
    EXPECT_EQ(tree().selectedFolders(), QList<KXFolderRef>{day1});

    library.insertClip(day2);
    // The versions come from different bins, with the one from day1 first. That order decides the
    // target, so the copy of day2's version also goes to day1.
    const QList<KXVersionRef> both{versions[0], day2->mediaBinInfo()->videoVersions().first()};
    KXQueuedOperations queued;
    actions.submitVideoVersionDuplicateOperations(both);
    // Both versions are handled by a single queued operation, which carries the source IDs in the
    // order they were given.
    ASSERT_EQ(queued.added(), QStringList{QStringLiteral("KXCopyVersionsToMediaBinOperation")});
    const auto copy = std::dynamic_pointer_cast<KXCopyVersionsToMediaBinOperation>(queued.queue.operations().last());
    EXPECT_EQ(copy->mediaBinID(), day1->mediaBinInfo()->objectID());
    EXPECT_EQ(copy->sourceVideoVersionIDs(), (KXObjectIDList{both[0]->objectID(), both[1]->objectID()}));
    // An empty list queues nothing, so the count stays at one.
    actions.submitVideoVersionDuplicateOperations({});
    EXPECT_EQ(queued.added().size(), 1);
}
