/*
 * Checks how the project outline answers drags of folders, versions and files. The fixture builds
 * a small library, one tree and a data source over it. dragOf packs the dragged things into mime
 * data, which the tests pass with a target node and a child index to validateDrop for the
 * permitted operation, or to acceptDrop for the effect. Effects are read from the folders, from
 * recorded operation names and from recorded file lists. The source operation mask is state of the
 * data source and must be set before the call it should affect. Further tests cover the drag
 * helper, folder editability and the mapping between Qt's drop actions and the operation bits.
 */
#include "app/browser/KXDragHelper.h"
#include "app/browser/KXFolderIsEditableValueTransformer.h"
#include "app/browser/KXFolderViewControllerDataSource.h"
#include "app/browser/tests/KXSidebarTestSupport.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/shell/KXFileOpenController.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPDragOperation.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"
#include "shared/media/KXMediaBinOperations.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Project P: B1, F (B3 and a clip lists folder inside), Camera Rolls (camera roll CR1), smart
// folders S1 and S2, Volumes; six children at the top level, in this order. Project Q has a bin
// QB. P is the current project; B1 and CR1 hold a clip each.
struct KXFolderDropTest : public ::testing::Test
{
    KXFolderDropTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        p = library.insertProject(QStringLiteral("P"));
        q = library.insertProject(QStringLiteral("Q"));
        b1 = XMManagedObjectContext::insertNewMediaBinWithParent(c, p, QStringLiteral("B1"));
        f = XMManagedObjectContext::insertNewFolderWithParent(c, p, QStringLiteral("F"));
        b3 = XMManagedObjectContext::insertNewMediaBinWithParent(c, f, QStringLiteral("B3"));
        clipLists = XMManagedObjectContext::insertNewFolderWithParent(c, f, QStringLiteral("Clip Lists"));
        // Made as an ordinary folder and then given its special type. The table of moves expects
        // this one to refuse being dragged, unlike F.
        clipLists->setFolderType(qint64(KXFolderTypeImportedClipListsRoot));
        rolls = KXVolumesTestLibrary::childOfType(p, KXFolderTypeCameraRollRoot);
        volumes = KXVolumesTestLibrary::childOfType(p, KXFolderTypeVolumes);
        cr1 = XMManagedObjectContext::insertNewCameraRollWithParent(c, rolls, QStringLiteral("CR1"));
        s1 = XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("S1"), QStringLiteral("rating > 1"), p);
        s2 = XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("S2"), QStringLiteral("rating > 2"), p);
        qb = XMManagedObjectContext::insertNewMediaBinWithParent(c, q, QStringLiteral("QB"));
        library.insertClip(b1);
        library.insertClip(cr1);
        c->save();
        // Versions may be dropped only on bins of the current project, so P has to be current for
        // the drops on B3 to succeed.
        library.selection->setCurrentProject(p);
        library.selection->setFolderTreeController(treeRef);
        tree.setProjectFolder(p);
        source = std::make_unique<KXFolderViewControllerDataSource>(library.selection, tree);
        // The recorder gets the address of the fixture's list, where the file drop test reads what
        // was handed over.
        source->setFileOpenController(std::make_unique<KXRecordingFileOpenController>(&offloaded));
    }

    static QList<KXVideoVersionRef> versionsIn(const KXFolderRef& bin) { return bin->mediaBinInfo()->videoVersions(); }
    KPTreeNode* node(const KPIndexPath& path) const { return tree.nodeAtIndexPath(path); }
    // Visits every node and compares the represented folder; the walk does not stop at a hit, and
    // a folder that the tree does not show gives an empty path. Paths shift when folders move, so
    // tests ask again after a drop instead of keeping an old path.
    KPIndexPath pathOf(const KXFolderRef& folder) const
    {
        KPIndexPath found;
        // A std::function, because the lambda has to call itself by name. It captures itself and
        // the result by reference and so must stay within this call.
        std::function<void(const KPTreeNode*)> walk = [&](const KPTreeNode* n) {
            for (const auto& child : n->childNodes()) {
                if (kpObjectFromValue<KXFolder>(child->representedObject()) == folder)
                    found = child->indexPath();
                walk(child.get());
            }
        };
        walk(tree.arrangedRoot());
        return found;
    }
    // Packs up to three kinds into one drag. An empty list leaves its type undeclared, so the
    // default arguments give a drag of folders alone. Folder paths are looked up here, which means
    // the drag describes the tree as it stands at this call.
    std::unique_ptr<QMimeData> dragOf(const QList<KXFolderRef>& folders, const QList<KXVersionRef>& versions = {},
                                      const QStringList& files = {}) const
    {
        KPPasteboard pasteboard;
        QStringList types;
        if (!folders.isEmpty())
            types.append(KXAbstractTreeNodeDragType);
        if (!versions.isEmpty())
            types.append(KXVersionsDragType);
        if (!files.isEmpty())
            types.append(KPPasteboardTypeFileNames);
        pasteboard.declareTypes(types, nullptr);
        QList<KPIndexPath> paths;
        for (const KXFolderRef& folder : folders)
            paths.append(pathOf(folder));
        if (!folders.isEmpty())
            pasteboard.setData(KXFolderViewControllerDataSource::archiveForIndexPaths(paths), KXAbstractTreeNodeDragType);
        // The archive takes references of the general managed object type, so the versions are
        // converted one by one through the iterators.
        QList<KPManagedObjectRef> objects(versions.begin(), versions.end());
        if (!versions.isEmpty())
            pasteboard.setData(KXDragNDrop::archiveForManagedObjects(objects), KXVersionsDragType);
        if (!files.isEmpty())
            pasteboard.setPropertyList(files, KPPasteboardTypeFileNames);
        // The caller owns the mime data, which has to remain usable after the local pasteboard is
        // gone.
        return std::unique_ptr<QMimeData>(pasteboard.makeMimeData());
    }
    // Single video version references convert to version references, but a QList of them does not,
    // hence the copy by range.
    static QList<KXVersionRef> plain(const QList<KXVideoVersionRef>& versions)
    {
        return QList<KXVersionRef>(versions.begin(), versions.end());
    }

    KXVolumesTestLibrary library;
    KXFolderRef p, q, b1, f, b3, clipLists, rolls, volumes, cr1, s1, s2, qb;
    // Declaration order matters here: the reference below binds to the object made on this line,
    // and the data source, declared after both, is destroyed before the tree it was given.
    std::shared_ptr<KXFolderTreeController> treeRef = std::make_shared<KXFolderTreeController>();
    KXFolderTreeController& tree = *treeRef;
    std::unique_ptr<KXFolderViewControllerDataSource> source;
    QList<QStringList> offloaded;
};

} // namespace

TEST_F(KXFolderDropTest, FolderMovesFollowTheRulesOfEachDraggedType)
{
    // The table below counts in these positions: B1 at 0, F at 1, and the camera rolls folder next
    // at 2. ASSERT stops the test here, since with another layout the rows would fail for
    // misleading reasons.
    ASSERT_EQ(pathOf(b1), KPIndexPath{0});
    ASSERT_EQ(pathOf(f), KPIndexPath{1});
    ASSERT_EQ(pathOf(s1).size(), 1);
    ASSERT_EQ(p->children().size(), 6);
    // A childIndex of -1 is a drop on the row itself, 0 or more the gap before that child. B3 may
    // land in gap 2, just ahead of the camera rolls folder, but not in 3 behind it. S1 and S2 fit
    // gaps 2 to 4, which agrees with c - s - 2 up to c - 2 for c = 6 children and s = 2 smart
    // folders. One refused item refuses the whole drag: B1 alone may enter F at 0, but not
    // together with CR1.
    const struct
    {
        const char* what;
        QList<KXFolderRef> dragged;
        KXFolderRef onto; // none: the top level
        int childIndex;
        unsigned operation;
    } cases[] = {
        {"onto a row", {b1}, f, -1, KPDragOperationNone},
        {"into its own subtree", {f}, b3, 0, KPDragOperationNone},
        {"onto itself, between its children", {f}, f, 0, KPDragOperationNone},
        {"a bin into a folder", {b1}, f, 0, KPDragOperationMove},
        {"a bin between the project's folders", {b3}, nullptr, 1, KPDragOperationMove},
        {"a bin after the last folder", {b3}, nullptr, 2, KPDragOperationMove},
        {"a bin below the camera rolls folder", {b3}, nullptr, 3, KPDragOperationNone},
        {"a folder into a camera roll", {b1}, cr1, 0, KPDragOperationNone},
        {"a folder into a smart folder", {b1}, s1, 0, KPDragOperationNone},
        {"a camera roll", {cr1}, f, 0, KPDragOperationNone},
        {"the camera rolls folder", {rolls}, nullptr, 0, KPDragOperationNone},
        {"the volumes folder", {volumes}, nullptr, 0, KPDragOperationNone},
        {"the clip lists folder", {clipLists}, nullptr, 0, KPDragOperationNone},
        {"one camera roll among several", {b1, cr1}, f, 0, KPDragOperationNone},
        {"a smart folder at 1", {s1}, nullptr, 1, KPDragOperationNone},
        {"a smart folder at 2", {s1}, nullptr, 2, KPDragOperationMove},
        {"a smart folder at 3", {s1}, nullptr, 3, KPDragOperationMove},
        {"a smart folder at 4", {s2}, nullptr, 4, KPDragOperationMove},
        {"a smart folder at 5", {s2}, nullptr, 5, KPDragOperationNone},
        {"a smart folder into a folder", {s1}, f, 0, KPDragOperationNone},
    };
    for (const auto& c : cases) {
        const auto drag = dragOf(c.dragged);
        KPTreeNode* onto = c.onto ? node(pathOf(c.onto)) : nullptr;
        EXPECT_EQ(source->validateDrop(drag.get(), onto, c.childIndex), c.operation) << c.what;
    }
}

TEST_F(KXFolderDropTest, SmartFoldersFindNoPlaceWithFewerChildrenThanSmartFoldersAndTwo)
{
    // R keeps only its smart folder: c = 1, s = 1.
    KDManagedObjectContext* c = library.library.context.get();
    const KXFolderRef r = library.insertProject(QStringLiteral("R"));
    // Detaches the folders a new project comes with, so that the smart folder inserted next is the
    // only child.
    for (const KXFolderRef& child : r->children())
        child->setParent(nullptr);
    const KXFolderRef smart =
        XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("rating > 1"), r);
    tree.setProjectFolder(r);
    // With c = 1 and s = 1, the range c - s - 2 up to c - 2 runs from -2 to -1, so none of these
    // positions lies in it.
    for (int position : {0, 1, 2})
        EXPECT_EQ(source->validateDrop(dragOf({smart}).get(), nullptr, position), KPDragOperationNone) << position;
}

TEST_F(KXFolderDropTest, TreeNodesWinOverVersionsAndVersionsOverFiles)
{
    const QStringList files{QStringLiteral("/media/card/A001")};
    KPTreeNode* bin = node(pathOf(b3));
    // All three kinds: the folder rule decides (a bin into a bin moves).
    EXPECT_EQ(source->validateDrop(dragOf({b1}, plain(versionsIn(b1)), files).get(), bin, 0), KPDragOperationMove);
    // Tree nodes refused onto the row: versions would have been taken there, but the nodes win.
    EXPECT_EQ(source->validateDrop(dragOf({b1}, plain(versionsIn(b1)), files).get(), bin, -1), KPDragOperationNone);
    // With copy alone in the mask the versions answer copy, while the files still answer link, a
    // bit this mask does not hold.
    source->setDraggingSourceOperationMask(KPDragOperationCopy);
    EXPECT_EQ(source->validateDrop(dragOf({}, plain(versionsIn(b1)), files).get(), bin, -1), KPDragOperationCopy);
    EXPECT_EQ(source->validateDrop(dragOf({}, {}, files).get(), bin, -1), KPDragOperationLink);
    EXPECT_EQ(source->validateDrop(dragOf({}, {}, {}).get(), bin, -1), KPDragOperationNone);
}

TEST_F(KXFolderDropTest, VersionDropsNeedABinOfTheCurrentProject)
{
    // The source of the clip decides how the mask is read. From the camera roll the answer is copy
    // even when the mask offers only a move; from a bin, the full mask gives a move and copy is
    // the answer when it stands alone. A mask with link alone gives nothing. The last two rows
    // show that the target must be a bin, whatever the mask.
    const struct
    {
        const char* what;
        KXFolderRef from;
        KXFolderRef onto;
        unsigned mask;
        unsigned operation;
    } cases[] = {
        {"camera roll, every", cr1, b3, KPDragOperationEvery, KPDragOperationCopy},
        {"camera roll, move only", cr1, b3, KPDragOperationMove, KPDragOperationCopy},
        {"camera roll, link only", cr1, b3, KPDragOperationLink, KPDragOperationNone},
        {"bin, every", b1, b3, KPDragOperationEvery, KPDragOperationMove},
        {"bin, copy only", b1, b3, KPDragOperationCopy, KPDragOperationCopy},
        {"onto a folder", b1, f, KPDragOperationEvery, KPDragOperationNone},
        {"onto a camera roll", b1, cr1, KPDragOperationEvery, KPDragOperationNone},
    };
    for (const auto& c : cases) {
        source->setDraggingSourceOperationMask(c.mask);
        const auto drag = dragOf({}, plain(versionsIn(c.from)));
        EXPECT_EQ(source->validateDrop(drag.get(), node(pathOf(c.onto)), -1), c.operation) << c.what;
        // Each case is a drag of its own, with the mask set before it and the end reported after
        // it.
        source->draggingEnded();
    }
    // A bin of another project: Q's outline is not shown, so ask with its node in Q's tree.
    KXFolderTreeController other;
    other.setProjectFolder(q);
    // Shares the selection, whose current project is still P, so QB at path 0 lies outside the
    // current project.
    KXFolderViewControllerDataSource otherSource(library.selection, other);
    EXPECT_EQ(otherSource.validateDrop(dragOf({}, plain(versionsIn(b1))).get(), other.nodeAtIndexPath({0}), -1),
              KPDragOperationNone);
}

TEST_F(KXFolderDropTest, AVersionGoneSinceTheDragStartedRefusesTheDrop)
{
    // The archive has to be made while the clip still exists. Deleting the version's owner
    // afterwards leaves the drag naming an object that the context no longer has.
    const auto drag = dragOf({}, plain(versionsIn(b1)));
    library.library.context->deleteObject(versionsIn(b1).first()->owner());
    library.library.context->save();
    EXPECT_EQ(source->validateDrop(drag.get(), node(pathOf(b3)), -1), KPDragOperationNone);
    // Set up before the drop so that it can record what the drop queues; an empty record shows
    // that the refusal left nothing behind.
    KXQueuedOperations queued;
    EXPECT_FALSE(source->acceptDrop(drag.get(), node(pathOf(b3)), -1));
    EXPECT_TRUE(queued.added().isEmpty());
}

TEST_F(KXFolderDropTest, AcceptedDropsMoveFoldersQueueVersionsAndOffloadFiles)
{
    // Folders: B1 into F, ahead of B3; the tree writes the new order.
    EXPECT_TRUE(source->acceptDrop(dragOf({b1}).get(), node(pathOf(f)), 0));
    EXPECT_EQ(b1->parent(), f);
    // Taking B1 out of the top level moves F from position 1 to 0, and B1 becomes F's first child,
    // hence 0, 0 and not 1, 0.
    EXPECT_EQ(pathOf(b1), (KPIndexPath{0, 0}));
    // A refused move is not taken, whatever Qt drops: F into its own bin.
    EXPECT_FALSE(source->acceptDrop(dragOf({f}).get(), node(pathOf(b3)), 0));
    EXPECT_EQ(f->parent(), p);

    {
        // The scope ends this recorder before the next one starts, so the move queued here cannot
        // appear in the following check.
        KXQueuedOperations queued;
        source->setDraggingSourceOperationMask(KPDragOperationEvery);
        EXPECT_TRUE(source->acceptDrop(dragOf({}, plain(versionsIn(b1))).get(), node(pathOf(b3)), -1));
        EXPECT_EQ(queued.added(), QStringList{QStringLiteral("KXMoveVideoVersionsToMediaBinOperation")});
    }
    {
        // Validation allows move alone, the helper queues nothing for it: the drop says so.
        KXQueuedOperations queued;
        source->setDraggingSourceOperationMask(KPDragOperationMove);
        EXPECT_FALSE(source->acceptDrop(dragOf({}, plain(versionsIn(b1))).get(), node(pathOf(b3)), -1));
        EXPECT_TRUE(queued.added().isEmpty());
    }

    const QStringList files{QStringLiteral("/media/card/A001"), QStringLiteral("/media/card/A002")};
    EXPECT_TRUE(source->acceptDrop(dragOf({}, {}, files).get(), node(pathOf(b3)), -1));
    // Both paths arrive in a single call, so the outer list has one entry holding two files.
    EXPECT_EQ(offloaded, QList<QStringList>{files});
    // Accepting files also makes the target bin the current folder.
    EXPECT_EQ(library.selection->currentFolder(), b3);
}

TEST_F(KXFolderDropTest, TheItemModelSpeaksTheSameThroughQtsCalls)
{
    // Taken while F is at row 1. The drop below shifts F to row 0, and a QModelIndex does not
    // follow such changes, so it must not be used after that.
    const QModelIndex fIndex = source->indexForNode(node(pathOf(f)));
    const auto drag = dragOf({b1});
    // Qt passes the target as the parent index and uses row -1 for a drop on the item itself, the
    // same meaning as childIndex. The refusal on the row and the move at row 0 therefore match the
    // table of folder moves.
    EXPECT_FALSE(source->canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, fIndex));
    EXPECT_TRUE(source->canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, fIndex));
    EXPECT_TRUE(source->dropMimeData(drag.get(), Qt::MoveAction, 0, 0, fIndex));
    EXPECT_EQ(b1->parent(), f);
    // The outline's own drag declares only the tree-node type.
    const std::unique_ptr<QMimeData> written(source->mimeData({source->indexForNode(node(pathOf(b3)))}));
    const auto pasteboard = KPPasteboard::pasteboardWithMimeData(written.get());
    EXPECT_EQ(pasteboard->types(), QStringList{KXAbstractTreeNodeDragType});
    EXPECT_EQ(KXFolderViewControllerDataSource::indexPathsFromArchive(pasteboard->dataForType(KXAbstractTreeNodeDragType)),
              QList<KPIndexPath>{pathOf(b3)});
    // The order matches the precedence of the kinds in a mixed drag: nodes, then versions, then
    // files.
    EXPECT_EQ(KXFolderViewControllerDataSource::draggedTypes(),
              (QStringList{KXAbstractTreeNodeDragType, KXVersionsDragType, KPPasteboardTypeFileNames}));
}

TEST_F(KXFolderDropTest, TheDragHelperCopiesFromCameraRollsAndMovesOnlyWithTheCopyBit)
{
    // For a clip in a bin the copy bit must be present: copy and move together queue a move, while
    // move alone queues nothing. For a clip in a camera roll, copy alone and the full mask queue a
    // copy, but the pair of copy and move queues nothing.
    const struct
    {
        const char* what;
        KXFolderRef from;
        unsigned mask;
        const char* queued; // none: nothing, false
    } cases[] = {
        {"camera roll, every", cr1, KPDragOperationEvery, "KXCopyVersionsToMediaBinOperation"},
        {"camera roll, copy", cr1, KPDragOperationCopy, "KXCopyVersionsToMediaBinOperation"},
        {"camera roll, copy and move", cr1, KPDragOperationCopy | KPDragOperationMove, nullptr},
        {"bin, every", b1, KPDragOperationEvery, "KXMoveVideoVersionsToMediaBinOperation"},
        {"bin, copy", b1, KPDragOperationCopy, "KXCopyVersionsToMediaBinOperation"},
        {"bin, copy and move", b1, KPDragOperationCopy | KPDragOperationMove, "KXMoveVideoVersionsToMediaBinOperation"},
        {"bin, move", b1, KPDragOperationMove, nullptr},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps operations queued by earlier rows out of the
        // comparison.
        KXQueuedOperations queued;
        const bool answer = KXDragHelper::dragVideoVersions(versionsIn(c.from), c.mask, b3->mediaBinInfo());
        EXPECT_EQ(answer, c.queued != nullptr) << c.what;
        EXPECT_EQ(queued.added(), c.queued ? QStringList{QString::fromLatin1(c.queued)} : QStringList()) << c.what;
    }
    KXQueuedOperations queued;
    // With no versions or no destination bin the helper answers false and queues nothing, even
    // under the full mask.
    EXPECT_FALSE(KXDragHelper::dragVideoVersions({}, KPDragOperationEvery, b3->mediaBinInfo()));
    EXPECT_FALSE(KXDragHelper::dragVideoVersions(versionsIn(b1), KPDragOperationEvery, nullptr));
    EXPECT_TRUE(queued.added().isEmpty());
}

TEST_F(KXFolderDropTest, OnlyProjectsFoldersBinsCameraRollsAndSmartFoldersAreEditable)
{
    KXFolderIsEditableValueTransformer editable;
    // The containers for camera rolls and volumes are fixed, while CR1 inside its container can be
    // edited like a bin.
    const struct
    {
        KXFolderRef folder;
        bool expected;
    } cases[] = {
        {p, true},  {f, true},      {b1, true},       {cr1, true},
        {s1, true}, {rolls, false}, {volumes, false}, {library.fixedFolders.volumesRoot, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editable.transformedValue(kpObjectValue(c.folder)), QVariant(c.expected)) << c.folder->name().toStdString();
    // For a value that is not a folder the answer is an invalid variant, not false, so callers
    // have three outcomes to tell apart.
    EXPECT_FALSE(editable.transformedValue(kpObjectValue(versionsIn(b1).first())).isValid());
    EXPECT_FALSE(editable.transformedValue(QStringLiteral("B1")).isValid());
    // The lookup by name has to give a transformer that answers like the one built directly above.
    EXPECT_EQ(KUValueTransformer::valueTransformerForName(QStringLiteral("KXFolderIsEditableValueTransformer"))
                  ->transformedValue(kpObjectValue(b1)),
              QVariant(true));
}

TEST(KXDragOperation, QtActionsAndTheOperationBits)
{
    EXPECT_EQ(kpDragOperationMaskForDropActions(Qt::CopyAction | Qt::MoveAction), KPDragOperationCopy | KPDragOperationMove);
    // The full mask holds several bits but Qt wants a single action, and move wins. A lone bit
    // maps to its own action.
    EXPECT_EQ(kpDropActionForDragOperation(KPDragOperationEvery), Qt::MoveAction);
    EXPECT_EQ(kpDropActionForDragOperation(KPDragOperationLink), Qt::LinkAction);
    EXPECT_EQ(kpDropActionForDragOperation(KPDragOperationNone), Qt::IgnoreAction);
    // With true as the first argument the modifiers decide: none gives the full mask although Qt
    // proposes a move, and Alt narrows it to copy. With false, Alt has no effect and the proposed
    // link action is what comes back.
    EXPECT_EQ(kpDraggingSourceOperationMask(true, Qt::NoModifier, Qt::MoveAction), KPDragOperationEvery);
    EXPECT_EQ(kpDraggingSourceOperationMask(true, Qt::AltModifier, Qt::MoveAction), KPDragOperationCopy);
    EXPECT_EQ(kpDraggingSourceOperationMask(false, Qt::AltModifier, Qt::LinkAction), KPDragOperationLink);
}
