/*
 * Drives the sheet that creates and edits smart folders through its own buttons and text field,
 * then checks what reached the library file. Each test gets a fresh library with a current
 * project. create() adds a folder to the current project, while createForEdit() opens the folder
 * that is current in the shared selection, so selection has to be set before the sheet is made.
 * Rules are followed from stored text to predicate, to editor rows and back to text. The beep,
 * presenter and versions hooks are global, so TearDown clears them after every test.
 */
#include "app/shell/KXActionTargetLibrary.h"
#include "app/shell/KXSmartFolderEditingViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/store/KPManagedObject.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPPredicateEditor.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXSmartFolderRules.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Keeps the editor pointers only to count and compare them, so it owns nothing. The tests declare
// it before their editors, so it is destroyed after them and the delegate pointer stays valid.
struct KXFinishCounter : KXSmartFolderEditingDelegate
{
    void smartFolderEditingDidFinish(KXSmartFolderEditingViewController* editor) override { finished.append(editor); }
    QList<KXSmartFolderEditingViewController*> finished;
};

// Two projects in a library on disk, the first one current; the sheet's beeps counted.
class KXSmartFolderEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KXSmartFolderVideoVersions::install();
        project = XMManagedObjectContext::insertNewProjectWithName(context(), QStringLiteral("Feature"));
        other = XMManagedObjectContext::insertNewProjectWithName(context(), QStringLiteral("Commercial"));
        save();
        selection = KXSelectionController::sharedController();
        selection->setCurrentProject(project);
        // The hook captures this fixture, so it must not outlive the test; TearDown replaces it
        // with null.
        KXSmartFolderEditingViewController::setBeep([this] { ++beeps; });
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the shared selection lets
        // go of both folders while their library still exists.
        selection->setCurrentFolder(nullptr);
        selection->setCurrentProject(nullptr);
        KXSmartFolderEditingViewController::setBeep(nullptr);
        KPPresenter::install(nullptr);
        KXSmartFolderInfo::setVersionsProvider(nullptr);
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    // An otherwise empty transaction: ending it pushes the inserts made before it to the file.
    // Without it the rules would not be visible to storedRules(), which reads the file and not the
    // context.
    void save()
    {
        const KDManagedObjectTransactionRef transaction = context()->beginTransactionWithName(QString());
        context()->endTransaction(transaction);
    }
    // The stored rules by folder name, read from the file.
    QStringList storedRules() const
    {
        // The inner join leaves out projects and media bins, which have no smart folder row. Each
        // entry is the name, a colon and a space, then the rule text.
        return kxSqlite(library.dataBasePath,
                        QStringLiteral("SELECT f.ZNAME || ': ' || s.ZPREDICATESTRING FROM ZFOLDER f JOIN ZSMARTFOLDERINFO s "
                                       "ON s.ZFOLDER = f.Z_PK ORDER BY f.ZNAME"));
    }
    // Stores the rule text directly, without the sheet, so a test can plant rules that the sheet
    // would not produce. The folder is made current last because createForEdit() and
    // editSmartFolder() take no folder argument.
    KXFolderRef smartFolder(const QString& name, const QString& rule)
    {
        const KXFolderRef folder = XMManagedObjectContext::insertNewSmartFolderWithTitle(context(), name, rule, project);
        save();
        selection->setCurrentFolder(folder);
        return folder;
    }
    static void click(QAbstractButton* button) { button->click(); }

    // Declared first so that it is destroyed last, after the folder references and the selection
    // below.
    KXLibraryFixture library;
    KXFolderRef project;
    KXFolderRef other;
    std::shared_ptr<KXSelectionController> selection;
    int beeps = 0;
};

} // namespace

TEST_F(KXSmartFolderEditing, CreatingProposesNumberedNamesAndWritesTheRule)
{
    KXFinishCounter delegate;
    auto first = KXSmartFolderEditingViewController::create();
    auto second = KXSmartFolderEditingViewController::create();
    auto third = KXSmartFolderEditingViewController::create();
    // No button is pressed between the three create() calls, so the numbers 1 to 3 follow the
    // sheets opened, not the folders saved.
    EXPECT_EQ(first->settingNameTextField()->text(), QStringLiteral("Untitled Smart Folder 1"));
    EXPECT_EQ(second->settingNameTextField()->text(), QStringLiteral("Untitled Smart Folder 2"));
    EXPECT_EQ(third->settingNameTextField()->text(), QStringLiteral("Untitled Smart Folder 3"));
    // A new sheet: the group and one row.
    EXPECT_EQ(first->predicateEditor()->numberOfRows(), 2);

    second->setDelegate(&delegate);
    click(second->addEditButton());
    EXPECT_EQ(delegate.finished, QList<KXSmartFolderEditingViewController*>{second.get()});
    // The first sheet is still open and must have written nothing. The single row is stored as a
    // bare comparison, without its enclosing group.
    EXPECT_EQ(storedRules(), QStringList{QStringLiteral("Untitled Smart Folder 2: videoClip.name CONTAINS[c] \"\"")});
    const KXFolderRef created = project->children().isEmpty() ? nullptr : project->children().last();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->folderType(), KXFolderTypeSmartFolder);

    // Cancel writes nothing and finishes the same way.
    third->setDelegate(&delegate);
    click(third->cancelButton());
    EXPECT_EQ(delegate.finished.size(), 2);
    // The one entry left is the folder saved by the second sheet.
    EXPECT_EQ(storedRules().size(), 1);
}

TEST_F(KXSmartFolderEditing, AnEmptyNameOrNoProjectBeepsAndKeepsTheSheet)
{
    KXFinishCounter delegate;
    auto editor = KXSmartFolderEditingViewController::create();
    editor->setDelegate(&delegate);
    editor->settingNameTextField()->setText(QString());
    click(editor->addEditButton());
    EXPECT_EQ(beeps, 1);
    editor->settingNameTextField()->setText(QStringLiteral("Night"));
    // The name is valid by now, so the second beep can only come from the missing project.
    selection->setCurrentProject(nullptr);
    click(editor->addEditButton());
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(delegate.finished.isEmpty());
    EXPECT_TRUE(storedRules().isEmpty());

    // Editing accepts an empty name.
    smartFolder(QStringLiteral("Best"), QStringLiteral("videoClip.userInfo.rating = 5"));
    auto edit = KXSmartFolderEditingViewController::createForEdit();
    ASSERT_TRUE(edit);
    edit->setDelegate(&delegate);
    edit->settingNameTextField()->setText(QString());
    click(edit->addEditButton());
    EXPECT_EQ(delegate.finished.size(), 1);
    // The rule went in with "=" and comes back with "==": the sheet writes the text anew from the
    // predicate, even when only the name changed.
    EXPECT_EQ(storedRules(), QStringList{QStringLiteral(": videoClip.userInfo.rating == 5")});
}

TEST_F(KXSmartFolderEditing, StoredRulesOpenAndSaveBackEqual)
{
    // One sample each of a collection count, a plain comparison, a date token and a nested group.
    const QStringList rules = {QStringLiteral("videoClip.resources.@count < 2"),
                               QStringLiteral("videoClip.userInfo.rating = 5"),
                               QStringLiteral("videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\""),
                               QStringLiteral("videoClip.name CONTAINS[c] \"A\" AND (videoClip.userInfo.rating > 2 OR "
                                              "videoClip.fps == 25)")};
    KXFinishCounter delegate;
    for (const QString& rule : rules) {
        SCOPED_TRACE(rule.toStdString());
        const KXFolderRef folder = smartFolder(QStringLiteral("S"), rule);
        auto editor = KXSmartFolderEditingViewController::createForEdit();
        ASSERT_TRUE(editor);
        editor->setDelegate(&delegate);
        click(editor->addEditButton());
        // All folders in this loop share the name "S", so the row is looked up by its primary key.
        const QStringList stored =
            kxSqlite(library.dataBasePath, QStringLiteral("SELECT ZPREDICATESTRING FROM ZSMARTFOLDERINFO WHERE Z_PK = %1")
                                               .arg(folder->smartFolderInfo()->objectID().rowID()));
        ASSERT_EQ(stored.size(), 1);
        const KPPredicateRef saved = KPPredicate::predicateWithFormat(stored.first());
        ASSERT_TRUE(saved);
        // Compares parsed predicates, because saving may spell a rule differently, such as "=="
        // for "=".
        EXPECT_TRUE(saved->isEqual(*KPPredicate::predicateWithFormat(rule))) << stored.first().toStdString();
    }
    // The nested OR opened as a group inside the group.
    auto nested = KXSmartFolderEditingViewController::createForEdit();
    // The last rule of the loop is still the current folder. Its rows are the AND group (0), name
    // (1), the OR group (2), rating (3) and fps (4), with depths 0, 1, 1, 2 and 2.
    ASSERT_EQ(nested->predicateEditor()->numberOfRows(), 5);
    EXPECT_EQ(nested->predicateEditor()->depthOfRow(2), 1);
    EXPECT_EQ(nested->predicateEditor()->depthOfRow(3), 2);
}

TEST_F(KXSmartFolderEditing, SingleComparisonsAndDayRangesOpenAsRows)
{
    smartFolder(QStringLiteral("One"), QStringLiteral("videoClip.duration > 100"));
    auto single = KXSmartFolderEditingViewController::createForEdit();
    ASSERT_TRUE(single);
    EXPECT_EQ(single->predicateEditor()->numberOfRows(), 2);
    // A rule that is a single comparison is put under an AND group on opening, which gives the
    // second row.
    EXPECT_EQ(single->predicateEditor()->objectValue()->asCompound()->compoundPredicateType(), KPCompoundPredicateType::And);

    const QDateTime start(QDate(2024, 5, 14), QTime(0, 0));
    const QDateTime end(QDate(2024, 5, 14), QTime(23, 59, 59));
    const auto range = [&](const char* keyPath) {
        return KPComparisonPredicate::create(
            KPExpression::expressionForKeyPath(QString::fromLatin1(keyPath)),
            KPExpression::expressionForAggregate(
                {KPExpression::expressionForConstantValue(start), KPExpression::expressionForConstantValue(end)}),
            KPComparisonPredicateModifier::Direct, KPPredicateOperatorType::Between);
    };
    // A range over one whole day becomes an equality with its start, here 2024-05-14 00:00:00,
    // which a date row can show.
    const auto day = KXSmartFolderEditingViewController::transformPredicate(range("videoClip.creationDate"));
    EXPECT_EQ(day->predicateOperatorType(), KPPredicateOperatorType::EqualTo);
    EXPECT_EQ(day->rightExpression()->constantValue().toDateTime(), start);
    const auto untouched = range("videoClip.modificationDate");
    // The same range on another key path is handed back as the same predicate, not as an equal
    // copy.
    EXPECT_EQ(KXSmartFolderEditingViewController::transformPredicate(untouched), untouched);
    // Stored and reopened, the day row saves the same range again.
    smartFolder(QStringLiteral("Day"), range("videoClip.creationDate")->predicateFormat());
    auto dated = KXSmartFolderEditingViewController::createForEdit();
    ASSERT_TRUE(dated);
    // Both ends must return, including 23:59:59, though the row's equality holds only the start.
    EXPECT_TRUE(dated->predicateEditor()->objectValue()->isEqual(*range("videoClip.creationDate")));
}

TEST_F(KXSmartFolderEditing, RowsKeepOneAndResizeTheSheetByWholeRows)
{
    auto editor = KXSmartFolderEditingViewController::create();
    KPPredicateEditor* rows = editor->predicateEditor();
    // Taken before any row is added, since every later height is measured against it.
    const QRect before = editor->window()->geometry();
    rows->insertRowAfter(1);
    rows->insertRowAfter(1);
    EXPECT_EQ(rows->numberOfRows(), 4);
    EXPECT_EQ(editor->window()->geometry().top(), before.top());
    // Two more rows add two row heights while the top edge stays put, so the sheet grows
    // downwards.
    EXPECT_EQ(editor->window()->geometry().height(), before.height() + 2 * int(rows->rowHeight()));
    rows->rowViewAtIndex(3)->findChild<QToolButton*>(QStringLiteral("removeRowButton"))->click();
    EXPECT_EQ(editor->window()->geometry().height(), before.height() + int(rows->rowHeight()));
    EXPECT_EQ(editor->window()->geometry().top(), before.top());
    // Removing the higher index first keeps the remaining rule at index 1.
    rows->removeRowAtIndex(2);
    rows->removeRowAtIndex(1);
    // The last row removed: a new one in its place.
    EXPECT_EQ(rows->numberOfRows(), 2);
    EXPECT_EQ(editor->window()->geometry().height(), before.height());
}

TEST_F(KXSmartFolderEditing, RulesTheSheetCannotShowAreRefusedAndKeptUnchanged)
{
    auto presenter = std::make_unique<KPScriptedPresenter>();
    // Ownership moves to KPPresenter on the next line; this pointer stays usable until TearDown
    // installs null.
    KPScriptedPresenter* scripted = presenter.get();
    KPPresenter::install(std::move(presenter));
    KXActionTargetLibrary target;
    QWidget main;
    target.setSheetWindow(&main);
    // The first rule lacks its right-hand side; the second is a complete comparison. Both must be
    // refused with the same message.
    for (const char* rule : {"videoClip.name ==", "videoClip.codec == \"ProRes\""}) {
        SCOPED_TRACE(rule);
        smartFolder(QStringLiteral("Damaged"), QString::fromLatin1(rule));
        // The answer has to be queued before editSmartFolder() raises the alert.
        scripted->answerAlert(KXSmartFolderRuleNotEditableMessage, KPAlertFirstButtonReturn);
        target.editSmartFolder();
        EXPECT_FALSE(target.smartFolderEditingViewController());
        ASSERT_FALSE(scripted->calls().isEmpty());
        EXPECT_EQ(scripted->calls().last().alert.style, KPAlertStyle::Informational);
        EXPECT_FALSE(scripted->calls().last().alert.informativeText.isEmpty());
        // Uses contains() because the second pass finds two folders named "Damaged".
        EXPECT_TRUE(storedRules().contains(QStringLiteral("Damaged: ") + QString::fromLatin1(rule)));
    }
    // A sheet that opens goes through the presenter and finishes through the target.
    smartFolder(QStringLiteral("Good"), QStringLiteral("videoClip.userInfo.rating = 5"));
    scripted->answerSheet(QStringLiteral("Smart Folder"), [](QWidget* sheet) {
        sheet->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
    });
    target.editSmartFolder();
    // Lets pending events run, so that the finished sheet is released before the check below.
    QApplication::processEvents();
    EXPECT_FALSE(target.smartFolderEditingViewController());
    // Proves that both alerts and the sheet really went through the presenter.
    EXPECT_FALSE(scripted->hasUnusedAnswers());
}

TEST_F(KXSmartFolderEditing, TodayFolderListsTheVersionsRegisteredToday)
{
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context(), project, QStringLiteral("Day"));
    const KXVideoClipRef today = kxInsertClip(context(), QStringLiteral("today"), {bin});
    today->setCreationDate(QDateTime::currentDateTime());
    const KXVideoClipRef old = kxInsertClip(context(), QStringLiteral("old"), {bin});
    // Both clips sit in the same bin and differ in creation date, so only the date rule can
    // separate them.
    old->setCreationDate(QDateTime::currentDateTime().addDays(-3));
    save();
    KXFinishCounter delegate;
    auto editor = KXSmartFolderEditingViewController::create();
    editor->setDelegate(&delegate);
    KPError error;
    ASSERT_TRUE(editor->predicateEditor()->setObjectValue(
        KPPredicate::predicateWithFormat(
            QStringLiteral("videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\"")),
        &error));
    click(editor->addEditButton());
    const KXFolderRef created = project->children().last();
    ASSERT_TRUE(created->smartFolderInfo());
    const QList<KXVersionRef> versions = created->smartFolderInfo()->versions();
    ASSERT_EQ(versions.size(), 1);
    // The clip is cast to its base type so that the two references can be compared; the version
    // must belong to this very clip.
    EXPECT_EQ(versions.first()->owner(), std::static_pointer_cast<KXResourceOwner>(today));
}

TEST_F(KXSmartFolderEditing, FlaggedRuleRoundTripsThroughTheEditor)
{
    const std::shared_ptr<KXSmartFolderEditingViewController> editor = KXSmartFolderEditingViewController::create();
    ASSERT_TRUE(editor);
    // The comparison goes in wrapped in an AND, and its key path starts at owner, unlike the other
    // rules here. It must come out as the bare text with that path unchanged.
    ASSERT_TRUE(editor->predicateEditor()->setObjectValue(KPCompoundPredicate::andPredicateWithSubpredicates(
        {KPPredicate::predicateWithFormat(QStringLiteral("owner.userInfo.flag == 1"))})));
    const KPPredicateRef back = editor->predicateEditor()->objectValue();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->predicateFormat(), QStringLiteral("owner.userInfo.flag == 1"));
}
