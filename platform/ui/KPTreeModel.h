#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPModelColumn.h"

#include <QAbstractItemModel>
#include <memory>

class KPTreeController;
class KPTreeNode;

// An item model over a tree controller's nodes: one row per node, one column per key path of
// the represented object. The tree's changes are announced as rows inserted, removed or a
// layout change, so views keep their expanded rows, selection and scroll position; a child
// node is made only when a view asks for it.
class KPTreeModel : public QAbstractItemModel
{
public:
    KPTreeModel(KPTreeController& controller, KPModelColumns columns, QObject* parent = nullptr);
    ~KPTreeModel() override;

    KPTreeNode* nodeForIndex(const QModelIndex& index) const;
    QModelIndex indexForNode(const KPTreeNode* node, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    class TreeListener;
    friend class TreeListener;

    KPTreeController& mController;
    KPModelColumns mColumns;
    std::unique_ptr<TreeListener> mListener;
};
