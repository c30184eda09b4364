#pragma once

#include "app/browser/KXTableView.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KXSelectionController;
class KXSidebarFolderListModel;

// The sidebar's two-row list of the global jobs folder and the volumes root. Its row follows the
// current folder: the jobs folder selects row 0, the volumes root row 1, another folder clears
// the list, no folder changes nothing.
class KXJobsAndVolumesTableViewController : public KPViewController
{
    KP_OBJECT(KXJobsAndVolumesTableViewController)

public:
    explicit KXJobsAndVolumesTableViewController(std::shared_ptr<KXSelectionController> selection);
    ~KXJobsAndVolumesTableViewController() override;

    KXTableView* tableView() const { return mTableView; }
    QList<KXFolderRef> folders() const;
    void setFolders(const QList<KXFolderRef>& folders);
    int numberOfRowsInTableView() const;
    KXFolderRef objectValueForRow(int row) const;
    // The selected row, -1 for none.
    int selectedRow() const;
    void selectRow(int row);
    void deselectAll();

private:
    void currentFolderChanged();

    std::shared_ptr<KXSelectionController> mSelection;
    KXSidebarFolderListModel* mModel = nullptr;
    QPointer<KXTableView> mTableView;
    KPKeyValueObservation mFolderObservation;
};
