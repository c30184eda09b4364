// The main tab controller's actions over the library window's layout, each case in a process of
// its own (the controllers are process-wide singletons).
#include "app/info/KXSummaryViewTab.h"
#include "app/browser/KXCenterTab.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumesMasterDetailViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/info/KXInformationTabController.h"
#include "app/info/KXSummaryViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "app/shell/KXAppDelegate.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "model/KXFolder.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPResponder.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Stands in for the centre browser and merely remembers the pane index, so a test can read which
// pane an action asked for without loading the real browser.
class KXMainTabActionsBrowser : public KPObject, public KXMainBrowserViewProtocol
{
public:
    int tabViewIndex() const override { return mIndex; }
    void setTabViewIndex(int index) override { mIndex = index; }

private:
    int mIndex = 1;
};

// The library window open with both sidebars closed, the centre browser a stand-in.
class KXMainTabActions : public ::testing::Test
{
protected:
    // The order matters: the browser provider and the sidebar defaults are in place before the app
    // delegate wakes and the window is laid out. The window is then sized and shown, with events
    // handled in between, so that the tab controller wakes over a layout that has its real size.
    KXMainTabActions()
    {
        KXXandorackActionTarget::setCentreBrowserProvider([this] { return &browser; });
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setBool(false, KXShowLeftSidebarKey);
        defaults.setBool(false, KXShowRightSidebarKey);
        KXAppDelegate::sharedController().awakeFromNib();
        window = KXLibraryWindowController::sharedController().window();
        // A fatal gtest assertion cannot be used in a constructor, so a missing window is left as
        // a null pointer, which the first test checks before it goes on.
        if (window) {
            window->resize(1600, 900);
            window->show();
            QApplication::processEvents();
            tabs.awakeFromNib();
            QApplication::processEvents();
        }
    }
    // The provider captured this fixture, while the place it is stored in outlives it, so it is
    // cleared before the browser member goes away.
    ~KXMainTabActions() override { KXXandorackActionTarget::setCentreBrowserProvider(nullptr); }

    KXMainTabController& tabs = KXMainTabController::sharedController();
    KXMainTabActionsBrowser browser;
    QWidget* window = nullptr;
};

} // namespace

TEST_F(KXMainTabActions, EachActionLeadsToItsViewPaneAndTabs)
{
    ASSERT_NE(window, nullptr);
    KXVolumesMasterDetailViewController* volumes = tabs.volumesMasterDetailViewController();
    KXInformationTabController* information = tabs.informationTabController();
    ASSERT_NE(volumes, nullptr);
    ASSERT_NE(information, nullptr);
    // Both lambdas read the selection anew at each call, so the same one serves before and after
    // an action.
    const auto volumesTab = [volumes] { return volumes->masterTab().selectedIdentifier(); };
    const auto clipTab = [information] { return information->clipInformationViewController()->tab().selectedIdentifier(); };
    const QString table = QStringLiteral("mainBrowser_tabBar_table");
    const QString collection = QStringLiteral("mainBrowser_tabBar_collection");
    const QString info = QStringLiteral("com.korvane.tab.information");
    // One row is a starting main view, an action name and what must hold afterwards. The rows show
    // that table, summary and collection depend on the start: from view 6 they stay there and pick
    // a volumes tab, while from 0, 3 or 5 they end in view 0 on a browser pane (0 summary, 1
    // table, 2 collection). Playback leads to view 0 and pane 3 even from view 6.
    const struct
    {
        int mainView;
        const char* action;
        int expectedView;
        int expectedPane;       // -1: unchanged
        const char* volumesTab; // null: unchanged
        const char* sidePane;   // null: nothing to check
    } cases[] = {
        {0, "gotoMainStatisticsView:", 6, -1, nullptr, nullptr},
        {0, "gotoMainVolumesView:", 6, -1, nullptr, nullptr},
        {6, "gotoMainColorView:", 2, -1, nullptr, nullptr},
        {0, "gotoMainExportView:", 3, -1, nullptr, nullptr},
        {0, "gotoMainActivityView:", 5, -1, nullptr, nullptr},
        {6, "showTableView:", 6, -1, "mainBrowser_tabBar_table", nullptr},
        {6, "showSummaryView:", 6, -1, "mainBrowser_tabBar_table", nullptr},
        {6, "showCollectionView:", 6, -1, "mainBrowser_tabBar_collection", nullptr},
        {3, "showTableView:", 0, 1, nullptr, nullptr},
        {0, "showSummaryView:", 0, 0, nullptr, nullptr},
        {5, "showCollectionView:", 0, 2, nullptr, nullptr},
        {6, "showPlaybackView:", 0, 3, nullptr, nullptr},
        {0, "showLibrary:", 0, -1, nullptr, "com.korvane.tab.library"},
        {0, "switchToLeftColorBinView:", 0, -1, nullptr, "com.korvane.tab.bin"},
        {0, "switchToLeftInformationView:", 0, -1, nullptr, "com.korvane.tab.information"},
        {2, "switchToLeftOtherView:", 2, -1, nullptr, "com.korvane.tab.bin"},
        {0, "showGrades:", 0, -1, nullptr, "com.korvane.tab.bin"},
    };
    KPResponder& responder = tabs.actionResponder();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mainView << " " << c.action);
        tabs.setMainTabViewIndex(c.mainView);
        // No row expects pane 7, so finding 7 afterwards proves that the action left the browser
        // alone.
        browser.setTabViewIndex(7);
        // Starts on a tab other than the expected one, so that a match has to come from the
        // action. A row expecting the table starts on the collection; a row expecting the
        // collection, or no change, starts on the table.
        volumes->masterTab().setSelectedIdentifier(c.volumesTab && QString::fromLatin1(c.volumesTab) == table ? collection
                                                                                                              : table);
        const QString before = volumesTab();
        // Actions go by name through the responder, as a menu item would send them; a name that
        // the responder does not handle ends the test here.
        ASSERT_TRUE(responder.tryToPerform(QString::fromLatin1(c.action), nullptr));
        EXPECT_EQ(tabs.mainTabViewIndex(), c.expectedView);
        EXPECT_EQ(browser.tabViewIndex(), c.expectedPane < 0 ? 7 : c.expectedPane);
        EXPECT_EQ(volumesTab(), c.volumesTab ? QString::fromLatin1(c.volumesTab) : before);
        if (c.sidePane)
            EXPECT_TRUE(tabs.selectedSideTabIdentifiers().contains(QString::fromLatin1(c.sidePane)));
    }
    // In the Browse view the other-side action changes nothing.
    tabs.setMainTabViewIndex(0);
    tabs.selectSideTabWithIdentifier(info);
    // The whole list is kept, so a change of the selected tab in either sidebar would show.
    const QStringList sides = tabs.selectedSideTabIdentifiers();
    tabs.switchToLeftOtherView();
    EXPECT_EQ(tabs.selectedSideTabIdentifiers(), sides);

    // The clip tabs, the unlisted Editorial one included.
    tabs.hideRightSidebar();
    // The first pair is spelled out because the braced list takes its element type from it; the
    // plain braces after it then convert.
    for (const auto& [action, tab] : {std::pair{"showHeaderInfo:", "informationView_clipView_headerTab"},
                                      {"showClipInfo:", "informationView_clipView_generalTab"},
                                      {"showUserInfo:", "informationView_clipView_userTab"},
                                      {"showFileInfo:", "informationView_clipView_fileTab"},
                                      {"showEditorialInfo:", "informationView_clipView_editorialTab"}}) {
        // Goes back to the work pane in each round, so the clip pane found below was selected by
        // this action and not left by the one before. The sidebar is hidden just once, before the
        // loop: the first round shows that an action opens it, the later ones that it stays open.
        information->tab().setSelectedElement(KXInformationViewTab::work());
        ASSERT_TRUE(responder.tryToPerform(QString::fromLatin1(action), nullptr));
        EXPECT_TRUE(tabs.isRightSidebarShown()) << action;
        EXPECT_TRUE(tabs.selectedSideTabIdentifiers().contains(info)) << action;
        EXPECT_EQ(information->tab().selectedIdentifier(), QStringLiteral("com.korvane.tab.information.clip"));
        EXPECT_EQ(clipTab(), QString::fromLatin1(tab));
    }
    tabs.showImageTechnicianSummary();
    EXPECT_EQ(tabs.summaryViewController()->tab().selectedIdentifier(), QStringLiteral("summaryView.tab.dit"));
    tabs.showDataWranglerSummary();
    EXPECT_EQ(tabs.summaryViewController()->tab().selectedIdentifier(), QStringLiteral("summaryView.tab.dw"));
    // Pins the number of action names, so adding or removing an action means changing this count
    // too.
    EXPECT_EQ(KXMainTabController::actionNames().size(), 27);
}

TEST_F(KXMainTabActions, WorkAndVolumesMakeTheirFoldersCurrent)
{
    KXVolumesTestLibrary testLibrary;
    // The actions are pointed at the test library's selection, and the earlier overrides are kept.
    // They go back at the end, so that later calls do not reach a selection belonging to this
    // local library.
    const auto previous = KXMainActionServices::setOverrides({testLibrary.selection, nullptr, nullptr, {}});
    tabs.showWorkView();
    EXPECT_EQ(testLibrary.selection->currentFolder(), testLibrary.fixedFolders.jobs);
    tabs.showGlobalVolumes();
    // The current folder was the jobs folder a moment ago, so this also shows that the second
    // action moves the selection on.
    EXPECT_EQ(testLibrary.selection->currentFolder(), testLibrary.fixedFolders.volumesRoot);
    KXMainActionServices::setOverrides(previous);
}
