/*
 * Runs menu commands on folders, bins and projects against a test library and checks what ends up
 * selected, named, queued or logged. The fixture overrides the main action services with its own
 * selection controller, so command targets built without arguments act on the test's selection. A
 * typical test sets that selection, calls a command and reads the outcome back through current(),
 * while an observer counts the creation notifications. Saves of the context rebuild the outline,
 * so stored folders and outline stay in step. Two tests without the fixture cover which kind of
 * key window lets a command run.
 */
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXSidebarTestSupport.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/shell/KXActionTargetLibrary.h"
#include "app/shell/KXActionTargetProject.h"
#include "app/shell/KXActionTargetVideoVersion.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sorted, so the result does not depend on the order in which children() gives them. Equal names
// are kept, which makes the size a true count of the children.
QStringList kxChildNames(const KXFolderRef& folder)
{
    QStringList names;
    for (const KXFolderRef& child : folder->children())
        names.append(child->name());
    names.sort();
    return names;
}

// Project "Feature" with folder "Day 1" holding bins "A" and "B", current, over the selection
// controller the commands use; the outline follows the project's folders.
struct KXLibraryCommandsTest : public ::testing::Test
{
    KXLibraryCommandsTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        project = library.insertProject(QStringLiteral("Feature"));
        day1 = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Day 1"));
        a = XMManagedObjectContext::insertNewMediaBinWithParent(c, day1, QStringLiteral("A"));
        b = XMManagedObjectContext::insertNewMediaBinWithParent(c, day1, QStringLiteral("B"));
        c->save();
        // setOverrides hands back what was in force before. The destructor restores that, so the
        // override ends with this fixture.
        previous = KXMainActionServices::setOverrides({library.selection});
        library.selection->setFolderTreeController(tree);
        library.selection->setCurrentProject(project);
        // The save above came before the observer below was registered, so the outline has to be
        // filled by hand once.
        refreshTree();
        created = KPNotificationObservation(KXFolderCreationDidFinishNotification, nullptr,
                                            [this](const KPNotification&) { ++creations; });
        // The outline takes in the folders a command saved, as the sidebar's folder tree does.
        saved = KPNotificationObservation(KPManagedObjectContextDidSaveNotification, library.library.context.get(),
                                          [this](const KPNotification&) { refreshTree(); });
    }
    ~KXLibraryCommandsTest() override { KXMainActionServices::setOverrides(previous); }
    void refreshTree() { tree->setProjectFolder(project); }
    // Saves and refreshes first, so that bins a test has just inserted are stored and in the
    // outline by the time one is selected.
    void select(const KXFolderRef& folder)
    {
        library.library.context->save();
        refreshTree();
        library.selection->selectFolder(folder);
    }
    KXFolderRef current() const { return library.selection->currentFolder(); }

    KXVolumesTestLibrary library;
    std::shared_ptr<KXFolderTreeController> tree = std::make_shared<KXFolderTreeController>();
    KXMainActionServices::Overrides previous;
    KXFolderRef project, day1, a, b;
    KXAlertsScope alerts;
    KPNotificationObservation created;
    // Members are destroyed in reverse order, so this observation goes before the tree and the
    // project its callback uses.
    KPNotificationObservation saved;
    // Runs on through a whole test and is not reset between commands, so the tests compare totals.
    int creations = 0;
};

} // namespace

TEST(KXKeyWindowRule, OnlyTheLibraryAndPlayerWindowsAndHUDsEnableCommands)
{
    // The HUD row is the only mixed one: stepping is refused while toggling playback and making a
    // folder are allowed. The rule therefore has to weigh the action as well as the kind of
    // window.
    const struct
    {
        KXKeyWindowKind kind;
        bool step, toggle, newFolder;
    } cases[] = {
        {KXKeyWindowKind::MainWindow, true, true, true}, {KXKeyWindowKind::PlayerWindow, true, true, true},
        {KXKeyWindowKind::HUD, false, true, true},       {KXKeyWindowKind::Other, false, false, false},
        {KXKeyWindowKind::None, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KXXandorackActionTarget::keyWindowRuleAllows(c.kind, QStringLiteral("stepForwardAction:")), c.step);
        EXPECT_EQ(KXXandorackActionTarget::keyWindowRuleAllows(c.kind, QStringLiteral("stepBackwardAction:")), c.step);
        EXPECT_EQ(KXXandorackActionTarget::keyWindowRuleAllows(c.kind, QStringLiteral("togglePlaybackAction:")), c.toggle);
        EXPECT_EQ(KXXandorackActionTarget::keyWindowRuleAllows(c.kind, QStringLiteral("newFolder:")), c.newFolder);
    }
}

TEST(KXKeyWindowRule, TheKindIsThatOfTheFocusWidgetsWindow)
{
    // Neither widget has a parent, so each is a window of its own. Only this one is named by the
    // provider, which is why focus in the second gives Other.
    QWidget main;
    auto* field = new QLineEdit(&main);
    QWidget preferences;
    auto* other = new QLineEdit(&preferences);
    KXXandorackActionTarget::setMainWindowProvider([&main] { return &main; });
    main.show();
    QApplication::setActiveWindow(&main);
    field->setFocus();
    if (QApplication::focusWidget() != field)
        GTEST_SKIP() << "the platform gives no window the focus";
    EXPECT_EQ(KXXandorackActionTarget::keyWindowKind(), KXKeyWindowKind::MainWindow);
    preferences.show();
    QApplication::setActiveWindow(&preferences);
    other->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(KXXandorackActionTarget::keyWindowKind(), KXKeyWindowKind::Other);
    // Compared with an optional holding false, so an empty answer would fail here just as true
    // would.
    KXActionTargetProject target;
    EXPECT_EQ(target.validateMenuItem(KPValidatedItem(QStringLiteral("newProject:"))), std::optional<bool>(false));
    KXXandorackActionTarget::setMainWindowProvider(nullptr);
}

TEST_F(KXLibraryCommandsTest, NewFoldersAreNumberedAndGoIntoTheNearestFolderOrProject)
{
    KXActionTargetLibrary target;
    select(project);
    target.newFolder();
    EXPECT_EQ(current()->name(), QStringLiteral("Untitled Folder 1"));
    EXPECT_EQ(current()->parent(), project);
    // The new folder is selected, so the next one goes inside it.
    const KXFolderRef first = current();
    target.newFolder();
    EXPECT_EQ(current()->name(), QStringLiteral("Untitled Folder 2"));
    EXPECT_EQ(current()->parent(), first);
    // A bin inside a folder: the enclosing folder.
    select(a);
    target.newFolder();
    // The number is not counted per parent: 1 went into the project, 2 into the first new folder
    // and 3 into "Day 1", though no folder there had such a name.
    EXPECT_EQ(current()->name(), QStringLiteral("Untitled Folder 3"));
    EXPECT_EQ(current()->parent(), day1);
    EXPECT_EQ(creations, 3);

    // Subscribed only around the one command that fails, so the list holds its messages and none
    // from the commands before.
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    library.selection->setCurrentFolder(nullptr);
    // Counted before the command, to show that a refused one adds nothing to the project.
    const int folders = int(kxChildNames(project).size());
    target.newFolder();
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_EQ(appender->receivedLogStatements(),
              QStringList{QStringLiteral("Can't create new folde. No parent folder selected!")});
    EXPECT_EQ(kxChildNames(project).size(), folders);
}

TEST_F(KXLibraryCommandsTest, NewBinsTakeTheNextFreeNumber)
{
    KXActionTargetLibrary target;
    // From the jobs folder the bin goes into the current project.
    library.selection->setCurrentFolder(library.fixedFolders.jobs);
    target.newMediaBinFolder();
    EXPECT_EQ(current()->name(), QStringLiteral("Media Bin"));
    EXPECT_EQ(current()->parent(), project);
    // Like the jobs folder this one lies outside the project, so the bin falls back to the current
    // project. The plain name is taken there by now, hence the 1.
    library.selection->setCurrentFolder(library.fixedFolders.volumesRoot);
    target.newMediaBinFolder();
    EXPECT_EQ(current()->name(), QStringLiteral("Media Bin 1"));
    EXPECT_EQ(current()->parent(), project);
    // "Media Bin" and "Media Bin 3" in a folder: "Media Bin 4".
    XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), day1, QStringLiteral("Media Bin"));
    XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), day1, QStringLiteral("Media Bin 3"));
    select(a);
    target.newMediaBinFolder();
    // The number follows the 3 and does not fill the gap: 1 and 2 stay unused in "Day 1".
    EXPECT_EQ(current()->name(), QStringLiteral("Media Bin 4"));
    EXPECT_EQ(current()->parent(), day1);
    // One notification for each of the three commands. The two bins inserted straight through the
    // context post none.
    EXPECT_EQ(creations, 3);
}

TEST_F(KXLibraryCommandsTest, DeletingSelectsTheNearestSiblingOrTheParentAndADeclinedOneNothing)
{
    KXActionTargetLibrary target;
    // Fixed indexes put the two bins in a known order, so the expected neighbour is certain.
    a->setSortIndex(0);
    b->setSortIndex(1);
    select(a);
    alerts.alerts->answers = {false};
    target.deleteItem();
    EXPECT_FALSE(a->isDeleted());
    EXPECT_EQ(current(), a);

    // Two answers for the two deletions that follow.
    alerts.alerts->answers = {true, true};
    target.deleteItem();
    EXPECT_TRUE(a->isDeleted());
    EXPECT_EQ(current(), b);
    refreshTree();
    library.selection->selectFolder(b);
    target.deleteItem();
    EXPECT_TRUE(b->isDeleted());
    // The folder held only these two bins, so with no sibling left the selection moves up to the
    // parent.
    EXPECT_EQ(current(), day1);
}

TEST_F(KXLibraryCommandsTest, DuplicatingAndTheValidityOfTheTargets)
{
    KXActionTargetLibrary target;
    EXPECT_TRUE(target.isValid());
    select(a);
    target.duplicateItem();
    ASSERT_NE(current(), a);
    // The copy lands beside its source and counts as a single creation.
    EXPECT_EQ(current()->parent(), day1);
    EXPECT_EQ(creations, 1);

    library.selection->setCurrentProject(nullptr);
    // An invalid target does not refuse everything: without a project newFolder: is turned down,
    // but newBinFromSmartFolder: is still answered.
    EXPECT_FALSE(target.isValid());
    EXPECT_FALSE(target.respondsToAction(QStringLiteral("newFolder:")));
    EXPECT_TRUE(target.respondsToAction(QStringLiteral("newBinFromSmartFolder:")));
    KXActionTargetProject projects;
    // Has to work with no project current, or the first project could not be made.
    EXPECT_TRUE(projects.respondsToAction(QStringLiteral("newProject:")));

    library.selection->setCurrentProject(project);
    KXActionTargetVideoVersion versions;
    // A project alone is not enough here, since this test never selects a version.
    EXPECT_FALSE(versions.respondsToAction(QStringLiteral("revealCurrentVersionInProjectTree:")));
}

TEST_F(KXLibraryCommandsTest, ABinFromASmartFolderCopiesItsVersions)
{
    library.insertClip(a);
    const KXFolderRef smart = XMManagedObjectContext::insertNewSmartFolderWithTitle(
        library.library.context.get(), QStringLiteral("Day 2 A-Cam"), QStringLiteral("caption == nil"), project);
    library.library.context->save();
    library.selection->setCurrentFolder(smart);
    KXActionTargetLibrary target;
    // Must exist before the command runs, because it collects the operations added from then on.
    KXQueuedOperations queued;
    target.newBinFromSmartFolder();
    // The smart folder is one of the project's children, so its name is taken.
    EXPECT_EQ(current()->name(), QStringLiteral("Day 2 A-Cam 1"));
    EXPECT_EQ(current()->parent(), project);
    // Checks that the copy was queued, not that it has run.
    EXPECT_EQ(queued.added(), QStringList{QStringLiteral("KXCopyVersionsToMediaBinOperation")});
}

TEST_F(KXLibraryCommandsTest, TheBackupWithoutItsWizardLogsTheClass)
{
    // Only a build without the wizard class reaches the message tested below.
    if (KPClassRegistry::shared().classExists(QStringLiteral("KXBackupWizard")))
        GTEST_SKIP() << "the backup wizard is built";
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    KXActionTargetLibrary target;
    target.backup();
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_EQ(appender->receivedLogStatements(), QStringList{QStringLiteral("Could not create KXBackupWizard")});
}
