// The folder outline's clip counts, expansion memory, new-folder editing, finished imports, menu
// validation and launcher badge; the display and reveal keys of the library entities.

#include "app/browser/KXFolderOutlineView.h"
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXFolderViewControllerDataSource.h"
#include "app/browser/KXLibraryMenuProvider.h"
#include "app/browser/KXLibraryTabController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXInformationTabController.h"
#include "app/shell/KXEntityDisplayExtensions.h"
#include "app/shell/KXActionTargetLibrary.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXSideTabController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/appkit/KUViewExtensions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXArchiveResource.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXProjectInfo.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResidual.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/library/ui/KXFolderTreeController.h"
#include "shared/media/KXMediaBinOperations.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Runs a folder view controller over a small two-project library and checks what its outline
// shows, selects and allows. The fixture inserts and saves the library, then makes its selection
// controller the shared one; each test that needs the view controller makes it afterwards, so a
// test clock or badge handler can be in place first. Library changes are either made for real or
// announced by a hand-posted notification, and delayed work is brought on by advancing the clock
// or running the event loop. Several tests need no controller and read the display extensions or
// key-value keys directly.
QVariantList kxFolderTreeValues(const QList<KPObjectRef>& objects)
{
    QVariantList values;
    for (const KPObjectRef& object : objects)
        values.append(kpObjectValue(object));
    return values;
}

// Project Alpha with a folder "Dailies" holding bin "Day 1" (two clips and a residual), a bin
// "Day 2" with one clip, a smart folder; project Beta with bin "B-Roll". The outline shows Alpha.
struct KXFolderOutlineTest : public ::testing::Test
{
    // The controller is left null here. Helpers that dereference it, such as outline() and
    // reloads(), need makeController() first.
    KXFolderOutlineTest()
    {
        KDManagedObjectContext* c = context();
        alpha = library.insertProject(QStringLiteral("Alpha"));
        beta = library.insertProject(QStringLiteral("Beta"));
        dailies = XMManagedObjectContext::insertNewFolderWithParent(c, alpha, QStringLiteral("Dailies"));
        day1 = XMManagedObjectContext::insertNewMediaBinWithParent(c, dailies, QStringLiteral("Day 1"));
        day2 = XMManagedObjectContext::insertNewMediaBinWithParent(c, alpha, QStringLiteral("Day 2"));
        broll = XMManagedObjectContext::insertNewMediaBinWithParent(c, beta, QStringLiteral("B-Roll"));
        smart = XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("All"),
                                                                      QStringLiteral("TRUEPREDICATE"), alpha);
        library.insertClip(day1);
        library.insertClip(day1);
        library.insertClip(day2);
        residual = library.library.insert<KXResidual>(QStringLiteral("Residual"));
        // The residual gets into Day 1 through a version attached to the bin's mediaBinInfo. That
        // gives the bin three resource owners, or two while residuals are hidden.
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, residual, day1->mediaBinInfo());
        c->save();
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = library.selection;
        // The call hands back the overrides it replaces. They are shared beyond this fixture, so
        // the destructor has to put them back.
        previous = KXMainActionServices::setOverrides(overrides);
        // A bare pointer to the fixture's own manager, which is why the destructor sets it to null
        // before the library member goes away.
        KXJobsModelAccess::setModelManager(library.library.manager.get());
        // The outline follows the current project, so from here on it lists Alpha's children;
        // B-Roll in Beta stays out of view until a test switches project.
        library.selection->setCurrentProject(alpha);
    }
    ~KXFolderOutlineTest() override
    {
        // Destroyed by hand before anything else, so the controller goes while the overrides, the
        // model manager and the tab outlets it may consult are still installed.
        controller.reset();
        // The handler set by the badge test captures a local list by reference. That list is gone
        // by now, so an empty handler replaces it before another test makes a controller.
        KXFolderViewController::setBadgeHandler({});
        KXJobsModelAccess::setModelManager(nullptr);
        KXMainActionServices::setOverrides(previous);
        // The shared main tab controller holds a bare pointer to sideTabs, so its outlets are
        // emptied before that member is destroyed.
        KXMainTabController::sharedController().setOutlets({});
    }
    KDManagedObjectContext* context() const { return library.library.context.get(); }
    // A test that steps time makes its KPTestClock before calling this, so that the controller's
    // timers run on that clock.
    void makeController()
    {
        controller = std::make_unique<KXFolderViewController>(library.selection, &workState);
        controller->view()->resize(300, 500);
        controller->view()->show();
    }
    // The outline over a line edit in the window, which is shown and activated; the line edit.
    QLineEdit* showInWindow(QWidget& window)
    {
        makeController();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(controller->view());
        // A second widget that takes the focus lets a test move it off the outline while the same
        // window stays active.
        auto* elsewhere = new QLineEdit;
        layout->addWidget(elsewhere);
        window.show();
        window.activateWindow();
        return elsewhere;
    }
    KXFolderOutlineView& outline() const { return *controller->outlineView(); }
    int reloads() const { return controller->clipsCountReloads(); }
    // Posts a did-change notification without touching the library, so a test can claim any mix of
    // objects. Each of the three keys is present even when its list is empty.
    void postChange(const QList<KPObjectRef>& inserted, const QList<KPObjectRef>& updated,
                    const QList<KPObjectRef>& deleted = {})
    {
        QVariantMap info;
        info.insert(KPInsertedObjectsKey, kxFolderTreeValues(inserted));
        info.insert(KPUpdatedObjectsKey, kxFolderTreeValues(updated));
        info.insert(KPDeletedObjectsKey, kxFolderTreeValues(deleted));
        KPNotificationCenter::defaultCenter().post(KPManagedObjectContextObjectsDidChangeNotification,
                                                   static_cast<KPManagedObjectContext*>(context()), info);
    }
    // QList::at() does not check the range in release builds, so the bin must really have a
    // version at this index.
    KXVersionRef versionOf(const KXFolderRef& bin, int index) const { return bin->versions().at(index); }
    // The row's index in the outline whose folder is the given one.
    QModelIndex indexOf(const KXFolderRef& folder) const
    {
        // indexBelow() steps through visible rows, so a folder inside a collapsed one is not found
        // and gives an invalid index. Day 1, for example, can be found only once Dailies is
        // expanded.
        for (QModelIndex index = outline().model()->index(0, 0); index.isValid(); index = outline().indexBelow(index))
            if (kpObjectFromValue<KXFolder>(index.data(KURepresentedObjectRole)) == folder)
                return index;
        return {};
    }
    // The left side tab bar with the library tab and the information tab, the first selected.
    void installSideTabs(bool libraryFirst)
    {
        // A new tab bar starts without a selection and takes the first tab added, so the flag
        // decides whether the library tab is the one showing.
        sideTabs = std::make_unique<KXSideTabController>();
        if (libraryFirst) {
            sideTabs->addTabController(&libraryTab);
            sideTabs->addTabController(&informationTab);
        } else {
            sideTabs->addTabController(&informationTab);
            sideTabs->addTabController(&libraryTab);
        }
        KXMainTabController::Outlets outlets;
        outlets.leftSideTabController = sideTabs.get();
        KXMainTabController::sharedController().setOutlets(outlets);
    }

    // Declared first and so destroyed last, after the folder references and the controller that
    // work on its context.
    KXVolumesTestLibrary library;
    KXMainActionServices::Overrides previous;
    // The controller is given this object's address, so it has to be declared before the
    // controller and outlive it.
    KXWorkStateController workState;
    KXFolderRef alpha, beta, dailies, day1, day2, broll, smart;
    KXResidualRef residual;
    KXLibraryTabController libraryTab;
    KXInformationTabController informationTab;
    // Declared after the two tabs whose addresses it is given, so it is destroyed before them.
    std::unique_ptr<KXSideTabController> sideTabs;
    std::unique_ptr<KXFolderViewController> controller;
};

} // namespace

// Each case posts one change, looks before the window ends and again after it. The counter is read
// afresh per case, so the expected numbers are differences and do not depend on earlier cases.
TEST_F(KXFolderOutlineTest, LibraryChangesRefreshTheCountsOnceAWindowOnlyWhenVersionsChanged)
{
    KPTestClock clock;
    makeController();
    const KPObjectRef folder = XMManagedObjectContext::insertNewFolderWithParent(context(), alpha, QStringLiteral("New"));
    const KPObjectRef v1 = versionOf(day1, 0), v2 = versionOf(day1, 1);
    struct Case
    {
        const char* name;
        QList<KPObjectRef> inserted, updated;
        int refreshes;
    };
    // The last row is the telling one: v1 updated on its own gives one refresh, but the same
    // update together with an inserted folder gives none.
    const Case cases[] = {
        {"folders inserted only", {folder}, {}, 0},
        {"a version updated only", {}, {v1}, 1},
        {"a version inserted and another updated", {v1}, {v2}, 1},
        {"a folder inserted and a version updated", {folder}, {v1}, 0},
    };
    for (const Case& c : cases) {
        const int before = reloads();
        postChange(c.inserted, c.updated);
        EXPECT_EQ(reloads(), before) << c.name << ": nothing before the window ends";
        // The extra 0.01 s takes the clock just past the end of the window, so the check does not
        // hang on whether a timer due at exactly that moment fires.
        clock.advance(KXFolderViewController::ClipCountInterval + 0.01);
        EXPECT_EQ(reloads() - before, c.refreshes) << c.name;
        // With the timer gone the next change can open a new window. For the cases without a
        // refresh this does not show whether a timer was ever started.
        EXPECT_EQ(controller->updateClipsCountTimer(), nullptr) << c.name;
    }

    // A second change inside the window neither adds a refresh nor delays the first.
    const int before = reloads();
    postChange({}, {v1});
    clock.advance(0.05);
    postChange({v2}, {});
    // This is 0.05 + 0.051 = 0.101 s after the first change but just 0.051 s after the second. A
    // timer restarted by the second change would still be waiting, provided the interval is longer
    // than 0.051 s.
    clock.advance(0.051);
    EXPECT_EQ(reloads() - before, 1);
    // Enough further time for a refresh queued by the second change to show itself; the total has
    // to stay at one.
    clock.advance(0.2);
    EXPECT_EQ(reloads() - before, 1);
}

// Two things are told apart here: the reload itself, counted by reloads(), and the key-value
// announcement that makes a top-level folder's count be read again.
TEST_F(KXFolderOutlineTest, RefreshAnnouncesTheTopLevelCountsAndHidingResidualsRefreshesAtOnce)
{
    KPTestClock clock;
    makeController();
    int announced = 0;
    // Day 2 is observed because it sits directly under Alpha. Day 1 lies a level deeper and is not
    // part of this check.
    auto observation = kpObserve(day2.get(), QStringLiteral("dynamicNumberOfResourceOwners"), 0,
                                 [&](const QString&, KPObject*, const KPKeyValueChange&) { ++announced; });
    const int before = reloads();
    // Compared again after the switch: an unchanged number of pending timers shows that the
    // refresh did not go through the delayed path.
    const int pending = clock.pendingCount();
    // Toggled from its present value, so there is a real change whatever the default is.
    library.selection->setIsHidingResiduals(!library.selection->isHidingResiduals());
    EXPECT_EQ(reloads() - before, 1) << "without the timer";
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(clock.pendingCount(), pending);
}

TEST_F(KXFolderOutlineTest, CountsFollowTheFolderKindAndTheResidualsSetting)
{
    makeController();
    // Read by key, which yields a variant. A folder without a count gives an invalid one, and
    // since toLongLong() would turn that into 0, the volumes folder is checked with isValid()
    // instead.
    const auto count = [&](const KXFolderRef& folder) {
        return kpValueForKey(kpObjectValue(folder), QStringLiteral("dynamicNumberOfResourceOwners"));
    };
    library.selection->setIsHidingResiduals(false);
    EXPECT_EQ(count(day1).toLongLong(), 3) << "two clips and a residual";
    library.selection->setIsHidingResiduals(true);
    EXPECT_EQ(count(day1).toLongLong(), 2) << "clips only";
    EXPECT_FALSE(count(KXVolumesTestLibrary::childOfType(alpha, KXFolderTypeVolumes)).isValid());
    // The outline's second column shows the same.
    EXPECT_EQ(indexOf(day2).siblingAtColumn(KXFolderViewController::ClipCountColumn).data().toLongLong(), 1);
}

// Checks both sides of the limit: with exactly 20000 versions in the project the smart folder
// still has a count, and with 20001 it has none.
TEST_F(KXFolderOutlineTest, ASmartFolderShowsNoCountAboveTwentyThousandVersionsInItsProject)
{
    KDManagedObjectContext* c = context();
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, alpha, QStringLiteral("Bulk"));
    // One clip owns every version added here; the limit is about versions in the project, not
    // about distinct clips.
    auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // The loop starts from what the fixture already put into Alpha, so the total comes to exactly
    // 20000. With 4 there, for example, it would add 19996.
    const qsizetype existing = alpha->versions().size();
    for (qsizetype i = existing; i < 20000; ++i)
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
    // The project keeps its version list cached, so the list must be dropped after the inserts or
    // the size and the limit would be judged on the old one.
    alpha->invalidateCachedVersions();
    ASSERT_EQ(alpha->versions().size(), 20000);
    EXPECT_TRUE(KXEntityDisplayExtensions::dynamicNumberOfResourceOwners(*smart, *library.selection).has_value());
    XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
    alpha->invalidateCachedVersions();
    EXPECT_FALSE(KXEntityDisplayExtensions::dynamicNumberOfResourceOwners(*smart, *library.selection).has_value());
}

TEST_F(KXFolderOutlineTest, ArchiveResourceSizesAreSummarisedWithDotGroupedBytes)
{
    // KB is the smallest unit: 999 bytes round up to 1.0 KB and zero reads 0.0 KB. The cases do
    // not settle whether units step by 1000 or 1024, since 1234567 bytes come to 1.2 MB either way
    // (1.23 or 1.18).
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {{1234567, "1.2 MB (1.234.567 bytes)"}, {999, "1.0 KB (999 bytes)"}, {0, "0.0 KB (0 bytes)"}};
    auto resource = library.library.insert<KXArchiveResource>(QStringLiteral("ArchiveResource"));
    for (const auto& c : cases) {
        resource->setFileSize(c.bytes);
        EXPECT_EQ(kpValueForKey(kpObjectValue(resource), QStringLiteral("fileSizeSummary")).toString(),
                  QString::fromUtf8(c.text));
    }
    // The icon depends on the kind of owner: a residual has a different one from a clip. The
    // residual's is read by key, the clip's through the function.
    EXPECT_EQ(kpValueForKey(kpObjectValue(residual), QStringLiteral("playStatusIconName")).toString(),
              QStringLiteral("quickLook_badge"));
    const KXResourceOwnerRef clip = versionOf(day2, 0)->owner();
    EXPECT_EQ(KXEntityDisplayExtensions::playStatusIconName(*clip), QStringLiteral("miniplaybadge"));
    // Beyond the name, an image must actually load for it; a wrong resource name would pass the
    // previous check and fail here.
    EXPECT_FALSE(KXEntityDisplayExtensions::playStatusIcon(*clip).isNull());
}

// Starts with Alpha current, the library tab selected and main tab 1 showing, so that project,
// side tab and main tab each have to change for the reveal to pass.
TEST_F(KXFolderOutlineTest, RevealingAClipSwitchesToItsProjectAndSelectsItsBinAndVersion)
{
    makeController();
    installSideTabs(true);
    KXMainTabController::sharedController().setMainTabViewIndex(1);
    // Ownership moves to KPPresenter while the bare pointer is kept to read the recorded calls. It
    // must not be used once another presenter has been installed.
    auto presenterOwner = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* presenter = presenterOwner.get();
    KPPresenter::install(std::move(presenterOwner));

    const KXVolumeRef volume = library.insertVolume(QStringLiteral("Card"), QStringLiteral("/media/card"));
    library.insertClip(broll, volume);
    context()->save();
    // B-Roll was empty until the clip was inserted, so index 0 can be nothing but that clip's
    // version.
    const KXVersionRef version = versionOf(broll, 0);
    const KXVideoResourceRef resource = std::dynamic_pointer_cast<KXVideoResource>(version->owner()->resources().first());
    KXEntityDisplayExtensions::revealVideoClipInMainBrowser(*resource, *library.selection);
    EXPECT_EQ(library.selection->currentProject(), beta);
    EXPECT_EQ(controller->folderTreeController().selectedFolders(), QList<KXFolderRef>{broll});
    // The selection is optional. An unset one becomes an empty list here and fails the comparison
    // instead of being dereferenced.
    EXPECT_EQ(library.selection->selectedVersions().value_or(QList<KXVersionRef>()), QList<KXVersionRef>{version});
    EXPECT_EQ(KXMainTabController::sharedController().mainTabViewIndex(), 0);
    EXPECT_EQ(sideTabs->selectedTabIdentifier(), KXInformationTabController::classIdentifier());

    // A sequence shows its first frame's file; an owner without versions reveals nothing.
    resource->setResourceType(0);
    // The range 98-101 and the two # marks give way to the first frame, 98. With the volume's path
    // in front this becomes /media/card/A001/C_98.exr.
    resource->setRelativePath(QStringLiteral("/A001/C_98-101##.exr"));
    KXEntityDisplayExtensions::revealResourceInFinder(*resource);
    ASSERT_EQ(presenter->calls().size(), 1);
    EXPECT_EQ(presenter->calls().first().kind, QStringLiteral("reveal"));
    EXPECT_EQ(presenter->calls().first().paths, QStringList{QStringLiteral("/media/card/A001/C_98.exr")});
    // This clip has no version and therefore no bin to go to. Alpha is made current again first,
    // so an unwanted switch would be noticed.
    auto orphan = library.library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    orphan->setOwner(library.library.insert<KXVideoClip>(QStringLiteral("VideoClip")));
    library.selection->setCurrentProject(alpha);
    KXEntityDisplayExtensions::revealVideoClipInMainBrowser(*orphan, *library.selection);
    EXPECT_EQ(library.selection->currentProject(), alpha);
    KPPresenter::install(nullptr);
}

// Volume A is attached to the project but holds no clip, while B is known only through a clip in
// Day 2. The three nodes therefore give different answers: the root both, the project's volumes
// folder A, the bin B.
TEST_F(KXFolderOutlineTest, VolumesForFolderTypeByNode)
{
    const KXVolumeRef a = library.insertVolume(QStringLiteral("A"), QStringLiteral("/media/a"));
    const KXVolumeRef b = library.insertVolume(QStringLiteral("B"), QStringLiteral("/media/b"));
    alpha->projectInfo()->addVolumesObject(a);
    library.insertClip(day2, b);
    context()->save();
    // Sorted because the order of the volumes is not part of what is checked.
    const auto labels = [](QList<KXVolumeRef> volumes) {
        QStringList names;
        for (const KXVolumeRef& v : volumes)
            names.append(v->label());
        names.sort();
        return names;
    };
    EXPECT_EQ(labels(KXEntityDisplayExtensions::volumesForFolderType(*library.fixedFolders.volumesRoot)),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(labels(KXEntityDisplayExtensions::volumesForFolderType(
                  *KXVolumesTestLibrary::childOfType(alpha, KXFolderTypeVolumes))),
              QStringList{QStringLiteral("A")});
    EXPECT_EQ(labels(KXEntityDisplayExtensions::volumesForFolderType(*day2)), QStringList{QStringLiteral("B")});
}

TEST_F(KXFolderOutlineTest, ExpandedFoldersOpenAgainAfterTheLibraryIsReopened)
{
    {
        // The block ends the first clock and the first controller before the library is reopened.
        KPTestClock clock;
        makeController();
        const KXFolderRef scenes =
            XMManagedObjectContext::insertNewFolderWithParent(context(), dailies, QStringLiteral("Scenes"));
        // Scenes gets a child of its own, since a tree row without children has nothing to expand.
        XMManagedObjectContext::insertNewMediaBinWithParent(context(), scenes, QStringLiteral("Day 3"));
        context()->save();
        // Leaving the project and returning makes the outline load it again, with the folders
        // inserted since the controller was made.
        library.selection->setCurrentProject(nullptr);
        library.selection->setCurrentProject(alpha);
        // The order matters: Scenes is not a visible row until Dailies is open, so indexOf() could
        // not find it before.
        outline().expand(indexOf(dailies));
        outline().expand(indexOf(scenes));
        EXPECT_TRUE(dailies->isExpanded().value_or(false));
        EXPECT_TRUE(scenes->isExpanded().value_or(false));
        outline().collapse(indexOf(scenes));
        // isExpanded() is optional, and the fallback is the opposite of what is expected. A flag
        // that was never written therefore fails here, as it does in the two checks for true.
        EXPECT_FALSE(scenes->isExpanded().value_or(true));
        // Opened again before the save, so that both folders are stored as expanded.
        outline().expand(indexOf(scenes));
        context()->save();
        controller.reset();
    }
    library.library.reopen();
    auto selection = std::make_shared<KXSelectionController>(library.library.context);
    selection->initSingleton();
    // alpha belongs to the context from before the reopening, so the same project is looked up by
    // its uid in the new one.
    const auto project = XMManagedObjectContext::projectFolderWithUID(library.library.context.get(), alpha->uid());
    ASSERT_TRUE(project);
    selection->setCurrentProject(project);

    KPTestClock clock;
    KXFolderViewController reopened(selection, &workState);
    reopened.view()->show();
    QTreeView& view = *reopened.outlineView();
    // Collects open rows from top to bottom. A nested folder appears only if its parents are open
    // too, so finding Scenes also proves that Dailies was opened around it.
    const auto expandedNames = [&] {
        QStringList names;
        for (QModelIndex index = view.model()->index(0, 0); index.isValid(); index = view.indexBelow(index))
            if (view.isExpanded(index))
                names.append(index.data().toString());
        return names;
    };
    EXPECT_TRUE(expandedNames().isEmpty()) << "not before 0.4 s";
    // Opening is put off by ExpansionDelay after the outline loads, which is why the same list was
    // empty just before the clock moved.
    clock.advance(KXFolderOutlineView::ExpansionDelay + 0.01);
    EXPECT_EQ(expandedNames(), (QStringList{QStringLiteral("Dailies"), QStringLiteral("Scenes")}));
}

TEST_F(KXFolderOutlineTest, MenuItemsByTabFocusFolderKindAndContents)
{
    QWidget window;
    QLineEdit* elsewhere = showInWindow(window);
    const KXFolderRef empty = XMManagedObjectContext::insertNewMediaBinWithParent(context(), alpha, QStringLiteral("Empty"));
    // It has the same predicate as the smart folder All, yet editing is refused for it and allowed
    // for All. The title is what sets them apart in this setup.
    const KXFolderRef noBackup = XMManagedObjectContext::insertNewSmartFolderWithTitle(
        context(), QStringLiteral("No Backup"), QStringLiteral("TRUEPREDICATE"), alpha);
    const KXFolderRef rolls = KXVolumesTestLibrary::childOfType(alpha, KXFolderTypeCameraRollRoot);
    context()->save();
    // Switching the project off and on loads the new bin and smart folder into the tree, without
    // which they could not be selected below.
    library.selection->setCurrentProject(nullptr);
    library.selection->setCurrentProject(alpha);
    struct Case
    {
        const char* action;
        KXFolderRef folder;
        bool libraryTab;
        bool outlineFocused;
        bool enabled;
    };
    // The first three rows show that a hidden library tab disables even an unknown action, which
    // is otherwise allowed. The two deleteItem: rows differ only in focus, and the two exportALE:
    // rows only in whether the bin has clips.
    const Case cases[] = {
        {"newFolder:", day2, false, true, false},
        {"relink:", day2, false, true, false},
        {"anythingElse:", day2, false, true, false},
        {"newFolder:", rolls, true, true, true},
        {"newSmartFolder:", day2, true, true, true},
        {"relink:", rolls, true, true, false},
        {"relink:", smart, true, true, true},
        {"deleteItem:", day2, true, true, true},
        {"deleteItem:", day2, true, false, false},
        {"exportALE:", empty, true, true, false},
        {"exportALE:", day2, true, true, true},
        {"backup:", day2, true, true, true},
        {"editSmartFolder:", smart, true, true, true},
        {"editSmartFolder:", noBackup, true, true, false},
        {"editSmartFolder:", day2, true, true, false},
        {"newBinFromSmartFolder:", smart, true, true, true},
        {"newBinFromSmartFolder:", day2, true, true, false},
        {"anythingElse:", day2, true, true, true},
    };
    for (const Case& c : cases) {
        installSideTabs(c.libraryTab);
        controller->folderTreeController().setSelectedFolders({c.folder});
        // Guards the table: if the folder were missing from the tree the selection would be empty,
        // and an item could be disabled for that reason alone.
        ASSERT_EQ(controller->folderTreeController().selectedFolders().size(), 1) << c.action;
        if (c.outlineFocused)
            outline().setFocus();
        else
            elsewhere->setFocus();
        // The focus moves inside one window: both share the outline's.
        if (!c.outlineFocused) {
            EXPECT_NE(outline().window()->focusWidget(), &outline());
        }
        EXPECT_EQ(controller->validateMenuItem(KPValidatedItem(QString::fromUtf8(c.action))), c.enabled)
            << c.action << " on " << c.folder->name().toStdString() << (c.libraryTab ? "" : " (other tab)");
    }
    // The same action was allowed in the last row with Day 2 selected, so the missing selection is
    // what disables it here.
    controller->folderTreeController().clearFolderSelection();
    installSideTabs(true);
    EXPECT_EQ(controller->validateMenuItem(KPValidatedItem(QStringLiteral("anythingElse:"))), false) << "no selection";
}

// The outline's own context menu, validated as it is about to show, with the library commands
// behind the application: the controller decides while the outline has the focus and passes a
// chosen item on to the commands.
TEST_F(KXFolderOutlineTest, TheLibraryMenusAskTheOutlineWhileItHasTheFocusAndItsItemsReachTheCommands)
{
    QWidget window;
    QLineEdit* elsewhere = showInWindow(window);
    // Activation is up to the window system and takes time. Without an active window the outline
    // would not count as focused for the menus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the menus follow the key window";
    const KXFolderRef noBackup = XMManagedObjectContext::insertNewSmartFolderWithTitle(
        context(), QStringLiteral("No Backup"), QStringLiteral("TRUEPREDICATE"), alpha);
    context()->save();
    library.selection->setCurrentProject(nullptr);
    library.selection->setCurrentProject(alpha);
    // States the kind of key window outright, since the plain test widget is not the application's
    // main window.
    KXXandorackActionTarget::setKeyWindowKindOverride(KXKeyWindowKind::MainWindow);
    KXActionTargetLibrary commands;
    KPApplication::shared().setNextResponder(&commands);
    // A failed ASSERT returns from the test early, so the cleanup sits in a destructor. Being
    // declared after commands, it runs first and unhooks the application before that object is
    // destroyed.
    struct Restore
    {
        ~Restore()
        {
            KPApplication::shared().setNextResponder(nullptr);
            KXXandorackActionTarget::setKeyWindowKindOverride(std::nullopt);
        }
    } restore;

    // Kept outside the lambda because the returned action belongs to this menu. Each call replaces
    // the menu, so an action from an earlier call is no longer valid.
    std::unique_ptr<QMenu> menu;
    const auto item = [&](const KXFolderRef& folder, const char* action, QWidget* focus) -> KPAction* {
        controller->folderTreeController().setSelectedFolders({folder});
        focus->setFocus();
        menu = KXLibraryMenuProvider::menuForFolder(folder);
        // Emitting the signal by hand runs the validation that goes before showing, without
        // opening a popup that would block the test.
        Q_EMIT menu->aboutToShow();
        for (QAction* entry : menu->actions())
            if (auto* found = dynamic_cast<KPAction*>(entry); found && found->actionName() == QLatin1String(action))
                return found;
        ADD_FAILURE() << action << " not in the menu of " << folder->name().toStdString();
        return nullptr;
    };
    installSideTabs(true);
    KPAction* edit = item(noBackup, "editSmartFolder:", &outline());
    ASSERT_TRUE(edit);
    // With the focus in the outline the action is resolved to the controller, whose stricter rule
    // disables the item; with the focus in the line edit it falls through to the commands.
    EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("editSmartFolder:")), controller.get());
    EXPECT_FALSE(edit->isEnabled()) << "the library's own smart folder";
    edit = item(noBackup, "editSmartFolder:", elsewhere);
    EXPECT_EQ(KPApplication::shared().targetForAction(QStringLiteral("editSmartFolder:")), &commands);
    EXPECT_TRUE(edit->isEnabled()) << "the commands alone allow it";
    EXPECT_TRUE(item(smart, "editSmartFolder:", &outline())->isEnabled());
    EXPECT_TRUE(item(day2, "deleteItem:", &outline())->isEnabled());
    installSideTabs(false);
    EXPECT_FALSE(item(day2, "newFolder:", &outline())->isEnabled()) << "the library tab is not shown";

    // What the outline allows, the command that carries it out may still refuse.
    installSideTabs(true);
    // The outline itself would allow a new folder on Day 2 with the library tab showing, so it is
    // the command's own check of the key window that disables the item.
    KXXandorackActionTarget::setKeyWindowKindOverride(KXKeyWindowKind::Other);
    EXPECT_FALSE(item(day2, "newFolder:", &outline())->isEnabled());
    KXXandorackActionTarget::setKeyWindowKindOverride(KXKeyWindowKind::MainWindow);
    KPAction* newFolder = item(day2, "newFolder:", &outline());
    ASSERT_TRUE(newFolder && newFolder->isEnabled());
    // The controller has no part in making the folder; the trigger has to travel on to the
    // commands, and the result is looked for among Alpha's children, next to Day 2.
    newFolder->trigger();
    QStringList names;
    for (const KXFolderRef& child : alpha->children())
        names.append(child->name());
    EXPECT_TRUE(names.contains(QStringLiteral("Untitled Folder 1"))) << names.join(QStringLiteral(", ")).toStdString();
}

TEST_F(KXFolderOutlineTest, ANewFolderIsShownAndItsNameEditedAndAFinishedImportSelectsItsBin)
{
    makeController();
    const KXFolderRef folder = XMManagedObjectContext::insertNewFolderWithParent(context(), alpha, QStringLiteral("Folder"));
    // The new folder is selected before the notification goes out, so the outline already has its
    // row when asked to edit the name.
    library.selection->selectFolder(folder);
    KPNotificationCenter::defaultCenter().post(KXFolderCreationDidFinishNotification, folder.get());
    EXPECT_EQ(controller->folderTreeController().selectedFolders(), QList<KXFolderRef>{folder});
    EXPECT_EQ(outline().currentIndex(), indexOf(folder));
    // An item view's inline editor is a child widget of the view, so finding a line edit there
    // means that editing has begun.
    auto* editor = outline().findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the name is being edited";
    EXPECT_EQ(editor->text(), QStringLiteral("Folder"));
    editor->setText(QStringLiteral("Selects"));
    QAbstractItemDelegate* delegate = outline().itemDelegateForIndex(outline().currentIndex());
    // These are the signals a delegate sends when editing ends. The commit comes first because it
    // copies the text into the model; setText() alone would leave the folder's name as it was.
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor);
    EXPECT_EQ(folder->name(), QStringLiteral("Selects"));

    // Without an object nothing is edited.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KPNotificationCenter::defaultCenter().post(KXFolderCreationDidFinishNotification, nullptr);
    // The closed editor was cleared by the deferred-delete pass just before, so a line edit found
    // now could only be a new one.
    EXPECT_EQ(outline().findChild<QLineEdit*>(), nullptr);

    context()->save();
    // The notification carries the bin's object ID rather than the bin itself, so the receiver has
    // to look the folder up in its own context.
    KPNotificationCenter::defaultCenter().post(KXImportingBinFinished, nullptr,
                                               {{KXImportingBinFolderIDKey, QVariant::fromValue(day2->objectID())}});
    // A second notification without a folder ID must not disturb the selection still waiting from
    // the first.
    KPNotificationCenter::defaultCenter().post(KXImportingBinFinished, nullptr, {});
    EXPECT_NE(controller->folderTreeController().selectedFolders(), QList<KXFolderRef>{day2}) << "on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->folderTreeController().selectedFolders(), QList<KXFolderRef>{day2});
}

TEST_F(KXFolderOutlineTest, TheBadgeShowsTheUnreadFailedJobs)
{
    QStringList labels;
    // Installed before the controller is made, so a badge set during its construction would be
    // recorded and break the final comparison.
    KXFolderViewController::setBadgeHandler([&](const QString& label) { labels.append(label); });
    makeController();
    QList<KXActivityJobRef> failed;
    for (int i = 0; i < 3; ++i) {
        failed.append(kxInsertJob(context(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                                  KXWorkState::finishedUnsuccessfullyWorkState()->identifier())
                          .first);
        failed.last()->setReadFlag(false);
    }
    context()->save();
    // The controller makes itself the work state's delegate when constructed; the later status
    // update reaches the badge by that way.
    EXPECT_EQ(workState.didUpdateDelegate(), controller.get());
    KPNotificationCenter::defaultCenter().post(KPApplicationDidFinishLaunchingNotification, nullptr);
    // Marking the jobs as read leaves them failed, so the badge has to count unread failures and
    // not failures alone.
    for (const KXActivityJobRef& job : failed)
        job->setReadFlag(true);
    context()->save();
    workState.didUpdateWorkStatus();
    // Exactly two calls: 3 after launching, then an empty label once nothing is unread, not the
    // text 0. The saves in between must not set the badge themselves.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("3"), QString()}));
}
