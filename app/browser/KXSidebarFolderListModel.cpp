/*
 * Presents a flat list of folders to a table view and lets project names be edited in it. The
 * folder list is replaced as a whole, and the other methods look a folder up by its row, getting
 * null for a row outside the list. The factory builds the table with its model and makes presses
 * and keyboard moves post a notification.
 */
#include "app/browser/KXSidebarFolderListModel.h"

#include "app/browser/KXTableView.h"
#include "model/KXFolder.h"
#include "model/ui/XMFolderImages.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPTableColumn.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPixmap>

void KXSidebarFolderListModel::setFolders(const QList<KXFolderRef>& folders)
{
    beginResetModel();
    mFolders = folders;
    endResetModel();
}

int KXSidebarFolderListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows only under the invalid root index.
    return parent.isValid() ? 0 : int(mFolders.size());
}

QVariant KXSidebarFolderListModel::data(const QModelIndex& index, int role) const
{
    const KXFolderRef folder = folderAtRow(index.row());
    // A folder deleted since the list was set keeps its row, which stays blank until the next
    // setFolders().
    if (!folder || folder->isDeleted())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return folder->name();
    case Qt::DecorationRole:
        return QPixmap::fromImage(XMFolderImages::folderImage(*folder));
    default:
        return QVariant();
    }
}

Qt::ItemFlags KXSidebarFolderListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (const KXFolderRef folder = folderAtRow(index.row()); folder && folder->isProjectFolder())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool KXSidebarFolderListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const KXFolderRef folder = folderAtRow(index.row());
    // A name of blanks only is refused, but an accepted one is stored as typed, outer spaces
    // included.
    if (role != Qt::EditRole || !folder || !folder->isProjectFolder() || value.toString().trimmed().isEmpty())
        return false;
    folder->setName(value.toString());
    emit dataChanged(index, index);
    return true;
}

KXTableView* KXSidebarFolderListModel::makeListView(KXSidebarFolderListModel*& model)
{
    auto* table = new KXTableView;
    model = new KXSidebarFolderListModel(table);
    table->setModel(model);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers apply to the whole table; flags() restricts editing to project rows.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    const auto announce = [table] {
        KPNotificationCenter::defaultCenter().post(KPTableViewSelectionIsChangingNotification, table);
    };
    QObject::connect(table, &QAbstractItemView::pressed, table, announce);
    // Connected after setModel(), which gives the table the selection model used here. The focus
    // test leaves out changes made by code while the table is unfocused, and the button test keeps
    // a mouse press from being announced twice.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, table,
                     [table, announce](const QModelIndex& current) {
                         // A press announces itself; this is for the arrow keys.
                         if (current.isValid() && table->hasFocus() && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
                             announce();
                     });
    return table;
}
