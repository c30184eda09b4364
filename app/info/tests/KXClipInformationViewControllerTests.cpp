/*
 * Drives the clip information pane through a real selection controller and checks which view ends
 * up showing for the selected tab and the current version. The fixture builds one project with a
 * bin and a clip version, then clears the selection, so a test begins with nothing current. The
 * selected tab is kept in the user defaults, and the General pane comes from a factory shared by
 * the whole process; the fixture therefore sets up both before a controller exists and clears them
 * afterwards. Destroying one controller and building another on the same selection shows what
 * carries over between them.
 */
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/info/KXEditorialInfoViewController.h"
#include "app/info/KXEmptyInformationViewController.h"
#include "app/info/KXFileInformationViewController.h"
#include "app/info/KXHeaderInfoViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"

#include <QStackedWidget>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

// A General pane standing in for the general information.
class KXStandInGeneralPane : public KPViewController
{
public:
    // A bare widget is enough, because the tests compare only which view is showing, not what it
    // holds.
    KXStandInGeneralPane() { setView(new QWidget); }
};

struct KXClipInformationTabsTest : public ::testing::Test
{
    KXClipInformationTabsTest()
    {
        // Cleared first, so that the tab a new controller starts on does not depend on what an
        // earlier test stored.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXClipInformationViewTabDefaultsKey);
        KXClipInformationViewController::setGeneralPaneFactory(
            [](const std::shared_ptr<KXSelectionController>&) { return std::make_unique<KXStandInGeneralPane>(); });
        KDManagedObjectContext* c = library.library.context.get();
        KXFolderRef project = library.insertProject(QStringLiteral("Feature"));
        KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(QStringLiteral("A001C001"));
        version = XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
        // The bin is selected before the versions are cleared, so a version made current by
        // selecting the bin would be dropped again.
        library.select(bin);
        selectNothing();
    }
    void selectNothing()
    {
        // The permission comes first, because the calls after it leave the controller without a
        // current version.
        library.selection->setAllowNoCurrentVersion(true);
        library.selection->setSelectedVersions(QList<KXVersionRef>());
        library.selection->setCurrentVersion(nullptr);
    }
    ~KXClipInformationTabsTest() override
    {
        // The factory is static and would stay in force for later tests in the same process.
        KXClipInformationViewController::setGeneralPaneFactory(nullptr);
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXClipInformationViewTabDefaultsKey);
    }
    // Declared before the version: members are destroyed in reverse order, so the version
    // reference goes while the library still exists.
    KXVolumesTestLibrary library;
    KXVersionRef version;
};

} // namespace

TEST_F(KXClipInformationTabsTest, GeneralAndHeaderFollowTheCurrentVersion)
{
    KXClipInformationViewController pane(library.selection);
    ASSERT_NE(pane.tabBar, nullptr);
    // Four items, although the pane has an editorial tab as well: that one has no item in the bar
    // and is reached only through the tab object.
    EXPECT_EQ(pane.tabBar->count(), 4);
    EXPECT_EQ(pane.tabBar->tabToolTip(3), QStringLiteral("Header"));
    // The tabs are icons: an assistive technology reads each pane's name.
    for (int i = 0; i < pane.tabBar->count(); ++i)
        EXPECT_EQ(pane.tabBar->accessibleTabName(i), pane.tabBar->tabToolTip(i)) << i;
    EXPECT_EQ(pane.tabBar->accessibleTabName(0), QStringLiteral("General"));
    EXPECT_EQ(pane.tab().selectedIdentifier(), QStringLiteral("informationView_clipView_generalTab"));
    // Nothing current: the empty pane.
    ASSERT_EQ(library.selection->currentVersion(), nullptr);
    ASSERT_NE(pane.emptyInformationViewController, nullptr);
    EXPECT_EQ(pane.visiblePaneView(), pane.emptyInformationViewController->view());
    // A clip version: the General pane from the factory.
    library.selection->setSelectedVersions(QList<KXVersionRef>{version});
    library.selection->setCurrentVersion(version);
    // Nothing was called on the pane itself; it follows the selection controller.
    ASSERT_NE(pane.generalInfoViewController, nullptr);
    EXPECT_EQ(pane.visiblePaneView(), pane.generalInfoViewController->view());

    // Header: the header pane with a clip version, else an empty pane of its own.
    pane.tabBar->setCurrentIndex(3);
    EXPECT_EQ(pane.tab().selectedIdentifier(), QStringLiteral("informationView_clipView_headerTab"));
    ASSERT_NE(pane.headerInfoViewController, nullptr);
    EXPECT_EQ(pane.visiblePaneView(), pane.headerInfoViewController->view());
    selectNothing();
    ASSERT_NE(pane.emptyHeaderInformationViewController, nullptr);
    EXPECT_NE(pane.emptyHeaderInformationViewController, pane.emptyInformationViewController);
    EXPECT_EQ(pane.visiblePaneView(), pane.emptyHeaderInformationViewController->view());
}

TEST_F(KXClipInformationTabsTest, EditorialKeepsTheHighlightAndIsNotRestored)
{
    {
        KXClipInformationViewController pane(library.selection);
        pane.tabBar->setCurrentIndex(2);
        ASSERT_NE(pane.fileInfoViewController, nullptr);
        // Set through the tab object, since the bar has no index for it; the bar stays at 2, the
        // File item.
        pane.tab().setSelectedElement(KXClipInformationViewTab::editorial());
        ASSERT_NE(pane.editorialInfoViewController, nullptr);
        EXPECT_EQ(pane.visiblePaneView(), pane.editorialInfoViewController->view());
        EXPECT_EQ(pane.tabBar->currentIndex(), 2);
        EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXClipInformationViewTabDefaultsKey),
                  QStringLiteral("informationView_clipView_editorialTab"));
        // A click on the still highlighted File item goes back to File.
        emit pane.tabBar->tabBarClicked(2);
        // The bar's index is already 2, so QTabBar reports no change of index for such a click;
        // the clicked signal is the one that still arrives.
        EXPECT_EQ(pane.visiblePaneView(), pane.fileInfoViewController->view());
        // Editorial again, so that it is the stored tab when the first controller is destroyed at
        // the end of this scope.
        pane.tab().setSelectedElement(KXClipInformationViewTab::editorial());
    }
    KXClipInformationViewController next(library.selection);
    EXPECT_EQ(next.tab().selectedIdentifier(), QStringLiteral("informationView_clipView_generalTab"));
    // The stored editorial identifier is replaced by General, not merely passed over at start.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXClipInformationViewTabDefaultsKey),
              QStringLiteral("informationView_clipView_generalTab"));
}
