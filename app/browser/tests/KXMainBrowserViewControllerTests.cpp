/*
 * Drives the browser controller through its four panes, numbered 0 statistics, 1 table, 2
 * collection grid and 3 player, over a small library built for each test. A test opens the browser
 * on a folder, changes the folder or the pane, then reads back the pane index, the stored choice
 * and counts of work done. Those counts are the point of several tests: observers on the two item
 * controllers count how often contents are rebuilt, and updateCount() how often statistics are
 * recomputed. The user defaults and the player controller are shared by the whole process, so the
 * fixture clears its keys on entry and takes the player out of full screen on exit.
 */
#include "app/browser/KXMainBrowserStatisticsViewController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXVersionCollectionView.h"
#include "app/browser/KXVersionCollectionViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "app/info/KXProjectSettingsViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// A project with a bin of two clips and a second such bin; optionally bins of exactly 5000 and
// 5001 versions. Each fixture starts from fresh defaults and counts the contents rebuilt.
struct KXBrowserLibrary
{
    // The browser itself is not made here, only in open(), so that a test can store a pane or add
    // versions in between. The large form inserts 10,001 more versions, which is why only the test
    // of the listing limit asks for it.
    explicit KXBrowserLibrary(bool large = false)
    {
        // A pane stored by an earlier test would otherwise decide where this browser opens, and a
        // leftover clip limit would move the edge between 5000 and 5001.
        for (const char* key :
             {"mainBrowser.tabViewIndex", "alwaysShowOverviewForProjects", "mainBrowser.maxClipsToLoadByDefault"})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        bin = insertNewMediaBinWithParent(c, project, QStringLiteral("Bin"));
        otherBin = insertNewMediaBinWithParent(c, project, QStringLiteral("Other"));
        for (const KXFolderRef& folder : {bin, otherBin})
            for (int i = 0; i < 2; ++i) {
                // Each version gets a clip of its own, so a bin shows two separate items in the
                // grid.
                auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
                insertNewVersionWithResourceOwner(c, clip, folder->mediaBinInfo());
            }
        if (large) {
            // The pairs hold pointers to the members, so the assignment through folder reaches the
            // fixture and not a copy in the list.
            for (auto [folder, count] : {std::pair{&bin5000, 5000}, std::pair{&bin5001, 5001}}) {
                *folder = insertNewMediaBinWithParent(c, project, QString::number(count));
                // One clip is shared by all versions of the bin, so what crosses the limit is the
                // number of versions, not of clips.
                auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
                for (int i = 0; i < count; ++i)
                    insertNewVersionWithResourceOwner(c, clip, (*folder)->mediaBinInfo());
            }
        }
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        stacks = std::make_shared<KXVersionStacksController>(selection);
        stacks->awakeFromNib();
        // Observing begins before open(), so the first fill of a pane is counted too: a bin opened
        // on the collection gives gridRebuilds 1. The callbacks hold this, so the fixture must
        // stay where it was built.
        rebuilds.push_back(kpObserve(stacks->outlineViewTreeController().get(), QStringLiteral("content"), 0,
                                     [this](auto&&...) { ++tableRebuilds; }));
        rebuilds.push_back(kpObserve(stacks->collectionViewItemController().get(), QStringLiteral("content"), 0,
                                     [this](auto&&...) { ++gridRebuilds; }));
    }
    // Runs while the members, the browser among them, still exist, and also when an ASSERT has
    // ended the test early.
    ~KXBrowserLibrary() { player().setIsFullscreen(false); }
    // The browser, opened on the folder.
    KXMainBrowserViewController& open(const KXFolderRef& folder)
    {
        // The folder is set before the browser is built, so the browser opens straight on it
        // instead of opening elsewhere and changing. The reference returned is good until the
        // fixture goes or open() is called again.
        selection->setCurrentFolder(folder);
        browser = std::make_unique<KXMainBrowserViewController>(selection, stacks.get(), &player());
        return *browser;
    }
    static KXPlaybackViewController& player() { return KXPlaybackViewController::sharedController(); }
    static qint64 stored()
    {
        return KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("mainBrowser.tabViewIndex"));
    }
    // Has to come after the fixture is built, since its constructor removes the key, and before
    // open() if it is to choose the opening pane.
    static void store(int index)
    {
        KPUserDefaults::standardUserDefaults().setInteger(index, QStringLiteral("mainBrowser.tabViewIndex"));
    }

    // Members are destroyed from the last to the first: the observations end first, then the
    // browser goes, then the stacks and the selection it was given, and the library last. Keep
    // this order when adding members.
    KXLibraryFixture library;
    KXFolderRef project, bin, otherBin, bin5000, bin5001;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVersionStacksController> stacks;
    // Null until open() is called.
    std::unique_ptr<KXMainBrowserViewController> browser;
    std::vector<KPKeyValueObservation> rebuilds;
    int tableRebuilds = 0;
    int gridRebuilds = 0;
};

} // namespace

TEST(KXMainBrowserViewController, OpeningPaneByFolderAndStoredChoice)
{
    {
        SCOPED_TRACE("first launch, a bin");
        KXBrowserLibrary lib;
        KXMainBrowserViewController& b = lib.open(lib.bin);
        // With nothing stored, a bin opens on the collection.
        EXPECT_EQ(b.tabViewIndex(), 2);
        EXPECT_EQ(b.tabBar()->count(), 4);
        EXPECT_EQ(b.tabBar()->selectedIndex(), 2);
        EXPECT_EQ(lib.gridRebuilds, 1);
    }
    {
        SCOPED_TRACE("a project opens on the statistics, which is not stored");
        KXBrowserLibrary lib;
        KXBrowserLibrary::store(1);
        KXMainBrowserViewController& b = lib.open(lib.project);
        EXPECT_EQ(b.tabViewIndex(), 0);
        // Even when asked for directly, the statistics of a project leave the stored 1 alone, and
        // that 1 is what brings the table back for the bin below.
        b.setTabViewIndex(0);
        EXPECT_EQ(KXBrowserLibrary::stored(), 1);
        lib.selection->setCurrentFolder(lib.bin);
        EXPECT_EQ(b.tabViewIndex(), 1);
    }
    {
        SCOPED_TRACE("a stored player pane opens as the collection");
        KXBrowserLibrary lib;
        KXBrowserLibrary::store(3);
        EXPECT_EQ(lib.open(lib.bin).tabViewIndex(), 2);
    }
    {
        SCOPED_TRACE("5000 versions list, 5001 do not");
        KXBrowserLibrary lib(true);
        KXBrowserLibrary::store(1);
        KXMainBrowserViewController& b = lib.open(lib.bin5000);
        EXPECT_EQ(b.tabViewIndex(), 1);
        // The limit is inclusive: 5000 versions still open in the stored table, while one more
        // sends the browser to the statistics.
        lib.selection->setCurrentFolder(lib.bin5001);
        EXPECT_EQ(b.tabViewIndex(), 0);
        // A choice made while in the bin over the limit is not stored either, so the 1 from before
        // remains.
        b.setTabViewIndex(2);
        EXPECT_EQ(KXBrowserLibrary::stored(), 1);
    }
}

TEST(KXMainBrowserViewController, PlayerPaneAndPlayMode)
{
    // Declared before the library so that it outlives the browser, whose delay for the bar is
    // measured on it.
    KPTestClock clock;
    KXBrowserLibrary lib;
    KXMainBrowserViewController& b = lib.open(lib.bin);
    QWidget* playerView = KXBrowserLibrary::player().getView();

    // Choosing the player lends its view and disables the bar for a second.
    b.setTabViewIndex(3);
    EXPECT_TRUE(b.playMode());
    EXPECT_EQ(playerView->parentWidget(), b.paneAt(3));
    EXPECT_TRUE(KXBrowserLibrary::player().isShown());
    EXPECT_FALSE(b.tabBar()->isEnabled());
    // The two steps lie on either side of the second: still disabled at 0.9, enabled again at 1.1.
    clock.advance(0.9);
    EXPECT_FALSE(b.tabBar()->isEnabled());
    clock.advance(0.2);
    EXPECT_TRUE(b.tabBar()->isEnabled());
    // The player is not stored as a choice; 2 is the pane the bin opened on, and the one
    // hidePlayer() returns to further down.
    EXPECT_EQ(KXBrowserLibrary::stored(), 2);

    // In full screen the player item is off.
    KXBrowserLibrary::player().setIsFullscreen(true);
    EXPECT_FALSE(b.tabBar()->isItemEnabled(3));
    KXBrowserLibrary::player().setIsFullscreen(false);
    EXPECT_TRUE(b.tabBar()->isItemEnabled(3));

    // Another bin keeps the player; a project goes to the statistics and ends play mode.
    lib.selection->setCurrentFolder(lib.otherBin);
    EXPECT_EQ(b.tabViewIndex(), 3);
    EXPECT_TRUE(b.playMode());
    lib.selection->setCurrentFolder(lib.project);
    EXPECT_EQ(b.tabViewIndex(), 0);
    EXPECT_FALSE(b.playMode());
    EXPECT_NE(playerView->parentWidget(), b.paneAt(3));
    EXPECT_FALSE(KXBrowserLibrary::player().isShown());

    // hidePlayer in play mode goes back to the stored pane; outside it only takes the view back.
    lib.selection->setCurrentFolder(lib.bin);
    // The project has ended play mode, so it is entered afresh here, this time by showPlayer() and
    // not by choosing the pane.
    b.showPlayer();
    ASSERT_EQ(b.tabViewIndex(), 3);
    b.hidePlayer();
    EXPECT_EQ(b.tabViewIndex(), 2);
    EXPECT_FALSE(b.playMode());
    b.viewWillBecomeActive(QVariant());
    b.hidePlayer();
    EXPECT_EQ(b.tabViewIndex(), 2);
    EXPECT_FALSE(KXBrowserLibrary::player().isShown());
    // Lets a delay still pending from showing the player run out while the browser exists.
    clock.advance(2);
}

TEST(KXMainBrowserViewController, PanesAreRebuiltOncePerFolderChange)
{
    KXBrowserLibrary lib;
    KXMainBrowserViewController& b = lib.open(lib.bin);
    EXPECT_EQ(lib.gridRebuilds, 1);
    b.setTabViewIndex(1);
    EXPECT_EQ(lib.tableRebuilds, 1);
    // Going back and forth within one folder finds both panes already filled, so both counts stay
    // at 1.
    b.setTabViewIndex(2);
    b.setTabViewIndex(1);
    EXPECT_EQ(lib.gridRebuilds, 1);
    EXPECT_EQ(lib.tableRebuilds, 1);
    // The set names the panes already filled for the current folder; the statistics were not
    // visited and are not in it.
    EXPECT_EQ(b.updatedTabViewSegments(), (QSet<int>{1, 2}));

    // A folder change rebuilds the pane in front only; the other one when it comes back.
    lib.selection->setCurrentFolder(lib.otherBin);
    EXPECT_EQ(lib.tableRebuilds, 2);
    EXPECT_EQ(lib.gridRebuilds, 1);
    // The grid still held the old bin's contents, so coming back to it costs the one rebuild put
    // off at the folder change.
    b.setTabViewIndex(2);
    EXPECT_EQ(lib.gridRebuilds, 2);

    // The same search text twice announces and rebuilds nothing the second time.
    int announced = 0;
    KPKeyValueObservation search = kpObserve(&b, QStringLiteral("searchString"), 0, [&](auto&&...) { ++announced; });
    b.setSearchString(QStringLiteral("zzz"));
    // Taken as a baseline because the number of rebuilds the first text causes is not what is
    // tested, only that the second adds none.
    const int afterFirst = lib.gridRebuilds;
    b.setSearchString(QStringLiteral("zzz"));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(lib.gridRebuilds, afterFirst);
}

TEST(KXMainBrowserViewController, CollectionPaneHoldsTheGridOverTheStacksItems)
{
    KXBrowserLibrary lib;
    KXMainBrowserViewController& b = lib.open(lib.bin);
    KXVersionCollectionViewController* controller = b.collectionViewController();
    ASSERT_NE(controller, nullptr);
    KXVersionCollectionView* grid = controller->collectionView();
    ASSERT_NE(grid, nullptr);
    // Found by its object name, so renaming the widget breaks this test.
    auto* pages = b.view()->findChild<QStackedWidget*>(QStringLiteral("browserPages"));
    ASSERT_NE(pages, nullptr);
    QWidget* pane = pages->widget(KXMainBrowserViewController::kCollectionTabIndex);
    EXPECT_EQ(controller->targetView(), pane);
    EXPECT_EQ(controller->view()->parentWidget(), pane);
    EXPECT_TRUE(pane->isAncestorOf(grid));

    // The grid shows the stacks' arranged items, and follows a folder change.
    ASSERT_NE(grid->model(), nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->rowCount(), lib.stacks->collectionViewItemController()->arrangedObjects().size());
    // The third version goes in before the folder change, so 3 rows can only be the other bin's; a
    // grid left on the first bin would still show 2.
    auto clip = lib.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    insertNewVersionWithResourceOwner(lib.library.context.get(), clip, lib.otherBin->mediaBinInfo());
    lib.selection->setCurrentFolder(lib.otherBin);
    EXPECT_EQ(grid->model()->rowCount(), 3);
}

TEST(KXMainProjectOverviewController, RecomputesOnlyWhileTheStatisticsTabIsShown)
{
    KXBrowserLibrary lib;
    KXMainBrowserViewController& b = lib.open(lib.project);
    KXMainProjectOverviewController* overview = b.statisticsViewController()->projectOverviewController();
    ASSERT_EQ(overview->statisticsControllers().size(), 5);
    KXStatisticsViewController* general = b.statisticsViewController()->generalStatisticsViewController();
    KXStatisticsViewController* settings = b.statisticsViewController()->projectSettingsViewController();
    EXPECT_EQ(overview->statisticsControllers().first(), settings);
    EXPECT_EQ(overview->statisticsControllers().last(), general);

    // Bringing the tab to the front computes the project's figures under the settings.
    b.setTabViewIndex(1);
    const int before = general->updateCount();
    b.setTabViewIndex(0);
    EXPECT_EQ(general->updateCount(), before + 1);
    EXPECT_EQ(overview->currentFolder(), lib.project);
    EXPECT_EQ(general->currentFolder(), lib.project);
    EXPECT_EQ(overview->projectSettingsContainerHeight(), 317);
    // The height is also set as the container's maximum, which is what makes the settings collapse
    // when it becomes 0.
    EXPECT_EQ(overview->projectSettingsContainerView()->maximumHeight(), 317);
    EXPECT_FALSE(overview->projectSettingsContainerView()->isHidden());
    EXPECT_FALSE(overview->folderStatisticsContainerView()->isHidden());

    // Residual files shown or hidden recompute.
    lib.selection->setIsHidingResiduals(!lib.selection->isHidingResiduals());
    EXPECT_EQ(general->updateCount(), before + 2);

    // Another folder (the browser leaves the statistics for it): the settings collapse.
    lib.selection->setCurrentFolder(lib.bin);
    // Where the bin opens depends on the stored pane, so the statistics are brought back only if
    // the browser has left them.
    if (b.tabViewIndex() != 0)
        b.setTabViewIndex(0);
    EXPECT_EQ(general->currentFolder(), lib.bin);
    EXPECT_EQ(overview->projectSettingsContainerHeight(), 0);
    EXPECT_TRUE(overview->projectSettingsContainerView()->isHidden());

    // On the table tab nothing is recomputed until the statistics come back.
    b.setTabViewIndex(1);
    const int onTable = general->updateCount();
    lib.selection->setCurrentFolder(lib.otherBin);
    lib.selection->setIsHidingResiduals(!lib.selection->isHidingResiduals());
    EXPECT_EQ(general->updateCount(), onTable);
    b.setTabViewIndex(0);
    // Only that something was recomputed; that it happens exactly once is checked in the next
    // test.
    EXPECT_GT(general->updateCount(), onTable);
    EXPECT_EQ(general->currentFolder(), lib.otherBin);
}

TEST(KXMainProjectOverviewController, ReturningAfterAFolderChangeRecomputesOnce)
{
    KXBrowserLibrary lib;
    KXMainBrowserViewController& b = lib.open(lib.bin);
    KXStatisticsViewController* general = b.statisticsViewController()->generalStatisticsViewController();
    b.setTabViewIndex(1);

    // A project brings the statistics to the front from inside the folder change.
    int before = general->updateCount();
    // Two causes meet in this one call, the new folder and the statistics coming to the front, and
    // together they may recompute only once.
    lib.selection->setCurrentFolder(lib.project);
    ASSERT_EQ(b.tabViewIndex(), 0);
    EXPECT_EQ(general->updateCount(), before + 1);
    EXPECT_EQ(general->currentFolder(), lib.project);

    // A bin changed on the table, then the statistics clicked.
    b.setTabViewIndex(1);
    lib.selection->setCurrentFolder(lib.otherBin);
    // Makes sure the table is in front whichever pane the folder change chose, so that the switch
    // below is a real one. The baseline is read after it.
    b.setTabViewIndex(1);
    before = general->updateCount();
    b.setTabViewIndex(0);
    EXPECT_EQ(general->updateCount(), before + 1);

    // While the statistics show, each change recomputes once.
    before = general->updateCount();
    lib.selection->setIsHidingResiduals(!lib.selection->isHidingResiduals());
    EXPECT_EQ(general->updateCount(), before + 1);
}

TEST(KXMainProjectOverviewController, FoldersOverTwentyThousandVersionsGetNoFigures)
{
    KXBrowserLibrary lib;
    KDManagedObjectContext* c = lib.library.context.get();
    KXFolderRef big = insertNewMediaBinWithParent(c, lib.project, QStringLiteral("Big"));
    auto clip = lib.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // These go in before the browser opens. The bin is also far over the 5000 that still list, so
    // it opens on the statistics.
    for (int i = 0; i < 20000; ++i)
        insertNewVersionWithResourceOwner(c, clip, big->mediaBinInfo());
    KXBrowserLibrary::store(0);
    KXMainBrowserViewController& b = lib.open(big);
    KXMainProjectOverviewController* overview = b.statisticsViewController()->projectOverviewController();
    KXStatisticsViewController* general = b.statisticsViewController()->generalStatisticsViewController();
    KXStatisticsViewController* settings = b.statisticsViewController()->projectSettingsViewController();
    ASSERT_EQ(b.tabViewIndex(), 0);
    overview->updateView();
    EXPECT_TRUE(overview->showsFolderStatistics()); // exactly 20,000 still computed
    EXPECT_EQ(general->currentFolder(), big);

    insertNewVersionWithResourceOwner(c, clip, big->mediaBinInfo());
    // Both counts are read after the 20,001st version is in, so the differences below come from
    // updateView() alone.
    const int generalBefore = general->updateCount();
    const int settingsBefore = settings->updateCount();
    overview->updateView();
    EXPECT_FALSE(overview->showsFolderStatistics());
    EXPECT_TRUE(overview->folderStatisticsContainerView()->isHidden());
    EXPECT_EQ(general->updateCount(), generalBefore);
    // The limit spares only the folder's figures; the project settings are still updated.
    EXPECT_EQ(settings->updateCount(), settingsBefore + 1);
}

TEST(KXMainBrowserViewController, DoubleClickEditsAnEditableCellInsteadOfPlaying)
{
    KXBrowserLibrary lib;
    KXMainBrowserViewController& b = lib.open(lib.bin);
    b.setTabViewIndex(KXMainBrowserViewController::kTableTabIndex);
    QTreeView* table = b.videoVersionOutlineView();
    const QAbstractItemModel* model = table->model();
    ASSERT_GT(model->rowCount(), 0);
    // The table's own cells: one the operator may edit, one shown only.
    QModelIndex editable, fixed;
    // Keeps the first cell of each kind in row 0. The asserts after the loop stop the test if the
    // table has no such pair, since the calls below need valid indexes.
    for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex cell = model->index(0, column);
        QModelIndex& slot = (cell.flags() & Qt::ItemIsEditable) ? editable : fixed;
        if (!slot.isValid())
            slot = cell;
    }
    ASSERT_TRUE(editable.isValid());
    ASSERT_TRUE(fixed.isValid());
    b.showPlayerFromTable(table, editable);
    // An index widget on the cell means that its editor is open, and the pane has not changed.
    EXPECT_NE(table->indexWidget(editable), nullptr);
    EXPECT_EQ(b.tabViewIndex(), KXMainBrowserViewController::kTableTabIndex);
    b.showPlayerFromTable(table, fixed);
    EXPECT_EQ(b.tabViewIndex(), 3);
    // Takes the shared player's view out of the pane before the browser goes, because Qt deletes
    // child widgets along with their parent.
    b.hidePlayer();
}
