/*
 * Runs the clip table of the main browser on a small library that each test builds anew. The
 * selection controller supplies the versions of the current bin, the stacks controller arranges
 * them as a tree, and the table shows that tree through its Qt model. Tests change one end, either
 * the library objects or the table and its view, and check that the other end follows. Some
 * changes show at once, others only after the context has processed its pending changes or saved,
 * so the order of these calls matters. Duplicates, operations and dropped versions that the table
 * passes on are collected in lists instead of being carried out.
 */
#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXVersionStacks.h"
#include "app/browser/KXVersionStacksController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXLabelController.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProcessingInfo.h"
#include "model/KXResidual.h"
#include "model/KXResourceOwner.h"
#include "model/KXSidecar.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"
#include "utilities/text/KUStringFileSize.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMimeData>
#include <QTreeView>
#include <algorithm>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {
using Table = KXMainBrowserOutlineViewController;

// Records what the table asks to duplicate.
class KXClipTableActions : public KXLibraryActionsController
{
public:
    // Adds one list per call, so the size of the record is the number of requests and an ignored
    // request leaves no trace.
    void submitVideoVersionDuplicateOperations(const QList<KXVersionRef>& versions) const override
    {
        duplicated.append(versions);
    }
    // Mutable because the overridden method is const and still has to record.
    mutable QList<QList<KXVersionRef>> duplicated;
};

// A bin of five versions: clip A in a stack of two (an ALEXA log clip, gradeable off the
// camera roll), clip C with a five-line comment, a sidecar S and a residual file R.
struct KXClipTableLibrary
{
    // Fills and saves the library first, then sets up the selection, then the stacks, and last the
    // table, since each of these takes the one before it.
    explicit KXClipTableLibrary(qint64 binType = 0)
    {
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        bin = insertNewMediaBinWithParent(c, project, QStringLiteral("Bin"));
        folder = insertNewFolderWithParent(c, project, QStringLiteral("Plain"));
        clipA = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clipA->setName(QStringLiteral("A"));
        // With this importer and this colour space, clip A's colour space cell reads "LogC" and
        // its rows accept grades. Clip C gets neither setting and serves as the clip that refuses
        // them.
        clipA->setImportPluginIdentifier(KXAlexaImportPluginIdentifier);
        clipA->setColorSpace(1);
        clipC = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clipC->setName(QStringLiteral("C"));
        auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
        sidecar->setName(QStringLiteral("S"));
        auto residual = library.insert<KXResidual>(QStringLiteral("Residual"));
        residual->setName(QStringLiteral("R"));
        // The user info carries the comment and the label that a row shows, so it has to be in
        // place before clip C's comment is set below.
        for (const KXResourceOwnerRef& owner : QList<KXResourceOwnerRef>{clipA, clipC, sidecar, residual})
            owner->setUserInfo(library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
        // The flip value is stored in the processing info. The sidecar and the residual file get
        // none, in keeping with their disabled pop-ups.
        for (const KXVideoClipRef& clip : {clipA, clipC})
            clip->setProcessingInfo(library.insert<KXProcessingInfo>(QStringLiteral("ProcessingInfo")));
        clipC->setComment(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
        // Two versions of the same owner make up one stack, with a1 as the top row and a2 as its
        // child.
        a1 = insertNewVersionWithResourceOwner(c, clipA, bin->mediaBinInfo());
        a2 = insertNewVersionWithResourceOwner(c, clipA, bin->mediaBinInfo());
        c1 = insertNewVersionWithResourceOwner(c, clipC, bin->mediaBinInfo());
        s1 = insertNewVersionWithResourceOwner(c, sidecar, bin->mediaBinInfo());
        r1 = insertNewVersionWithResourceOwner(c, residual, bin->mediaBinInfo());
        // The dates run one minute apart from 9:00 for a1 to 9:04 for r1. Sorted by creation date,
        // they fix the top-level rows the tests count on: a1 is 0, c1 is 1, s1 is 2 and r1 is 3,
        // with a2 under a1.
        const QDateTime base(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        int minute = 0;
        for (const KXVersionRef& version : {a1, a2, c1, s1, r1})
            version->setCreationDate(base.addSecs(60 * minute++));
        gradeX = insertNewGradeWithName(c, QStringLiteral("X"), QStringLiteral("CDLGrade"));
        gradeY = insertNewGradeWithName(c, QStringLiteral("Y"), QStringLiteral("CDLGrade"));
        // Saved here so that a later check for unsaved changes speaks of the table's own edits and
        // not of this setup.
        EXPECT_TRUE(c->save());
        (void)binType;
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        selection->sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), true)});
        stacks = std::make_shared<KXVersionStacksController>(selection);
        stacks->awakeFromNib();
        // The tree is built before the table exists, so the table finds its rows from the start.
        stacks->recreateRepresentations();
        Table::Services services;
        services.selection = selection;
        services.stacks = stacks.get();
        services.libraryActions = actions;
        // Operations are kept and not run, so tests can count them. This lambda and the next one
        // capture the fixture's address, which holds because the fixture can be neither copied nor
        // moved.
        services.addOperation = [this](const std::shared_ptr<KPOperation>& operation) { queued.append(operation); };
        // Records the drop and reports success, which lets the table's own answer to an accepted
        // drop be true.
        services.dragVersions = [this](const QList<KXVersionRef>& versions, quint32 mask, const KXMediaBinInfoRef& target) {
            dropped.append({versions, mask, target});
            return true;
        };
        table = std::make_unique<Table>(std::move(services));
        table->view()->resize(900, 400);
    }
    // The table goes before the other members: its services hold a plain pointer to the stacks,
    // and its lambdas write to the lists of this fixture.
    ~KXClipTableLibrary() { table.reset(); }

    KPTreeModel& model() const { return *table->treeModel(); }
    // Gives the position in the table's fixed layout, which is the column number the model uses,
    // or -1 for an unknown identifier. Hiding a column does not shift the numbers.
    int column(const QString& identifier) const
    {
        const auto& columns = Table::layoutColumns();
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].identifier == identifier)
                return i;
        return -1;
    }
    // The top-level row (and child) of a version.
    KPTreeNode* node(const KXVersionRef& version) const
    {
        // Searches the tree and not the view, so a2 is found under a1 even while the stack is
        // folded. Looking one level down is enough, as the children are the further versions of a
        // stack. The tree owns the node, so a caller must look it up again once the rows have been
        // rebuilt.
        for (const auto& top : stacks->outlineViewTreeController()->arrangedRoot()->childNodes()) {
            if (kpObjectFromValue<KXVersionOutlineViewRepresentation>(top->representedObject())->version() == version)
                return top.get();
            for (const auto& child : top->childNodes())
                if (kpObjectFromValue<KXVersionOutlineViewRepresentation>(child->representedObject())->version() == version)
                    return child.get();
        }
        // A version that the current listing leaves out has no node.
        return nullptr;
    }
    // Reads the text through the model, the way the view gets it, so anything the table has kept
    // for the cell is tested along with it.
    QString cell(const KXVersionRef& version, const QString& identifier) const
    {
        return model().data(model().indexForNode(node(version), column(identifier)), Qt::DisplayRole).toString();
    }
    // Writes grades and versions under their own drag types and leaves out the type of an empty
    // list, so a drag can carry one kind alone. The caller owns the result.
    QMimeData* dragOf(const QList<KXGradeRef>& grades, const QList<KXVersionRef>& versions) const
    {
        auto pasteboard = KPPasteboard::pasteboardWithUniqueName();
        if (!grades.isEmpty())
            KXDragNDrop::writeManagedObjects(QList<KPManagedObjectRef>(grades.begin(), grades.end()), KXGradesDragType,
                                             *pasteboard);
        if (!versions.isEmpty())
            KXDragNDrop::writeManagedObjects(QList<KPManagedObjectRef>(versions.begin(), versions.end()), KXVersionsDragType,
                                             *pasteboard);
        return pasteboard->makeMimeData();
    }
    // Checks that the controller took over every version it was given. A failed assertion returns
    // from this helper only, so the calling test is marked as failed but runs on.
    void select(const QList<KXVersionRef>& versions) const
    {
        selection->setSelectedVersions(versions);
        ASSERT_EQ(selection->selectedVersions().value_or(QList<KXVersionRef>()).size(), versions.size());
    }

    // The arguments of one call to the drag service.
    struct Drop
    {
        QList<KXVersionRef> versions;
        quint32 mask;
        KXMediaBinInfoRef bin;
    };
    // Declared first and so destroyed last, after the controllers and objects that use its
    // context.
    KXLibraryFixture library;
    KXFolderRef project, bin, folder;
    KXVideoClipRef clipA, clipC;
    KXVersionRef a1, a2, c1, s1, r1;
    KXGradeRef gradeX, gradeY;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVersionStacksController> stacks;
    // Created with the member so that it already exists when the constructor's body hands it to
    // the table's services.
    std::shared_ptr<KXClipTableActions> actions = std::make_shared<KXClipTableActions>();
    QList<std::shared_ptr<KPOperation>> queued;
    QList<Drop> dropped;
    std::unique_ptr<Table> table;
};

// Sets the flag on the column directly, past the header menu and its report to the table. Tests
// that depend on row heights therefore invalidate them afterwards.
void kxSetColumnHidden(const Table& table, const QString& identifier, bool hidden)
{
    KPTableColumns::of(table.outlineView()).tableColumnWithIdentifier(identifier)->setHidden(hidden);
}
} // namespace

TEST(KXMainBrowserOutlineViewController, RowsShowVersionValuesAndPopUpsOnlyForClips)
{
    KXClipTableLibrary lib;
    ASSERT_NE(lib.node(lib.a2), nullptr);
    // The parent check pins down the stack: a2 hangs below a1 instead of having a top-level row.
    EXPECT_EQ(lib.node(lib.a2)->parentNode(), lib.node(lib.a1));
    EXPECT_EQ(lib.cell(lib.a1, Table::kNameColumn), QStringLiteral("A"));
    EXPECT_EQ(lib.cell(lib.c1, Table::kCommentColumn), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    for (const KXVersionRef& file : {lib.s1, lib.r1}) {
        if (!lib.node(file))
            continue; // a listing that leaves the file out shows no row for it
        EXPECT_EQ(lib.cell(file, QStringLiteral("videoClip.scene")), QStringLiteral("-"));
        for (const QString& popUp : {Table::kColorSpaceColumn, Table::kFlipColumn, Table::kAnamorphicColumn}) {
            // The state that draws the cell and the model's flags are checked together, so that a
            // cell that looks disabled cannot be opened for editing either.
            const auto state = lib.table->popUpCellState(popUp, lib.node(file));
            EXPECT_FALSE(state.enabled);
            EXPECT_FALSE(state.showsTriangle);
            EXPECT_TRUE(state.title.isEmpty());
            EXPECT_FALSE(lib.model().flags(lib.model().indexForNode(lib.node(file), lib.column(popUp))) & Qt::ItemIsEditable);
        }
    }
    // The loop above skips files without a row. Requiring the residual's row makes sure that at
    // least one of them was really checked.
    ASSERT_NE(lib.node(lib.r1), nullptr);
    const auto clipState = lib.table->popUpCellState(Table::kColorSpaceColumn, lib.node(lib.a1));
    EXPECT_TRUE(clipState.enabled);
    EXPECT_TRUE(clipState.showsTriangle);
    EXPECT_EQ(clipState.title, QStringLiteral("LogC"));
    // No flip was ever set on the clip, and that reads as a word and not as an empty cell.
    EXPECT_EQ(lib.cell(lib.a1, Table::kFlipColumn), QStringLiteral("None"));
}

TEST(KXMainBrowserOutlineViewController, FlipBothIsStoredInATransactionAndAnnounced)
{
    KXClipTableLibrary lib;
    QList<KPNotification> posted;
    // The observation names no object; which clip was announced is checked from the notification
    // itself below.
    KPNotificationObservation observation(KXGeneralClipInfoDidChangeNotification, nullptr,
                                          [&](const KPNotification& notification) { posted.append(notification); });
    const QModelIndex flip = lib.model().indexForNode(lib.node(lib.c1), lib.column(Table::kFlipColumn));
    ASSERT_TRUE(lib.model().flags(flip) & Qt::ItemIsEditable);
    EXPECT_TRUE(lib.model().setData(flip, 3, Qt::EditRole));
    // Read back along the path from the version over its clip to the processing info, which shows
    // that the edit reached the stored object and not just the cell.
    EXPECT_EQ(kpValueForKeyPath(kpObjectValue(lib.c1), QStringLiteral("videoClip.processingInfo.flip")).toInt(), 3);
    // The transaction ended with a save.
    EXPECT_FALSE(lib.library.context->hasChanges());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].object, static_cast<const void*>(lib.clipC.get()));
    // The key path is given from the clip, which is the notification's object, so it lacks the
    // "videoClip." that the path from the version begins with.
    EXPECT_EQ(posted[0].userInfo, (QVariantMap{{QStringLiteral("keyPath"), QStringLiteral("processingInfo.flip")}}));
    EXPECT_EQ(lib.cell(lib.c1, Table::kFlipColumn), QStringLiteral("Flip Both"));

    // A residual row takes no pop-up value.
    lib.table->setObjectValue(2, Table::kFlipColumn, lib.node(lib.r1));
    // The call above goes past the model's flags, so it is the table itself that has to ignore the
    // value, and an ignored value must not be announced.
    EXPECT_EQ(posted.size(), 1);
}

TEST(KXMainBrowserOutlineViewController, RowHeightsFollowTheCommentAndItsColumn)
{
    KXClipTableLibrary lib;
    const QFontMetricsF metrics(Table::commentFont());
    // The rows are measured in the first column, whatever a column layout kept from before hides.
    kxSetColumnHidden(*lib.table, Table::layoutColumns().first().identifier, false);
    // With its column hidden, even clip C's five-line comment must not make the row taller.
    kxSetColumnHidden(*lib.table, Table::kCommentColumn, true);
    // The heights are kept once measured, so a column hidden behind the table's back needs this
    // call before the next reading.
    lib.table->invalidateRowHeights();
    for (const KXVersionRef& version : {lib.a1, lib.a2, lib.c1, lib.r1})
        EXPECT_EQ(lib.table->heightOfRowByItem(lib.node(version)), Table::kMinimumRowHeight);
    kxSetColumnHidden(*lib.table, Table::kCommentColumn, false);
    lib.table->invalidateRowHeights();
    lib.clipA->setComment(QStringLiteral("a single line"));
    EXPECT_EQ(lib.table->heightOfRowByItem(lib.node(lib.a1)), Table::kMinimumRowHeight);
    // Kept as the yardstick for the other heights, so that the checks below do not depend on the
    // size of the font.
    const int five = lib.table->heightOfRowByItem(lib.node(lib.c1));
    // Five lines of the 14 px font, each within a pixel of its line spacing.
    EXPECT_NEAR(five, 5 * metrics.lineSpacing(), 5.0);
    // The cached height follows a change of that comment made elsewhere, and one made in the
    // table.
    lib.clipC->setComment(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    QApplication::processEvents();
    // Compares by cross-multiplying to stay in whole numbers. If a line takes 17 pixels, five
    // lines are 85 and eight are 136, and both sides come to 680.
    EXPECT_EQ(lib.table->heightOfRowByItem(lib.node(lib.c1)) * 5, five * 8);
    const QModelIndex comment = lib.model().indexForNode(lib.node(lib.c1), lib.column(Table::kCommentColumn));
    ASSERT_TRUE(lib.model().setData(comment, QStringLiteral("1\n2"), Qt::EditRole));
    // Two lines are two fifths of the five-line height, for example 34 of 85 pixels, but a row
    // never gets lower than the minimum.
    EXPECT_EQ(lib.table->heightOfRowByItem(lib.node(lib.c1)), std::max(Table::kMinimumRowHeight, five * 2 / 5));
    // The view asks the same heights.
    KXMainBrowserOutlineView* view = lib.table->outlineView();
    // Measures the row as the view has placed it, unlike the calls above, which ask the table for
    // the height it would give.
    const auto shownHeight = [&] { return view->visualRect(lib.model().indexForNode(lib.node(lib.c1))).height(); };
    // Lays the rows out now, so that the first comparison does not depend on a layout still
    // waiting in the event loop.
    view->doItemsLayout();
    EXPECT_EQ(shownHeight(), lib.table->heightOfRowByItem(lib.node(lib.c1)));
    // A comment changed elsewhere (an edit panel) shows in the laid out table once the library
    // announces the change, and so does a comment given a new user info.
    lib.clipC->setComment(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    lib.library.context->processPendingChanges();
    // No layout is forced this time: once the change is announced, the view has to place its rows
    // anew by itself while events are processed.
    QApplication::processEvents();
    EXPECT_EQ(shownHeight() * 5, five * 8);
    auto info = lib.library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
    info->setComment(QStringLiteral("1\n2\n3\n4\n5"));
    // The comment is set before the info is handed over, so what the table has to notice is the
    // exchange of the info object and not an edit of its text.
    lib.clipC->setUserInfo(info);
    lib.library.context->processPendingChanges();
    QApplication::processEvents();
    EXPECT_EQ(shownHeight(), five);
}

// The table lays its rows out at the kept heights, unfolded stacks and edited comments too.
TEST(KXMainBrowserOutlineViewController, RowsStandAtTheirKeptHeights)
{
    KXClipTableLibrary lib;
    KXMainBrowserOutlineView* view = lib.table->outlineView();
    // The positions below mean something only if the view does its own row layout, so the test
    // stops here otherwise.
    ASSERT_TRUE(view->laysOutRows());
    // Walks the visible rows from the top, children of unfolded stacks included, and expects each
    // to begin exactly where the one before ended. The sum it returns is the height of all rows.
    // With the stack folded that is three minimum heights plus clip C's five lines.
    const auto expectTops = [&] {
        int y = 0;
        for (QModelIndex index = lib.model().index(0, 0); index.isValid(); index = view->indexBelow(index)) {
            const int height = lib.table->heightOfRowByItem(lib.model().nodeForIndex(index));
            const QRect cell = view->visualRect(index.siblingAtColumn(lib.column(Table::kCommentColumn)));
            EXPECT_EQ(cell.top(), y);
            EXPECT_EQ(cell.height(), height);
            // Probes the last pixel line of the row. A layout off by one would already answer with
            // the row below.
            EXPECT_EQ(view->indexAt(QPoint(cell.center().x(), y + height - 1)),
                      index.siblingAtColumn(lib.column(Table::kCommentColumn)));
            y += height;
        }
        return y;
    };
    const int folded = expectTops();
    view->expand(lib.model().indexForNode(lib.node(lib.a1)));
    // Unfolding brings in just a2, whose clip has no comment, so the total grows by one minimum
    // height.
    EXPECT_EQ(expectTops(), folded + Table::kMinimumRowHeight);
    // A comment edited in the table moves the rows below it.
    const int five = lib.table->heightOfRowByItem(lib.node(lib.c1));
    const QModelIndex comment = lib.model().indexForNode(lib.node(lib.c1), lib.column(Table::kCommentColumn));
    ASSERT_TRUE(lib.model().setData(comment, QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"), Qt::EditRole));
    // Makes sure the edit really changed the height; otherwise the sum below would hold even if no
    // row had moved.
    EXPECT_GT(lib.table->heightOfRowByItem(lib.node(lib.c1)), five);
    // Only clip C's row changed, so the total may differ by its new height less its old one and by
    // nothing else.
    EXPECT_EQ(expectTops(), folded + Table::kMinimumRowHeight + lib.table->heightOfRowByItem(lib.node(lib.c1)) - five);
}

// The table keeps what it read of a row; every change must still show.
TEST(KXMainBrowserOutlineViewController, KeptCellsAndHeightsFollowTheirRows)
{
    KXClipTableLibrary lib;
    const QString caption = QStringLiteral("caption");
    // Reads every cell of these rows once so that the table has something to keep. Without this,
    // the readings after the changes would be the first ones and could not reveal a stale value.
    for (const KXVersionRef& version : {lib.a1, lib.c1, lib.s1, lib.r1})
        for (const auto& column : Table::layoutColumns())
            (void)lib.cell(version, column.identifier);
    // Fills the kept height as well, and serves later as the measure for taller comments.
    const int fiveLines = lib.table->heightOfRowByItem(lib.node(lib.c1));

    // Changes of the objects a row reads from show at once, without a save or a turn of the loop.
    lib.clipC->setName(QStringLiteral("C2"));
    lib.c1->setCaption(QStringLiteral("take two"));
    lib.clipC->processingInfo()->setFlip(2);
    lib.clipC->setComment(QStringLiteral("changed"));
    EXPECT_EQ(lib.cell(lib.c1, Table::kNameColumn), QStringLiteral("C2"));
    EXPECT_EQ(lib.cell(lib.c1, caption), QStringLiteral("take two"));
    EXPECT_EQ(lib.cell(lib.c1, Table::kFlipColumn), QStringLiteral("Flip Vertically"));
    EXPECT_EQ(lib.cell(lib.c1, Table::kCommentColumn), QStringLiteral("changed"));
    // The new comment has a single line, so the kept five-line height must give way to the
    // minimum.
    EXPECT_EQ(lib.table->heightOfRowByItem(lib.node(lib.c1)), Table::kMinimumRowHeight);
    // A new user info for the owner.
    auto info = lib.library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
    // The new info brings both a label and a comment, so one exchange has to refresh a cell of
    // each and the row height too.
    info->setLabel(2);
    info->setComment(QStringLiteral("1\n2\n3\n4\n5"));
    lib.clipC->setUserInfo(info);
    KXLabelController& labels = KXLabelController::sharedController();
    const QStringList names = labels.labelValues();
    // Guards the use of index 2 below, which is the label number given to the new info.
    ASSERT_GT(names.size(), 2);
    EXPECT_EQ(lib.cell(lib.c1, Table::kLabelColumn), names[2]);
    EXPECT_EQ(lib.table->heightOfRowByItem(lib.node(lib.c1)), fiveLines);

    // New label names.
    QStringList renamed = names;
    renamed[2] = QStringLiteral("Circled");
    // The objects behind the row do not change here, only the list of names that the label number
    // points into. A kept label text has to follow that list too.
    labels.setLabelValues(renamed);
    EXPECT_EQ(lib.cell(lib.c1, Table::kLabelColumn), QStringLiteral("Circled"));
    // The label controller is shared beyond this test, so the old names have to go back.
    labels.setLabelValues(names);
    EXPECT_EQ(lib.cell(lib.c1, Table::kLabelColumn), names[2]);

    // A size read through the owner's resources shows once the library announces the change.
    KDManagedObjectContext* c = lib.library.context.get();
    auto resource = lib.library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setOwner(lib.clipC);
    resource->setFileSize(4096);
    // The size belongs to a resource and not to an object the row reads directly, so the table
    // learns of it through this announcement.
    c->processPendingChanges();
    EXPECT_EQ(lib.cell(lib.c1, Table::kFileSizeColumn), KUStringFileSize::humanReadableFileSizeStringFromByteCount(4096));
    // A second change of a new object is announced only by the save.
    resource->setFileSize(5 * 1024 * 1024);
    ASSERT_TRUE(c->save());
    EXPECT_EQ(lib.cell(lib.c1, Table::kFileSizeColumn),
              KUStringFileSize::humanReadableFileSizeStringFromByteCount(5 * 1024 * 1024));

    // Rows of another folder take the place of the rows that went (their nodes perhaps the
    // addresses of the nodes that went): folder after folder, every row shows its own version.
    const KXFolderRef other = insertNewMediaBinWithParent(c, lib.project, QStringLiteral("Other"));
    QList<KXVersionRef> others;
    // The first clip gets an eight-line comment and the others an empty one. A height or name kept
    // for the wrong row then shows up as a mismatch.
    for (int i = 0; i < 4; ++i) {
        auto clip = lib.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(QStringLiteral("Z%1").arg(i));
        clip->setUserInfo(lib.library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
        clip->setComment(i == 0 ? QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8") : QString());
        others.append(insertNewVersionWithResourceOwner(c, clip, other->mediaBinInfo()));
    }
    ASSERT_TRUE(c->save());
    // The rows are rebuilt as the centre browser rebuilds them on a change of folder.
    const auto showFolder = [&](const KXFolderRef& folder, const QList<KXVersionRef>& versions) {
        // The folder is set first, then the old stacks are dropped, and only then are the rows
        // made again, so that they are built from the new folder's versions.
        lib.selection->setCurrentFolder(folder);
        lib.stacks->invalidateStacks();
        lib.stacks->recreateOutlineViewRepresentations();
        for (const KXVersionRef& version : versions) {
            // Looked up afresh for each version, because the rebuild has replaced the nodes.
            KPTreeNode* node = lib.node(version);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(lib.cell(version, Table::kNameColumn), version->owner()->name());
            // An empty comment has no line break and counts as one line.
            const qsizetype lines = version->owner()->comment().count(QLatin1Char('\n')) + 1;
            // Both sides are scaled by five to avoid a division. Eight lines must give eight
            // fifths of the five-line height, and the comments shorter than five lines used here
            // stay at the minimum.
            EXPECT_EQ(lib.table->heightOfRowByItem(node) * 5, lines >= 5 ? fiveLines * lines : 5 * Table::kMinimumRowHeight);
        }
    };
    // Goes back and forth several times, as an address may be reused only after some nodes have
    // been freed.
    for (int round = 0; round < 3; ++round) {
        showFolder(other, others);
        showFolder(lib.bin, {lib.a1, lib.c1, lib.s1, lib.r1});
    }
}

TEST(KXMainBrowserOutlineViewController, CurrentVersionMarkAndStackFolding)
{
    KXClipTableLibrary lib;
    lib.selection->setCurrentVersion(nullptr);
    // The controller may put another version in place of none, so the -1 is expected only if there
    // really is no current version.
    if (!lib.selection->currentVersion())
        EXPECT_EQ(lib.table->rowIndexOfActiveObject(), -1);
    lib.select({lib.a2});
    lib.selection->setCurrentVersion(lib.a2);
    ASSERT_EQ(lib.selection->currentVersion(), lib.a2);
    // a2 is current but sits inside a folded stack, so no visible row can carry the mark.
    EXPECT_EQ(lib.table->rowIndexOfActiveObject(), -1);
    // Expanding the row unfolds A's stack; a fold elsewhere collapses the row again.
    int unfolded = 0;
    KPNotificationObservation observation(KXVersionStacksControllerDidUnfoldStackNotification, nullptr,
                                          [&](const KPNotification&) { ++unfolded; });
    lib.table->outlineView()->expand(lib.model().indexForNode(lib.node(lib.a1)));
    EXPECT_EQ(unfolded, 1);
    // Rows are counted as shown: a1 is 0, and a2 right below it is now 1.
    EXPECT_EQ(lib.table->rowIndexOfActiveObject(), 1);
    lib.select({lib.c1});
    lib.selection->setCurrentVersion(lib.c1);
    // The unfolded a2 still takes up a row, which pushes c1 from 1 to 2.
    EXPECT_EQ(lib.table->rowIndexOfActiveObject(), 2);
    // Folds through the stacks controller and not the view, to show that the view follows a change
    // made elsewhere.
    lib.stacks->foldStack(lib.stacks->stackForVersion(lib.a1));
    EXPECT_FALSE(lib.table->outlineView()->isExpanded(lib.model().indexForNode(lib.node(lib.a1))));
    // With a2 gone from view, c1 moves back up to row 1 although the current version has not
    // changed.
    EXPECT_EQ(lib.table->rowIndexOfActiveObject(), 1);
}

TEST(KXMainBrowserOutlineViewController, DisclosureColumnAndHideableColumns)
{
    KXClipTableLibrary lib;
    KPTableColumns& columns = KPTableColumns::of(lib.table->outlineView());
    const QStringList hideable = lib.table->hideableColumnIdentifiers();
    // The poster and name columns are not offered for hiding, so a row can always be recognised.
    EXPECT_FALSE(hideable.contains(Table::kPosterColumn));
    EXPECT_FALSE(hideable.contains(Table::kNameColumn));
    EXPECT_TRUE(hideable.contains(Table::kCommentColumn));
    KPTableColumn* first = columns.tableColumns().first();
    first->setHidden(true);
    // Setting the flag alone tells the table nothing, so the report that the header menu would
    // send is made by hand.
    lib.table->tableHeaderMenuControllerDidChangeTableColumn(*lib.table->tableHeaderMenuController(), first, true, 0, 12);
    // The triangles that unfold stacks move to the name column, which cannot be hidden from the
    // menu; otherwise the stacks could no longer be opened by mouse.
    EXPECT_EQ(columns.outlineTableColumn()->identifier(), Table::kNameColumn);
}

TEST(KXMainBrowserOutlineViewController, GradeDropsByTargetAndSelection)
{
    KXClipTableLibrary lib;
    lib.table->outlineView()->expand(lib.model().indexForNode(lib.node(lib.a1)));
    std::unique_ptr<QMimeData> one(lib.dragOf({lib.gradeX}, {}));
    std::unique_ptr<QMimeData> two(lib.dragOf({lib.gradeX, lib.gradeY}, {}));
    // One drop to try. An empty selection stands for the residual file being selected, and a child
    // index of -1 means on the row itself, while 0 or more means between rows.
    struct Case
    {
        const char* name;
        QMimeData* data;
        QList<KXVersionRef> selected;
        KXVersionRef target;
        int childIndex;
        quint32 operation;
    };
    // A target outside the selection is judged alone: with c1 selected, a1 still takes the grade.
    // A target inside it speaks for the whole selection, so a1 is refused as soon as c1 is
    // selected with it, as c1 cannot be graded.
    const QList<Case> cases{
        {"two grades", two.get(), {}, lib.a1, -1, Table::kDragOperationNone},
        {"between rows", one.get(), {}, lib.a1, 0, Table::kDragOperationNone},
        {"gradeable row", one.get(), {lib.c1}, lib.a1, -1, Table::kDragOperationMove},
        {"row not gradeable", one.get(), {}, lib.c1, -1, Table::kDragOperationNone},
        {"selected rows all gradeable", one.get(), {lib.a1, lib.a2}, lib.a2, -1, Table::kDragOperationMove},
        {"a selected row not gradeable", one.get(), {lib.a1, lib.c1}, lib.a1, -1, Table::kDragOperationNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib.select(c.selected.isEmpty() ? QList<KXVersionRef>{lib.r1} : c.selected);
        // The last argument is false here, in contrast to the Option drops of versions, which pass
        // true.
        const auto proposal = lib.table->validateDrop(c.data, lib.node(c.target), c.childIndex, false);
        EXPECT_EQ(proposal.operation, c.operation);
    }

    lib.select({lib.a1, lib.a2});
    const KXGradeRef before = std::dynamic_pointer_cast<KXVideoVersion>(lib.a1)->grade();
    // Dropped on a2 alone, but a1 is selected too, so both versions have to receive a grade.
    EXPECT_TRUE(lib.table->acceptDrop(one.get(), lib.node(lib.a2), -1, Table::kDragOperationMove));
    for (const KXVersionRef& version : {lib.a1, lib.a2}) {
        const KXGradeRef grade = std::dynamic_pointer_cast<KXVideoVersion>(version)->grade();
        ASSERT_NE(grade, nullptr);
        EXPECT_NE(grade, before);
        // The version must not point at the dragged grade itself, or a later change to one would
        // show in the other.
        EXPECT_NE(grade, lib.gradeX);
    }
    // One operation for the whole drop, however many versions it reaches.
    EXPECT_EQ(lib.queued.size(), 1);
    EXPECT_FALSE(lib.library.context->hasChanges());
    // Accepting checks the drop again instead of relying on an earlier validation: two grades, and
    // a place between rows, are refused here as well.
    EXPECT_FALSE(lib.table->acceptDrop(two.get(), lib.node(lib.a2), 0, Table::kDragOperationMove));
}

TEST(KXMainBrowserOutlineViewController, OptionDropsOfVersionsCopyIntoABinOnly)
{
    KXClipTableLibrary lib;
    std::unique_ptr<QMimeData> versions(lib.dragOf({}, {lib.c1}));
    // No target node means the top level of the table, and true asks for a copy, as with the
    // Option key held.
    const auto intoBin = lib.table->validateDrop(versions.get(), nullptr, 1, true);
    EXPECT_EQ(intoBin.operation, Table::kDragOperationCopy);
    // The table answers with another place than the 1 it was asked about, so the index from the
    // proposal is the one to pass on when accepting.
    EXPECT_EQ(intoBin.childIndex, 2);
    EXPECT_TRUE(lib.table->acceptDrop(versions.get(), nullptr, intoBin.childIndex, Table::kDragOperationCopy));
    ASSERT_EQ(lib.dropped.size(), 1);
    // The version travels through the mime data and comes back as the same object, not as a copy
    // of it.
    EXPECT_EQ(lib.dropped[0].versions, QList<KXVersionRef>{lib.c1});
    EXPECT_EQ(lib.dropped[0].bin, lib.bin->mediaBinInfo());

    // The plain folder is no media bin, so there is nothing for the versions to be copied into,
    // even though the drag is the same as before.
    lib.selection->setCurrentFolder(lib.folder);
    EXPECT_EQ(lib.table->validateDrop(versions.get(), nullptr, 1, true).operation, Table::kDragOperationNone);
}

TEST(KXMainBrowserOutlineViewController, DraggingWritesVersionsAndGradesAndSelectsThem)
{
    KXClipTableLibrary lib;
    lib.table->outlineView()->expand(lib.model().indexForNode(lib.node(lib.a1)));
    // Gives a1 a grade while c1 keeps none, which is why two dragged rows yield two versions but a
    // single grade below.
    std::dynamic_pointer_cast<KXVideoVersion>(lib.a1)->setVersionGrade(lib.gradeX);
    std::unique_ptr<QMimeData> data(lib.table->writeItems({lib.node(lib.a1), lib.node(lib.c1)}));
    ASSERT_TRUE(data);
    const auto versions = KXDragNDrop::resolveManagedObjectsForType(lib.library.context.get(), KXVersionsDragType, data.get());
    const auto grades = KXDragNDrop::resolveManagedObjectsForType(lib.library.context.get(), KXGradesDragType, data.get());
    ASSERT_TRUE(versions && grades);
    EXPECT_EQ(versions->size(), 2);
    EXPECT_EQ(grades->size(), 1);
    // The test itself selected nothing, so this selection can only come from starting the drag.
    EXPECT_EQ(lib.selection->selectedVersions().value_or(QList<KXVersionRef>()), (QList<KXVersionRef>{lib.a1, lib.c1}));
}

TEST(KXMainBrowserOutlineViewController, DuplicateTakesTheSelectionOnlyForASelectedRow)
{
    KXClipTableLibrary lib;
    lib.select({lib.a1, lib.c1});
    // r1 lies outside the selection, so the request concerns r1 alone and leaves a1 and c1 out.
    lib.table->setClickedVersion(lib.r1);
    lib.table->duplicate();
    // c1 is one of the selected rows, so the whole selection goes along with it.
    lib.table->setClickedVersion(lib.c1);
    lib.table->duplicate();
    lib.table->setClickedVersion(nullptr);
    lib.table->duplicate();
    // Three calls but two requests: without a clicked version, duplicating does nothing, even
    // though two rows are selected.
    ASSERT_EQ(lib.actions->duplicated.size(), 2);
    EXPECT_EQ(lib.actions->duplicated[0], QList<KXVersionRef>{lib.r1});
    EXPECT_EQ(lib.actions->duplicated[1], (QList<KXVersionRef>{lib.a1, lib.c1}));
}

// Clicks, keys and select-all in the table set the library selection, and a selection made
// elsewhere (the grid, a command) shows in the table.
TEST(KXMainBrowserOutlineViewController, TheRowsSelectedAndTheLibrarySelectionFollowEachOther)
{
    KXClipTableLibrary lib;
    QTreeView* view = lib.table->outlineView();
    // Sorted because the selection model promises no order. The row number is the place under the
    // parent, which identifies a row here since no stack is unfolded.
    const auto selectedRows = [view] {
        QList<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // Sorting by pointer gives an arbitrary order, but the expected lists are sorted the same way,
    // and that is all the comparison needs. A selection without a value counts as empty.
    const auto selectedVersions = [&lib] {
        QList<KXVersionRef> versions = lib.selection->selectedVersions().value_or(QList<KXVersionRef>());
        std::sort(versions.begin(), versions.end());
        return versions;
    };
    const auto sorted = [](QList<KXVersionRef> versions) {
        std::sort(versions.begin(), versions.end());
        return versions;
    };
    // The library's selection into the table.
    lib.select({lib.c1});
    EXPECT_EQ(selectedRows(), QList<int>{1});
    // A row clicked (through the selection model, as a click or Down does) into the library.
    view->selectionModel()->select(lib.model().indexForNode(lib.node(lib.s1)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(selectedVersions(), QList<KXVersionRef>{lib.s1});
    // Select All: every top-level row, each its stack's first version.
    view->selectAll();
    // a2 is missing since its stack is folded and it has no row of its own to select.
    EXPECT_EQ(selectedVersions(), sorted({lib.a1, lib.c1, lib.s1, lib.r1}));
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1, 2, 3}));
    // Replaces the four selected rows by two, so the table has to deselect the middle ones and not
    // merely add to what it had.
    lib.select({lib.a1, lib.r1});
    EXPECT_EQ(selectedRows(), (QList<int>{0, 3}));
}
