#pragma once

#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPTreeModel.h"

// The key path of the check column of the list steps: the placeholder's "enabled", shown under
// Qt::CheckStateRole (0 unchecked, -1 partially checked, any other value checked).
inline const QString KXPlaceholderCheckKeyPath = QStringLiteral("enabled");
// A row may answer this key to override its selectability in the outline's check column: YES
// gives a box that can be ticked, NO no box at all.
inline const QString KXPlaceholderCheckBoxKey = QStringLiteral("showsCheckBox");

// A table model over the placeholders of an array controller whose "enabled" columns are check
// boxes; an unselectable row's box cannot be ticked.
class KXPlaceholderArrayModel : public KPArrayModel
{
public:
    using KPArrayModel::KPArrayModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The column identifiers are the key paths.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// The same over the nodes of a tree controller.
class KXPlaceholderTreeModel : public KPTreeModel
{
public:
    KXPlaceholderTreeModel(KPTreeController& controller, KPModelColumns columns, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    KPModelColumns mCheckColumns;
};
