#pragma once

#include "model/KXModelForward.h"
#include "shared/library/KXFolderDisplay.h"

#include <QList>

// The folder outline as the selection services see it, without the widgets: its nodes in
// arranged order, their folders, the selected folders ("selectedObjects" of the outline's
// controller, observable there) and the selection by a node's index path.
class KXFolderTreeSelection
{
public:
    virtual ~KXFolderTreeSelection() = default;
    virtual QList<KXFolderTreeNode> folderTreeNodes() const = 0;
    virtual QList<KXFolderRef> selectedFolders() const = 0;
    // Selects the node at the index path; a path outside the outline clears the selection.
    virtual bool selectFolderAtIndexPath(const QList<quint64>& indexPath) = 0;
    virtual void clearFolderSelection() = 0;
};
