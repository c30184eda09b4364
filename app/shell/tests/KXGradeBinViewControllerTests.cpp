// The grade bins: the three outlines rebuilt from the library on each observed change, their
// order and names, the commands with the delete alert, the drags and drops between the outlines
// and onto the player, and the look import with its alerts.
#include "app/browser/KXGradeBinOutlinePlaceholder.h"
#include "app/browser/KXGradeBinOutlineView.h"
#include "app/browser/KXGradeBinsGallery.h"
#include "app/browser/KXGradeOutlinePlaceholder.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXGradeBinViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "model/KXAlexaLookGrade.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/shell/KXPlaybackView.h"
#include "utilities/colour/KUTriple.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kxGradeTarnwickIdentifier = QStringLiteral("com.korvane.importPlugin.dng.blackmagic");

// Answers the names of the direct children in outline order. A null parent gives an empty list, so
// a node that is absent shows up as a failed comparison and not as a crash.
QStringList kxNames(const KPTreeNode* parent)
{
    QStringList names;
    // The names are read by key because the nodes stand for objects of different classes, such as
    // grades and the placeholders for bins and slots.
    for (const auto& node : parent ? parent->childNodes() : QList<std::shared_ptr<KPTreeNode>>())
        names << kpValueForKey(node->representedObject(), QStringLiteral("name")).toString();
    return names;
}

// A project with its grade folders and a bin of three gradeable clips, the first current and
// selected; the browser over that selection and a scripted presenter.
struct KXGradeBinViewTest : public ::testing::Test
{
    KXGradeBinViewTest()
    {
        project = library.insertProject(QStringLiteral("Feature"));
        // Answers the folders of the slots, four of them going by the slot names the first test
        // expects. The tests use the index in this list as the slot number.
        slotFolders = kxInsertSampleGradeFolders(context(), project);
        general = project->subFoldersOfFolderType(KXFolderTypeGradeBin).first()->gradeBinInfo();
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(context(), project, QStringLiteral("A"));
        for (int i = 0; i < 3; ++i)
            library.insertClip(bin);
        // Needed by the tests that later set the current version to null to see what is refused
        // without one.
        library.selection->setAllowNoCurrentVersion(true);
        library.select(bin);
        // The versions come from the selection, so the bin has to be selected first. The optional
        // may be empty, and then the loop does nothing and versions[0] below would be out of
        // range.
        for (const KXVersionRef& version : library.selection->versions().value_or(QList<KXVersionRef>())) {
            auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
            video->videoClip()->setImportPluginIdentifier(kxGradeTarnwickIdentifier);
            versions.append(video);
        }
        library.selection->setCurrentProject(project);
        select({versions[0]});
        auto owned = std::make_unique<KPScriptedPresenter>();
        presenter = owned.get();
        KPPresenter::install(std::move(owned));
        // Made last, so that it starts with the project, the current version and the presenter in
        // place.
        browser = std::make_unique<KXGradeBinViewController>(library.selection);
        // Called for its effect: the view is asked for before a test looks at the outlines.
        browser->view();
    }
    ~KXGradeBinViewTest() override
    {
        // The browser goes while the presenter and the selection it was built on still exist.
        browser.reset();
        KPPresenter::install(nullptr);
    }
    KDManagedObjectContext* context() { return library.library.context.get(); }
    // The list must not be empty, since first() needs an element. The current version is set after
    // the selection it belongs to.
    void select(const QList<KXVideoVersionRef>& chosen)
    {
        library.selection->setSelectedVersions(QList<KXVersionRef>(chosen.cbegin(), chosen.cend()));
        library.selection->setCurrentVersion(chosen.first());
    }
    KXGradeRef insertGrade(const QString& name, const QString& entity = QStringLiteral("CDLGrade"))
    {
        return XMManagedObjectContext::insertNewGradeWithName(context(), name, entity);
    }
    // value() gives a null node for an index out of range. The pointer is borrowed from the tree,
    // so it is good only until the next rebuild, and the tests fetch nodes again after a change.
    const KPTreeNode* binNode(int index) const
    {
        return browser->gradeBinTreeController().arrangedRoot()->childNodes().value(index).get();
    }
    // The slot tree has one group at the top, and its children are the slots.
    const KPTreeNode* slotsNode() const
    {
        return browser->slotBinTreeController().arrangedRoot()->childNodes().value(0).get();
    }
    QStringList binNames() const { return kxNames(browser->gradeBinTreeController().arrangedRoot()); }
    // Selects by index path, and null clears the selection. New grades and imported looks go into
    // the bin selected here.
    void selectInBins(const KPTreeNode* node)
    {
        browser->gradeBinTreeController().setSelectionIndexPaths(node ? QList<KPIndexPath>{node->indexPath()}
                                                                      : QList<KPIndexPath>());
    }
    // Puts the grades on a pasteboard of its own and turns that into the mime data a drop
    // receives, so a test can try a drop without a real drag. The caller owns the result.
    static std::unique_ptr<QMimeData> dragOf(const QList<KXGradeRef>& grades)
    {
        const auto pasteboard = KPPasteboard::pasteboardWithUniqueName();
        KXDragNDrop::writeManagedObjects(QList<KPManagedObjectRef>(grades.cbegin(), grades.cend()), KXGradesDragType,
                                         *pasteboard);
        return std::unique_ptr<QMimeData>(pasteboard->makeMimeData());
    }

    KXVolumesTestLibrary library;
    KXFolderRef project;
    QList<KXFolderRef> slotFolders;
    KXGradeBinInfoRef general;
    KXFolderRef bin;
    QList<KXVideoVersionRef> versions;
    KPScriptedPresenter* presenter = nullptr;
    std::unique_ptr<KXGradeBinViewController> browser;
};

TEST_F(KXGradeBinViewTest, TheOutlinesAreRebuiltOnEachObservedChange)
{
    EXPECT_EQ(binNames(), QStringList{QStringLiteral("General")});
    EXPECT_EQ(kxNames(slotsNode()), QStringList(4, QStringLiteral("Empty slot")));
    const KPTreeNode* selected = browser->versionBinTreeController().arrangedRoot()->childNodes().value(0).get();
    EXPECT_EQ(kxNames(browser->versionBinTreeController().arrangedRoot()), QStringList{QStringLiteral("Selected version")});
    EXPECT_EQ(kxNames(selected), QStringList{QStringLiteral("Version not graded")});

    // The current version's grade.
    const KXGradeRef look = insertGrade(QStringLiteral("Day"));
    // No update is called from here on in this test: the outlines have to follow the changes they
    // observe.
    versions[0]->setVersionGrade(look);
    selected = browser->versionBinTreeController().arrangedRoot()->childNodes().value(0).get();
    EXPECT_EQ(kxNames(selected), QStringList{QStringLiteral("Day")});

    // Another version of the clip with a grade: "Other versions" joins.
    const KXVideoClipRef clip = versions[0]->videoClip();
    // The new version has the same clip as its owner, which is what makes it an "other version" of
    // versions[0].
    auto other = std::dynamic_pointer_cast<KXVideoVersion>(
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context(), clip, bin->mediaBinInfo()));
    other->setVersionGrade(insertGrade(QStringLiteral("Night")));
    // Going to another version and back changes the current version twice, so the outline is built
    // again with the new version in the library.
    select({versions[1]});
    select({versions[0]});
    EXPECT_EQ(kxNames(browser->versionBinTreeController().arrangedRoot()),
              QStringList({QStringLiteral("Selected version"), QStringLiteral("Other versions")}));
    EXPECT_EQ(kxNames(browser->versionBinTreeController().arrangedRoot()->childNodes().value(1).get()),
              QStringList{QStringLiteral("Night")});
    // The clip of versions[1] has no second version, so the group disappears again.
    select({versions[1]});
    EXPECT_EQ(kxNames(browser->versionBinTreeController().arrangedRoot()).size(), 1) << "no other graded version";

    // A slot's grades, and the project.
    slotFolders[2]->gradeBinInfo()->addGradesObject(insertGrade(QStringLiteral("Warm")));
    // Folder 2 is the third slot, so the grade's name takes the place of "Empty slot" at the same
    // index.
    EXPECT_EQ(kxNames(slotsNode()).value(2), QStringLiteral("Warm"));
    library.selection->setCurrentProject(nullptr);
    EXPECT_TRUE(binNames().isEmpty());
}

TEST_F(KXGradeBinViewTest, BinsAndGradesSortByNameIgnoringCaseAndModifiedGradesSaySo)
{
    for (const char* name : {"b", "A", "c"})
        general->addGradesObject(insertGrade(QString::fromLatin1(name)));
    // The new bin gets the parent folder of "General", which makes the two siblings in the
    // outline.
    XMManagedObjectContext::insertNewGradeBinWithParent(context(), general->folder()->parent(), QStringLiteral("anamorphic"));
    browser->updateGradeBins();
    // Here the case rule shows: by character code "General" would come before "anamorphic", as
    // capitals sort first.
    EXPECT_EQ(binNames(), QStringList({QStringLiteral("anamorphic"), QStringLiteral("General")}));
    EXPECT_EQ(kxNames(binNode(1)), QStringList({QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(browser->outlineView()->showHint());

    for (const KXGradeRef& grade : general->grades())
        if (grade->name() == QLatin1String("b"))
            grade->setModified(true);
    browser->updateGradeBins();
    // The suffix is part of the name shown in the outline. The grade's own name stays "b", and the
    // order does not change.
    EXPECT_EQ(kxNames(binNode(1)).value(1), QStringLiteral("b (modified)"));

    // Renaming in the outline names the grade and clears modified; the groups keep their names.
    auto* model = browser->outlineView()->model();
    // Row 1 at the top is "General", after "anamorphic", and row 1 inside it is "b", after "A".
    const QModelIndex row = model->index(1, 0, model->index(1, 0));
    EXPECT_TRUE(model->flags(row) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->setData(row, QStringLiteral("Bright"), Qt::EditRole));
    // The outline may catch up only once the event loop runs, hence the wait of up to five
    // seconds. The match is on the full text, so "Bright (modified)" would not pass, which shows
    // that the flag was cleared.
    EXPECT_TRUE(korvaneSpinUntil([&] { return kxNames(binNode(1)).contains(QStringLiteral("Bright")); }, 5000));
    auto* slotModel = browser->slotBinOutlineView()->model();
    EXPECT_FALSE(slotModel->flags(slotModel->index(0, 0)) & Qt::ItemIsEditable) << "the Slots group";
}

TEST_F(KXGradeBinViewTest, NewBinsAreSelectedAndCopiesAreNamedUniquely)
{
    browser->createNewGradeBin();
    EXPECT_EQ(binNames(), QStringList({QStringLiteral("General"), QStringLiteral("Unnamed")}));
    const QVariantList selected = browser->gradeBinTreeController().selectedObjects();
    // Ends the test when nothing is selected, because the next line takes the first element.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(kpValueForKey(selected.first(), QStringLiteral("name")).toString(), QStringLiteral("Unnamed"));

    // Three selected versions, one of them ungraded: two copies, "new Look 1" beside "new Look".
    selectInBins(binNode(0));
    // Takes the name the copy of "Look" would get, which forces the number: "new Look" is in use,
    // so the copy becomes "new Look 1".
    general->addGradesObject(insertGrade(QStringLiteral("new Look")));
    const KXGradeRef look = insertGrade(QStringLiteral("Look"));
    // The two graded versions differ in this flag. The copy of the modified "Look" gets "new" in
    // front, while the unmodified "Other" keeps its name.
    look->setModified(true);
    versions[0]->setVersionGrade(look);
    versions[2]->setVersionGrade(insertGrade(QStringLiteral("Other")));
    select({versions[0], versions[1], versions[2]});
    browser->createNewGrade();
    QStringList names;
    for (const KXGradeRef& grade : general->grades())
        names << grade->name();
    // QStringList sorts by character code, so "Other" comes before "new Look" in the expected
    // list.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Other"), QStringLiteral("new Look"), QStringLiteral("new Look 1")}));

    // Without a current version no bin is made.
    library.selection->setSelectedVersions(QList<KXVersionRef>());
    library.selection->setCurrentVersion(nullptr);
    EXPECT_EQ(browser->createNewGradeBin(), nullptr);
    EXPECT_EQ(binNames().size(), 2);
}

TEST_F(KXGradeBinViewTest, DeletingABinAsksFirstAndAGradeGoesAtOnce)
{
    const KXGradeRef kept = insertGrade(QStringLiteral("Kept"));
    general->addGradesObject(kept);
    browser->updateGradeBins();
    selectInBins(binNode(0));
    const QString question = QStringLiteral("Are you sure you want to delete the grade bin \"General\"?");
    // The second button is Cancel. The first, used further down, is "Delete Bin".
    presenter->answerAlert(question, KPAlertSecondButtonReturn);
    browser->deleteSelection();
    ASSERT_FALSE(presenter->calls().isEmpty());
    const KPAlert alert = presenter->calls().last().alert;
    EXPECT_EQ(
        alert.informativeText,
        QStringLiteral("This will delete both the grade bin and all contained grades. This action can not be undone!"));
    EXPECT_EQ(alert.buttons, QStringList({QStringLiteral("Delete Bin"), QStringLiteral("Cancel")}));
    // The index counts from 0, so 1 is Cancel.
    EXPECT_EQ(alert.defaultButton, 1) << "Return does not delete";
    EXPECT_EQ(binNames(), QStringList{QStringLiteral("General")}) << "cancelled";

    // The bin survived the cancel, so its one grade can be selected now. No answer is scripted for
    // this deletion.
    selectInBins(binNode(0)->childNodes().first().get());
    browser->deleteSelection();
    EXPECT_TRUE(kept->isDeleted()) << "a grade goes without asking";

    general->addGradesObject(insertGrade(QStringLiteral("Gone")));
    // "Kept" was deleted above, so the first grade is the one just added. The reference is held to
    // check its state after the bin has gone.
    const KXGradeRef gone = general->grades().first();
    browser->updateGradeBins();
    selectInBins(binNode(0));
    presenter->answerAlert(question, KPAlertFirstButtonReturn);
    browser->deleteSelection();
    EXPECT_TRUE(binNames().isEmpty());
    EXPECT_TRUE(gone->isDeleted()) << "with its grades";
    // Both scripted answers were used, so the question came up for each of the two bin deletions.
    EXPECT_FALSE(presenter->hasUnusedAnswers());
}

TEST_F(KXGradeBinViewTest, OneGradeIsDraggedAtATimeAndDropsIntoSlotsAndBinsCopyIt)
{
    const KXGradeRef look = insertGrade(QStringLiteral("Look"));
    general->addGradesObject(look);
    browser->updateGradeBins();
    const auto pasteboard = KPPasteboard::pasteboardWithUniqueName();
    KPTreeNode* bins = browser->gradeBinTreeController().arrangedRoot()->childNodes().first().get();
    KPTreeNode* grade = bins->childNodes().first().get();
    EXPECT_TRUE(browser->writeItems(browser->gradeBinOutlineView(), {grade}, *pasteboard));
    EXPECT_FALSE(browser->writeItems(browser->gradeBinOutlineView(), {grade, grade}, *pasteboard)) << "two items";
    EXPECT_FALSE(browser->writeItems(browser->gradeBinOutlineView(), {bins}, *pasteboard)) << "a bin";
    // The grade has a thumbnail file the copies get.
    const QString source = KXGradeThumbnail::thumbnailPath(*look);
    QDir().mkpath(QFileInfo(source).absolutePath());
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();

    const auto one = dragOf({look});
    // A drag with two grades, which the slots must refuse in each case below.
    const auto two = dragOf({look, insertGrade(QStringLiteral("Second"))});
    KXGradeBinOutlineView* slotOutline = browser->slotBinOutlineView();
    // A drop between rows goes to the slot above the gap: child index 2 lies under the second slot
    // and gives slot 1. Index 0 has no slot above it and -1 means the group itself, and both give
    // slot 0.
    const struct
    {
        int childIndex;
        int slot;
    } slotCases[] = {{0, 0}, {-1, 0}, {2, 1}};
    for (const auto& c : slotCases) {
        // Fetched again in each pass, because the accepted drop of the pass before changed the
        // slots and the tree with them.
        KPTreeNode* item = browser->slotBinTreeController().arrangedRoot()->childNodes().first().get();
        int index = c.childIndex;
        // validateDrop takes the node and the index by reference and may change both. The refused
        // try works on its own copies, so it can't disturb the one after it.
        KPTreeNode* refused = item;
        int refusedIndex = c.childIndex;
        EXPECT_EQ(browser->validateDrop(slotOutline, two.get(), refused, refusedIndex), Qt::IgnoreAction);
        ASSERT_EQ(browser->validateDrop(slotOutline, one.get(), item, index), Qt::CopyAction) << c.childIndex;
        // The drop was moved from the group onto a slot: item now points to the slot's node, and
        // -1 means on it and not between its children.
        EXPECT_EQ(index, -1);
        EXPECT_EQ(kpObjectFromValue<KXGradeOutlinePlaceholder>(item->representedObject())->gradeBinInfo(),
                  slotFolders[c.slot]->gradeBinInfo())
            << "child index " << c.childIndex;
        // Empty in the first and third pass. In the second, slot 0 still holds the copy from the
        // first, so that is the pass that tests the replacement.
        const QList<KXGradeRef> before = slotFolders[c.slot]->gradeBinInfo()->grades();
        ASSERT_TRUE(browser->acceptDrop(slotOutline, one.get(), item, index));
        const QList<KXGradeRef> after = slotFolders[c.slot]->gradeBinInfo()->grades();
        ASSERT_EQ(after.size(), 1) << "a slot holds one grade";
        // The slot gets a grade of its own, so editing it later leaves the dragged one alone.
        EXPECT_NE(after.first(), look);
        EXPECT_TRUE(KXGradeThumbnail::hasThumbnail(*after.first())) << "the copy gets the source's thumbnail";
        for (const KXGradeRef& old : before)
            EXPECT_TRUE(old->isDeleted()) << "the full slot's grade is replaced";
    }

    // Into a bin; the version outline takes none, and no outline takes a grade itself.
    KPTreeNode* target = browser->gradeBinTreeController().arrangedRoot()->childNodes().first().get();
    int index = -1;
    EXPECT_EQ(browser->validateDrop(browser->gradeBinOutlineView(), one.get(), target, index), Qt::CopyAction);
    // Unlike a slot, a bin takes the drop among its children: -1 becomes 0, the first position.
    EXPECT_EQ(index, 0);
    KPTreeNode* leaf = target->childNodes().first().get();
    int leafIndex = -1;
    EXPECT_EQ(browser->validateDrop(browser->gradeBinOutlineView(), one.get(), leaf, leafIndex), Qt::IgnoreAction);
    KPTreeNode* version = browser->versionBinTreeController().arrangedRoot()->childNodes().first().get();
    EXPECT_EQ(browser->validateDrop(browser->versionBinOutlineView(), one.get(), version, index), Qt::IgnoreAction);
    ASSERT_TRUE(browser->acceptDrop(browser->gradeBinOutlineView(), one.get(), target, 0));
    QStringList names;
    for (const KXGradeRef& g : general->grades())
        names << g->name();
    names.sort();
    // The bin already holds "Look", so the copy dropped into it is numbered.
    EXPECT_EQ(names, QStringList({QStringLiteral("Look"), QStringLiteral("Look 1")}));
}

TEST_F(KXGradeBinViewTest, AGradeDraggedFromTheBinsOntoThePlayerGradesTheCurrentVersion)
{
    // The player is one shared object, so it is given this fixture's selection here and has it
    // taken away at the end of the test.
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    player.setSelectionController(library.selection);
    player.loadView();
    const KXGradeRef look = insertGrade(QStringLiteral("Look"));
    general->addGradesObject(look);
    browser->updateGradeBins();
    KPTreeNode* grade = browser->gradeBinTreeController().arrangedRoot()->childNodes().first()->childNodes().first().get();
    auto* model = browser->gradeBinOutlineView()->model();
    // Row 0 is the bin "General", and row 0 inside it is its one grade.
    const QModelIndex row = model->index(0, 0, model->index(0, 0));
    // Takes the data from the outline's model, as Qt does when a drag begins, so the format the
    // outline writes is tested together with the player that reads it. The caller owns the object
    // mimeData returns.
    std::unique_ptr<QMimeData> data(model->mimeData({row}));
    ASSERT_TRUE(data);
    (void)grade;
    KXPlaybackView* view = player.playbackView();
    ASSERT_TRUE(view);
    // Zero would mean that the player refuses the drag. The three calls follow the order of a real
    // drag: entering, dropping, ending.
    EXPECT_NE(view->draggingEntered(data.get()), 0u);
    EXPECT_TRUE(view->performDragOperation(data.get()));
    view->draggingEnded(data.get());
    const KXGradeRef applied = versions[0]->grade();
    ASSERT_TRUE(applied);
    EXPECT_NE(applied, look) << "a copy";
    // The comparison covers the whole list, so it fails both when the grade was moved out and when
    // a copy was added to the bin.
    EXPECT_EQ(general->grades(), QList<KXGradeRef>{look}) << "the bin's grade stays";
    // Without this the shared player would go on holding a selection controller that belongs to a
    // finished test.
    player.setSelectionController(nullptr);
}

TEST_F(KXGradeBinViewTest, TheExportStartsTheLookExportWizardByItsClassName)
{
    QStringList asked;
    // The factory notes the class name and hands back no object, so the test is about the name
    // alone.
    KXXandorackActionTarget::setObjectFactory([&asked](const QString& className) -> std::optional<std::shared_ptr<KPObject>> {
        asked << className;
        return std::nullopt;
    });
    browser->startExportWizard();
    // The factory captures a local list by reference, so it has to be removed before the test
    // returns.
    KXXandorackActionTarget::setObjectFactory(nullptr);
    EXPECT_EQ(asked, QStringList{QStringLiteral("KXAlexaLookExportWizard")});
}

// The look files of the import: one the look writer made, one written by hand, one broken.
struct KXLookImportTest : public KXGradeBinViewTest
{
    KXLookImportTest()
    {
        KXAlexaLookXMLFile written;
        written.init();
        written.setSaturation(0.85f);
        written.setSlope(KURGBTriple::tripleWithRed(1.1f, 1.0f, 0.9f));
        written.setOffset(KURGBTriple::tripleWithRed(0.01f, 0.0f, -0.02f));
        written.setPower(KURGBTriple::tripleWithRed(1.0f, 0.95f, 1.05f));
        written.setPrinterLights(KURGBTriple::tripleWithRed(0.1f, 0.0f, -0.05f));
        paths << dir.filePath(QStringLiteral("Warm.xml"));
        // ASSERT_TRUE can't be used in a constructor because it returns a value-less return, so a
        // failed write is reported here and the test goes on.
        EXPECT_TRUE(written.writeToFile(paths.last(), true));
        // Two dots in the name: only the last suffix is dropped, which gives the grade
        // "Cool.look".
        paths << dir.filePath(QStringLiteral("Cool.look.xml"));
        // Differs in form from a written file: the saturation stands outside the SOPNode, and line
        // breaks fall between some elements and not others. The three numbers are red, green and
        // blue, so the slope of blue is 1.2.
        write(paths.last(), "<?xml version=\"1.0\"?>\n<adicam><Saturation>1.2</Saturation>"
                            "<SOPNode>\n<Slope>0.9 1 1.2</Slope><Offset>0 0 0.03</Offset><Power>1 1 1</Power>"
                            "</SOPNode></adicam>\n");
        paths << dir.filePath(QStringLiteral("Broken.xml"));
        // The SOPNode and adicam elements are never closed, so this is not well-formed XML.
        write(paths.last(), "<adicam><SOPNode><Slope>1 1 1</Slope>");
    }
    // ASSERT_TRUE needs a function that returns void. On a failure it leaves this helper only, not
    // the test that called it.
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Runs the import on all three files and waits for its callback, up to 20 seconds. It starts
    // at -1 because 0 is a real result, the one a cancelled import gives, so -1 coming back means
    // the callback never ran.
    int import()
    {
        // Shared with the callback, so a call that arrives after the wait has ended still writes
        // to a living integer.
        auto imported = std::make_shared<int>(-1);
        browser->importLookFromFilesAtURLs(paths, [imported](int count) { *imported = count; });
        korvaneSpinUntil([&] { return *imported >= 0; }, 20000);
        return *imported;
    }
    QTemporaryDir dir;
    QStringList paths;
};

TEST_F(KXLookImportTest, ReadableFilesBecomeGradesOfTheSelectedBinAndTheBrokenOneIsSkipped)
{
    selectInBins(binNode(0));
    EXPECT_EQ(import(), 2);
    // QMap keeps its keys sorted, so the names can be compared without depending on the order of
    // the bin.
    QMap<QString, std::shared_ptr<KXAlexaLookGrade>> grades;
    // The cast gives null for a grade of another class, which the checks on warm and cool would
    // catch.
    for (const KXGradeRef& grade : general->grades())
        grades[grade->name()] = std::dynamic_pointer_cast<KXAlexaLookGrade>(grade);
    ASSERT_EQ(grades.keys(), QStringList({QStringLiteral("Cool.look"), QStringLiteral("Warm")}));
    const auto warm = grades.value(QStringLiteral("Warm"));
    ASSERT_TRUE(warm);
    // The look file takes floats, so the values are compared with a tolerance. A value that is
    // absent reads as 0 and fails too, since none of the expected numbers is near 0 by 1e-5.
    EXPECT_NEAR(warm->saturation().value_or(0), 0.85, 1e-5);
    // One channel is taken from each triple, a different one each time, so channels mixed up in
    // reading would show: red of slope, blue of offset, green of power.
    EXPECT_NEAR(warm->slopeR().value_or(0), 1.1, 1e-5);
    EXPECT_NEAR(warm->offsetB().value_or(0), -0.02, 1e-5);
    EXPECT_NEAR(warm->powerG().value_or(0), 0.95, 1e-5);
    // Compared as an optional, so the flag has to be set to false and not merely be absent.
    EXPECT_EQ(warm->modified(), std::optional<bool>(false));
    const auto cool = grades.value(QStringLiteral("Cool.look"));
    ASSERT_TRUE(cool);
    EXPECT_NEAR(cool->slopeB().value_or(0), 1.2, 1e-5);
    EXPECT_NEAR(cool->saturation().value_or(0), 1.2, 1e-5);
    EXPECT_EQ(kxNames(binNode(0)).size(), 2) << "the bins are rebuilt";
}

TEST_F(KXLookImportTest, WithNoBinSelectedTheAlertCreatesOneOrEndsTheImport)
{
    // Cancel: nothing.
    presenter->answerAlert(QStringLiteral("Can't import Looks"), KPAlertSecondButtonReturn);
    // The callback comes on a cancel as well, with a count of 0. Otherwise the helper would wait
    // out its time and answer -1.
    EXPECT_EQ(import(), 0);
    EXPECT_TRUE(general->grades().isEmpty());
    const KPAlert asked = presenter->calls().last().alert;
    EXPECT_EQ(asked.informativeText, QStringLiteral("Please create or select a group to insert the looks"));
    EXPECT_EQ(asked.buttons, QStringList({QStringLiteral("Create Group"), QStringLiteral("Cancel")}));

    // Create Group: a bin "Unnamed", selected, takes the looks.
    presenter->answerAlert(QStringLiteral("Can't import Looks"), KPAlertFirstButtonReturn);
    EXPECT_EQ(import(), 2);
    EXPECT_EQ(binNames(), QStringList({QStringLiteral("General"), QStringLiteral("Unnamed")}));
    // "Unnamed" sorts after "General", so it is node 1. The import leaves out the broken file here
    // too.
    EXPECT_EQ(kxNames(binNode(1)), QStringList({QStringLiteral("Cool.look"), QStringLiteral("Warm")}));

    // No bin can be made without a current version: one more alert says so, and it ends.
    selectInBins(nullptr);
    library.selection->setSelectedVersions(QList<KXVersionRef>());
    library.selection->setCurrentVersion(nullptr);
    // Two answers under one title: the first presses "Create Group", the second closes the alert
    // that reports the failure. The check for unused answers at the end confirms that both alerts
    // came.
    presenter->answerAlert(QStringLiteral("Can't import Looks"), KPAlertFirstButtonReturn);
    presenter->answerAlert(QStringLiteral("Can't import Looks"), KPAlertFirstButtonReturn);
    EXPECT_EQ(import(), 0);
    EXPECT_EQ(presenter->calls().last().alert.informativeText, QStringLiteral("No group could be created for the looks."));
    EXPECT_FALSE(presenter->hasUnusedAnswers());
}

} // namespace
