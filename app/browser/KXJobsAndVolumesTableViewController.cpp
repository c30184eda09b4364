/*
 * Keeps a list's selected row in step with the selection controller's current folder. The
 * constructor builds the table and its model and then observes the folder, while setFolders fills
 * the rows and matches them again. The link runs one way: selectRow and deselectAll change the
 * table's selection and do not set the current folder.
 */
#include "app/browser/KXJobsAndVolumesTableViewController.h"

#include "app/browser/KXSidebarFolderListModel.h"
#include "app/browser/KXTableView.h"
#include "model/KXFolder.h"
#include "shared/library/KXSelectionController.h"

KXJobsAndVolumesTableViewController::KXJobsAndVolumesTableViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
    // Sets mModel as well as returning the table; both must be in place before the observation
    // below, whose callback uses them.
    KXTableView* table = KXSidebarFolderListModel::makeListView(mModel);
    table->setObjectName(QStringLiteral("jobsAndVolumesTableView"));
    mTableView = table;
    setView(table);
    mFolderObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentFolder, KPKeyValueObservingOptionInitial,
                                   [this](const QString&, KPObject*, const KPKeyValueChange&) { currentFolderChanged(); });
}

KXJobsAndVolumesTableViewController::~KXJobsAndVolumesTableViewController()
{
    // The callback captures this, so the observation ends before the members it uses are
    // destroyed.
    mFolderObservation.reset();
}

QList<KXFolderRef> KXJobsAndVolumesTableViewController::folders() const
{
    return mModel->folders();
}

void KXJobsAndVolumesTableViewController::setFolders(const QList<KXFolderRef>& folders)
{
    mModel->setFolders(folders);
    // The folder may have become current while the list had no rows and selectRow ignored it, so
    // it is matched again.
    currentFolderChanged();
}

int KXJobsAndVolumesTableViewController::numberOfRowsInTableView() const
{
    return mModel->rowCount();
}

KXFolderRef KXJobsAndVolumesTableViewController::objectValueForRow(int row) const
{
    return mModel->folderAtRow(row);
}

int KXJobsAndVolumesTableViewController::selectedRow() const
{
    if (!mTableView)
        return -1;
    const QModelIndexList rows = mTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void KXJobsAndVolumesTableViewController::selectRow(int row)
{
    if (mTableView && row >= 0 && row < mModel->rowCount())
        mTableView->selectionModel()->select(mModel->index(row),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KXJobsAndVolumesTableViewController::deselectAll()
{
    if (mTableView)
        mTableView->selectionModel()->clearSelection();
}

void KXJobsAndVolumesTableViewController::currentFolderChanged()
{
    const KXFolderRef folder = mSelection->currentFolder();
    if (!folder)
        return;
    // Rows are chosen by position, not looked up, so setFolders must be given the jobs folder
    // first and the volumes root second.
    if (folder->isJobsFolder())
        selectRow(0);
    else if (folder->isVolumesRootFolder())
        selectRow(1);
    else
        deselectAll();
}
