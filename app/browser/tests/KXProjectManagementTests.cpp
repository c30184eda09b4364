/*
 * Checks which project and folder are current after projects are deleted, chosen or inserted. The
 * fixture puts its own selection controller into the main action services, so the shared
 * management controller works on the test library, and it restores the earlier overrides at the
 * end. A test makes its projects, makes one current, queues the answers to the confirmations and
 * then runs a command. The commands go either through the management controller or through the
 * project chooser.
 */
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXProjectManagementController.h"
#include "app/browser/KXXandorackProjectChooserPopoverController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProjectInfo.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/library/ui/KXFolderTreeController.h"
#include "shared/shell/KXProjectChooserContentViewController.h"

#include <gtest/gtest.h>

namespace {

// A library of projects A, B, C (in this sort order) over the selection controller the project
// commands use, with scripted confirmations.
struct KXProjectsTest : public ::testing::Test
{
    KXProjectsTest()
    {
        // Has to happen before a test runs a command. The call returns the overrides it replaces,
        // which are kept for the destructor.
        previous = KXMainActionServices::setOverrides({library.selection});
        library.selection->setFolderTreeController(tree);
    }
    // The overrides are shared state that outlives the fixture. They are put back before the
    // members go, so later tests don't work on this test's selection.
    ~KXProjectsTest() override { KXMainActionServices::setOverrides(previous); }
    void makeProjects(const QStringList& names)
    {
        for (qsizetype i = 0; i < names.size(); ++i) {
            projects.append(library.insertProject(names[i]));
            // The sort index is the position in the names, so for A, B, C the project C gets 2.
            // The deletion tests rely on this to tell the next sibling from the previous one.
            projects.last()->setSortIndex(i);
        }
        library.library.context->save();
    }
    // Nothing in the fixture makes the outline follow the current project, so it is given the
    // project by hand, before the project also becomes the current folder.
    void makeCurrent(const KXFolderRef& project)
    {
        library.selection->setCurrentProject(project);
        tree->setProjectFolder(project);
        library.selection->setCurrentFolder(project);
    }
    KXSelectionController& selection() const { return *library.selection; }
    static KXProjectManagementController& management() { return KXProjectManagementController::sharedController(); }

    KXVolumesTestLibrary library;
    std::shared_ptr<KXFolderTreeController> tree = std::make_shared<KXFolderTreeController>();
    KXMainActionServices::Overrides previous;
    QList<KXFolderRef> projects;
    KXAlertsScope alerts;
};

} // namespace

TEST_F(KXProjectsTest, DeletingTheOnlyProjectMakesAnUntitledOne)
{
    makeProjects({QStringLiteral("A")});
    makeCurrent(projects[0]);
    // One answer per confirmation the command will ask for; true accepts the deletion.
    alerts.alerts->answers = {true};
    management().deleteCurrentProject();
    EXPECT_TRUE(projects[0]->isDeleted());
    const KXFolderRef next = selection().currentProject();
    ASSERT_TRUE(next);
    // With no sibling left to move to, a new project is inserted and becomes both the current
    // project and the current folder.
    EXPECT_EQ(next->name(), QStringLiteral("Untitled Project"));
    EXPECT_EQ(selection().currentFolder(), next);
    // The deletion and the new project must both have been saved by the command, as the test
    // doesn't save after it.
    EXPECT_FALSE(library.library.context->hasChanges());
}

TEST_F(KXProjectsTest, TheNearestSiblingFollowsADeletedCurrentProject)
{
    makeProjects({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // The middle one: the next.
    makeCurrent(projects[1]);
    alerts.alerts->answers = {true, true};
    management().deleteCurrentProject();
    // B has sort index 1, with A before it and C after it. Both are equally near, and the one
    // after wins.
    EXPECT_EQ(selection().currentProject(), projects[2]);
    EXPECT_EQ(selection().currentFolder(), projects[2]);
    // The last one: the previous.
    makeCurrent(projects[3]);
    management().deleteCurrentProject();
    // D has nothing after it and B is already gone, so the nearest one left is C.
    EXPECT_EQ(selection().currentProject(), projects[2]);
    EXPECT_EQ(selection().currentFolder(), projects[2]);
    // Through the chooser the current project is deleted the same way.
    ASSERT_EQ(alerts.alerts->calls.size(), 2);
    // The confirmation names the project about to be deleted, in quotes; the first call belongs to
    // the deletion of B.
    EXPECT_TRUE(alerts.alerts->calls[0].title.contains(QStringLiteral("\"B\"")));
}

TEST_F(KXProjectsTest, DeletingAnotherProjectKeepsTheCurrentOneAndADeclinedOneChangesNothing)
{
    makeProjects({QStringLiteral("A"), QStringLiteral("B")});
    makeCurrent(projects[0]);
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), projects[0],
                                                                                QStringLiteral("Day 1"));
    library.library.context->save();
    // The outline was given this project before the bin existed, so it gets it again before the
    // bin is selected.
    tree->setProjectFolder(projects[0]);
    selection().selectFolder(bin);
    // The later checks that the selection was kept would prove nothing if the bin weren't current
    // at this point.
    ASSERT_EQ(selection().currentFolder(), bin);

    auto appender = std::make_shared<KUUnitTestAppender>(3);
    // Subscribed before the declined attempt as well, so the first statement captured over both
    // attempts has to be the one about deleting another project.
    KULogger::sharedLogger().subscribe(appender);
    alerts.alerts->answers = {false};
    KXXandorackProjectChooserPopoverController chooser;
    chooser.deleteProject(projects[1]->projectInfo());
    EXPECT_FALSE(projects[1]->isDeleted());
    alerts.alerts->answers = {true};
    chooser.deleteProject(projects[1]->projectInfo());
    // The logger is shared, so the appender is taken off again as soon as both attempts are done.
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_TRUE(projects[1]->isDeleted());
    EXPECT_EQ(selection().currentProject(), projects[0]);
    EXPECT_EQ(selection().currentFolder(), bin);
    ASSERT_FALSE(appender->receivedLogItems().isEmpty());
    const KULogItemRef item = appender->receivedLogItems().first();
    EXPECT_EQ(appender->receivedLogStatements().first(), QStringLiteral("Deleting a project that is not the current one"));
    EXPECT_EQ(item->logLevel(), 3);
    EXPECT_EQ(item->moduleName(), QStringLiteral("xandorack"));
    EXPECT_TRUE(item->metaData().contains(QStringLiteral("class")));
    EXPECT_TRUE(item->tags().contains(QStringLiteral("debug")));

    // Declining the current project's deletion keeps everything.
    alerts.alerts->answers = {false};
    management().deleteCurrentProject();
    EXPECT_FALSE(projects[0]->isDeleted());
    EXPECT_EQ(selection().currentProject(), projects[0]);
    EXPECT_EQ(selection().currentFolder(), bin);
}

TEST_F(KXProjectsTest, TheChooserShowsTheProjectWithVersionsElseItsCameraRolls)
{
    makeProjects({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), projects[2],
                                                                                QStringLiteral("Day 1"));
    // This clip is what sets C apart from B: choosing C shows the project itself, while B, with no
    // clips, shows its camera rolls.
    library.insertClip(bin);
    library.library.context->save();
    makeCurrent(projects[0]);

    KXXandorackProjectChooserPopoverController chooser;
    // Called by hand because the chooser is constructed directly and not loaded from a nib.
    chooser.awakeFromNib();
    KXProjectChooserContentViewController content;
    // The outline doesn't follow the selection in this test, so it is moved to the project before
    // the chooser reports the choice.
    tree->setProjectFolder(projects[1]);
    chooser.projectChooserDidSelectProjectInfo(content, projects[1]->projectInfo());
    EXPECT_EQ(selection().currentProject(), projects[1]);
    EXPECT_EQ(selection().currentFolder(), projects[1]->cameraRollFolder());

    tree->setProjectFolder(projects[2]);
    chooser.projectChooserDidSelectProjectInfo(content, projects[2]->projectInfo());
    EXPECT_EQ(selection().currentProject(), projects[2]);
    EXPECT_EQ(selection().currentFolder(), projects[2]);

    // The current project again changes nothing.
    selection().selectFolder(bin);
    chooser.projectChooserDidSelectProjectInfo(content, projects[2]->projectInfo());
    EXPECT_EQ(selection().currentFolder(), bin);
}

TEST_F(KXProjectsTest, ANewSelectedProjectShowsItsCameraRolls)
{
    makeProjects({QStringLiteral("A")});
    makeCurrent(projects[0]);
    // This variant only inserts: A stays current, unlike with insertAndSelectNewProject() below.
    const KXFolderRef quiet = management().insertNewProject();
    EXPECT_EQ(selection().currentProject(), projects[0]);
    EXPECT_EQ(quiet->name(), QStringLiteral("Untitled Project"));

    // The outline follows the current project as the sidebar's folder view makes it.
    const auto follow = kpObserve(&selection(), KXSelectionControllerCurrentProject, 0,
                                  [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                      tree->setProjectFolder(selection().currentProject());
                                  });
    const KXFolderRef project = management().insertAndSelectNewProject();
    EXPECT_EQ(selection().currentProject(), project);
    ASSERT_TRUE(project->cameraRollFolder());
    EXPECT_EQ(selection().currentFolder(), project->cameraRollFolder());
    // The outline's own selection has to agree with the current folder, with exactly this one
    // folder selected.
    EXPECT_EQ(tree->selectedFolders(), QList<KXFolderRef>{project->cameraRollFolder()});
}
