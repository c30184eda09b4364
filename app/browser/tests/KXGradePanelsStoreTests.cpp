// The grading panels' changes through the grade controller into the library: a LUT imported by
// the pre/post LUT panel, an order change alone and a dragged printer-lights curve are stored,
// and a fresh context reads them back with the saturation exactly as it was; showing a grade or
// opening a curve window writes nothing.
#include "app/browser/KXGradeController.h"
#include "app/browser/KXMainActionServices.h"
#include "datastore/KDManagedObjectContext.h"
#include "grading/editors/KXAlexaLookPanels.h"
#include "grading/editors/KXPrePostLUTPanelViewController.h"
#include "grading/model/KG3DLUT.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "model/KXAlexaLookGrade.h"
#include "model/KXCDLGrade.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXGradeFactory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The application's model manager over a fresh library with a clip current in the selection.
struct KXGradePanelsStore : public ::testing::Test
{
    KXGradePanelsStore()
        : manager(KXModelManager::sharedModelManager()), context(manager->managedObjectContext()),
          selection(std::make_shared<KXSelectionController>(context))
    {
        // The fixture builds up in a fixed order: the selection first, then a project with one
        // bin, then a clip whose version is placed in that bin, then a save, and only afterwards
        // is that version made current. The grade controller is not asked for a proxy here, so
        // each test can still set the clip's plugin or grade before its first
        // updateCurrentGradeProxy().
        selection->initSingleton();
        selection->setAllowNoCurrentVersion(true);
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
        const KXFolderRef bin =
            XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("A"));
        clip = std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C001"));
        version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo()));
        context->save();
        selection->setCurrentFolder(bin);
        selection->setSelectedVersions(QList<KXVersionRef>{version});
        selection->setCurrentVersion(version);
        // The call returns the overrides that were in force. They are kept so that the destructor
        // can put them back for later tests in the same process.
        previous = KXMainActionServices::setOverrides({selection, nullptr, nullptr, {}});
        // Each change of slot values makes the controller refresh its current proxy. A proxy
        // fetched before a change may therefore be out of date after it, which is why the tests
        // ask current() again instead of holding on to one.
        gradeChanges = KPNotificationCenter::defaultCenter().addObserver(
            kKXSlotValuesHaveChangedNotification, nullptr,
            [](const KPNotification&) { KXGradeController::sharedController().updateCurrentGradeProxy(); }, this);
    }
    // A CDL grade with a saturation that a float cannot hold exactly, on a clip of the camera
    // kind whose clips are served their own grade, whatever its class.
    void holdCDLGrade()
    {
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.dng.blackmagic"));
        grade = std::dynamic_pointer_cast<KXCDLGrade>(
            XMManagedObjectContext::insertNewGradeWithName(context.get(), QStringLiteral("G"), QStringLiteral("CDLGrade")));
        // Widening 0.7f gives about 0.699999988, not the double 0.7. Narrowing that value again
        // gives exactly 0.7f, so the tests can compare with EXPECT_EQ and notice the slightest
        // drift on the way through the proxy and the store.
        grade->setSaturation(double(0.7f));
        grade->setSlopeR(1.2);
        grade->setVideoClip(clip);
        grade->setVideoVersion(version);
        // The grade is linked from both sides: it names its clip and version, and the version
        // names it as its grade.
        version->setVersionGrade(grade);
        context->save();
    }
    // The notification center and the overrides outlive the fixture, so both registrations are
    // undone here.
    ~KXGradePanelsStore() override
    {
        KPNotificationCenter::defaultCenter().removeObserver(gradeChanges);
        KXMainActionServices::setOverrides(previous);
    }
    // Gives null when the current proxy is of another class, or when there is none, so callers
    // assert the result before they use it.
    std::shared_ptr<KIDExtendedCDLGradeProxy> current() const
    {
        return std::dynamic_pointer_cast<KIDExtendedCDLGradeProxy>(KXGradeController::sharedController().currentGradeProxy());
    }
    // The grade as a new context reads it from the store, as a proxy.
    std::shared_ptr<KIDExtendedCDLGradeProxy> storedProxy() const
    {
        // Saving first pushes pending changes of the shared context into the store. A test that
        // polls this method therefore waits only for the change to reach the grade object, not for
        // somebody else's save.
        context->save();
        static int reads = 0;
        // The static counter gives every read its own context name: fresh1, fresh2 and so on,
        // across all tests of the process.
        const auto fresh = manager->registerNewManagedObjectContextWithName(QStringLiteral("fresh%1").arg(++reads));
        const auto stored = std::dynamic_pointer_cast<KXCDLGrade>(fresh->existingObjectWithPermanentID(grade->objectID()));
        if (!stored)
            return nullptr;
        auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
        // A missing saturation becomes -1, which can never pass for the expected 0.7f.
        proxy->setSaturation(float(stored->saturation().value_or(-1)));
        // The LUTs and the order string reach this proxy through the archive alone. With an empty
        // archive it keeps its initial state, so a change that was not archived shows up as a
        // missing table or a wrong order.
        if (!stored->lookupTablesArchive().isEmpty())
            proxy->setLookupTablesArchive(stored->lookupTablesArchive());
        return proxy;
    }

    std::shared_ptr<KXModelManager> manager;
    std::shared_ptr<KDManagedObjectContext> context;
    std::shared_ptr<KXSelectionController> selection;
    KXVideoClipRef clip;
    KXVideoVersionRef version;
    std::shared_ptr<KXCDLGrade> grade;
    KXMainActionServices::Overrides previous;
    KPNotificationCenter::Token gradeChanges{};
};

} // namespace

// Runs three stages on one grade: showing it, changing only the order, then importing a preset
// LUT. Each later stage also checks that the saturation, and finally the order, came through
// untouched.
TEST_F(KXGradePanelsStore, AnImportedLUTAndAnOrderChangeAloneAreStored)
{
    holdCDLGrade();
    KXGradeController& controller = KXGradeController::sharedController();
    controller.updateCurrentGradeProxy();
    ASSERT_TRUE(current());
    auto panel = std::make_shared<KXPrePostLUTPanelViewController>();
    panel->view();
    panel->setCurrentGradeProxy(current());
    // Runs the event loop for a moment, so that a delayed write would have happened before the
    // archive is checked.
    QTest::qWait(100);
    EXPECT_TRUE(grade->lookupTablesArchive().isEmpty()) << "showing the grade writes nothing";

    // No LUT has been loaded yet, so the order string has to be archived on its own account.
    current()->setOrderString(QStringLiteral("lut-cdl"));
    EXPECT_TRUE(korvaneSpinUntil(
        [&] {
            const auto p = storedProxy();
            return p && p->orderString() == "lut-cdl";
        },
        3000));
    EXPECT_EQ(storedProxy()->saturation(), 0.7f);

    ASSERT_TRUE(current());
    // The order change may have led the controller to a new proxy, so the panel is given the
    // current one before it imports.
    panel->setCurrentGradeProxy(current());
    // Stops at once when there is no preset folder, instead of letting the wait below run its full
    // three seconds.
    ASSERT_FALSE(KXPrePostLUTPanelViewController::presetLUTFolder().isEmpty());
    panel->loadPreset3DLUT(20, QStringLiteral("ALEXA Rec 709"));
    EXPECT_TRUE(korvaneSpinUntil(
        [&] {
            const auto p = storedProxy();
            return p && p->lookupTableAtPosition(-10);
        },
        3000));
    const auto stored = storedProxy();
    ASSERT_TRUE(stored);
    const auto lut = std::dynamic_pointer_cast<KG3DLUT>(stored->lookupTableAtPosition(-10));
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->lutSize(), 33u);
    EXPECT_EQ(stored->orderString(), QStringLiteral("lut-cdl"));
    EXPECT_EQ(stored->saturation(), 0.7f);
    panel->teardown();
}

// An ALEXA LogC clip without grade, as the started program has it: opening the printer-lights
// curve window stores nothing; a drag stores the look with its curve.
TEST_F(KXGradePanelsStore, ThePrinterLightsCurveIsStoredOnlyWhenDragged)
{
    clip->setImportPluginIdentifier(KXAlexaImportPluginIdentifier);
    clip->setColorSpace(1);
    context->save();
    KXGradeController& controller = KXGradeController::sharedController();
    controller.updateCurrentGradeProxy();
    // The version has no grade, yet the controller must offer a proxy of the ALEXA look class for
    // the panel to edit.
    const auto proxy = std::dynamic_pointer_cast<KIDAlexaLookGradeProxy>(controller.currentGradeProxy());
    ASSERT_TRUE(proxy);
    auto panel = std::make_shared<KXAlexaPrinterLightsPanelViewController>();
    panel->view();
    panel->setCurrentGradeProxy(proxy);
    panel->editCurve();
    // Gives the window time to open and any delayed write time to land before the version is
    // checked.
    QTest::qWait(150);
    panel->curveEditWindow()->close();
    QTest::qWait(50);
    EXPECT_FALSE(version->versionGrade()) << "opening and closing the window stores nothing";

    KGCurveView* curve = panel->curveEditView();
    const QPointF joint = curve->viewRelativePointOfPoint(curve->curveElements()[0].endPoint(), 10);
    // The curve measures y upwards from the bottom and Qt downwards from the top. In a view 200
    // high, a joint at y 150 is pressed at 200 - 150 = 50.
    const QPoint press(qRound(joint.x()), qRound(curve->height() - joint.y()));
    QTest::mousePress(curve, Qt::LeftButton, {}, press);
    QTest::mouseMove(curve, press + QPoint(8, -16));
    QTest::mouseRelease(curve, Qt::LeftButton, {}, press + QPoint(8, -16));
    // Sampled right after the drag ends. The stored tone map must equal these bytes, so its length
    // has to match this sampling too.
    const QByteArray samples = curve->LUTDataOfLength(4096);
    EXPECT_TRUE(korvaneSpinUntil([&] { return version->versionGrade() != nullptr; }, 3000));
    context->save();
    const auto fresh = manager->registerNewManagedObjectContextWithName(QStringLiteral("freshLook"));
    // The wait above only records a failure and goes on, so this assertion guards the dereference
    // that follows.
    ASSERT_TRUE(version->versionGrade());
    const auto stored =
        std::dynamic_pointer_cast<KXAlexaLookGrade>(fresh->existingObjectWithPermanentID(version->versionGrade()->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toneMap(), samples);
    EXPECT_EQ(stored->toneMapChannelCount().value_or(0), 1);
    // The drag changed only the curve, so the new look must carry a saturation of 1.0. The
    // fallback of -1 makes a missing value fail.
    EXPECT_EQ(stored->saturation().value_or(-1), 1.0);
    panel->teardown();
}
