#pragma once

#include "model/KXModelForward.h"

#include <QAbstractListModel>

class KXTableView;

// The rows of the sidebar's two small lists: one folder a row, shown by its icon and name; a
// project's name can be edited in place.
class KXSidebarFolderListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    QList<KXFolderRef> folders() const { return mFolders; }
    void setFolders(const QList<KXFolderRef>& folders);
    KXFolderRef folderAtRow(int row) const { return mFolders.value(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // A one-column list over a new model of this kind (given back in model, owned by the list)
    // without headers or grid, whose presses and keyboard moves announce the selection-is-changing
    // notification (the table as object) before the change settles.
    static KXTableView* makeListView(KXSidebarFolderListModel*& model);

private:
    QList<KXFolderRef> mFolders;
};
