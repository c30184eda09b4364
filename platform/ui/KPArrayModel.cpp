/*
 * Serves Qt's views from mRows, a copy of the controller's arranged objects that changes only
 * inside a model reset, so row numbers hold from one reset to the next. The first data() call for
 * a row has observeRow() watch the row's object at the column key paths, and a change there comes
 * back as dataChanged() for the whole row. mResets counts the resets, so an announcement queued
 * from another thread can tell that its row number is out of date.
 */
#include "platform/ui/KPArrayModel.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPArrayController.h"

#include <QPointer>

// The controller is held by reference and read again whenever its arranged objects change, so it
// must outlive the model. mObservedRows is sized from mRows, which the header declares before it.
KPArrayModel::KPArrayModel(KPArrayController& controller, KPModelColumns columns, QObject* parent)
    : QAbstractTableModel(parent), mController(controller), mColumns(std::move(columns)),
      mRows(controller.arrangedObjects()), mObservedRows(size_t(mRows.size()), false)
{
    mArrangedObservation = kpObserve(&controller, QStringLiteral("arrangedObjects"), 0,
                                     [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                         beginResetModel();
                                         mRows = mController.arrangedObjects();
                                         mObservedRows.assign(size_t(mRows.size()), false);
                                         mRowObservations.clear();
                                         // Raised before endResetModel(), because a view may call
                                         // data() from inside it: observeRow() would then record
                                         // the old count and the row's later changes would be
                                         // dropped as stale.
                                         ++mResets;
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
    if (!mObservedRows[size_t(index.row())])
        observeRow(index.row());
    return kpValueForKeyPath(mRows[index.row()], mColumns[index.column()].keyPath);
}

void KPArrayModel::observeRow(int row) const
{
    // Marked even when the row turns out to hold no object, so that data() does not try it again
    // at every read.
    mObservedRows[size_t(row)] = true;
    KPObjectRef object = kpObjectFromValue(mRows[row]);
    if (!object)
        return;
    auto* self = const_cast<KPArrayModel*>(this);
    // A change seen off the main thread while the count is 4, but announced after a reset has made
    // it 5, is dropped.
    const quint64 resets = mResets;
    QPointer<KPArrayModel> guard(self);
    for (const KPModelColumn& column : mColumns) {
        mRowObservations.push_back(kpObserve(object.get(), column.keyPath, 0, [guard, row, resets](const QString&, KPObject*, const KPKeyValueChange&) {
            auto announce = [guard, row, resets] {
                // A reset since the change was observed has made the row number stale.
                if (guard && guard->mResets == resets && row < guard->rowCount())
                    emit guard->dataChanged(guard->index(row, 0), guard->index(row, guard->columnCount() - 1),
                                            {Qt::DisplayRole, Qt::EditRole});
            };
            if (KPMainThread::isMainThread())
                announce();
            else
                KPMainThread::perform(announce);
        }));
    }
}

bool KPArrayModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= mRows.size() || index.column() >= mColumns.size())
        return false;
    kpSetValueForKeyPath(mRows[index.row()], value, mColumns[index.column()].keyPath);
    // An observed row has announced the change already.
    if (!mObservedRows[size_t(index.row())])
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
    // Without Qt::ItemIsEditable a view opens no editor, although setData() accepts Qt::EditRole
    // from code.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
