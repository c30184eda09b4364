/*
 * Tests the centre of the main browser: its tabs, toolbar, search field drawing, playback buttons,
 * thumbnail and statistics updaters, and statistics panes. Tests that need data build a small
 * library with a selection controller and version stacks, and open the browser only when they
 * examine it. Timed behaviour is driven by a test clock, and work queued for the main thread is
 * run by processing events explicitly. The tab index is kept in the user defaults, so the tests
 * clean up the keys they write.
 */
#include "app/browser/KXCenterTab.h"
#include "app/browser/KXColorizedSearchField.h"
#include "app/browser/KXColorizedSearchFieldCell.h"
#include "app/browser/KXMainBrowserStatisticsUpdater.h"
#include "app/browser/KXMainBrowserStatisticsViewController.h"
#include "app/browser/KXMainBrowserThumbnailUpdater.h"
#include "app/browser/KXMainBrowserToolbarViewController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXPlaybackButtonEnabler.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/info/KXBackupStatisticsViewController.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXLabelStatisticsViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "app/info/KXRatingStatisticsViewController.h"
#include "app/info/KXStatisticsViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResidual.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace XMManagedObjectContext;

namespace {
// A bin with two clips and a residual file; the browser over it on the table tab.
struct KXCentreLibrary
{
    KXCentreLibrary()
    {
        // Written before open() creates the browser, so that it finds index 1 stored when it
        // starts. The destructor removes the key again so that later tests do not inherit it.
        KPUserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("mainBrowser.tabViewIndex"));
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        bin = insertNewMediaBinWithParent(c, project, QStringLiteral("B"));
        // The order matters to the tests: versions[0] belongs to Alpha, versions[1] to Beta and
        // versions[2] to the residual file.
        for (const char* name : {"Alpha", "Beta"}) {
            auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QString::fromLatin1(name));
            clips.append(clip);
            versions.append(insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        }
        residual = library.insert<KXResidual>(QStringLiteral("Residual"));
        residual->setName(QStringLiteral("notes.pdf"));
        versions.append(insertNewVersionWithResourceOwner(c, residual, bin->mediaBinInfo()));
        EXPECT_TRUE(c->save());
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        stacks = std::make_shared<KXVersionStacksController>(selection);
        stacks->awakeFromNib();
    }
    ~KXCentreLibrary()
    {
        // The browser goes first, so a tab index it stores at any time up to its destruction is
        // removed along with the key.
        browser.reset();
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("mainBrowser.tabViewIndex"));
    }
    KXMainBrowserViewController& open()
    {
        // The browser receives a bare pointer to the stacks controller, which the fixture owns.
        // The returned reference stays valid until open() is called again or the fixture is
        // destroyed.
        browser = std::make_unique<KXMainBrowserViewController>(selection, stacks.get(),
                                                                &KXPlaybackViewController::sharedController());
        return *browser;
    }
    // A file of the owner on a volume of playback priority 1, present on disk or not.
    void addResource(const KXResourceOwnerRef& owner, bool online)
    {
        // The first call creates the volume and its temporary mount folder, and later calls share
        // them. A clip's missing file is thus the only thing that sets it apart, since the volume
        // itself is marked as not offline.
        if (!volume) {
            volume = library.insert<KXVolume>(QStringLiteral("Volume"));
            mount = KPFolders::makeTemporaryFolder(QStringLiteral("enabler"));
            volume->setMountPath(mount);
            volume->setPlaybackPriority(1);
            volume->setIsOffline(false);
        }
        // For Alpha the file is Alpha.mov in the mount folder and the relative path is /Alpha.mov.
        // The file stays empty, because it only has to exist.
        const QString name = owner->name() + QStringLiteral(".mov");
        if (online) {
            QFile file(QDir(mount).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setVolume(volume);
        resource->setRelativePath(QStringLiteral("/") + name);
        resource->setResourceType(1);
        resource->setOwner(owner);
    }

    KXLibraryFixture library;
    KXFolderRef project, bin;
    QList<KXVideoClipRef> clips;
    KXResidualRef residual;
    QList<KXVersionRef> versions;
    KXVolumeRef volume;
    QString mount;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVersionStacksController> stacks;
    std::unique_ptr<KXMainBrowserViewController> browser;
};

// Stands in for the browser where a test needs just a tab index, so no library view has to be
// opened or switched.
struct KXFakeCentre : KXMainBrowserViewProtocol
{
    int tabViewIndex() const override { return index; }
    void setTabViewIndex(int value) override { index = value; }
    int index = 0;
};

// The values a tab switch is expected to change, gathered so that each case can be written as one
// row.
struct KXToolbarState
{
    QString search;
    double field, player, outline;
};
} // namespace

// Checks that each tab sets the filter and the three widths together. The text in the field is
// kept apart from the filter in force, which is what allows a tab to suspend the search and
// another to bring it back.
TEST(KXMainBrowserToolbarViewController, TabsSetTheSearchStringAndTheThreeWidths)
{
    KXCentreLibrary lib;
    KXMainBrowserViewController& browser = lib.open();
    KXMainBrowserToolbarViewController* toolbar = browser.toolbarViewController();
    ASSERT_NE(toolbar, nullptr);
    const double field = toolbar->searchFieldWidthInitial();
    const double player = KXMainBrowserToolbarViewController::kPlayerAreaWidthInitial;
    const double outline = KXMainBrowserToolbarViewController::kOutlineAreaWidthInitial;
    // With a zero width, field / 2 would equal the hidden field's 0 and the cases below could not
    // tell the two apart.
    ASSERT_GT(field, 0);
    browser.setTabViewIndex(1);
    toolbar->searchField()->setText(QStringLiteral("Alp"));
    EXPECT_EQ(browser.searchString(), QStringLiteral("Alp"));
    // Alpha is the only one of the three versions whose name contains the text; Beta and notes.pdf
    // drop out.
    EXPECT_EQ(lib.selection->versions().value_or(QList<KXVersionRef>()).size(), 1);
    const auto state = [&] {
        return KXToolbarState{browser.searchString(), toolbar->searchFieldWidth(), toolbar->targetViewPlayerWidth(),
                              toolbar->targetViewOutlineWidth()};
    };
    struct Case
    {
        int tab;
        KXToolbarState expected;
    };
    // The order alternates tabs without a search and tabs with one: 3 drops the filter, 1 restores
    // it from the field's text, 0 drops it again and 2 restores it. Tab 3 alone gives width to the
    // player area, and tab 1 alone to the outline area.
    const QList<Case> cases{
        {3, {QString(), 0, player, 0}},
        {1, {QStringLiteral("Alp"), field / 2, 0, outline}},
        {0, {QString(), 0, 0, 0}},
        {2, {QStringLiteral("Alp"), field / 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        browser.setTabViewIndex(c.tab);
        const KXToolbarState now = state();
        EXPECT_EQ(now.search, c.expected.search);
        EXPECT_EQ(now.field, c.expected.field);
        EXPECT_EQ(now.player, c.expected.player);
        EXPECT_EQ(now.outline, c.expected.outline);
        // The field keeps its text throughout; the filter follows the tab.
        EXPECT_EQ(toolbar->searchField()->text(), QStringLiteral("Alp"));
        EXPECT_EQ(lib.selection->versions().value_or(QList<KXVersionRef>()).size(), c.expected.search.isEmpty() ? 3 : 1);
    }
    // Clearing the field removes the filter.
    browser.setTabViewIndex(1);
    // Done on a tab where the search is active, so the return to three versions comes from the
    // empty text and not from a tab switch.
    toolbar->searchField()->clear();
    EXPECT_TRUE(browser.searchString().isEmpty());
    EXPECT_EQ(lib.selection->versions().value_or(QList<KXVersionRef>()).size(), 3);
}

// Checks that focus doubles the field from half to full width on a tab that shows it, and leaves
// it at 0 on tabs 0 and 3, where it is hidden.
TEST(KXMainBrowserToolbarViewController, FocusExpandsTheFieldOnlyOnTheListTabs)
{
    KPTestClock clock;
    KXCentreLibrary lib;
    KXMainBrowserViewController& browser = lib.open();
    KXMainBrowserToolbarViewController* toolbar = browser.toolbarViewController();
    const double field = toolbar->searchFieldWidthInitial();
    KXColorizedSearchField& search = *toolbar->searchField();
    for (int tab : {0, 3}) {
        browser.setTabViewIndex(tab);
        toolbar->searchFieldWillBecomeFirstResponder(search);
        EXPECT_EQ(toolbar->searchFieldWidth(), 0);
        toolbar->searchFieldWillResignFirstResponder(search);
        EXPECT_EQ(toolbar->searchFieldWidth(), 0);
    }
    browser.setTabViewIndex(1);
    EXPECT_EQ(toolbar->searchFieldWidth(), field / 2);
    toolbar->searchFieldWillBecomeFirstResponder(search);
    // The target width changes at once, whereas the widget's maximumWidth is compared only after
    // the clock has moved on by a second.
    EXPECT_EQ(toolbar->searchFieldWidth(), field);
    clock.advance(1.0);
    EXPECT_EQ(search.maximumWidth(), int(field));
    // The end of editing is looked at one turn later: without the focus the field collapses.
    search.checkFirstResponder();
    EXPECT_EQ(toolbar->searchFieldWidth(), field / 2);
    clock.advance(1.0);
    // maximumWidth is a whole number, so an odd initial width is cut off: 151 would give 75.5 as
    // the target and 75 here.
    EXPECT_EQ(search.maximumWidth(), int(field / 2));
}

// Pins the geometry to one frame, x 10, y 4, 200 by 22. The outline gives up the bottom row, which
// leaves y 25 (4 + 22 - 1) for the highlight line. The background is the outline inset by 1 on
// each side. Both lines start after the corner radius, at 10 + 9 = 19, and are 200 - 18 = 182
// wide.
TEST(KXColorizedSearchFieldCell, DrawingRectanglesAsNumbers)
{
    const QRectF frame(10, 4, 200, 22);
    EXPECT_EQ(KXColorizedSearchFieldCell::kCornerRadius, 9.0);
    EXPECT_EQ(KXColorizedSearchFieldCell::outlineRect(frame), QRectF(10, 4, 200, 21));
    EXPECT_EQ(KXColorizedSearchFieldCell::backgroundRect(frame), QRectF(11, 5, 198, 19));
    EXPECT_EQ(KXColorizedSearchFieldCell::backgroundRadius(), 7.0);
    EXPECT_EQ(KXColorizedSearchFieldCell::highlightLineRect(frame), QRectF(19, 25, 182, 1));
    EXPECT_EQ(KXColorizedSearchFieldCell::shadowLineRect(frame), QRectF(19, 5, 182, 1));
    EXPECT_EQ(KXColorizedSearchFieldCell::textRect(QRectF(0, 0, 100, 20)), QRectF(2, 0, 96, 20));
    const QColor background = QColor::fromHsvF(0.5f, 0.2f, 0.3f);
    EXPECT_NEAR(KXColorizedSearchFieldCell::outlineColor(background).valueF(), 0.4, 0.01);
    EXPECT_NEAR(KXColorizedSearchFieldCell::shadowLineColor(background).valueF(), 0.1, 0.01);
}

// Checks which files enable which button: an online clip enables both, an online residual file
// only the quick look button.
TEST(KXPlaybackButtonEnabler, ButtonsFollowTheOnlineFilesOfTheSelection)
{
    KXCentreLibrary lib;
    lib.addResource(lib.residual, true);
    // The resource exists in the library but its file is not written, which is what makes this
    // clip offline.
    lib.addResource(lib.clips[0], false);
    lib.addResource(lib.clips[1], true);
    QPushButton player, quickLook;
    KXPlaybackButtonEnabler enabler(lib.selection);
    enabler.setOpenInPlayerButton(&player);
    enabler.setOpenInQuickLookButton(&quickLook);
    struct Case
    {
        const char* name;
        QList<KXVersionRef> selected;
        bool player, quickLook;
    };
    const QList<Case> cases{
        {"residual online", {lib.versions[2]}, false, true},
        {"clips offline", {lib.versions[0]}, false, false},
        {"one online clip among offline", {lib.versions[0], lib.versions[1]}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No update call follows, so the checks also show that the enabler reacts to the selection
        // change by itself.
        lib.selection->setSelectedVersions(c.selected);
        EXPECT_EQ(player.isEnabled(), c.player);
        EXPECT_EQ(quickLook.isEnabled(), c.quickLook);
    }
    // Nothing selected (no listing left to fall back on): both off.
    lib.selection->setCurrentFolder(nullptr);
    // Called directly, so the result does not depend on whether clearing the folder triggers an
    // update.
    enabler.updateEnablement();
    EXPECT_FALSE(player.isEnabled());
    EXPECT_FALSE(quickLook.isEnabled());
}

// Checks that a finished thumbnail step announces new posters for the versions sharing the named
// version's owner, and does so on the main thread even when the step is posted from another one.
TEST(KXMainBrowserThumbnailUpdater, StepsRenewTheOwnersPostersOnTheMainThread)
{
    KXCentreLibrary lib;
    KDManagedObjectContext* context = lib.library.context.get();
    // A second version of Alpha, so that one message naming versions[0] has to reach two versions
    // while Beta's stays silent.
    const KXVersionRef second = insertNewVersionWithResourceOwner(context, lib.clips[0], lib.bin->mediaBinInfo());
    ASSERT_TRUE(context->save());
    QList<QThread*> announced;
    std::vector<KPKeyValueObservation> observations;
    for (const KXVersionRef& version : {lib.versions[0], second, lib.versions[1]})
        observations.push_back(kpObserve(version.get(), QStringLiteral("poster"), 0,
                                         [&](auto&&...) { announced.append(QThread::currentThread()); }));
    KXMainBrowserThumbnailUpdater updater([&] { return context; });
    updater.awakeFromNib();
    // A step that carries progress but no version must announce nothing, even after the event
    // queue has been processed.
    KPNotificationCenter::defaultCenter().post(KXCreateThumbnailsOperationStepFinished, nullptr,
                                               {{QStringLiteral("progress"), 0.5}});
    QApplication::processEvents();
    EXPECT_TRUE(announced.isEmpty());
    // Read here on the main thread, so the worker handles only the identifier and never touches
    // the model object.
    const QUrl uri = std::dynamic_pointer_cast<KXVideoVersion>(lib.versions[0])->URIIdentifier();
    std::thread worker([&] {
        KPNotificationCenter::defaultCenter().post(KXCreateThumbnailsOperationStepFinished, nullptr,
                                                   {{QStringLiteral("versionID"), uri}});
    });
    worker.join();
    // The post has returned by the time the worker is joined, yet nothing is announced: the update
    // is waiting in the main thread's event queue until processEvents() runs it.
    EXPECT_TRUE(announced.isEmpty());
    QApplication::processEvents();
    // The two are versions[0] and second, both owned by Alpha. A third would mean that Beta was
    // renewed as well.
    ASSERT_EQ(announced.size(), 2);
    for (QThread* thread : announced)
        EXPECT_EQ(thread, QApplication::instance()->thread());
}

// Checks the one-second delay after a finished operation, and that the refresh happens on tab 0
// but not on tab 1.
TEST(KXMainBrowserStatisticsUpdater, RefreshesASecondAfterARegistrationOnTheStatisticsTabOnly)
{
    KPTestClock clock;
    KXCentreLibrary lib;
    KXFakeCentre centre;
    KXMainProjectOverviewController overview(lib.selection);
    KXMainBrowserStatisticsUpdater updater(&centre);
    updater.setProjectOverviewController(&overview);
    updater.awakeFromNib();
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        centre.index = tab;
        // The count is read anew in each round, because the refresh made on tab 0 remains in it
        // when tab 1 is tried.
        const int before = overview.updateCount();
        KPNotificationCenter::defaultCenter().post(KXModalOperationFinished);
        clock.advance(0.9);
        EXPECT_EQ(overview.updateCount(), before);
        // Brings the total to 1.1 seconds, just past the delay that had not yet run out at 0.9.
        clock.advance(0.2);
        EXPECT_EQ(overview.updateCount(), before + (tab == 0 ? 1 : 0));
    }
    // The refresh took its folder from the selection, where the fixture had made the bin current.
    EXPECT_EQ(overview.currentFolder(), lib.bin);
    EXPECT_TRUE(overview.showsFolderStatistics());
}

// Checks that the general and label panes stay one and a half times as wide as the rating and
// backup panes at several container widths.
TEST(KXMainBrowserStatisticsViewController, PaneWidthsKeepTheirTiesAsTheContainerGrows)
{
    KXCentreLibrary lib;
    KXMainBrowserStatisticsViewController statistics(lib.selection);
    QWidget* view = statistics.view();
    for (int width : {900, 1400}) {
        SCOPED_TRACE(width);
        view->resize(width, 700);
        view->show();
        QApplication::processEvents();
        const double general = statistics.generalStatisticsViewController()->view()->width();
        const double rating = statistics.ratingStatisticsViewController()->view()->width();
        const double label = statistics.labelStatisticsViewController()->view()->width();
        const double backup = statistics.backupStatisticsViewController()->view()->width();
        // Widths are whole pixels, and one pixel of rounding in the narrower pane counts 1.5
        // times: for 300 and 201 the difference is 301.5 - 300 = 1.5, which is still accepted.
        EXPECT_NEAR(general, 1.5 * rating, 1.0 * 1.5);
        EXPECT_NEAR(label, 1.5 * backup, 1.0 * 1.5);
    }
    // Waking again ties nothing more.
    statistics.awakeFromNib();
    // A width not used before forces a new layout, so the ratio is measured after the second
    // wake-up and not left over from the loop.
    view->resize(1000, 700);
    QApplication::processEvents();
    EXPECT_NEAR(statistics.generalStatisticsViewController()->view()->width(),
                1.5 * statistics.ratingStatisticsViewController()->view()->width(), 1.5);
}

// Checks the tabs' order, names, default and stored form. The order matters because the browser
// and its helpers address tabs by index, from 0 for statistics to 3 for the player.
TEST(KXCenterTab, FourTabsInIndexOrderPersistedByIdentifier)
{
    const QString key = QStringLiteral("test.centerTab");
    // A value left under the key would be taken as the selection and hide the default checked
    // below.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
    auto tabs = KUEnum::create<KXCenterTab>(key);
    const std::vector<KUEnumElementRef> elements = tabs->elements();
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("mainBrowser_tabBar_statistics"), QStringLiteral("Statistics")},
        {QStringLiteral("mainBrowser_tabBar_table"), QStringLiteral("Table View")},
        {QStringLiteral("mainBrowser_tabBar_collection"), QStringLiteral("Collection View")},
        {QStringLiteral("mainBrowser_tabBar_player"), QStringLiteral("Player")},
    };
    // Stops the test on a wrong count, since the loop would otherwise index past the end of a
    // shorter list.
    ASSERT_EQ(elements.size(), size_t(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(elements[size_t(i)]->identifier(), expected[i].first);
        EXPECT_EQ(elements[size_t(i)]->name(), expected[i].second);
    }
    // With nothing stored, the collection tab at index 2 is selected.
    EXPECT_EQ(tabs->selectedIdentifier(), QStringLiteral("mainBrowser_tabBar_collection"));
    tabs->setSelectedIndex(3);
    // The selection is set by index but stored as an identifier, so a stored choice does not
    // depend on the tab's position.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(key), QStringLiteral("mainBrowser_tabBar_player"));
    KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
}
