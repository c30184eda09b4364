/*
 * Applies folder edits to a plain copy of the outline first, then writes the result to the model
 * and rebuilds the outline from it. folderTreeNodes() copies the arranged nodes into nested
 * KXFolderTreeNode values; placeFolders() and the removal rearrange that copy and set the folders'
 * parents. updateSortOrderOfModelObjects() passes the copy on for the sort order, loads the
 * project again and restores the selection. The insert and move methods lead into placeFolders().
 * Since an edit ends in a rebuild, an index path taken before it may name another folder
 * afterwards.
 */
#include "shared/library/ui/KXFolderTreeController.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QSet>
#include <functional>

KP_REGISTER_CLASS(KXFolderTreeController, KPTreeController);

namespace {

KXFolderRef kxFolderOfNode(const KPTreeNode* node)
{
    // Gives null for a null node and for a node whose object is not a KXFolder, so callers can
    // skip both with one test.
    return node ? std::dynamic_pointer_cast<KXFolder>(kpObjectFromValue(node->representedObject())) : nullptr;
}

QList<KXFolderTreeNode> kxNodesBelow(const KPTreeNode* node)
{
    QList<KXFolderTreeNode> nodes;
    if (!node)
        return nodes;
    for (const std::shared_ptr<KPTreeNode>& child : node->childNodes())
        nodes.append({kxFolderOfNode(child.get()), kxNodesBelow(child.get())});
    return nodes;
}

// Takes the nodes of the folders out of the tree, wherever they are, and gives them back.
QList<KXFolderTreeNode> kxTakeNodes(QList<KXFolderTreeNode>& nodes, const QSet<const KXFolder*>& folders)
{
    QList<KXFolderTreeNode> taken;
    for (qsizetype i = 0; i < nodes.size();) {
        if (folders.contains(nodes[i].folder.get())) {
            // The next node slides into position i, so i stays. A taken node keeps its children,
            // and its subtree is not searched further.
            taken.append(nodes.takeAt(i));
            continue;
        }
        taken.append(kxTakeNodes(nodes[i].children, folders));
        ++i;
    }
    return taken;
}

} // namespace

KXFolderTreeController::KXFolderTreeController()
{
    // Covers the levels below the top; setProjectFolder() sorts the top level itself, since the
    // project is not a node.
    setChildrenKeyPath(QStringLiteral("sortedChildren"));
}

void KXFolderTreeController::setProjectFolder(const KXFolderRef& project)
{
    mProject = project;
    QVariantList roots;
    if (project)
        for (const KXFolderRef& child : KXFolderDisplay::sortedChildren(*project))
            roots.append(kpObjectValue(child));
    setContent(roots);
}

KXFolderRef KXFolderTreeController::parentFolderForIndexPath(const KPIndexPath& indexPath) const
{
    // At the top level no node stands for the parent. Deeper, the last index is cut off: {2, 0, 1}
    // looks up the node at {2, 0}.
    if (indexPath.size() <= 1)
        return mProject;
    return kxFolderOfNode(nodeAtIndexPath(indexPath.mid(0, indexPath.size() - 1)));
}

void KXFolderTreeController::placeFolders(const QList<KXFolderRef>& folders, const KPIndexPath& indexPath)
{
    if (folders.isEmpty() || indexPath.isEmpty())
        return;
    QList<KXFolderTreeNode> tree = folderTreeNodes();
    KXFolderRef parent = parentFolderForIndexPath(indexPath);
    QSet<const KXFolder*> moving;
    for (const KXFolderRef& folder : folders)
        moving.insert(folder.get());
    // The target position counts without the moved nodes. With A, B, C, moving A to {2} leaves B,
    // C and gives B, C, A.
    const QList<KXFolderTreeNode> taken = kxTakeNodes(tree, moving);
    // The level the path names, in the tree without the moved nodes.
    QList<KXFolderTreeNode>* level = &tree;
    // Only the indexes before the last one descend: {2, 0, 1} goes to node 2, then to its child 0,
    // and 1 remains as the position there. A path of one index stays at the top.
    for (qsizetype depth = 0; depth + 1 < indexPath.size(); ++depth) {
        const qsizetype index = qsizetype(indexPath[depth]);
        if (index >= level->size())
            break;
        level = &(*level)[index].children;
    }
    // A position past the end appends: 7 in a level of two nodes becomes 2.
    qsizetype position = std::min<qsizetype>(qsizetype(indexPath.last()), level->size());
    for (const KXFolderRef& folder : folders) {
        // A folder new to the outline starts without children; a moved one brings the subtree that
        // was taken out with it.
        KXFolderTreeNode node{folder, {}};
        for (const KXFolderTreeNode& old : taken)
            if (old.folder == folder)
                node = old;
        // A folder at the top level belongs to its project, one inserted or moved as many.
        const KXFolderRef target = indexPath.size() == 1 ? (mProject ? mProject : folder->projectFolder()) : parent;
        // Reordering under the same parent leaves the relationship untouched and changes only the
        // order. Without a target the parent stays as it is.
        if (target && folder->parent() != target)
            folder->setParent(target);
        level->insert(position++, node);
    }
    updateSortOrderOfModelObjects(tree);
}

void KXFolderTreeController::updateSortOrderOfModelObjects(const QList<KXFolderTreeNode>& nodes)
{
    KPManagedObjectContext* context = mProject ? mProject->managedObjectContext() : nullptr;
    KXFolderSortOrder::updateSortOrderOfModelObjects(dynamic_cast<KDManagedObjectContext*>(context), nodes);
    // Read before the rebuild, as objects rather than index paths, because the edit may have
    // shifted the paths. setSelectedFolders() then finds the new ones.
    const QVariantList selected = selectedObjects();
    setProjectFolder(mProject);
    QList<KXFolderRef> folders;
    for (const QVariant& object : selected)
        if (auto folder = std::dynamic_pointer_cast<KXFolder>(kpObjectFromValue(object)))
            folders.append(folder);
    setSelectedFolders(folders);
}

void KXFolderTreeController::insertObject(const KXFolderRef& folder, const KPIndexPath& indexPath)
{
    placeFolders({folder}, indexPath);
}

void KXFolderTreeController::insertObjects(const QList<KXFolderRef>& folders, const QList<KPIndexPath>& indexPaths)
{
    // The outline is rebuilt after each folder, so later paths count the earlier insertions: into
    // A, B, placing X at {0} and Y at {1} gives X, Y, A, B. Surplus entries of the longer list are
    // ignored.
    for (qsizetype i = 0; i < folders.size() && i < indexPaths.size(); ++i)
        placeFolders({folders[i]}, indexPaths[i]);
}

void KXFolderTreeController::removeObjectAtArrangedObjectIndexPath(const KPIndexPath& indexPath)
{
    removeObjectsAtArrangedObjectIndexPaths({indexPath});
}

void KXFolderTreeController::removeObjectsAtArrangedObjectIndexPaths(const QList<KPIndexPath>& indexPaths)
{
    QSet<const KXFolder*> removed;
    for (const KPIndexPath& path : indexPaths)
        if (const KXFolderRef folder = kxFolderOfNode(nodeAtIndexPath(path))) {
            // Noted by folder so that the node can be found in the copy made below, whatever its
            // level.
            removed.insert(folder.get());
            folder->setParent(nullptr);
        }
    QList<KXFolderTreeNode> tree = folderTreeNodes();
    kxTakeNodes(tree, removed);
    updateSortOrderOfModelObjects(tree);
}

void KXFolderTreeController::moveNode(KPTreeNode* node, const KPIndexPath& indexPath)
{
    moveNodes({node}, indexPath);
}

void KXFolderTreeController::moveNodes(const QList<KPTreeNode*>& nodes, const KPIndexPath& indexPath)
{
    // Folders are collected before the edit, as the rebuild in placeFolders() replaces the content
    // the nodes stand for.
    QList<KXFolderRef> folders;
    for (KPTreeNode* node : nodes)
        if (const KXFolderRef folder = kxFolderOfNode(node))
            folders.append(folder);
    placeFolders(folders, indexPath);
}

void KXFolderTreeController::setSelectedFolders(const QList<KXFolderRef>& folders)
{
    QList<KPIndexPath> paths;
    // A std::function because the lambda calls itself. Parents come before their children, so the
    // paths follow the outline's order and not that of the given list.
    std::function<void(const KPTreeNode*)> walk = [&](const KPTreeNode* node) {
        for (const std::shared_ptr<KPTreeNode>& child : node->childNodes()) {
            if (folders.contains(kxFolderOfNode(child.get())))
                paths.append(child->indexPath());
            walk(child.get());
        }
    };
    if (arrangedRoot())
        walk(arrangedRoot());
    setSelectionIndexPaths(paths);
}

QList<KXFolderTreeNode> KXFolderTreeController::folderTreeNodes() const
{
    return kxNodesBelow(arrangedRoot());
}

QList<KXFolderRef> KXFolderTreeController::selectedFolders() const
{
    QList<KXFolderRef> folders;
    for (const KPTreeNode* node : selectedNodes())
        if (const KXFolderRef folder = kxFolderOfNode(node))
            folders.append(folder);
    return folders;
}

bool KXFolderTreeController::selectFolderAtIndexPath(const QList<quint64>& indexPath)
{
    // A path without a node clears the selection, so a stale path does not leave the former folder
    // selected.
    if (!nodeAtIndexPath(indexPath)) {
        clearFolderSelection();
        return false;
    }
    return setSelectionIndexPaths({indexPath});
}

void KXFolderTreeController::clearFolderSelection()
{
    setSelectionIndexPaths({});
}
