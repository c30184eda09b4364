#include "app/browser/KXFolderViewController.h"

#include "app/browser/KXFolderOutlineView.h"
#include "app/browser/KXFolderViewControllerDataSource.h"
#include "app/browser/KXLibraryMenuProvider.h"
#include "app/browser/KXMainActionServices.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <QItemSelectionModel>

KXFolderViewController::KXFolderViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(selection ? std::move(selection) : KXMainActionServices::selectionController())
{
    mTree = std::dynamic_pointer_cast<KXFolderTreeController>(mSelection->folderTreeController());
    if (!mTree) {
        mTree = std::make_shared<KXFolderTreeController>();
        mSelection->setFolderTreeController(mTree);
    }
    mMenuProvider = std::make_unique<KXLibraryMenuProvider>(mSelection);
    auto* outline = new KXFolderOutlineView;
    mOutline = outline;
    mDataSource = new KXFolderViewControllerDataSource(mSelection, *mTree, outline);
    mOutline->setModel(mDataSource);
    mOutline->setMenuProvider(mMenuProvider.get());
    setView(outline);
    QObject::connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, outline,
                     [this] { outlineSelectionChanged(); });
    // The model resets when the tree is built again; the tree's selection is shown again then.
    // Folders the tree adds or moves in place show expanded as well.
    QObject::connect(mDataSource, &QAbstractItemModel::modelReset, outline, [this] {
        mOutline->expandAll();
        treeSelectionChanged();
    });
    QObject::connect(mDataSource, &QAbstractItemModel::rowsInserted, outline, [this] { mOutline->expandAll(); });
    QObject::connect(mDataSource, &QAbstractItemModel::layoutChanged, outline, [this] { mOutline->expandAll(); });
    mProjectObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentProject, KPKeyValueObservingOptionInitial,
                                    [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                        if (mTree->projectFolder() != mSelection->currentProject())
                                            mTree->setProjectFolder(mSelection->currentProject());
                                    });
    mTreeSelectionObservation =
        kpObserve(mTree.get(), QStringLiteral("selectionIndexPaths"), 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { treeSelectionChanged(); });
    outline->expandAll();
}

KXFolderViewController::~KXFolderViewController()
{
    mProjectObservation.reset();
    mTreeSelectionObservation.reset();
    if (mOutline) {
        mOutline->setMenuProvider(nullptr);
        QObject::disconnect(mOutline->selectionModel(), nullptr, mOutline, nullptr);
        QObject::disconnect(mDataSource, nullptr, mOutline, nullptr);
    }
}

void KXFolderViewController::outlineSelectionChanged()
{
    if (mSyncing)
        return;
    mSyncing = true;
    QList<KPIndexPath> paths;
    for (const QModelIndex& index : mOutline->selectionModel()->selectedRows())
        if (const KPTreeNode* node = mDataSource->nodeForIndex(index))
            paths.append(node->indexPath());
    mTree->setSelectionIndexPaths(paths);
    mSyncing = false;
}

void KXFolderViewController::treeSelectionChanged()
{
    if (mSyncing)
        return;
    mSyncing = true;
    QItemSelection selection;
    for (const KPIndexPath& path : mTree->selectionIndexPaths()) {
        const QModelIndex index = mDataSource->indexForNode(mTree->nodeAtIndexPath(path));
        if (index.isValid())
            selection.select(index, index);
    }
    mOutline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mSyncing = false;
}
