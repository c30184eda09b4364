#include "platform/ui/KPArrayModel.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"

KPArrayModel::KPArrayModel(KPArrayController& controller, KPModelColumns columns, QObject* parent)
    : QAbstractTableModel(parent), mController(controller), mColumns(std::move(columns)),
      mRows(controller.arrangedObjects())
{
    mArrangedObservation = kpObserve(&controller, QStringLiteral("arrangedObjects"), 0,
                                     [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                         beginResetModel();
                                         mRows = mController.arrangedObjects();
                                         endResetModel();
                                     });
}

KPArrayModel::~KPArrayModel() = default;

int KPArrayModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int KPArrayModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant KPArrayModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() || index.row() >= mRows.size() ||
        index.column() >= mColumns.size())
        return {};
    return kpValueForKeyPath(mRows[index.row()], mColumns[index.column()].keyPath);
}

bool KPArrayModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= mRows.size() || index.column() >= mColumns.size())
        return false;
    kpSetValueForKeyPath(mRows[index.row()], value, mColumns[index.column()].keyPath);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant KPArrayModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < mColumns.size())
        return mColumns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags KPArrayModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
