#include "platform/ui/KPTreeModel.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPTreeController.h"

KPTreeModel::KPTreeModel(KPTreeController& controller, KPModelColumns columns, QObject* parent)
    : QAbstractItemModel(parent), mController(controller), mColumns(std::move(columns))
{
    mArrangedObservation = kpObserve(&controller, QStringLiteral("arrangedObjects"), KPKeyValueObservingOptionPrior,
                                     [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                                         // The old nodes die with the change: the views let go
                                         // of them before it.
                                         if (change.isPrior)
                                             beginResetModel();
                                         else
                                             endResetModel();
                                     });
}

KPTreeModel::~KPTreeModel() = default;

KPTreeNode* KPTreeModel::nodeForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<KPTreeNode*>(index.internalPointer()) : mController.arrangedRoot();
}

QModelIndex KPTreeModel::indexForNode(const KPTreeNode* node, int column) const
{
    if (!node || !node->parentNode())
        return {};
    return createIndex(int(node->indexPath().last()), column, const_cast<KPTreeNode*>(node));
}

QModelIndex KPTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    KPTreeNode* node = nodeForIndex(parent);
    if (!node || row < 0 || row >= node->childNodes().size() || column < 0 || column >= mColumns.size())
        return {};
    return createIndex(row, column, node->childNodes()[row].get());
}

QModelIndex KPTreeModel::parent(const QModelIndex& child) const
{
    KPTreeNode* node = child.isValid() ? nodeForIndex(child) : nullptr;
    return node ? indexForNode(node->parentNode()) : QModelIndex();
}

int KPTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    KPTreeNode* node = nodeForIndex(parent);
    return node ? int(node->childNodes().size()) : 0;
}

int KPTreeModel::columnCount(const QModelIndex&) const
{
    return int(mColumns.size());
}

QVariant KPTreeModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() || index.column() >= mColumns.size())
        return {};
    return kpValueForKeyPath(nodeForIndex(index)->representedObject(), mColumns[index.column()].keyPath);
}

QVariant KPTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < mColumns.size())
        return mColumns[section].title;
    return QAbstractItemModel::headerData(section, orientation, role);
}
