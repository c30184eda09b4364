/*
 * Checks which pane the information side tab shows, when a pane is made and which choice is
 * written to the user defaults. The fixture sets up a library with two volumes, points the shared
 * action services at its own controllers and clears the stored choices, so that a
 * KXInformationTabController built in a test starts from a known state. The tests change the
 * selected tab element or the list behind a pane, then compare the current page, the pane's view
 * and the stored identifiers. The last test goes through the process-wide window controllers and
 * does without the fixture. The user defaults are shared by all the tests, so they have to be
 * prepared before a controller is built.
 */
#include "app/activity/KXActivityGeneralInfoViewController.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumeGeneralInfoViewController.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/info/KXEditorialInfoViewController.h"
#include "app/info/KXEmptyInformationViewController.h"
#include "app/info/KXHeaderInfoViewController.h"
#include "app/info/KXInformationTabController.h"
#include "app/shell/KXAppDelegate.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainTabController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXActivityJob.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPResponder.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Reads the shared defaults themselves, so a test sees what was really written and not what the
// controller remembers.
QString kxStored(const QString& key)
{
    return KPUserDefaults::standardUserDefaults().stringForKey(key);
}

// The pane view shown on the side tab's current page (null when the page holds none).
QWidget* kxShownPane(const KXInformationTabController& tabs)
{
    QWidget* page = tabs.tabView ? tabs.tabView->currentWidget() : nullptr;
    // Only direct children count, since a pane's view has widgets of its own further down.
    const QList<QWidget*> children =
        page ? page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : QList<QWidget*>();
    // A page with two children also gives null, so a pane added twice or left on the wrong page
    // makes the comparison with the expected view fail.
    return children.size() == 1 ? children.first() : nullptr;
}

// A library with two volumes in the volumes list and nothing selected; the side tab's stored
// choices cleared.
struct KXInformationTabsTest : public ::testing::Test
{
    KXInformationTabsTest()
    {
        // Without this a choice stored by an earlier test would be restored in place of the
        // default.
        for (const QString& key : {KXInformationViewTabDefaultsKey, KXClipInformationViewTabDefaultsKey})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
        card = library.insertVolume(QStringLiteral("Card A"), QStringLiteral("card-a"));
        library.insertVolume(QStringLiteral("Shuttle"), QStringLiteral("shuttle"), true);
        library.library.context->save();
        volumeController = std::make_unique<KXVolumeController>(library.library.context);
        volumes = std::make_shared<KXVolumesController>(library.library.context, library.selection);
        volumes->initSingleton();
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = library.selection;
        overrides.volumeController = volumeController.get();
        overrides.volumesController = volumes.get();
        // The overrides have to be in place before a test builds its tab controller. The earlier
        // ones are kept for the destructor.
        previous = KXMainActionServices::setOverrides(overrides);
        // Having no current version must be allowed before the empty selection is set, as the
        // tests start with nothing selected.
        library.selection->setAllowNoCurrentVersion(true);
        library.selection->setSelectedVersions(QList<KXVersionRef>());
    }
    ~KXInformationTabsTest() override
    {
        // The overrides hold plain pointers to members of this fixture. The destructor's body runs
        // before the members are destroyed, so the services are switched back while those pointers
        // are still valid.
        KXMainActionServices::setOverrides(previous);
        for (const QString& key : {KXInformationViewTabDefaultsKey, KXClipInformationViewTabDefaultsKey})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
    }

    // Declared before the volume controllers, so the library and its context are still there when
    // those are destroyed.
    KXVolumesTestLibrary library;
    KXMainActionServices::Overrides previous;
    KXVolumeRef card;
    std::unique_ptr<KXVolumeController> volumeController;
    std::shared_ptr<KXVolumesController> volumes;
    KPArrayController workItems;
};

} // namespace

TEST_F(KXInformationTabsTest, TheFirstStartShowsClipAndGeneralAndStoresBoth)
{
    KXInformationTabController tabs(library.selection);
    ASSERT_NE(tabs.tabView, nullptr);
    ASSERT_EQ(tabs.tabView->count(), 3);
    // The pages stand in the order of the tab's elements and carry their identifiers as object
    // names, which is what lets the other tests recognise a page by name.
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(tabs.tabView->widget(page)->objectName(), tabs.tab().elements()[size_t(page)]->identifier());
    EXPECT_EQ(tabs.tab().selectedIdentifier(), QStringLiteral("com.korvane.tab.information.clip"));
    ASSERT_NE(tabs.clipInformationViewController(), nullptr);
    EXPECT_EQ(kxShownPane(tabs), tabs.clipInformationViewController()->view());
    // Panes are made when first shown, so the two that were not chosen do not exist yet.
    EXPECT_EQ(tabs.workInformationViewController(), nullptr);
    EXPECT_EQ(tabs.volumeInformationViewController(), nullptr);
    KXClipInformationViewController& clip = *tabs.clipInformationViewController();
    EXPECT_EQ(clip.tab().selectedIdentifier(), QStringLiteral("informationView_clipView_generalTab"));
    ASSERT_NE(clip.emptyInformationViewController, nullptr);
    EXPECT_EQ(clip.visiblePaneView(), clip.emptyInformationViewController->view());
    // Both defaults are written by the start itself, without any choice by the user.
    EXPECT_EQ(kxStored(KXInformationViewTabDefaultsKey), QStringLiteral("com.korvane.tab.information.clip"));
    EXPECT_EQ(kxStored(KXClipInformationViewTabDefaultsKey), QStringLiteral("informationView_clipView_generalTab"));
}

TEST_F(KXInformationTabsTest, StoredChoicesAreRestoredAndUnknownOnesReplacedByTheDefault)
{
    // A known identifier is kept; a misspelt one and an empty one both lead to the clip pane.
    const struct
    {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"com.korvane.tab.information.volume", "com.korvane.tab.information.volume"},
        {"com.korvane.tab.information.wrok", "com.korvane.tab.information.clip"},
        {"", "com.korvane.tab.information.clip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Stored before the controller is built, because the choice is restored during
        // construction.
        KPUserDefaults::standardUserDefaults().setObject(QString::fromLatin1(c.stored), KXInformationViewTabDefaultsKey);
        KXInformationTabController tabs(library.selection);
        EXPECT_EQ(tabs.tab().selectedIdentifier(), QString::fromLatin1(c.shown));
        EXPECT_EQ(tabs.tabView->currentWidget()->objectName(), QString::fromLatin1(c.shown));
        // An unusable value is overwritten in the defaults as well, so the next start finds a
        // valid one.
        EXPECT_EQ(kxStored(KXInformationViewTabDefaultsKey), QString::fromLatin1(c.shown));
        // Only the pane shown is made.
        EXPECT_EQ(tabs.clipInformationViewController() != nullptr, QString::fromLatin1(c.shown).endsWith(".clip"));
        EXPECT_EQ(tabs.volumeInformationViewController() != nullptr, QString::fromLatin1(c.shown).endsWith(".volume"));
        EXPECT_EQ(tabs.workInformationViewController(), nullptr);
    }
}

TEST_F(KXInformationTabsTest, EachPaneIsMadeOnceOnItsOwnPageAndFollowsItsList)
{
    auto job = library.library.insert<KXActivityJob>(QStringLiteral("ActivityJob"));
    job->setName(QStringLiteral("Offload A012"));
    workItems.setContent({kpObjectValue(job)});
    KXInformationTabController tabs(library.selection);
    // The list is handed over while the Work pane does not exist yet; the pane made later must
    // still follow it.
    tabs.setWorkItemsArrayController(&workItems);
    KXClipInformationViewController* clip = tabs.clipInformationViewController();
    ASSERT_NE(clip, nullptr);

    tabs.tab().setSelectedElement(KXInformationViewTab::work());
    KXActivityGeneralInfoViewController* work = tabs.workInformationViewController();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(tabs.tabView->currentWidget()->objectName(), QStringLiteral("com.korvane.tab.information.work"));
    EXPECT_EQ(kxShownPane(tabs), work->view());
    EXPECT_EQ(kxStored(KXInformationViewTabDefaultsKey), QStringLiteral("com.korvane.tab.information.work"));
    // The Work pane shows the job selected in its list.
    workItems.setSelectionIndexes({0});
    EXPECT_EQ(kpObjectFromValue(work->representedObject()), job);

    tabs.tab().setSelectedElement(KXInformationViewTab::volume());
    KXVolumeGeneralInfoViewController* volume = tabs.volumeInformationViewController();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(kxShownPane(tabs), volume->view());
    // The Volume pane shows the volume selected in the volumes list.
    volumes->arrayController()->setSelectedObjects({kpObjectValue(card)});
    EXPECT_EQ(volume->volume(), card);

    // Back and forth: the same panes, each still on its own page.
    tabs.tab().setSelectedElement(KXInformationViewTab::clip());
    EXPECT_EQ(kxShownPane(tabs), clip->view());
    tabs.tab().setSelectedElement(KXInformationViewTab::work());
    EXPECT_EQ(kxShownPane(tabs), work->view());
    // The pointers are the same as before, so switching tabs neither drops a pane nor makes a
    // second one.
    EXPECT_EQ(tabs.clipInformationViewController(), clip);
    EXPECT_EQ(tabs.workInformationViewController(), work);
    EXPECT_EQ(tabs.volumeInformationViewController(), volume);
    // The first parent is the page and the second the stacked widget. A view taken off its page
    // while hidden would fail here.
    for (QWidget* view : {clip->view(), work->view(), volume->view()})
        EXPECT_EQ(view->parentWidget()->parentWidget(), tabs.tabView);

    // The clip pane follows the selection while it is hidden behind Work.
    KDManagedObjectContext* c = library.library.context.get();
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(
        c, library.insertProject(QStringLiteral("Feature")), QStringLiteral("A"));
    auto videoClip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    const KXVersionRef version = XMManagedObjectContext::insertNewVersionWithResourceOwner(c, videoClip, bin->mediaBinInfo());
    library.select(bin);
    // A bin is selected but no version, so the Header tab has nothing to describe and shows its
    // empty pane.
    clip->tab().setSelectedElement(KXClipInformationViewTab::header());
    ASSERT_NE(clip->emptyHeaderInformationViewController, nullptr);
    EXPECT_EQ(clip->visiblePaneView(), clip->emptyHeaderInformationViewController->view());
    library.selection->setSelectedVersions(QList<KXVersionRef>{version});
    library.selection->setCurrentVersion(version);
    // Work stays in front while the hidden clip pane changes from the empty header pane to the
    // filled one.
    EXPECT_EQ(kxShownPane(tabs), work->view());
    ASSERT_NE(clip->headerInfoViewController, nullptr);
    EXPECT_EQ(clip->visiblePaneView(), clip->headerInfoViewController->view());
}

// Through the library window (process-wide, so a process of its own): the main tabs choose the
// side tab's pane and the Editorial command shows its pane without a tab-bar item of its own.
TEST(KXInformationTabWindow, MainTabsAndTheEditorialCommandChooseThePanes)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    for (const QString& key : {KXInformationViewTabDefaultsKey, KXClipInformationViewTabDefaultsKey})
        defaults.removeObjectForKey(key);
    // Both sidebars are stored as hidden before the window is made, so the start does not depend
    // on what an earlier run left in the defaults.
    defaults.setBool(false, KXShowLeftSidebarKey);
    defaults.setBool(false, KXShowRightSidebarKey);
    KXAppDelegate::sharedController().awakeFromNib();
    QWidget* window = KXLibraryWindowController::sharedController().window();
    // Where no window can be made there is nothing to check, so the test is skipped and does not
    // count as failed.
    if (!window)
        GTEST_SKIP() << "the library window could not be made";
    window->resize(1600, 900);
    window->show();
    QApplication::processEvents();
    KXMainTabController& main = KXMainTabController::sharedController();
    main.awakeFromNib();
    KXInformationTabController* information = main.informationTabController();
    ASSERT_NE(information, nullptr);

    // Only the first pair names its type; the element type is deduced from it and the other braces
    // follow. Main tab 5 comes twice, with the clip pane between, so Work is checked both when it
    // is made and when it is shown again.
    for (const auto& [mainTab, pane] : {std::pair{5, "com.korvane.tab.information.work"},
                                        {6, "com.korvane.tab.information.volume"},
                                        {0, "com.korvane.tab.information.clip"},
                                        {5, "com.korvane.tab.information.work"},
                                        {2, "com.korvane.tab.information.clip"}}) {
        SCOPED_TRACE(mainTab);
        main.setMainTabViewIndex(mainTab);
        EXPECT_EQ(information->tab().selectedIdentifier(), QString::fromLatin1(pane));
        EXPECT_EQ(information->tabView->currentWidget()->objectName(), QString::fromLatin1(pane));
        EXPECT_EQ(kxStored(KXInformationViewTabDefaultsKey), QString::fromLatin1(pane));
        EXPECT_NE(kxShownPane(*information), nullptr);
    }
    ASSERT_NE(information->workInformationViewController(), nullptr);
    ASSERT_NE(information->volumeInformationViewController(), nullptr);

    // From Work and the File tab: Editorial shows, File keeps the highlight.
    KXClipInformationViewController* clip = information->clipInformationViewController();
    ASSERT_NE(clip, nullptr);
    // File is chosen first so that the tab bar has a highlight to keep, and main tab 5 then brings
    // Work to the front. The command therefore has to change both the side tab's pane and the pane
    // within the clip view.
    clip->tab().setSelectedElement(KXClipInformationViewTab::file());
    main.setMainTabViewIndex(5);
    // The command is sent by its name along the responder chain, the way a menu item would reach
    // it.
    ASSERT_TRUE(main.actionResponder().tryToPerform(QStringLiteral("showEditorialInfo:"), nullptr));
    EXPECT_TRUE(main.isRightSidebarShown());
    EXPECT_TRUE(main.selectedSideTabIdentifiers().contains(KXInformationTabController::classIdentifier()));
    EXPECT_EQ(kxShownPane(*information), clip->view());
    ASSERT_NE(clip->editorialInfoViewController, nullptr);
    EXPECT_EQ(clip->visiblePaneView(), clip->editorialInfoViewController->view());
    // Index 2 is still File, and four items show that Editorial did not get one of its own,
    // although its pane is the visible one.
    EXPECT_EQ(clip->tabBar->currentIndex(), 2);
    EXPECT_EQ(clip->tabBar->count(), 4);
    EXPECT_EQ(kxStored(KXClipInformationViewTabDefaultsKey), QStringLiteral("informationView_clipView_editorialTab"));

    // The next start shows General.
    KXInformationTabController next;
    ASSERT_NE(next.clipInformationViewController(), nullptr);
    EXPECT_EQ(next.clipInformationViewController()->tab().selectedIdentifier(),
              QStringLiteral("informationView_clipView_generalTab"));
}
