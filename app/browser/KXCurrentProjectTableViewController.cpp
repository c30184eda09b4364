/*
 * Keeps a one-row list in step with the selection controller through two observations. A change of
 * the current project refills the model and announces "project"; a change of the current folder
 * selects or clears the row. The folder handler compares against the project stored by the other
 * handler, so that one has to be up to date first.
 */
#include "app/browser/KXCurrentProjectTableViewController.h"

#include "app/browser/KXSidebarFolderListModel.h"
#include "app/browser/KXTableView.h"
#include "model/KXFolder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "shared/library/KXSelectionController.h"

namespace {
const QString kxProjectKey = QStringLiteral("project");
}

KXCurrentProjectTableViewController::KXCurrentProjectTableViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
    // Creates the view and sets mModel as well; this must come before the observations, whose
    // handlers use the model unchecked.
    KXTableView* table = KXSidebarFolderListModel::makeListView(mModel);
    table->setObjectName(QStringLiteral("currentProjectTableView"));
    mTableView = table;
    setView(table);
    // Registered before the folder observation so that the initial folder comparison already finds
    // mProject set.
    mProjectObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentProject, KPKeyValueObservingOptionInitial,
                                    [this](const QString&, KPObject*, const KPKeyValueChange&) { currentProjectChanged(); });
    mFolderObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentFolder, KPKeyValueObservingOptionInitial,
                                   [this](const QString&, KPObject*, const KPKeyValueChange&) { currentFolderChanged(); });
}

KXCurrentProjectTableViewController::~KXCurrentProjectTableViewController()
{
    // The callbacks capture this, so both observations end before the members they use are
    // destroyed.
    mProjectObservation.reset();
    mFolderObservation.reset();
}

QVariant KXCurrentProjectTableViewController::valueForKey(const QString& key) const
{
    return key == kxProjectKey ? kpObjectValue(mProject) : KPViewController::valueForKey(key);
}

bool KXCurrentProjectTableViewController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // The key is announced by hand in currentProjectChanged; automatic notification would announce
    // it twice.
    return key != kxProjectKey && KPViewController::automaticallyNotifiesObserversForKey(key);
}

bool KXCurrentProjectTableViewController::isRowSelected() const
{
    return mTableView && mTableView->selectionModel()->isRowSelected(0, QModelIndex());
}

void KXCurrentProjectTableViewController::selectRow()
{
    if (mTableView && mModel->rowCount() > 0)
        mTableView->selectionModel()->select(mModel->index(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void KXCurrentProjectTableViewController::deselectRow()
{
    if (mTableView)
        mTableView->selectionModel()->clearSelection();
}

void KXCurrentProjectTableViewController::currentProjectChanged()
{
    // Opens the change before mProject is replaced, and the closing call waits until the model
    // matches the new project.
    willChangeValueForKey(kxProjectKey);
    mProject = mSelection->currentProject();
    mModel->setFolders(mProject ? QList<KXFolderRef>{mProject} : QList<KXFolderRef>());
    didChangeValueForKey(kxProjectKey);
}

void KXCurrentProjectTableViewController::currentFolderChanged()
{
    const KXFolderRef folder = mSelection->currentFolder();
    // With no current folder the row keeps whatever selection it had.
    if (!folder)
        return;
    if (folder == mProject)
        selectRow();
    else
        deselectRow();
}
