#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPModelColumn.h"

#include <QAbstractTableModel>

class KPArrayController;

// A table model over an array controller's arranged objects: one row per arranged object, one
// column per key path (display and edit roles). It resets when the arranged objects change.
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
    KPArrayController& mController;
    KPModelColumns mColumns;
    QVariantList mRows; // the arranged objects as last announced
    KPKeyValueObservation mArrangedObservation;
};
