/*
 * Checks how a folder tree controller moves, inserts, removes and selects folders in a small
 * outline. Each test builds a KXOutline, which saves its folders before it hands the project to
 * the controller, so index paths count from the project's children: {1} is B and {1, 0} is Inner.
 * Results are read from the controller's nodes, from the parent links of the folders, and from the
 * database file, which shows only what has been saved.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// A project P with the bin A, the simple folder B (holding the bin Inner) and the smart folder
// S, in that outline order.
struct KXOutline
{
    KXOutline()
    {
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        // Detaching the children the new project already has leaves A, B and S as its only ones.
        // The index paths in the tests depend on that.
        for (const KXFolderRef& child : project->children())
            child->setParent(nullptr);
        a = insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        b = insertNewFolderWithParent(c, project, QStringLiteral("B"));
        inner = insertNewMediaBinWithParent(c, b, QStringLiteral("Inner"));
        s = insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("caption == 'x'"), project);
        a->setSortIndex(0);
        b->setSortIndex(1);
        // S sits at position 2 and has the index 2000002. The same offset of 2000000 shows again
        // later, when S stands at position 5 with 2000005.
        s->setSortIndex(2000002);
        saved = c->save();
        controller.setProjectFolder(project);
    }
    // Lists the top level only, so Inner appears here only after it has been moved out of B.
    QStringList names() const
    {
        QStringList out;
        for (const KXFolderTreeNode& node : controller.folderTreeNodes())
            out.append(node.folder->name());
        return out;
    }
    // Reads the database file directly, so a change held only in memory does not show. A row such
    // as "Inner|0|B" gives name, sort index and parent name, with '-' for a folder without parent,
    // and the name filter leaves out the fixed folders.
    QStringList rows() const
    {
        return kxSqlite(library.dataBasePath,
                        QStringLiteral("SELECT f.ZNAME, f.ZSORTINDEX, IFNULL(p.ZNAME, '-') FROM ZFOLDER f "
                                       "LEFT JOIN ZFOLDER p ON f.ZPARENT = p.Z_PK WHERE f.ZNAME IN "
                                       "('A', 'B', 'S', 'Inner', 'X', 'Y') ORDER BY f.ZNAME"));
    }
    // Declared before the folder references and the controller, so it is destroyed after them.
    KXLibraryFixture library;
    KXFolderRef project, a, b, inner, s;
    bool saved = false;
    KXFolderTreeController controller;
};

} // namespace

// Moving one folder changes the sort index of its neighbour too, and both changes have to reach
// the database in a single save.
TEST(KXFolderTreeController, MovingBBeforeAWritesTheOrderInOneSave)
{
    KXOutline outline;
    ASSERT_TRUE(outline.saved);
    ASSERT_EQ(outline.names(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("S")}));
    int saves = 0;
    // Registered after the fixture has saved, so only the move is counted. It is removed right
    // after the move because the handler refers to the local counter.
    const KPNotificationCenter::Token token = KPNotificationCenter::defaultCenter().addObserver(
        KPManagedObjectContextDidSaveNotification, nullptr, [&](const KPNotification&) { ++saves; });
    outline.controller.moveNode(outline.controller.nodeAtIndexPath({1}), {0});
    KPNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(outline.names(), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("S")}));
    // A and B swap their indexes 0 and 1. Inner keeps its place inside B, and S keeps 2000002
    // because its position has not changed.
    EXPECT_EQ(outline.rows(), (QStringList{QStringLiteral("A|1|P"), QStringLiteral("B|0|P"), QStringLiteral("Inner|0|B"),
                                           QStringLiteral("S|2000002|P")}));
}

// Folders that come to the top level must get the project as parent, whether they arrive by a move
// or by an insertion.
TEST(KXFolderTreeController, FoldersPlacedAtTheTopLevelBelongToTheProject)
{
    KXOutline outline;
    ASSERT_TRUE(outline.saved);
    // A bin dragged out of B to the top, between A and B.
    outline.controller.moveNode(outline.controller.nodeAtIndexPath({1, 0}), {1});
    EXPECT_EQ(outline.names(),
              (QStringList{QStringLiteral("A"), QStringLiteral("Inner"), QStringLiteral("B"), QStringLiteral("S")}));
    EXPECT_EQ(outline.inner->parent(), outline.project);
    // Several folders inserted at the top level at once are re-parented as one is.
    KDManagedObjectContext* c = outline.library.context.get();
    // Both bins start inside B, so the insertion below has to change their parent as well as their
    // position.
    const KXFolderRef x = insertNewMediaBinWithParent(c, outline.b, QStringLiteral("X"));
    const KXFolderRef y = insertNewMediaBinWithParent(c, outline.b, QStringLiteral("Y"));
    // The two lists run in parallel: x goes to {0} and y to {1}.
    outline.controller.insertObjects({x, y}, {{0}, {1}});
    EXPECT_EQ(x->parent(), outline.project);
    EXPECT_EQ(y->parent(), outline.project);
    // The order is now X, Y, A, Inner, B, S, which gives the indexes 0 to 4 and, for S at position
    // 5, 2000005. X and Y were not saved by the test, so their rows show that the insertion saves.
    EXPECT_EQ(outline.rows(), (QStringList{QStringLiteral("A|2|P"), QStringLiteral("B|4|P"), QStringLiteral("Inner|3|P"),
                                           QStringLiteral("S|2000005|P"), QStringLiteral("X|0|P"), QStringLiteral("Y|1|P")}));
}

// Sets a selection by folder, moves a node under it, then selects by path, with a valid and an
// unknown one.
TEST(KXFolderTreeController, SelectionFollowsTheFoldersAndClearsForUnknownPaths)
{
    KXOutline outline;
    outline.controller.setSelectedFolders({outline.s, outline.inner});
    // The folders were given as S, Inner but come back in outline order, where Inner inside B
    // stands before S.
    EXPECT_EQ(outline.controller.selectedFolders(), (QList<KXFolderRef>{outline.inner, outline.s}));
    EXPECT_EQ(outline.controller.selectedObjects().size(), 2);
    // The selection survives a move, following its folders.
    outline.controller.moveNode(outline.controller.nodeAtIndexPath({1}), {0});
    EXPECT_EQ(outline.controller.selectedFolders(), (QList<KXFolderRef>{outline.inner, outline.s}));
    // After the move the order is B, A, S, so {1} now means A.
    EXPECT_TRUE(outline.controller.selectFolderAtIndexPath({1}));
    EXPECT_EQ(outline.controller.selectedFolders(), QList<KXFolderRef>{outline.a});
    // No node has this path. The call returns false and also drops the selection of A made just
    // before.
    EXPECT_FALSE(outline.controller.selectFolderAtIndexPath({7, 3}));
    EXPECT_TRUE(outline.controller.selectedFolders().isEmpty());
    // A is still at {1}. Removing it takes away its parent, and the top level closes up to B, S.
    outline.controller.removeObjectAtArrangedObjectIndexPath({1});
    EXPECT_FALSE(outline.a->parent());
    EXPECT_EQ(outline.names(), (QStringList{QStringLiteral("B"), QStringLiteral("S")}));
}
