/*
 * Offers the rows that create projects and folders. The row objects are made once in the
 * constructor and handed out again on each call, while the choice of rows is worked out anew from
 * the current folder, giving either one row or four.
 */
#include "app/browser/KXMainActionIngest.h"

#include "app/browser/KXMainActionIcons.h"
#include "app/browser/KXMainActionServices.h"
#include "model/KXFolder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "shared/library/KXSelectionController.h"

KP_REGISTER_CLASS(KXMainActionIngest, KXMainAction);

namespace {
// The folders that may hold new folders, bins and smart folders.
bool kxTakesNewFolders(const KXFolderRef& folder)
{
    if (!folder)
        return false;
    // Only the listed types allow new folders; a type added later is refused until it gets a case
    // here. A folder without a type is tested as 0.
    switch (folder->folderType().value_or(0)) {
    case KXFolderTypeProject:
    case KXFolderTypeSimpleFolder:
    case KXFolderTypeMediaBin:
    case KXFolderTypeVolumes:
    case KXFolderTypeCameraRoll:
    case KXFolderTypeCameraRollRoot:
    case KXFolderTypeSmartFolder:
        return true;
    default:
        return false;
    }
}
} // namespace

KXMainActionIngest::KXMainActionIngest()
{
    // The rows below refer to their pictures by name, so the names are registered before a row is
    // made.
    KXMainActionIcons::registerImages();
    mAddProject = KXMainActionsTableViewItem::itemWithIconString(
        QStringLiteral("New Project"), QStringLiteral("add_project64.png"), nullptr, QStringLiteral("newProject:"));
    mAddFolder = KXMainActionsTableViewItem::itemWithIconString(
        QStringLiteral("New Folder"), QStringLiteral("add_folder64.png"), nullptr, QStringLiteral("newFolder:"));
    mAddBin = KXMainActionsTableViewItem::itemWithIconString(QStringLiteral("New Bin"), QStringLiteral("add_mediabin64.png"),
                                                             nullptr, QStringLiteral("newMediaBinFolder:"));
    mAddSmartFolder = KXMainActionsTableViewItem::itemWithIconString(QStringLiteral("New Smart Folder…"),
                                                                     QStringLiteral("add_smartfolder64.png"), nullptr,
                                                                     QStringLiteral("newSmartFolder:"));
}

QVariantList KXMainActionIngest::tableViewItems()
{
    QVariantList items{kpObjectValue(mAddProject)};
    // With no selection controller or no current folder, "New Project" is still offered, as it
    // needs no folder to go into.
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    if (selection && kxTakesNewFolders(selection->currentFolder()))
        items << kpObjectValue(mAddFolder) << kpObjectValue(mAddBin) << kpObjectValue(mAddSmartFolder);
    return items;
}
