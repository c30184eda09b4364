#pragma once

#include "platform/ui/KPTreeController.h"
#include "shared/library/KXFolderTreeSelection.h"

// The library's folder outline: the children of a project folder as nodes (children in their
// sort order), whose structural edits write the new order into the folders' sort indexes in one
// transaction; a folder placed at the top level gets the project as its parent.
class KXFolderTreeController : public KPTreeController, public KXFolderTreeSelection
{
    KP_OBJECT(KXFolderTreeController)
public:
    KXFolderTreeController();

    KXFolderRef projectFolder() const { return mProject; }
    void setProjectFolder(const KXFolderRef& project);

    // The edits; each writes the sort order afterwards.
    void insertObject(const KXFolderRef& folder, const KPIndexPath& indexPath);
    // Several folders at the top level get the project as parent too, as one does.
    void insertObjects(const QList<KXFolderRef>& folders, const QList<KPIndexPath>& indexPaths);
    void removeObjectAtArrangedObjectIndexPath(const KPIndexPath& indexPath);
    void removeObjectsAtArrangedObjectIndexPaths(const QList<KPIndexPath>& indexPaths);
    void moveNode(KPTreeNode* node, const KPIndexPath& indexPath);
    void moveNodes(const QList<KPTreeNode*>& nodes, const KPIndexPath& indexPath);

    // Selects the folders' nodes, so that the selection equals the selected objects; a folder
    // outside the outline is left out.
    void setSelectedFolders(const QList<KXFolderRef>& folders);

    QList<KXFolderTreeNode> folderTreeNodes() const override;
    QList<KXFolderRef> selectedFolders() const override;
    bool selectFolderAtIndexPath(const QList<quint64>& indexPath) override;
    void clearFolderSelection() override;

private:
    // The folder that holds the nodes at the path's level: the project at the top level.
    KXFolderRef parentFolderForIndexPath(const KPIndexPath& indexPath) const;
    // Places the folders under the parent at the position (their order kept) in the arranged
    // tree, writes the sort indexes and rebuilds the nodes.
    void placeFolders(const QList<KXFolderRef>& folders, const KPIndexPath& indexPath);
    void updateSortOrderOfModelObjects(const QList<KXFolderTreeNode>& nodes);
    KXFolderRef mProject;
};
