/*
 * Adapts an array controller's and a tree controller's placeholders to Qt views, turning the
 * column with the "enabled" key path into check boxes. Both models share the helpers that
 * translate between the stored number and Qt's check states, and that decide whether a box can be
 * ticked. Other columns are passed on to the base models, except that the tree model accepts edits
 * in the check column alone. The table writes a tick through its base model, while the tree sets
 * it on the node's object directly.
 */
#include "app/wizards/KXPlaceholderItemModels.h"

#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTreeController.h"

namespace {
QVariant kxCheckState(const QVariant& enabled)
{
    // A value that cannot be read as a number becomes 0 and so shows as unchecked.
    const int state = enabled.toInt();
    return state == 0 ? Qt::Unchecked : (state == -1 ? Qt::PartiallyChecked : Qt::Checked);
}

// Vertical headers and sections outside the column list give an invalid value, so the index is
// checked before it is used.
QVariant kxColumnIdentifier(const KPModelColumns& columns, int section, Qt::Orientation orientation, int role)
{
    if (orientation == Qt::Horizontal && role == KPTableColumns::KPTableColumnIdentifierRole && section >= 0 &&
        section < columns.size())
        return columns[section].keyPath;
    return {};
}

// Ticking sets 1, unticking 0; a partial tick from the view counts as unticking.
qint32 kxEnabledForCheckState(const QVariant& value)
{
    // Qt::Checked is 2 and Qt::PartiallyChecked is 1, so 2 is stored as 1, while 1 and 0 are both
    // stored as 0.
    return value.toInt() == Qt::Checked ? 1 : 0;
}

Qt::ItemFlags kxCheckFlags(Qt::ItemFlags flags, const XBPlaceholder* placeholder)
{
    const QVariant box = placeholder ? placeholder->valueForKey(KXPlaceholderCheckBoxKey) : QVariant();
    // A valid "showsCheckBox" answer outranks isSelectable() in both directions. Without one,
    // isSelectable() decides, and a missing placeholder gets no tickable box.
    if (box.isValid() ? box.toBool() : placeholder && placeholder->isSelectable())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}
} // namespace

QVariant KXPlaceholderArrayModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns().size() ||
        columns()[index.column()].keyPath != KXPlaceholderCheckKeyPath)
        return KPArrayModel::data(index, role);
    // The base model's display value supplies the number. Other roles return nothing for this
    // column, so the number is not drawn beside the box.
    if (role == Qt::CheckStateRole)
        return kxCheckState(KPArrayModel::data(index, Qt::DisplayRole));
    return {};
}

bool KXPlaceholderArrayModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() >= columns().size() ||
        columns()[index.column()].keyPath != KXPlaceholderCheckKeyPath)
        return KPArrayModel::setData(index, value, role);
    // The tick arrives under the check role but is passed on as an ordinary edit of the "enabled"
    // value, already reduced to 1 or 0.
    return KPArrayModel::setData(index, kxEnabledForCheckState(value), Qt::EditRole);
}

Qt::ItemFlags KXPlaceholderArrayModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags flags = KPArrayModel::flags(index);
    if (!index.isValid() || index.column() >= columns().size() ||
        columns()[index.column()].keyPath != KXPlaceholderCheckKeyPath)
        return flags;
    const QVariantList arranged = controller().arrangedObjects();
    // A row past the end of the arranged list yields no placeholder and therefore no tickable box.
    const auto placeholder = index.row() < arranged.size() ? kpObjectFromValue<XBPlaceholder>(arranged[index.row()]) : nullptr;
    return kxCheckFlags(flags, placeholder.get());
}

// The base is initialised before the member, so it copies the columns before they are moved into
// mCheckColumns. Swapping the copy and the move would hand the base an emptied list.
KXPlaceholderTreeModel::KXPlaceholderTreeModel(KPTreeController& controller, KPModelColumns columns, QObject* parent)
    : KPTreeModel(controller, columns, parent), mCheckColumns(std::move(columns))
{
}

QVariant KXPlaceholderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= mCheckColumns.size() ||
        mCheckColumns[index.column()].keyPath != KXPlaceholderCheckKeyPath)
        return KPTreeModel::data(index, role);
    if (role == Qt::CheckStateRole) {
        KPTreeNode* node = nodeForIndex(index);
        const auto placeholder = node ? kpObjectFromValue<XBPlaceholder>(node->representedObject()) : nullptr;
        // When "showsCheckBox" answers NO, the check state must be empty and not Unchecked, since
        // a view draws a box for any valid state.
        if (const QVariant box = placeholder ? placeholder->valueForKey(KXPlaceholderCheckBoxKey) : QVariant();
            box.isValid() && !box.toBool())
            return {};
        return kxCheckState(KPTreeModel::data(index, Qt::DisplayRole));
    }
    return {};
}

bool KXPlaceholderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() >= mCheckColumns.size() ||
        mCheckColumns[index.column()].keyPath != KXPlaceholderCheckKeyPath)
        return false;
    KPTreeNode* node = nodeForIndex(index);
    if (!node)
        return false;
    // The value goes straight to the represented object and bypasses the base model, so
    // dataChanged has to be emitted here for the view to repaint the box.
    kpSetValueForKeyPath(node->representedObject(), kxEnabledForCheckState(value), KXPlaceholderCheckKeyPath);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags KXPlaceholderTreeModel::flags(const QModelIndex& index) const
{
    // The flags are built from scratch and not taken from the base model: cells are enabled and
    // selectable but not editable.
    Qt::ItemFlags flags = index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    if (!index.isValid() || index.column() >= mCheckColumns.size() ||
        mCheckColumns[index.column()].keyPath != KXPlaceholderCheckKeyPath)
        return flags;
    KPTreeNode* node = nodeForIndex(index);
    const auto placeholder = node ? kpObjectFromValue<XBPlaceholder>(node->representedObject()) : nullptr;
    return kxCheckFlags(flags, placeholder.get());
}

QVariant KXPlaceholderArrayModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == KPTableColumns::KPTableColumnIdentifierRole)
        return kxColumnIdentifier(columns(), section, orientation, role);
    return KPArrayModel::headerData(section, orientation, role);
}

QVariant KXPlaceholderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Identifiers come from the model's own column copy, the same list that picks out the check
    // column.
    if (role == KPTableColumns::KPTableColumnIdentifierRole)
        return kxColumnIdentifier(mCheckColumns, section, orientation, role);
    return KPTreeModel::headerData(section, orientation, role);
}
