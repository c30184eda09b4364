#pragma once

#include "shared/shell/KXMainAction.h"

// The "ingest" list: "New Project", then, while the current folder is a project, folder, bin,
// project volumes folder, camera roll, camera rolls folder or smart folder, "New Folder",
// "New Bin" and "New Smart Folder…". The four rows are made once with the action.
class KXMainActionIngest : public KXMainAction
{
    KP_OBJECT(KXMainActionIngest)

public:
    KXMainActionIngest();

    QVariantList tableViewItems() override;

    std::shared_ptr<KXMainActionsTableViewItem> addProjectPopoverMenuItem() const { return mAddProject; }
    std::shared_ptr<KXMainActionsTableViewItem> addFolderPopoverMenuItem() const { return mAddFolder; }
    std::shared_ptr<KXMainActionsTableViewItem> addBinPopoverMenuItem() const { return mAddBin; }
    std::shared_ptr<KXMainActionsTableViewItem> addSmartFolderPopoverMenuItem() const { return mAddSmartFolder; }

private:
    std::shared_ptr<KXMainActionsTableViewItem> mAddProject;
    std::shared_ptr<KXMainActionsTableViewItem> mAddFolder;
    std::shared_ptr<KXMainActionsTableViewItem> mAddBin;
    std::shared_ptr<KXMainActionsTableViewItem> mAddSmartFolder;
};
