#pragma once

#include "model/KXModelForward.h"
#include "platform/store/KPManagedObject.h"

#include <QList>
#include <map>
#include <optional>

// Duplication inside the library by deep copy (the objects and what they own).
namespace KXLibraryHelper {

// Original -> copy of every object copied, keyed by identity.
using CopyMap = std::map<KPManagedObjectRef, KPManagedObjectRef>;

// Copies each version (of the first version's context) in a transaction of its own; the copies
// have empty captions. With a media bin the copies go into it, never into their sources' bins.
CopyMap duplicateVersions(const QList<KXVersionRef>& versions, const KXMediaBinInfoRef& mediaBin = nullptr);
// A simple folder, media bin or smart folder copied under the same parent with its name made
// unique among the parent's children ("Day 1" gives "Day 1 1"), in one transaction named
// "duplicateFolder"; nothing for other folders. The new folder is the map's value for the folder.
std::optional<CopyMap> duplicateFolder(const KXFolderRef& folder);

} // namespace KXLibraryHelper
