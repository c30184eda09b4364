#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPModelColumn.h"

#include <QAbstractItemModel>

class KPTreeController;
class KPTreeNode;

// An item model over a tree controller's nodes: one row per node, one column per key path of
// the represented object. It resets when the tree is built again.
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
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    KPTreeController& mController;
    KPModelColumns mColumns;
    KPKeyValueObservation mArrangedObservation;
};
