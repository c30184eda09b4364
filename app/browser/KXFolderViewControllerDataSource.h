#pragma once

#include "model/KXModelForward.h"
#include "platform/ui/KPTreeModel.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

class KXFolderTreeController;
class KXFileOpenController;
using KPIndexPath = QList<quint64>;
class KXSelectionController;

// Says nothing yet; the folder view controller is its delegate.
class KXFolderViewControllerDataSourceDelegate
{
public:
    virtual ~KXFolderViewControllerDataSourceDelegate() = default;
};

// The folder outline's rows and all its drag and drop: folders of the outline (reordered or
// re-parented, between rows only), versions from the clip browser (copied or moved into a bin of
// the current project) and files from other programs (offloaded). The item model over the
// selection controller's folder tree; Qt's drop calls reach validateDrop and acceptDrop with the
// proposed node (none at the top level) and the child index (-1 for a drop onto a row).
class KXFolderViewControllerDataSource : public KPTreeModel
{
public:
    KXFolderViewControllerDataSource(std::shared_ptr<KXSelectionController> selection, KXFolderTreeController& folderTree,
                                     QObject* parent = nullptr);
    ~KXFolderViewControllerDataSource() override;

    // The pasteboard types the outline registers for, in this order: tree nodes, versions,
    // file names.
    static QStringList draggedTypes();

    KXSelectionController* selectionController() const { return mSelection.get(); }
    KXFolderTreeController& folderTreeController() const { return mFolderTree; }
    // Receives the dropped files; made with the data source and replaceable.
    KXFileOpenController& fileOpenController() const { return *mFileOpenController; }
    void setFileOpenController(std::unique_ptr<KXFileOpenController> controller);
    KXFolderViewControllerDataSourceDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXFolderViewControllerDataSourceDelegate* delegate) { mDelegate = delegate; }

    // What the drag source allows (drag operation bits); every until the view says more.
    unsigned draggingSourceOperationMask() const { return mSourceMask; }
    void setDraggingSourceOperationMask(unsigned mask) { mSourceMask = mask; }
    // Forgets the versions resolved for the drag in progress.
    void draggingEnded();

    // The drag operation the drop would have (none 0, link 4 for files, move 16 or copy 1).
    unsigned validateDrop(const QMimeData* data, KPTreeNode* proposedNode, int childIndex);
    unsigned folderDragOperationWithDraggedIndexPaths(const QList<KPIndexPath>& paths, KPTreeNode* proposedNode,
                                                      int childIndex) const;
    unsigned versionDragOperationForDrop(const QMimeData* data, KPTreeNode* proposedNode);
    // Whether the drop was taken; a drop the validation refuses is not.
    bool acceptDrop(const QMimeData* data, KPTreeNode* proposedNode, int childIndex);

    // The archive of the dragged nodes' index paths, as the outline writes it.
    static QByteArray archiveForIndexPaths(const QList<KPIndexPath>& paths);
    static QList<KPIndexPath> indexPathsFromArchive(const QByteArray& archive);

    // The folder's name in column 0 (edited there), its clip count in column 1; the folder as
    // the represented-object role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The item model's drag and drop, over the calls above.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    struct ResolvedDrag
    {
        QByteArray archive;
        bool resolved = false;
        bool fromCameraRoll = false;
    };
    const ResolvedDrag& resolveDraggedVersions(const QByteArray& archive);
    KXFolderRef folderOfNode(const KPTreeNode* node) const;

    std::shared_ptr<KXSelectionController> mSelection;
    KXFolderTreeController& mFolderTree;
    std::unique_ptr<KXFileOpenController> mFileOpenController;
    KXFolderViewControllerDataSourceDelegate* mDelegate = nullptr;
    unsigned mSourceMask;
    ResolvedDrag mResolved;
};
