// The main tab controller over the library window's layout, each case in a process of its own
// (the controllers are process-wide singletons).
#include "app/exchange/KXMainExportViewController.h"
#include "app/activity/KXMasterActivityViewController.h"
#include "app/browser/KXGradeTabController.h"
#include "app/browser/KXLibraryTabController.h"
#include "app/browser/KXLibraryViewController.h"
#include "app/info/KXClipSummaryViewController.h"
#include "app/info/KXDataSummaryViewController.h"
#include "app/info/KXInformationTabController.h"
#include "app/info/KXSummaryViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXAppDelegate.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXSideTabController.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXModelManager.h"
#include "ui/kit/KIMenuButton.h"

#include <QStackedWidget>
#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Counts notifications and ignores their content, so a test can tell a silent change from an
// announced one.
class KXIndexObserver : public KPObject
{
public:
    int changes = 0;
    void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) override { ++changes; }
};

// A main view that counts its set-ups; it keeps its flag unless told to set it.
class KXCountingViewController : public KXMainAbstractViewController
{
public:
    // The controller gets a plain empty widget as its view, so the tab controller has something to
    // place when it shows this controller.
    explicit KXCountingViewController(bool setsFlag) : mSetsFlag(setsFlag) { setView(new QWidget); }
    // The count goes up before the flag is looked at, so it holds the number of calls whether or
    // not the controller then declares itself set up.
    void initialize() override
    {
        ++initializations;
        if (mSetsFlag)
            setInitialized(true);
    }
    int initializations = 0;

private:
    bool mSetsFlag;
};

// The tests call open() themselves, since the width and the starting sidebars differ from case to
// case and one test needs the controller before it is loaded. Until then window is null.
class KXMainTabControllerTests : public ::testing::Test
{
protected:
    KXMainTabController& tabs = KXMainTabController::sharedController();
    const KXMainTabController::Outlets& outlets() const { return tabs.outlets(); }

    // The library window shown at the width, each sidebar opened from its default.
    void open(int width, bool left, bool right)
    {
        // The defaults are written before anything wakes, since the sidebars take their first
        // state from them.
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setBool(left, KXShowLeftSidebarKey);
        defaults.setBool(right, KXShowRightSidebarKey);
        KXAppDelegate::sharedController().awakeFromNib();
        window = KXLibraryWindowController::sharedController().window();
        // A failure here leaves open() and not the test that called it.
        ASSERT_NE(window, nullptr);
        window->resize(width, 800);
        window->show();
        // Lets the resize and the show take effect before the tab controller wakes. The second
        // round below does the same for the layout it makes, so that the widths read afterwards
        // are settled.
        QApplication::processEvents();
        tabs.awakeFromNib();
        QApplication::processEvents();
    }
    // A missing view gives -1, which keeps it apart from a closed sidebar, reported as 0 below.
    static int width(const QWidget* view) { return view ? view->width() : -1; }
    int centre() const { return width(outlets().innerLeftSplitSubView); }
    // A hidden sidebar counts as 0 whatever width its widget still holds, so the tests can compare
    // plain numbers.
    int leftBar() const { return tabs.isLeftSidebarShown() ? width(outlets().outerLeftSplitSubView) : 0; }
    int rightBar() const { return tabs.isRightSidebarShown() ? width(outlets().innerRightSplitSubView) : 0; }
    // Counts just the views placed straight into the container; without the option, findChildren
    // would also return the widgets inside those views.
    static QList<QWidget*> children(const QWidget* container)
    {
        return container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }

    QWidget* window = nullptr;
};

TEST_F(KXMainTabControllerTests, AnIndexSetBeforeLoadingIsStoredSilently)
{
    // The library sidebar brings the main view in line with the folder it restores: here the
    // jobs folder, whose view is the activity view.
    KPUserDefaults::standardUserDefaults().setString(
        XMSpecialObjects::globalJobsFolder(KXModelManager::sharedModelManager()->managedObjectContext().get())->uid(),
        KXSelectedFolderUIDKey);
    KXIndexObserver observer;
    // The observer is added before the first index is set, so its count covers the time before
    // loading, the loading itself and the later changes.
    tabs.addObserver(&observer, QStringLiteral("mainTabViewIndex"));
    tabs.setMainTabViewIndex(5);
    EXPECT_EQ(tabs.mainTabViewIndex(), 5);
    // Before loading, the index is kept without a notice and no side tab is selected yet.
    EXPECT_EQ(observer.changes, 0);
    EXPECT_TRUE(tabs.selectedSideTabIdentifiers().isEmpty());
    open(1280, true, false);
    // Comparing the whole list also proves that the activity view is the sole child: the stored
    // index 5 was put on show by the loading.
    EXPECT_EQ(children(outlets().mainTargetView),
              QList<QWidget*>({KXMasterActivityViewController::sharedController().view()}));
    EXPECT_EQ(tabs.informationTabController()->tab().selectedElement()->identifier(),
              QStringLiteral("com.korvane.tab.information.work"));
    // The same index again neither reloads nor announces.
    QWidget* shown = children(outlets().mainTargetView).value(0);
    tabs.setMainTabViewIndex(5);
    EXPECT_EQ(observer.changes, 0);
    EXPECT_EQ(children(outlets().mainTargetView).value(0), shown);
    tabs.setMainTabViewIndex(0);
    // One notice in all: setting 5 before loading, loading, and setting 5 again added none; the
    // change to 0 added this one.
    EXPECT_EQ(observer.changes, 1);
    // The tab controller is a singleton and outlives this local observer, so the observer has to
    // be taken off.
    tabs.removeObserver(&observer, QStringLiteral("mainTabViewIndex"));
}

TEST_F(KXMainTabControllerTests, SideTabsAreAddedOnceAndSelectedByIdentifier)
{
    open(1280, true, false);
    // The left bar's tab comes first, then the right bar's. The right one is listed although that
    // sidebar is closed.
    EXPECT_EQ(tabs.selectedSideTabIdentifiers(),
              QStringList({KXLibraryTabController::classIdentifier(), KXInformationTabController::classIdentifier()}));
    // open() has already woken the controller once. The second call must find the tabs in place,
    // or the counts below would grow past 1 and 2.
    tabs.awakeFromNib();
    EXPECT_EQ(outlets().leftSideTabController->tabControllers().size(), 1);
    EXPECT_EQ(outlets().rightSideTabController->tabControllers().size(), 2);
    // Colour opens the right bar on the grade bin and puts the player's HUDs back.
    ASSERT_FALSE(tabs.isRightSidebarShown());
    // The player is a shared object, so its count is compared with the value before the change and
    // not with a fixed number.
    const int fixes = KXPlaybackViewController::sharedController().fixHUDPositionsCount();
    tabs.setMainTabViewIndex(2);
    EXPECT_TRUE(tabs.isRightSidebarShown());
    EXPECT_EQ(outlets().rightSideTabController->selectedTabIdentifier(), KXGradeTabController::classIdentifier());
    EXPECT_EQ(KXPlaybackViewController::sharedController().fixHUDPositionsCount(), fixes + 1);
    // An identifier neither bar holds changes nothing.
    tabs.selectSideTabWithIdentifier(QStringLiteral("com.korvane.tab.none"));
    EXPECT_EQ(tabs.selectedSideTabIdentifiers(),
              QStringList({KXLibraryTabController::classIdentifier(), KXGradeTabController::classIdentifier()}));
}

TEST_F(KXMainTabControllerTests, EachIndexShowsItsViewPaneAndButtons)
{
    open(1400, true, true);
    const QString clip = QStringLiteral("com.korvane.tab.information.clip");
    // Indexed by main view: 0 to 4 show the clip pane, 5 the work pane and 6 the volume pane.
    const QString panes[] = {clip,
                             clip,
                             clip,
                             clip,
                             clip,
                             QStringLiteral("com.korvane.tab.information.work"),
                             QStringLiteral("com.korvane.tab.information.volume")};
    const QList<KIRecessedButton*> buttons = {outlets().mainBrowseButton, outlets().mainPrepareButton,
                                              outlets().mainColorButton, outlets().mainExportButton};
    // No index follows itself, as setting the current index again does nothing. Ending on 0 also
    // checks the return from a view without a button.
    for (int index : {3, 1, 2, 4, 5, 6, 0}) {
        tabs.setMainTabViewIndex(index);
        EXPECT_EQ(tabs.informationTabController()->tab().selectedElement()->identifier(), panes[index]) << index;
        int selected = 0;
        for (int button = 0; button < buttons.size(); ++button) {
            selected += buttons[button]->isSelected();
            // The buttons stand in the order of the main views 0 to 3, so a button's position
            // equals the index it selects. At index 2 just the third is selected and the sum is 1;
            // at index 5 none is, and the sum is 0.
            EXPECT_EQ(buttons[button]->isSelected(), button == index) << index;
        }
        EXPECT_EQ(selected, index <= 3 ? 1 : 0) << index;
        // An index without a controller must leave the target view empty, and any other must leave
        // exactly one child, so the previous view has to be taken out at each change.
        KXMainAbstractViewController* controller = tabs.viewControllerForTabIndex(index);
        EXPECT_EQ(children(outlets().mainTargetView).size(), controller ? 1 : 0) << index;
        // Export is no centre tab: it brings no toolbar view; Archive shows nothing.
        if (index == 3 || index == 4)
            EXPECT_TRUE(children(outlets().toolbarTargetView).isEmpty()) << index;
    }
}

TEST_F(KXMainTabControllerTests, AControllerWithoutItsFlagIsSetUpAtEachActivation)
{
    KXCountingViewController keeps(false);
    KXCountingViewController sets(true);
    open(1280, true, false);
    tabs.setExportViewController(&keeps);
    tabs.setMainTabViewIndex(3);
    tabs.setMainTabViewIndex(0);
    tabs.setMainTabViewIndex(3);
    EXPECT_EQ(keeps.initializations, 2);
    // Leaves the export view before its controller is exchanged, so that the next change to 3 is a
    // real activation of the new one.
    tabs.setMainTabViewIndex(0);
    tabs.setExportViewController(&sets);
    tabs.setMainTabViewIndex(3);
    tabs.setMainTabViewIndex(0);
    tabs.setMainTabViewIndex(3);
    EXPECT_EQ(sets.initializations, 1);
    tabs.setMainTabViewIndex(0);
    tabs.setExportViewController(KXAppDelegate::sharedController().mainExportViewController());
}

TEST_F(KXMainTabControllerTests, ShowingTheLeftSidebarWithRoomKeepsTheWindow)
{
    open(1000, false, false);
    ASSERT_EQ(centre(), 1000);
    tabs.showLeftSidebar();
    // Of the 1000 points, 330 go to the sidebar, which leaves about 670 for the centre. That is
    // above its minimum of 600, so the window need not grow.
    EXPECT_EQ(leftBar(), 330);
    EXPECT_EQ(window->width(), 1000);
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(KXShowLeftSidebarKey));
    EXPECT_TRUE(outlets().leftSideTabCollapseButton->isChecked());
}

TEST_F(KXMainTabControllerTests, ShowingTheLeftSidebarShrinksTheRightOneFirst)
{
    open(1301, false, true);
    // Places the inner divider so that the panes are 800 and 500 wide; with the divider's one
    // point they fill the 1301 of the window.
    outlets().innerSplitView->setPosition(800, 0);
    ASSERT_EQ(centre(), 800);
    ASSERT_EQ(rightBar(), 500);
    tabs.showLeftSidebar();
    // With the right bar still at 500, the centre would get 1301 - 500 - 330 - 2 = 469, under its
    // minimum of 600. Shrinking that bar to its own minimum of 330 leaves 639, so the window keeps
    // its width.
    EXPECT_EQ(rightBar(), 330);
    EXPECT_EQ(leftBar(), 330);
    EXPECT_EQ(window->width(), 1301);
}

TEST_F(KXMainTabControllerTests, ShowingTheLeftSidebarWidensANarrowWindow)
{
    // Beside a sidebar of 330 a window of 700 would leave the centre 370 or less, and there is no
    // right bar to take from, so the window itself has to widen.
    open(700, false, false);
    ASSERT_EQ(centre(), 700);
    tabs.showLeftSidebar();
    QApplication::processEvents();
    // 230 more, and the two dividers' points that the minimum window size counts.
    EXPECT_GE(window->width(), 930);
    EXPECT_LE(window->width(), 932);
    EXPECT_EQ(window->minimumWidth(), 932);
    EXPECT_EQ(leftBar(), 330);
    EXPECT_GE(centre(), 600);
}

TEST_F(KXMainTabControllerTests, HidingAHiddenSidebarWritesNothing)
{
    open(1280, false, false);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The defaults are set to true by hand while both bars are closed. They now disagree with the
    // screen, so a hide that wrote its result regardless would turn them to false and be noticed.
    defaults.setBool(true, KXShowLeftSidebarKey);
    defaults.setBool(true, KXShowRightSidebarKey);
    tabs.hideLeftSidebar();
    tabs.hideRightSidebar();
    EXPECT_TRUE(defaults.boolForKey(KXShowLeftSidebarKey));
    EXPECT_TRUE(defaults.boolForKey(KXShowRightSidebarKey));
    EXPECT_FALSE(outlets().leftSideTabCollapseButton->isChecked());
    tabs.toggleDisplayOfRightSidebar();
    EXPECT_EQ(rightBar(), 330);
    tabs.toggleDisplayOfRightSidebar();
    EXPECT_EQ(rightBar(), 0);
    // The default was true until now, so the false comes from hiding a bar that was really open.
    EXPECT_FALSE(defaults.boolForKey(KXShowRightSidebarKey));
}

TEST_F(KXMainTabControllerTests, DividerLimitsAndTheMinimumWindowSize)
{
    open(1500, false, false);
    KPSplitView& outer = *outlets().outerSplitView;
    KPSplitView& inner = *outlets().innerSplitView;
    const double dividers = outer.dividerThickness() + inner.dividerThickness();
    // With both sidebars closed, just the centre's 600 and the two dividers count; a bar adds its
    // 330 once it is shown, as checked further down.
    EXPECT_DOUBLE_EQ(tabs.minimumWindowSize().width(), 600 + dividers);
    EXPECT_DOUBLE_EQ(tabs.minimumWindowSize().height(), 0);
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMinCoordinate(outer, 0, 0), 330);
    // The outer divider may go as far as the centre's minimum allows: 1500 - 600 = 900. Once the
    // right bar is open its 330 comes off too, which gives 570.
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMaxCoordinate(outer, 0, 0), 900);
    tabs.showRightSidebar();
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMaxCoordinate(outer, 0, 0), 570);
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMinCoordinate(inner, 0, 0), 600);
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMaxCoordinate(inner, 0, 0), inner.extent() - 330);
    EXPECT_DOUBLE_EQ(tabs.minimumWindowSize().width(), 600 + dividers + 330);
    // A proposed width of 500 is raised to the minimum. The height of 700 in the next check passes
    // unchanged, as the minimum height is 0.
    EXPECT_DOUBLE_EQ(KXLibraryWindowController::windowWillResizeToSize(QSizeF(500, 700)).width(), 600 + dividers + 330);
    EXPECT_DOUBLE_EQ(KXLibraryWindowController::windowWillResizeToSize(QSizeF(2000, 700)).height(), 700);
    // The upper end is never below 330.
    window->resize(1000, 800);
    QApplication::processEvents();
    // The plain sum would be 1000 - 600 - 330 = 70, below the lower end of the range; the limit
    // stops at 330 so that the range does not turn inside out.
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMaxCoordinate(outer, 0, 0), 330);
    // A drag of the outer divider stays within the range.
    tabs.showLeftSidebar();
    EXPECT_DOUBLE_EQ(outer.constrainedPosition(200, 0), 330);
    // Which panes collapse, which keep their size.
    EXPECT_TRUE(tabs.splitViewCanCollapseSubview(outer, outlets().outerLeftSplitSubView));
    EXPECT_FALSE(tabs.splitViewCanCollapseSubview(outer, outlets().outerRightSplitSubView));
    EXPECT_TRUE(tabs.splitViewCanCollapseSubview(inner, outlets().innerRightSplitSubView));
    EXPECT_FALSE(tabs.splitViewCanCollapseSubview(*outlets().leftSplitView, outlets().leftUpperSplitSubView));
    // When the window changes size the left bar keeps its width and the centre takes up the
    // difference.
    EXPECT_FALSE(tabs.splitViewShouldAdjustSizeOfSubview(outer, outlets().outerLeftSplitSubView));
    EXPECT_TRUE(tabs.splitViewShouldAdjustSizeOfSubview(inner, outlets().innerLeftSplitSubView));
}

TEST_F(KXMainTabControllerTests, TheSummaryPaneSitsAboveTheChosenSidebar)
{
    open(1500, true, true);
    // The same widget is followed through the move: it gets a new parent and is not made again.
    QWidget* summary = tabs.summaryViewController()->view();
    KPSplitView& left = *outlets().leftSplitView;
    KPSplitView& right = *outlets().rightSplitView;
    EXPECT_EQ(summary->parentWidget(), outlets().leftUpperSplitSubView);
    EXPECT_EQ(outlets().leftUpperSplitSubView->height(), KXSummaryViewController::kHeight);
    // Lower and upper limit are equal, so the divider under the summary pane cannot be dragged. On
    // the side without the summary the upper limit is 0, which keeps the empty pane shut.
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMinCoordinate(left, 0, 0), KXSummaryViewController::kHeight);
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMaxCoordinate(left, 0, 0), KXSummaryViewController::kHeight);
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMaxCoordinate(right, 0, 0), 0);
    // Choosing the other position moves the view, collapses the pane it left, swaps the limits of
    // the two sides and stores the choice in the defaults.
    tabs.summaryViewPosition().setSelectedElement(KXSummaryViewPosition::upperRight());
    EXPECT_EQ(summary->parentWidget(), outlets().rightUpperSplitSubView);
    EXPECT_TRUE(left.isSubviewCollapsed(outlets().leftUpperSplitSubView));
    EXPECT_EQ(outlets().rightUpperSplitSubView->height(), KXSummaryViewController::kHeight);
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMinCoordinate(right, 0, 0), KXSummaryViewController::kHeight);
    EXPECT_DOUBLE_EQ(tabs.splitViewConstrainMaxCoordinate(left, 0, 0), 0);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXSummaryViewPositionDefaultsKey),
              QStringLiteral("com.korvane.summaryView.position.upperRight"));
}

TEST_F(KXMainTabControllerTests, SummaryCommandsSelectItsTabsAsAClickDoes)
{
    open(1500, true, true);
    KXSummaryViewController& summary = *tabs.summaryViewController();
    summary.view();
    tabs.showImageTechnicianSummary();
    EXPECT_EQ(summary.tab().selectedElement(), KXSummaryViewTab::clipTab());
    // The element, the tab bar, the view on show and the transition are checked apart, since a
    // command that changed just the selected element could leave the others behind.
    EXPECT_EQ(summary.outlets().tabBar->selectedIndex(), 1);
    EXPECT_EQ(summary.shownView(), summary.clipSummaryViewController()->view());
    EXPECT_EQ(summary.lastTransition(), KXSummaryViewController::Transition::PushFromRight);
    tabs.showDataWranglerSummary();
    // The data tab is at position 0 and the clip tab at 1, so this command goes back the way the
    // first one came.
    EXPECT_EQ(summary.outlets().tabBar->selectedIndex(), 0);
    EXPECT_EQ(summary.shownView(), summary.dataSummaryViewController()->view());
}

} // namespace
