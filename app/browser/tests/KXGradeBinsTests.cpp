// The grade bins tab: its nodes, outline, tab and browser, the slots by index, and the grade
// controller writing a proxy's coalesced edits back into the library.
#include "app/browser/KXGradeBinOutlinePlaceholder.h"
#include "app/browser/KXGradeBinOutlineView.h"
#include "app/browser/KXGradeBinsGallery.h"
#include "app/browser/KXGradeController.h"
#include "app/browser/KXGradeOutlinePlaceholder.h"
#include "app/browser/KXGradeTabController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXGradeBinViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTarnwickGrade.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/ui/KXPoster.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks grade bins from the outline's nodes up through the tab and browser to the shared grade
// controller that stores edits. The first fixture offers a project with sample grade folders; each
// test makes that project current when it needs to. The second has one gradeable clip current: a
// test asks the controller for a proxy, edits it, and waits for the value to arrive in the grade
// of the clip's version. A write leaves the controller without a proxy until it is updated again,
// which one test does from a notification and the other leaves undone. Both fixtures replace the
// shared action services and restore them at the end.
const QString kxTarnwickIdentifier = QStringLiteral("com.korvane.importPlugin.dng.blackmagic");

// Makes a project with sample grade folders but leaves it out of the selection, so a test can
// build its views first and see them follow the change of project.
struct KXGradeBinsTest : public ::testing::Test
{
    KXGradeBinsTest()
    {
        project = library.insertProject(QStringLiteral("Feature"));
        // Returns the slot folders in order, so slotFolders[0] is Slot1 and slotFolders[1] is
        // Slot2.
        slotFolders = kxInsertSampleGradeFolders(context(), project);
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
    }
    ~KXGradeBinsTest() override { KXMainActionServices::setOverrides(previous); }
    KDManagedObjectContext* context() { return library.library.context.get(); }
    // The grade is neither saved nor put into a bin; a test that needs either does it itself.
    KXGradeRef insertGrade(const QString& name)
    {
        return XMManagedObjectContext::insertNewGradeWithName(context(), name, QStringLiteral("CDLGrade"));
    }

    KXVolumesTestLibrary library;
    KXFolderRef project;
    QList<KXFolderRef> slotFolders;
    KXMainActionServices::Overrides previous;
};

TEST_F(KXGradeBinsTest, GradeNodesNameModifiedLooksAndLetGoOfDeletedGrades)
{
    const KXGradeRef look = insertGrade(QStringLiteral("Night"));
    look->setModified(true);
    KXGradeOutlinePlaceholder node(look);
    // A fallback name: it has no effect while the grade has a name, and appears once that name is
    // empty or the grade is gone.
    node.setPlaceholderName(QStringLiteral("Empty"));
    EXPECT_EQ(node.name(), QStringLiteral("Night (modified)"));
    EXPECT_TRUE(node.isLeafInGradeBinOutline());
    EXPECT_EQ(node.creationDate(), look->creationDate());

    int nameChanges = 0;
    KPKeyValueObservation observation = kpObserve(&node, QStringLiteral("name"), {},
                                                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++nameChanges; });
    // Goes through the node to the grade and clears its modified flag, so the suffix disappears
    // along with the old name.
    node.setName(QStringLiteral("Day"));
    EXPECT_EQ(node.name(), QStringLiteral("Day")) << "naming a look saves it";
    EXPECT_EQ(look->name(), QStringLiteral("Day"));
    EXPECT_EQ(look->modified(), std::optional<bool>(false));
    // At least one rather than exactly one, as the shown name depends on both the grade's name and
    // its modified flag, and both have just changed.
    EXPECT_GE(nameChanges, 1) << "the node's name follows the grade's";

    look->setName(QString());
    EXPECT_EQ(node.name(), QStringLiteral("Empty")) << "no name: the placeholder's";

    context()->save();
    // The test still holds look, so the object itself stays alive. The node must drop it because
    // of the deletion, not because the last reference went away.
    context()->deleteObject(look);
    context()->save();
    EXPECT_EQ(node.grade(), nullptr);
    EXPECT_EQ(node.name(), QStringLiteral("Empty"));
    EXPECT_TRUE(node.thumbnail().isPlaceholder());
    // With no grade behind the node there is nothing to rename, and the placeholder name must not
    // be overwritten either.
    node.setName(QStringLiteral("Ignored"));
    EXPECT_EQ(node.name(), QStringLiteral("Empty"));

    // A grade itself is a leaf of the outline.
    EXPECT_TRUE(insertGrade(QStringLiteral("Other"))->valueForKey(QStringLiteral("isLeafInGradeBinOutline")).toBool());
}

TEST_F(KXGradeBinsTest, BinNodesRenameTheirFolderUnlessTheyHaveAPlaceholderName)
{
    const KXGradeBinInfoRef info = slotFolders[0]->gradeBinInfo();
    ASSERT_TRUE(info);
    KXGradeBinOutlinePlaceholder bin(info);
    EXPECT_EQ(bin.name(), QStringLiteral("Slot1"));
    EXPECT_FALSE(bin.isLeafInGradeBinOutline());
    EXPECT_FALSE(bin.thumbnail().isValid());
    // Set by key, value first and then key, to check that the keyed way of renaming reaches the
    // folder as well.
    bin.setValueForKey(QStringLiteral("First"), QStringLiteral("name"));
    EXPECT_EQ(slotFolders[0]->name(), QStringLiteral("First"));

    // From now on the placeholder name takes precedence over the folder's, and a rename is dropped
    // instead of being passed on.
    bin.setPlaceholderName(QStringLiteral("Looks"));
    bin.setName(QStringLiteral("Second"));
    EXPECT_EQ(bin.name(), QStringLiteral("Looks"));
    EXPECT_EQ(slotFolders[0]->name(), QStringLiteral("First")) << "the library is not touched";
}

TEST_F(KXGradeBinsTest, SlotsByIndexFollowTheirSortIndexes)
{
    library.selection->setCurrentProject(project);
    KXGradeController& controller = KXGradeController::sharedController();
    // Index 3 is the last slot and 4 the first beyond it. Both 4 and 100 must give null rather
    // than the nearest slot.
    const struct
    {
        quint64 index;
        const char* name;
    } cases[] = {{0, "Slot1"}, {1, "Slot2"}, {3, "Slot4"}, {4, nullptr}, {100, nullptr}};
    for (const auto& c : cases) {
        const KXFolderRef slot = controller.gradeSlotAtIndex(c.index);
        // A missing slot is turned into an empty name, so it fails the comparison instead of
        // crashing on a null folder.
        if (c.name)
            EXPECT_EQ(slot ? slot->name() : QString(), QString::fromLatin1(c.name)) << c.index;
        else
            EXPECT_EQ(slot, nullptr) << c.index;
    }
    library.selection->setCurrentProject(nullptr);
    EXPECT_EQ(controller.gradeSlotAtIndex(0), nullptr) << "no project, no slots";
}

TEST_F(KXGradeBinsTest, TheTabShowsTheGradeBinBrowserWhileItsBinTabIsOne)
{
    KXGradeTabController tab;
    EXPECT_EQ(tab.identifier(), QStringLiteral("com.korvane.tab.bin"));
    EXPECT_EQ(tab.label(), QStringLiteral("Alexa Looks"));
    ASSERT_TRUE(tab.view());
    ASSERT_TRUE(tab.binView() && tab.mainTabView());
    EXPECT_EQ(tab.activeBinTab(), 1);
    EXPECT_EQ(tab.activeBinViewController().get(), &tab.gradeBinViewController());
    QWidget* browser = tab.gradeBinViewController().view();
    EXPECT_EQ(browser->parentWidget(), tab.binView());

    // Set by key instead of through the setter, so the views must be swapped for a keyed change
    // too.
    tab.setValueForKey(0, QStringLiteral("activeBinTab"));
    EXPECT_EQ(tab.activeBinViewController(), nullptr);
    // Looks at direct children alone, because the question is whether a browser is still installed
    // in the bin view.
    EXPECT_TRUE(tab.binView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    // The browser's widget is detached, not deleted; the same pointer is used again when tab 1
    // comes back.
    EXPECT_EQ(browser->parentWidget(), nullptr) << "the browser keeps its view";

    tab.setActiveBinTab(1);
    EXPECT_EQ(browser->parentWidget(), tab.binView());
    tab.view()->resize(200, 300);
    tab.view()->show();
    // Lets pending layout and resize events run, as the size compared next is settled by them.
    QApplication::processEvents();
    EXPECT_EQ(browser->size(), tab.binView()->size()) << "sized to its superview";
}

TEST_F(KXGradeBinsTest, TheBrowserListsTheProjectsBinsAndSlotsWithTheirGrades)
{
    // Made while no project is current, so its lists have to fill in response to the selection
    // changing afterwards.
    KXGradeBinViewController browser(library.selection);
    ASSERT_TRUE(browser.view());
    library.selection->setCurrentProject(project);
    auto names = [](const KPTreeNode* parent) {
        QStringList found;
        for (const auto& node : parent->childNodes())
            found << kpValueForKey(node->representedObject(), QStringLiteral("name")).toString();
        return found;
    };
    EXPECT_EQ(names(browser.gradeBinTreeController().arrangedRoot()), QStringList{QStringLiteral("General")});
    // value(0) gives a null node for an empty list where at(0) would fail, so a missing group ends
    // in the ASSERT that follows.
    const KPTreeNode* slotGroup = browser.slotBinTreeController().arrangedRoot()->childNodes().value(0).get();
    ASSERT_TRUE(slotGroup);
    EXPECT_EQ(kpValueForKey(slotGroup->representedObject(), QStringLiteral("name")).toString(), QStringLiteral("Slots"));
    // An empty slot shows a placeholder name, not its folder's own name such as Slot1.
    EXPECT_EQ(names(slotGroup), QStringList(4, QStringLiteral("Empty slot")));
    EXPECT_TRUE(browser.outlineView()->showHint()) << "no grade anywhere";

    // A slot's grades are observed: the slotGroup are rebuilt without any call.
    slotFolders[1]->gradeBinInfo()->addGradesObject(insertGrade(QStringLiteral("Warm")));
    // Fetched again because the tree has been rebuilt; the node pointer from before the grade was
    // added may no longer be valid.
    slotGroup = browser.slotBinTreeController().arrangedRoot()->childNodes().value(0).get();
    // The grade went into the second slot, so position 1 now carries the grade's name in place of
    // the placeholder.
    EXPECT_EQ(names(slotGroup).value(1), QStringLiteral("Warm"));
    EXPECT_TRUE(slotGroup->childNodes().at(1)->isLeaf());
}

TEST_F(KXGradeBinsTest, TheOutlineDrawsItsHintAndHalfSizeDragImages)
{
    const KXGradeBinInfoRef general = project->subFoldersOfFolderType(KXFolderTypeGradeBin).first()->gradeBinInfo();
    general->addGradesObject(insertGrade(QStringLiteral("Cold")));
    general->addGradesObject(insertGrade(QStringLiteral("Warm")));
    KXGradeBinViewController browser(library.selection);
    KXGradeBinOutlineView* outline = nullptr;
    ASSERT_TRUE(browser.view());
    outline = browser.outlineView();
    library.selection->setCurrentProject(project);
    outline->resize(240, 300);
    // The grade rows must be open, since a row inside a collapsed parent has an empty visualRect()
    // and the size comparison below would be meaningless.
    outline->expandAll();
    outline->show();
    QApplication::processEvents();

    EXPECT_EQ(KXGradeBinOutlineView::intercellSpacing(), QSizeF(0.0, 2.0));
    const QImage hint = KXGradeBinOutlineView::hintImage();
    ASSERT_FALSE(hint.isNull());
    const QRectF where = outline->hintRect();
    EXPECT_EQ(where.topLeft(), QPointF(5.0, outline->viewport()->height() - hint.height()));
    // Taken 4 pixels in from each side, so the comparison looks at the middle of the hint and not
    // at its edges.
    const QRect probe = where.toRect().adjusted(4, 4, -4, -4);
    // The project has grades, so the hint is still off in this first picture; otherwise the two
    // grabs would be alike.
    const QImage before = outline->viewport()->grab().toImage().copy(probe);
    outline->setShowHint(true);
    const QImage after = outline->viewport()->grab().toImage().copy(probe);
    EXPECT_NE(before, after) << "the hint is drawn at the bottom left";

    const auto* model = dynamic_cast<const KPTreeModel*>(outline->model());
    // Named slot1, but used here as a bin row: its children are the two grades of the General bin,
    // Cold in row 0 and Warm in row 1.
    const QModelIndex slot1 = model->index(0, 0);
    const QModelIndex warm = model->index(1, 0, slot1), cold = model->index(0, 0, slot1);
    const auto node = kpObjectFromValue<KXGradeOutlinePlaceholder>(model->nodeForIndex(warm)->representedObject());
    const QImage thumbnail = node->thumbnail().image();
    ASSERT_FALSE(thumbnail.isNull());
    // A single grade is dragged as its thumbnail at half size. The division is in whole pixels, so
    // a width of 101 would give 50.
    EXPECT_EQ(outline->dragImageForRows({warm}).size(), QSize(thumbnail.width() / 2, thumbnail.height() / 2));
    // The united rectangle of both rows, which is the size the standard drag picture has to have.
    const QRect rows = outline->visualRect(warm) | outline->visualRect(cold);
    EXPECT_EQ(outline->dragImageForRows({warm, cold}).size(), rows.size()) << "two rows: the standard picture";
    EXPECT_EQ(outline->dragImageForRows({slot1}).size(), outline->visualRect(slot1).size()) << "a bin row";
}

// The application's model manager over a fresh library: a gradeable clip current in the
// selection, as the grading view has it.
struct KXGradeControllerWriteBack : public ::testing::Test
{
    KXGradeControllerWriteBack()
        : manager(KXModelManager::sharedModelManager()), context(manager->managedObjectContext()),
          selection(std::make_shared<KXSelectionController>(context))
    {
        selection->initSingleton();
        // Needed by the test that clears the current version; it lets the selection stay without
        // one.
        selection->setAllowNoCurrentVersion(true);
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("A"));
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001C001"));
        clip->setImportPluginIdentifier(kxTarnwickIdentifier);
        clip->setAsa(800);
        clip->setWhitepointKelvin(5600);
        clip->setWhitepointCCShift(0);
        version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo()));
        context->save();
        // The folder comes first, then the selected versions, then the current one, so each step
        // refers to something the step before has made available.
        selection->setCurrentFolder(bin);
        selection->setSelectedVersions(QList<KXVersionRef>{version});
        selection->setCurrentVersion(version);
        previous = KXMainActionServices::setOverrides({selection, nullptr, nullptr, {}});
    }
    ~KXGradeControllerWriteBack() override
    {
        // Also runs when followGradeChanges() was not called; the token then still has its default
        // value.
        KPNotificationCenter::defaultCenter().removeObserver(gradeChanges);
        KXMainActionServices::setOverrides(previous);
    }
    // Asks the controller each time, because a write removes the proxy. Null means there is none
    // or that it is of another kind.
    std::shared_ptr<KXTarnwickGradeProxy> current() const
    {
        return std::dynamic_pointer_cast<KXTarnwickGradeProxy>(KXGradeController::sharedController().currentGradeProxy());
    }
    // Gives -1 when the version has no grade, one of another kind, or one without exposure. The
    // tests store positive values, so -1 cannot be mistaken for a written one.
    double storedExposure() const
    {
        const auto grade = std::dynamic_pointer_cast<KXTarnwickGrade>(version->versionGrade());
        return grade ? grade->exposure().value_or(-1.0) : -1.0;
    }
    // As the grading view: the proxy is read again whenever the version's grade changes.
    void followGradeChanges()
    {
        // Without this a write would leave no proxy, and the next edit in a series would have
        // nothing to work on.
        gradeChanges = KPNotificationCenter::defaultCenter().addObserver(
            kKXSlotValuesHaveChangedNotification, nullptr,
            [](const KPNotification&) { KXGradeController::sharedController().updateCurrentGradeProxy(); }, this);
    }

    std::shared_ptr<KXModelManager> manager;
    std::shared_ptr<KDManagedObjectContext> context;
    std::shared_ptr<KXSelectionController> selection;
    KXFolderRef bin;
    KXVideoVersionRef version;
    KXMainActionServices::Overrides previous;
    KPNotificationCenter::Token gradeChanges{};
};

// Edits follow one another at about 100 ms. Whether earlier values are written in between is left
// open; what counts is that the last one, 1600, ends up stored.
TEST_F(KXGradeControllerWriteBack, ThreeEditsATenthApartLeaveTheLastValueInTheLibrary)
{
    KXGradeController& controller = KXGradeController::sharedController();
    followGradeChanges();
    controller.updateCurrentGradeProxy();
    ASSERT_TRUE(current());
    for (const float exposure : {1000.0f, 1250.0f, 1600.0f}) {
        // The proxy is fetched anew for every edit, as a write during the wait may have replaced
        // the one used before.
        ASSERT_TRUE(current()) << exposure;
        current()->setExposure(exposure);
        QTest::qWait(100);
    }
    // Polls for up to 2000 ms instead of sleeping for a fixed time. Comparing with == is sound
    // because 1600 is exact both as float and as double.
    EXPECT_TRUE(korvaneSpinUntil([&] { return storedExposure() == 1600.0; }, 2000)) << storedExposure();
    EXPECT_TRUE(current()) << "the grading view's proxy is observed again after each write";
}

TEST_F(KXGradeControllerWriteBack, AnEditWithoutCurrentVersionWritesNothingAndStaysObserved)
{
    KXGradeController& controller = KXGradeController::sharedController();
    controller.updateCurrentGradeProxy();
    // Held for the whole test, so the later comparison can show that the controller kept this very
    // object and did not make a new one.
    const auto proxy = current();
    ASSERT_TRUE(proxy);
    selection->setSelectedVersions(QList<KXVersionRef>());
    selection->setCurrentVersion(nullptr);
    proxy->setExposure(1000.0f);
    QTest::qWait(100);
    // No grade at all has been created for the version, which is stronger than finding the old
    // exposure in one.
    EXPECT_EQ(version->versionGrade(), nullptr);
    EXPECT_EQ(current(), proxy);

    selection->setSelectedVersions(QList<KXVersionRef>{version});
    selection->setCurrentVersion(version);
    // Edits the same proxy without another update, so the value can arrive only if the controller
    // was still observing it after the edit that wrote nothing.
    proxy->setExposure(1250.0f);
    EXPECT_TRUE(korvaneSpinUntil([&] { return storedExposure() == 1250.0; }, 2000));
    // This test does not call followGradeChanges(), so nothing fetches a new proxy after the write
    // and the controller's empty state can be seen.
    EXPECT_EQ(controller.currentGradeProxy(), nullptr) << "after a write no proxy until the next update";
}

} // namespace
