#pragma once

#include "app/browser/KXTableView.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KXSelectionController;
class KXSidebarFolderListModel;

// The sidebar's one-row list of the current project ("project", observable), whose name can be
// edited in place. Its row is selected while the project is the current folder.
class KXCurrentProjectTableViewController : public KPViewController
{
    KP_OBJECT(KXCurrentProjectTableViewController)

public:
    explicit KXCurrentProjectTableViewController(std::shared_ptr<KXSelectionController> selection);
    ~KXCurrentProjectTableViewController() override;

    KXTableView* tableView() const { return mTableView; }
    KXFolderRef project() const { return mProject; }
    int numberOfRowsInTableView() const { return 1; }
    KXFolderRef objectValueForRow(int) const { return mProject; }
    bool isRowSelected() const;
    void selectRow();
    void deselectRow();

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    void currentProjectChanged();
    void currentFolderChanged();

    std::shared_ptr<KXSelectionController> mSelection;
    KXSidebarFolderListModel* mModel = nullptr;
    QPointer<KXTableView> mTableView;
    KXFolderRef mProject;
    KPKeyValueObservation mProjectObservation;
    KPKeyValueObservation mFolderObservation;
};
