/*
 * Answers a view's questions straight from the controller's nodes, keeping no copy of the tree.
 * Each index carries a raw pointer to its node, and the arranged root, which has no row of its
 * own, stands for the invalid index; nodeForIndex() and indexForNode() convert between the two. In
 * the other direction the listener brackets each change of the tree with the will and did calls
 * that Qt requires, so a begin needs its matching end.
 */
#include "platform/ui/KPTreeModel.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPTreeController.h"

// Turns the tree's changes into the model's announcements.
class KPTreeModel::TreeListener : public KPTreeChangeListener
{
public:
    explicit TreeListener(KPTreeModel& model) : mModel(model) {}

    void treeWillInsertNodes(KPTreeNode* parent, qsizetype first, qsizetype last) override
    {
        mModel.beginInsertRows(mModel.indexForNode(parent), int(first), int(last));
    }
    void treeDidInsertNodes() override { mModel.endInsertRows(); }
    void treeWillRemoveNodes(KPTreeNode* parent, qsizetype first, qsizetype last) override
    {
        mModel.beginRemoveRows(mModel.indexForNode(parent), int(first), int(last));
    }
    void treeDidRemoveNodes() override { mModel.endRemoveRows(); }
    void treeWillRearrangeNodes(KPTreeNode* parent) override { emit mModel.layoutAboutToBeChanged(parents(parent)); }
    void treeDidRearrangeNodes(KPTreeNode* parent) override
    {
        // The parent's children are where their nodes now are; the indexes of nodes that left
        // the tree (and of their descendants) become invalid.
        const QModelIndexList from = mModel.persistentIndexList();
        // Filled with one entry for each in from, as changePersistentIndexList() pairs the two
        // lists by position. When children A, B, C become C, A, B, the index held for A goes from
        // row 0 to row 1 and keeps its column.
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from) {
            auto* node = static_cast<KPTreeNode*>(index.internalPointer());
            if (!KPTreeController::isInTree(node))
                to.append(QModelIndex());
            else if (node->parentNode() == parent)
                to.append(mModel.createIndex(int(node->indexInParent()), index.column(), node));
            else
                to.append(index);
        }
        // Comes before layoutChanged, on which views look up their persistent indexes again.
        mModel.changePersistentIndexList(from, to);
        emit mModel.layoutChanged(parents(parent));
    }

private:
    // The root has no valid index and yields an empty list, which Qt reads as a change of the
    // whole model.
    QList<QPersistentModelIndex> parents(const KPTreeNode* parent) const
    {
        const QModelIndex index = mModel.indexForNode(parent);
        return index.isValid() ? QList<QPersistentModelIndex>{QPersistentModelIndex(index)} : QList<QPersistentModelIndex>{};
    }

    KPTreeModel& mModel;
};

KPTreeModel::KPTreeModel(KPTreeController& controller, KPModelColumns columns, QObject* parent)
    : QAbstractItemModel(parent), mController(controller), mColumns(std::move(columns)),
      mListener(std::make_unique<TreeListener>(*this))
{
    mListener->listenToTree(&controller);
}

// Defaulted here because the unique_ptr needs the complete TreeListener to delete it.
KPTreeModel::~KPTreeModel() = default;

KPTreeNode* KPTreeModel::nodeForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<KPTreeNode*>(index.internalPointer()) : mController.arrangedRoot();
}

QModelIndex KPTreeModel::indexForNode(const KPTreeNode* node, int column) const
{
    if (!node || !node->parentNode())
        return {};
    return createIndex(int(node->indexInParent()), column, const_cast<KPTreeNode*>(node));
}

QModelIndex KPTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    KPTreeNode* node = nodeForIndex(parent);
    // The column is checked before childNodes() is called, so a bad column asks for no child
    // nodes.
    if (!node || row < 0 || column < 0 || column >= mColumns.size())
        return {};
    const QList<std::shared_ptr<KPTreeNode>>& children = node->childNodes();
    if (row >= children.size())
        return {};
    return createIndex(row, column, children[row].get());
}

QModelIndex KPTreeModel::parent(const QModelIndex& child) const
{
    KPTreeNode* node = child.isValid() ? nodeForIndex(child) : nullptr;
    // The parent's index is in column 0, the one column under which rowCount() and hasChildren()
    // report rows.
    return node ? indexForNode(node->parentNode()) : QModelIndex();
}

int KPTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    KPTreeNode* node = nodeForIndex(parent);
    return node ? int(node->childNodes().size()) : 0;
}

bool KPTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    KPTreeNode* node = nodeForIndex(parent);
    // Asks hasChildNodes() rather than counting childNodes(), so an expander can be drawn without
    // requesting the children.
    return node && node->hasChildNodes();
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
    // Sections out of range, vertical headers and other roles get the base class's answer.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < mColumns.size())
        return mColumns[section].title;
    return QAbstractItemModel::headerData(section, orientation, role);
}
