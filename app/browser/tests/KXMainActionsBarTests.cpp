// The main actions bar: one popover at a time, closing by a second click or a choice, the
// project chooser, transcoding along the responder chain; the chooser content's new project.

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXMainActionsButtonBarViewController.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/KXXandorackProjectChooserContentViewController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPPopover.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXFolderTreeController.h"
#include "shared/shell/KXFadeEffectScrollView.h"
#include "shared/shell/KXFadeEffectView.h"
#include "platform/ui/KPArrayController.h"
#include "shared/shell/KXProjectChooserPopoverController.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps a library with one project and a live actions bar for the tests. The order of the members
// matters: the volume controller is built from the library's context, so the library is declared
// before it. The overrides hold plain pointers to the two volume controllers, which the fixture
// itself keeps alive.
struct KXMainActionsBarTest : public ::testing::Test
{
    KXMainActionsBarTest() : volumeController(library.library.context)
    {
        project = library.insertProject(QStringLiteral("Alpha"));
        library.library.context->save();
        volumes = std::make_shared<KXVolumesController>(library.library.context, library.selection);
        volumes->initSingleton();
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = library.selection;
        overrides.volumeController = &volumeController;
        overrides.volumesController = volumes.get();
        // The call hands back the overrides that were in force, kept so that the destructor can
        // restore them and no later test finds pointers into this fixture.
        previous = KXMainActionServices::setOverrides(overrides);
        library.selection->setCurrentProject(project);
        bar = std::make_unique<KXMainActionsButtonBarViewController>();
        bar->awakeFromNib();
        bar->view()->show();
    }
    // The bar goes first, while its services still stand. The previous overrides return next,
    // before the volume controllers they replaced are destroyed with the members.
    ~KXMainActionsBarTest() override
    {
        bar.reset();
        KXMainActionServices::setOverrides(previous);
    }
    // Hands the button straight to the bar's handler, without a mouse event. The identifier must
    // be that of an existing button, since the lookup result is passed on unchecked.
    void click(const char* identifier) { bar->buttonClicked(bar->buttonWithIdentifier(QString::fromLatin1(identifier))); }
    // Gives an empty string when no button is active, so tests can compare without a null check.
    QString active() const { return bar->activeButton() ? bar->activeButton()->objectName() : QString(); }
    // Covers the popover of the action lists; the project chooser has its own controller and does
    // not count here.
    bool actionPopoverShown() const { return bar->popover() && bar->popover()->isShown(); }

    KXVolumesTestLibrary library;
    KXVolumeController volumeController;
    std::shared_ptr<KXVolumesController> volumes;
    KXMainActionServices::Overrides previous;
    KXFolderRef project;
    std::unique_ptr<KXMainActionsButtonBarViewController> bar;
};

} // namespace

TEST_F(KXMainActionsBarTest, ASecondClickClosesAndAnotherButtonReplacesThePopover)
{
    click("offload");
    EXPECT_EQ(active(), QStringLiteral("offload"));
    ASSERT_TRUE(actionPopoverShown());
    EXPECT_EQ(bar->tableViewController().actionIdentifier(), QStringLiteral("offload"));
    EXPECT_EQ(bar->popover()->behavior(), KPPopover::Behavior::Semitransient);
    EXPECT_EQ(bar->popover()->appearance(), KPPopover::Appearance::HUD);
    click("offload");
    EXPECT_EQ(active(), QString());
    EXPECT_FALSE(actionPopoverShown());

    click("offload");
    // No close comes between these two clicks: the bar itself has to swap the offload list for the
    // ingest list.
    click("ingest");
    EXPECT_EQ(active(), QStringLiteral("ingest"));
    ASSERT_TRUE(actionPopoverShown());
    EXPECT_EQ(bar->tableViewController().actionIdentifier(), QStringLiteral("ingest"));

    // A choice in the list closes it and clears the button.
    bar->tableViewClickedOnItem(QVariant(), 0, 0);
    EXPECT_EQ(active(), QString());
    EXPECT_FALSE(actionPopoverShown());
}

TEST_F(KXMainActionsBarTest, APopoverThatClosedByItselfOpensAgainOnTheNextClick)
{
    click("export");
    ASSERT_TRUE(actionPopoverShown());
    // A click outside the popup closes it by itself.
    QWidget outside;
    outside.resize(100, 100);
    outside.show();
    // The point lies 50 pixels left of and above the popover's own corner, so the click falls
    // outside it.
    QTest::mouseClick(bar->popover()->window(), Qt::LeftButton, {}, QPoint(-50, -50));
    // A simulated click may leave the popover open on some platforms. Closing it by hand then
    // brings both cases to the same state for the checks below.
    if (actionPopoverShown())
        bar->popover()->performClose();
    // Had the button stayed active, the next click would count as the second one and close instead
    // of open.
    EXPECT_EQ(active(), QString());
    click("export");
    EXPECT_EQ(active(), QStringLiteral("export"));
    EXPECT_TRUE(actionPopoverShown());
}

TEST_F(KXMainActionsBarTest, ProjectsClosesTheActionPopoverAndOpensTheChooser)
{
    click("import");
    ASSERT_TRUE(actionPopoverShown());
    click("projects");
    EXPECT_FALSE(actionPopoverShown());
    EXPECT_EQ(active(), QStringLiteral("projects"));
    // The chooser closing by itself clears the button; the next click opens it again.
    bar->projectChooserPopoverDidClose(*bar->projectChooserController());
    EXPECT_EQ(active(), QString());
    click("projects");
    EXPECT_EQ(active(), QStringLiteral("projects"));
    // The chooser's button is active again here, so this click is the closing one.
    click("projects");
    EXPECT_EQ(active(), QString());
}

TEST_F(KXMainActionsBarTest, TranscodeGoesAlongTheResponderChainAndOpensNothing)
{
    // Stands in as the responder after the application and counts the commands that reach it. Its
    // handler writes to the locals of this test by reference.
    KPResponder commands;
    QObject* sender = nullptr;
    int sent = 0;
    commands.setActionHandler(QStringLiteral("transcodeSelectedVersions:"), [&](QObject* from) {
        ++sent;
        sender = from;
    });
    KPResponder* before = KPApplication::shared().nextResponder();
    KPApplication::shared().setNextResponder(&commands);
    // Opened first so that the last two checks can tell that transcoding neither closes an open
    // list nor takes over the active button.
    click("offload");
    click("transcode");
    // Restored before the first check, because the shared application outlives this test while the
    // responder it points to is a local.
    KPApplication::shared().setNextResponder(before);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(sender, bar->buttonWithIdentifier(QStringLiteral("transcode")));
    EXPECT_EQ(active(), QStringLiteral("offload"));
    EXPECT_TRUE(actionPopoverShown());
}

TEST_F(KXMainActionsBarTest, ANewProjectFromTheChooserIsCurrentAndItsNameEdited)
{
    auto tree = std::make_shared<KXFolderTreeController>();
    library.selection->setFolderTreeController(tree);
    KXXandorackProjectChooserContentViewController content(project->projectInfo());
    content.view()->show();
    ASSERT_TRUE(content.headerBox() && content.scrollView());
    EXPECT_EQ(content.scrollView()->fadeEffectPosition(), unsigned(KXFadeEffectScrollView::Top));
    EXPECT_DOUBLE_EQ(content.scrollView()->fadeHeight(), 6.0);
    EXPECT_DOUBLE_EQ(content.otherViewsHeight(), content.headerBox()->height());
    content.view()->findChild<QPushButton*>(QStringLiteral("addNewProjectAndEdit"))->click();
    // The new project is read back from the selection, which shows that the button made it current
    // as well as creating it.
    const KXFolderRef created = library.selection->currentProject();
    ASSERT_TRUE(created);
    EXPECT_NE(created, project);
    const int row = content.renamingRow();
    // The row is used as an index below, so a negative value, meaning no row is being renamed, has
    // to stop the test.
    ASSERT_GE(row, 0);
    // Compares the objects themselves, so that the row being renamed is known to be the new
    // project's and not another project's.
    EXPECT_TRUE(KPArrayController::sameObject(content.projectInfos()->arrangedObjects().value(row),
                                              kpObjectValue(created->projectInfo())));
}
