#pragma once

#include "model/KXModelForward.h"

// NSManagedObjectContext(XMTransfer): a version entering a bin of another project brings the
// volumes of its owner's files into that project; nothing leaves the source project. Within one
// project (or with a target outside any project) nothing changes.
namespace XMTransfer {
void transferVolumeForVideoVersion(const KXVersionRef& version, const KXMediaBinInfoRef& sourceBin,
                                   const KXMediaBinInfoRef& targetBin);
} // namespace XMTransfer
