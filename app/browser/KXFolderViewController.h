#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "app/browser/KXFolderOutlineView.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KXFolderTreeController;
class KXFolderViewControllerDataSource;
class KXLibraryMenuProvider;
class KXSelectionController;

// The folder outline of the library sidebar: an outline over the selection controller's folder
// tree controller (made and handed to the selection controller when it has none), which follows
// the current project. Its rows, drags and drops come from the data source, its context menus
// from the library menu provider; the outline's selection and the tree's are kept equal.
class KXFolderViewController : public KPViewController
{
    KP_OBJECT(KXFolderViewController)

public:
    // The application's selection controller unless one is given.
    explicit KXFolderViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXFolderViewController() override;

    KXFolderOutlineView* outlineView() const { return mOutline; }
    KXFolderViewControllerDataSource* dataSource() const { return mDataSource; }
    KXFolderTreeController& folderTreeController() const { return *mTree; }
    KXLibraryMenuProvider& menuProvider() const { return *mMenuProvider; }
    KXSelectionController* selectionController() const { return mSelection.get(); }

private:
    void outlineSelectionChanged();
    void treeSelectionChanged();

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXFolderTreeController> mTree;
    std::unique_ptr<KXLibraryMenuProvider> mMenuProvider;
    QPointer<KXFolderOutlineView> mOutline;
    KXFolderViewControllerDataSource* mDataSource = nullptr;
    KPKeyValueObservation mProjectObservation;
    KPKeyValueObservation mTreeSelectionObservation;
    bool mSyncing = false;
};
