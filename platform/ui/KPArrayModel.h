#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPModelColumn.h"

#include <QAbstractTableModel>
#include <vector>

class KPArrayController;

// A table model over an array controller's arranged objects: one row per arranged object, one
// column per key path (display and edit roles). It resets when the arranged objects change, and
// a row that has been shown announces its changes: its object's column key paths are observed
// from its first data() on.
class KPArrayModel : public QAbstractTableModel
{
public:
    KPArrayModel(KPArrayController& controller, KPModelColumns columns, QObject* parent = nullptr);
    ~KPArrayModel() override;

    KPArrayController& controller() const { return mController; }
    const KPModelColumns& columns() const { return mColumns; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void observeRow(int row) const;

    KPArrayController& mController;
    KPModelColumns mColumns;
    QVariantList mRows; // the arranged objects as last announced
    KPKeyValueObservation mArrangedObservation;
    // Rows shown so far, and the observations of their objects; both cleared with each reset.
    mutable std::vector<bool> mObservedRows;
    mutable std::vector<KPKeyValueObservation> mRowObservations;
    quint64 mResets = 0;
};
