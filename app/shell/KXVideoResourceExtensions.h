#pragma once

#include "model/KXModelForward.h"

// KXVideoResource(KXExtensions) and KXFolder(KXExtensions): leading from a file or folder of the
// library to the file manager or to the library window.
namespace KXVideoResourceExtensions {
// Selects the media file in the file manager (a sequence's first frame).
void revealResourceInFinder(const KXVideoResourceRef& resource);
// Reveals the bin of the owner's first version in the folder outline and selects that version
// alone; nothing for a file without an owner that has versions.
void revealVideoClipInMainBrowser(const KXFileResourceRef& resource);
// Makes the folder's project current when it is not, and selects the folder.
void revealFolderInFolderOutline(const KXFolderRef& folder);
} // namespace KXVideoResourceExtensions
