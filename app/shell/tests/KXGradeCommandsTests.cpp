// The grade commands: validity over the selected versions, the four slots and the grade bin
// browser's grade applied as duplicates.
#include "app/browser/KXGradeOutlinePlaceholder.h"
#include "app/browser/KXGradeTabController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXGradeBinViewController.h"
#include "app/shell/KXActionTargetGrades.h"
#include "app/shell/KXMainTabController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXSelectionController.h"
#include "platform/ui/KPApplication.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "utilities/operations/ui/KUActionDispatch.h"

#include <gtest/gtest.h>

namespace {

// Whether a clip can take a grade depends on its import plug-in identifier. Tests make a single
// clip ungradeable by replacing this value with the generic identifier.
const QString kxGradeableIdentifier = QStringLiteral("com.korvane.importPlugin.dng.blackmagic");

// A project with a grades folder of four slots (inserted in reverse order), a bin of three
// gradeable clips, the first graded; a test player.
struct KXGradeCommandsTest : public ::testing::Test
{
    KXGradeCommandsTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        project = library.insertProject(QStringLiteral("Feature"));
        KXFolderRef grades = XMManagedObjectContext::insertNewGradeBinWithParent(c, project, QStringLiteral("Grades"));
        grades->setFolderType(KXFolderTypeGradeBinRoot);
        // Slots are inserted from 4 down to 1 and prepended to the list, so slotFolders[0] is
        // "Slot1" with sort index 1. A lookup that went by insertion order instead of the sort
        // index would find "Slot4" for slot one and fail the tests.
        for (int i = 4; i >= 1; --i) {
            KXFolderRef slot = XMManagedObjectContext::insertNewGradeBinWithParent(c, grades, QStringLiteral("Slot%1").arg(i));
            slot->setFolderType(KXFolderTypeGradeSlot);
            slot->setSortIndex(i);
            slotFolders.prepend(slot);
        }
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        for (int i = 0; i < 3; ++i)
            library.insertClip(bin);
        // This comes before the selection is emptied below, so that the tests can start with no
        // version selected.
        library.selection->setAllowNoCurrentVersion(true);
        library.select(bin);
        library.selection->setCurrentProject(project);
        library.selection->setSelectedVersions(QList<KXVersionRef>());
        versions = bin->videoVersions();
        for (const KXVideoVersionRef& version : versions)
            version->videoClip()->setImportPluginIdentifier(kxGradeableIdentifier);
        // Only versions[0] has a grade at the start. versions[1] and versions[2] have none, so a
        // grade found on them later must come from a command.
        graded = versions[0];
        graded->videoClip()->setGrade(
            XMManagedObjectContext::insertNewGradeWithName(c, QStringLiteral("Look"), QStringLiteral("CDLGrade")));
        // setOverrides hands back the overrides it replaces. They are kept for the destructor,
        // which puts them back for whatever runs next in the process.
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
        // The lambda captures the fixture, so the provider must be cleared before the player
        // member is destroyed.
        KXXandorackActionTarget::setPlayerProvider([this] { return &player; });
        // The target comes last, when the selection, the services and the player it works with are
        // in place.
        target = std::make_unique<KXActionTargetGrades>();
    }
    ~KXGradeCommandsTest() override
    {
        // The target is released while the overrides and the player provider are still installed,
        // in the reverse of the construction order.
        target.reset();
        // The tree controller belongs to a shared controller that outlives the fixture. Without
        // this, the node of one test would still be selected in the next.
        treeController().setContent(QVariant());
        KXXandorackActionTarget::setPlayerProvider(nullptr);
        KXMainActionServices::setOverrides(previous);
    }
    void select(const QList<KXVideoVersionRef>& selected)
    {
        QList<KXVersionRef> plain(selected.begin(), selected.end());
        library.selection->setSelectedVersions(plain);
        // The first selected version also becomes the current one, which the "current version"
        // command acts on. An empty selection leaves the current version untouched.
        if (!plain.isEmpty())
            library.selection->setCurrentVersion(plain.first());
    }
    static KPTreeController& treeController()
    {
        return KXMainTabController::sharedController().binTabController()->gradeBinViewController().gradeBinTreeController();
    }
    // The grade bin browser with one node, selected.
    void selectInGradeBin(const KPObjectRef& node)
    {
        // The content must be set before the selection, since index path {0} refers to the single
        // root node put in here.
        treeController().setContent(QVariantList{kpObjectValue(node)});
        treeController().setSelectionIndexPaths({KPIndexPath({0})});
    }
    // Comparing with std::optional<bool>(false) tells an item that is answered as disabled from
    // one the target gives no answer for.
    std::optional<bool> check(const char* action) const { return target->validateMenuItem({QString::fromLatin1(action)}); }
    // The index is zero-based: slot one is index 0. It reads the folder the fixture inserted,
    // whatever type that folder has now.
    QList<KXGradeRef> slotGrades(int index) const { return slotFolders[index]->gradeBinInfo()->grades(); }

    // Declared ahead of the model references below, so it is destroyed after them.
    KXVolumesTestLibrary library;
    KXTestPlaybackController player;
    KXMainActionServices::Overrides previous;
    KXFolderRef project, bin;
    QList<KXFolderRef> slotFolders;
    QList<KXVideoVersionRef> versions;
    KXVideoVersionRef graded;
    // Held by pointer so that a test can drop the target and create another while the fixture
    // lives on.
    std::unique_ptr<KXActionTargetGrades> target;
};

} // namespace

TEST_F(KXGradeCommandsTest, SlotsTakeOneDuplicateAndPasteOwnCopies)
{
    select({graded});
    EXPECT_TRUE(target->isValid());
    EXPECT_EQ(check("transferSelectedGradeToSlotOne:"), std::optional<bool>(true));
    EXPECT_EQ(check("pasteGradeFromSlotOne:"), std::optional<bool>(false));
    // Slot one is filled, then slot two, then slot one again. If a transfer added to the slot
    // instead of replacing its content, slot one would end with two grades.
    target->tryToPerform(QStringLiteral("transferSelectedGradeToSlotOne:"), nullptr);
    target->tryToPerform(QStringLiteral("transferSelectedGradeToSlotTwo:"), nullptr);
    target->tryToPerform(QStringLiteral("transferSelectedGradeToSlotOne:"), nullptr);
    // Slot one holds only the latest duplicate, not the clip's own grade.
    ASSERT_EQ(slotGrades(0).size(), 1);
    EXPECT_NE(slotGrades(0).first(), graded->grade());
    // The duplicate remembers its source, which shows that it came from the clip's grade although
    // it is a different object.
    EXPECT_EQ(slotGrades(0).first()->copiedFromGrade(), graded->grade());
    // Two versions: no transfer; the paste items follow the slots (slot three empty).
    select(versions);
    // Slots one and two were filled above and three and four were not, so the paste items give
    // true, true, false, false. The transfer item is off because three versions are selected.
    const struct
    {
        const char* action;
        bool enabled;
    } items[] = {{"transferSelectedGradeToSlotOne:", false},
                 {"pasteGradeFromSlotOne:", true},
                 {"pasteGradeFromSlotTwo:", true},
                 {"pasteGradeFromSlotThree:", false},
                 {"pasteGradeFromSlotFour:", false}};
    for (const auto& item : items)
        EXPECT_EQ(check(item.action), std::optional<bool>(item.enabled)) << item.action;

    target->tryToPerform(QStringLiteral("pasteGradeFromSlotOne:"), nullptr);
    // The set compares grades by identity. Three entries for three versions prove that no two of
    // them share a pasted grade.
    QSet<KXGradeRef> pasted;
    for (const KXVideoVersionRef& version : versions) {
        ASSERT_NE(version->grade(), nullptr);
        EXPECT_NE(version->grade(), slotGrades(0).first());
        pasted.insert(version->grade());
    }
    EXPECT_EQ(pasted.size(), 3);
    // Pasting changes how the picture looks, so the player must be told to filter again.
    EXPECT_TRUE(player.calls().contains(QStringLiteral("setNeedsRefiltering")));
}

TEST_F(KXGradeCommandsTest, ApplyItemsNeedAGradeNodeAndAGradeableBin)
{
    // versions[1] has no grade yet, so the grade it has after the apply command can only be the
    // applied one.
    select({versions[1]});
    selectInGradeBin(slotFolders[0]); // a folder node
    for (const char* action : {"applyGradeToCurrentVersion:", "applyGradeToSelectedVersions:", "applyGradeToVersionsInBin:"})
        EXPECT_EQ(check(action), std::optional<bool>(false)) << action;
    // The placeholder wraps a grade for the outline and counts as a grade node, unlike the folder
    // before it.
    selectInGradeBin(std::make_shared<KXGradeOutlinePlaceholder>(graded->grade()));
    for (const char* action : {"applyGradeToCurrentVersion:", "applyGradeToSelectedVersions:", "applyGradeToVersionsInBin:"})
        EXPECT_EQ(check(action), std::optional<bool>(true)) << action;
    target->tryToPerform(QStringLiteral("applyGradeToCurrentVersion:"), nullptr);
    ASSERT_NE(versions[1]->grade(), nullptr);
    // The version gets a duplicate; sharing the object would let an edit of one clip's grade
    // change the other clip too.
    EXPECT_NE(versions[1]->grade(), graded->grade());
    // One clip of the bin that cannot take a grade (not selected) disables the bin item only.
    versions[2]->videoClip()->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
    // The bin item looks at all clips of the bin, while the selection item looks at versions[1]
    // alone, which is still gradeable.
    EXPECT_EQ(check("applyGradeToVersionsInBin:"), std::optional<bool>(false));
    EXPECT_EQ(check("applyGradeToSelectedVersions:"), std::optional<bool>(true));
}

TEST_F(KXGradeCommandsTest, ANonGradeableSelectedVersionMakesEveryGradeCommandUnavailable)
{
    // The fixture's own target is dropped, so that the one found through the application is the
    // one the dispatch provides after the launch notification.
    target.reset();
    KUActionDispatch dispatch;
    dispatch.applicationDidFinishLaunching(KPNotification{KPApplicationDidFinishLaunchingNotification});
    KPApplication& application = KPApplication::shared();
    // One graded version makes the transfer command valid, which is needed for the application to
    // find its target at all. The pointer found then supplies the list of selectors for the loop.
    select({graded});
    auto* answering =
        dynamic_cast<KXActionTargetGrades*>(application.targetForAction(QStringLiteral("transferSelectedGradeToSlotOne:")));
    ASSERT_NE(answering, nullptr);
    versions[2]->videoClip()->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
    // One ungradeable version among the two is enough to withdraw the whole target, including
    // commands that a grade node would otherwise enable.
    select({graded, versions[2]});
    selectInGradeBin(std::make_shared<KXGradeOutlinePlaceholder>(graded->grade()));
    // Neither a menu nor a control surface finds a target for any grade command.
    for (const QString& action : answering->selectors()) {
        EXPECT_EQ(application.targetForAction(action), nullptr) << action.toStdString();
        EXPECT_FALSE(application.tryToPerform(action, nullptr)) << action.toStdString();
    }
    target = std::make_unique<KXActionTargetGrades>();
    // A project with fewer slots: the missing slot does nothing.
    select({graded});
    // Giving the fourth folder an ordinary bin type leaves three slots, so index 3 now lies past
    // the end. Index 4 had no slot from the start.
    slotFolders[3]->setFolderType(KXFolderTypeGradeBin);
    EXPECT_FALSE(target->gradeAtSlotIndex(3));
    target->transferSelectedGradeToSlotAtIndex(3);
    target->transferSelectedGradeToSlotAtIndex(4);
    // The retyped folder is read directly, to show that the transfer to index 3 did not still land
    // in it.
    EXPECT_TRUE(slotGrades(3).isEmpty());
}
