// The grading panels' changes through the grade controller into the library: a LUT imported by
// the pre/post LUT panel and an order change alone are stored, and a fresh context reads them
// back with the saturation exactly as it was; a new grade in the panel writes nothing.
#include "app/browser/KXGradeController.h"
#include "app/browser/KXMainActionServices.h"
#include "datastore/KDManagedObjectContext.h"
#include "grading/editors/KXPrePostLUTPanelViewController.h"
#include "grading/model/KG3DLUT.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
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

// The application's model manager over a fresh library: a clip whose version holds a CDL grade
// with a saturation that a float cannot hold exactly, current in the selection.
struct KXGradePanelsStore : public ::testing::Test
{
    KXGradePanelsStore()
        : manager(KXModelManager::sharedModelManager()), context(manager->managedObjectContext()),
          selection(std::make_shared<KXSelectionController>(context))
    {
        selection->initSingleton();
        selection->setAllowNoCurrentVersion(true);
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
        const KXFolderRef bin =
            XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("A"));
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C001"));
        // A clip of the camera kind whose clips are served their own grade, whatever its class.
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.dng.blackmagic"));
        version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo()));
        grade = std::dynamic_pointer_cast<KXCDLGrade>(
            XMManagedObjectContext::insertNewGradeWithName(context.get(), QStringLiteral("G"), QStringLiteral("CDLGrade")));
        grade->setSaturation(double(0.7f));
        grade->setSlopeR(1.2);
        grade->setVideoClip(clip);
        grade->setVideoVersion(version);
        version->setVersionGrade(grade);
        context->save();
        selection->setCurrentFolder(bin);
        selection->setSelectedVersions(QList<KXVersionRef>{version});
        selection->setCurrentVersion(version);
        previous = KXMainActionServices::setOverrides({selection, nullptr, nullptr, {}});
        gradeChanges = KPNotificationCenter::defaultCenter().addObserver(
            kKXSlotValuesHaveChangedNotification, nullptr,
            [](const KPNotification&) { KXGradeController::sharedController().updateCurrentGradeProxy(); }, this);
    }
    ~KXGradePanelsStore() override
    {
        KPNotificationCenter::defaultCenter().removeObserver(gradeChanges);
        KXMainActionServices::setOverrides(previous);
    }
    std::shared_ptr<KIDExtendedCDLGradeProxy> current() const
    {
        return std::dynamic_pointer_cast<KIDExtendedCDLGradeProxy>(KXGradeController::sharedController().currentGradeProxy());
    }
    // The grade as a new context reads it from the store, as a proxy.
    std::shared_ptr<KIDExtendedCDLGradeProxy> storedProxy() const
    {
        context->save();
        static int reads = 0;
        const auto fresh = manager->registerNewManagedObjectContextWithName(QStringLiteral("fresh%1").arg(++reads));
        const auto stored = std::dynamic_pointer_cast<KXCDLGrade>(fresh->existingObjectWithPermanentID(grade->objectID()));
        if (!stored)
            return nullptr;
        auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
        proxy->setSaturation(float(stored->saturation().value_or(-1)));
        if (!stored->lookupTablesArchive().isEmpty())
            proxy->setLookupTablesArchive(stored->lookupTablesArchive());
        return proxy;
    }

    std::shared_ptr<KXModelManager> manager;
    std::shared_ptr<KDManagedObjectContext> context;
    std::shared_ptr<KXSelectionController> selection;
    KXVideoVersionRef version;
    std::shared_ptr<KXCDLGrade> grade;
    KXMainActionServices::Overrides previous;
    KPNotificationCenter::Token gradeChanges{};
};

} // namespace

TEST_F(KXGradePanelsStore, AnImportedLUTAndAnOrderChangeAloneAreStored)
{
    KXGradeController& controller = KXGradeController::sharedController();
    controller.updateCurrentGradeProxy();
    ASSERT_TRUE(current());
    auto panel = std::make_shared<KXPrePostLUTPanelViewController>();
    panel->view();
    panel->setCurrentGradeProxy(current());
    QTest::qWait(100);
    EXPECT_TRUE(grade->lookupTablesArchive().isEmpty()) << "showing the grade writes nothing";

    current()->setOrderString(QStringLiteral("lut-cdl"));
    EXPECT_TRUE(korvaneSpinUntil(
        [&] {
            const auto p = storedProxy();
            return p && p->orderString() == "lut-cdl";
        },
        3000));
    EXPECT_EQ(storedProxy()->saturation(), 0.7f);

    ASSERT_TRUE(current());
    panel->setCurrentGradeProxy(current());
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
