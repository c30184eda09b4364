// The not-gradeable HUD over the grading rack: its texts, its place at every showing and the
// colour tab's delayed order-out.
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXManipulationViewController.h"
#include "app/shell/KXNotGradeableHUDContentController.h"
#include "app/shell/KXNotGradeableHUDWindowController.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const char* const kxCameraRollTitle = "Versions in a camera roll can't be graded";
const char* const kxLogCTitle = "Color grading is at the moment only available for ALEXA LogC clips";

// Clips of a bin and of a camera roll, by import plug-in and colour space; a shown window.
struct KXNotGradeableHUDTest : public ::testing::Test
{
    KXNotGradeableHUDTest()
    {
        project = library.insertProject(QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), project, QStringLiteral("A"));
        roll = XMManagedObjectContext::insertNewCameraRollWithParent(library.library.context.get(), project,
                                                                     QStringLiteral("Roll"));
        // Needed for the case without a clip, where makeCurrent() is given null.
        library.selection->setAllowNoCurrentVersion(true);
        // The overrides are shared by the whole process, so the earlier ones are kept and the
        // destructor puts them back for the next test.
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
    }
    ~KXNotGradeableHUDTest() override { KXMainActionServices::setOverrides(previous); }
    // The owner passed in decides between roll and bin; plug-in and colour space are set on the
    // clip before its version is made. The result is null if the inserted version is not a video
    // version.
    KXVideoVersionRef version(const QString& plugin, qint64 colorSpace, bool inRoll)
    {
        auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setImportPluginIdentifier(plugin);
        clip->setColorSpace(colorSpace);
        auto made = std::dynamic_pointer_cast<KXVideoVersion>(XMManagedObjectContext::insertNewVersionWithResourceOwner(
            library.library.context.get(), clip, (inRoll ? roll : bin)->mediaBinInfo()));
        library.library.context->save();
        return made;
    }
    // Null empties the selected versions as well as the current one, so the two never disagree.
    void makeCurrent(const KXVideoVersionRef& current)
    {
        library.selection->setSelectedVersions(current ? QList<KXVersionRef>{current} : QList<KXVersionRef>());
        library.selection->setCurrentVersion(current);
    }

    // Members are built in this order and destroyed in reverse, so the test clock is in place
    // before the library and the window and outlasts both.
    KPTestClock clock;
    KXVolumesTestLibrary library;
    KXFolderRef project, bin, roll;
    KXMainActionServices::Overrides previous;
    KXMainWindow window;
};

} // namespace

TEST_F(KXNotGradeableHUDTest, TitlesSayWhyTheCurrentClipCannotBeGraded)
{
    KXNotGradeableHUDContentController content;
    ASSERT_TRUE(content.loadView());
    const struct
    {
        const char* plugin;
        qint64 colorSpace;
        bool inRoll;
        // When false, no version is made at all, and the plug-in, colour space and roll of that
        // case go unused.
        bool clip;
        const char* title;
        const char* subTitle;
    } cases[] = {
        {"com.korvane.importPlugin.arri.alexa", 1, true, true, kxCameraRollTitle, "Please select a different version"},
        {"com.korvane.importPlugin.arri.alexa", 2, true, true, kxCameraRollTitle, "Please select a different version"},
        {"com.korvane.importPlugin.quicktime", 1, false, true, kxLogCTitle, "Make sure the color space was set correctly"},
        {"", 0, false, false, kxLogCTitle, "Make sure the color space was set correctly"},
        // No log colour space: not a LogC clip either, whatever the texts said before.
        {"com.korvane.importPlugin.arri.alexa", 3, true, true, kxLogCTitle, "Make sure the color space was set correctly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plugin << " " << c.colorSpace << " clip " << c.clip);
        // Neighbouring cases expect the same title, so without this reset a call that wrote
        // nothing could pass on the text left by the case before.
        content.label()->setText(QStringLiteral("before"));
        makeCurrent(c.clip ? version(QString::fromLatin1(c.plugin), c.colorSpace, c.inRoll) : nullptr);
        content.updateTitles();
        EXPECT_EQ(content.label()->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(content.subTitle()->text(), QString::fromLatin1(c.subTitle));
    }
}

TEST_F(KXNotGradeableHUDTest, EveryShowingCentresItOverTheRackOnePassLater)
{
    auto* rack = new QWidget(&window);
    // The rack is a direct child of the window, so its geometry is already in window coordinates.
    // Its centre is at (399, 259) in whole pixels.
    rack->setGeometry(100, 60, 600, 400);
    rack->show();
    KXTestPlaybackController player;
    KXNotGradeableHUDContentController content;
    KXNotGradeableHUDWindowController hud;
    ASSERT_TRUE(hud.initWithParentView(rack, &content, &window, &player));
    KXHUDWindow& panel = *hud.playbackViewHUD();
    const auto centreOffset = [&] {
        const QPoint centre = panel.geometry().center();
        return centre - rack->geometry().center();
    };
    hud.orderFrontPlaybackViewHUD();
    EXPECT_FALSE(panel.isVisible()) << "deferred by one pass";
    QApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    // One pixel is allowed because centres are rounded to whole pixels, here from 399.5 and 259.5.
    EXPECT_LE(centreOffset().manhattanLength(), 1);

    hud.orderOutPlaybackViewHUD();
    // Gives the fade time to finish, so that the next call is a new showing.
    clock.advance(0.3);
    // Moves the centre to (489, 319). A HUD that kept its first place would be off by 90 + 60 =
    // 150 and fail the check below.
    rack->setGeometry(40, 20, 900, 600);
    hud.orderFrontPlaybackViewHUD();
    QApplication::processEvents();
    EXPECT_LE(centreOffset().manhattanLength(), 1);
}

TEST_F(KXNotGradeableHUDTest, TheColourTabFadesItOutATenthAfterAGradeableVersionUnlessAnotherFollows)
{
    const KXVideoVersionRef other = version(QStringLiteral("com.korvane.importPlugin.quicktime"), 0, false);
    const KXVideoVersionRef alexa = version(QStringLiteral("com.korvane.importPlugin.arri.alexa"), 1, false);
    // Same plug-in and colour space as the gradeable version; only the camera roll makes this one
    // not gradeable.
    const KXVideoVersionRef original = version(QStringLiteral("com.korvane.importPlugin.arri.alexa"), 1, true);
    ASSERT_TRUE(alexa->isGradeable());
    KXManipulationViewController& tab = KXManipulationViewController::sharedController();
    tab.setSelectionController(library.selection);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(tab.view());
    // The layout has to be applied before anything is measured, or the rack would not have its
    // final size and place.
    window.layout()->activate();
    QApplication::processEvents();
    ASSERT_TRUE(tab.notGradeableHUD());
    KXHUDWindow& panel = *tab.notGradeableHUD()->playbackViewHUD();
    QLabel* title = tab.notGradeableHUDContent()->label();

    makeCurrent(original);
    tab.viewWillBecomeActive(QVariant());
    QApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(tab.gradingRackView()->isEnabled());
    EXPECT_EQ(title->text(), QString::fromLatin1(kxCameraRollTitle));
    QWidget* rack = tab.rackContainerView();
    // Here the rack sits deeper inside the tab's view, so its corner is mapped to the window
    // before the centres are compared.
    const QPoint offset = panel.geometry().center() - QRect(rack->mapTo(&window, QPoint()), rack->size()).center();
    EXPECT_LE(offset.manhattanLength(), 1) << "centred over the rack";
    clock.advance(0.2);

    // A gradeable version: the controls come back at once, the HUD goes a tenth later.
    makeCurrent(alexa);
    EXPECT_TRUE(tab.gradingRackView()->isEnabled());
    clock.advance(0.09);
    EXPECT_FALSE(panel.isFadingOut());
    // Together 0.09 and 0.02 make 0.11 seconds, so the two checks lie on either side of the tenth
    // of a second.
    clock.advance(0.02);
    EXPECT_TRUE(panel.isFadingOut());
    clock.advance(0.3);
    EXPECT_FALSE(panel.isVisible());

    // Straight on to a version that cannot be graded: the HUD stays and only its texts change.
    makeCurrent(original);
    QApplication::processEvents();
    clock.advance(0.2);
    makeCurrent(alexa);
    // Only half of the delay has passed, so the order-out is still pending when the next version
    // arrives.
    clock.advance(0.05);
    makeCurrent(other);
    QApplication::processEvents();
    // By now 0.35 seconds have passed since the gradeable version. An order-out that had not been
    // cancelled would have hidden the panel.
    clock.advance(0.3);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isFadingOut());
    // This version is in the bin and not from an ALEXA, so the title has changed from the camera
    // roll text.
    EXPECT_EQ(title->text(), QString::fromLatin1(kxLogCTitle));
    EXPECT_FALSE(tab.gradingRackView()->isEnabled());

    tab.viewWillBecomeInactive(QVariant());
    clock.advance(0.3);
    EXPECT_FALSE(panel.isVisible());
    // The controller is shared and outlives the fixture, so it must let go of the fixture's
    // selection.
    tab.setSelectionController(nullptr);
    // The shared controller's view and HUD outlive this window.
    layout->removeWidget(tab.view());
    // A widget deletes its children when it is destroyed, so the view and the panel both have to
    // leave the window before the fixture ends.
    tab.view()->setParent(nullptr);
    panel.setParent(nullptr);
}
