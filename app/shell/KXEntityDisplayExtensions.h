#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <optional>

class KXSelectionController;

// Display values and reveal operations that the application adds to the library entities. The
// values are registered as keys: "fileSizeSummary" of KXArchiveResource, "playStatusIconName" and
// "playStatusIcon" of KXResourceOwner, "videoResourcesForSelectedFolder" of KXVolume (affected
// by "videoResources"), "dynamicNumberOfResourceOwners" and "volumesForFolderType" of KXFolder
// (the count affected by "owners", "versions" and "videoVersions"); the keys read the
// application's selection controller.
namespace KXEntityDisplayExtensions {

// "1.2 MB (1.234.567 bytes)" for the resource's byte count.
QString fileSizeSummary(const KXArchiveResource& resource);
// "miniplaybadge" for a clip, "quickLook_badge" for residual and sidecar files.
QString playStatusIconName(const KXResourceOwner& owner);
QPixmap playStatusIcon(const KXResourceOwner& owner);

// Shows the resource's file selected in the file manager (a sequence's frame 0).
void revealResourceInFinder(const KXVideoResource& resource);
// Reveals the bin of one of the owner's versions in the folder outline and selects that version
// alone; nothing when the owner has no version.
void revealVideoClipInMainBrowser(const KXFileResource& resource, KXSelectionController& selection);
QList<KXVideoResourceRef> videoResourcesForSelectedFolder(const KXVolume& volume, const KXSelectionController& selection);

// The count the folder tree shows: none for a project's volumes folder and for a smart folder of
// a project with more than 20000 versions; else the folder's clips while residual files are
// hidden, its owners otherwise.
std::optional<qint64> dynamicNumberOfResourceOwners(const KXFolder& folder, const KXSelectionController& selection);
// The browse tab and the information side tab shown, the folder's project made current and
// the folder selected.
void revealFolderInFolderOutline(const KXFolderRef& folder, KXSelectionController& selection);
// The same three for a resource or folder that may be null (then nothing happens), on the
// application's selection controller.
void revealResourceInFinder(const KXVideoResourceRef& resource);
void revealVideoClipInMainBrowser(const KXFileResourceRef& resource);
void revealFolderInFolderOutline(const KXFolderRef& folder);
// Every volume of the library for the volumes root, the project's volumes for a project's
// volumes folder, else the volumes of the folder's own resources.
QList<KXVolumeRef> volumesForFolderType(const KXFolder& folder);

} // namespace KXEntityDisplayExtensions
