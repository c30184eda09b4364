#pragma once

#include <QString>

class KXVersion;

// KXVersion(KXThumbnail): where the library keeps a version's poster image.
namespace KXVersionThumbnail {
// The owner's uid with the extension "jpg" in the thumbnails folder; empty without an owner or
// for a uid that is no plain file name.
QString posterPath(const KXVersion& version);
// The same file's name alone (no folder is looked up); empty where posterPath is.
QString posterFileName(const KXVersion& version);
} // namespace KXVersionThumbnail

// True when a stored identifier can name a cache file: not empty, not "." or "..", and without
// "/" or NUL. Libraries come from elsewhere, so no stored uid may reach outside its folder.
bool kxIsCacheFileName(const QString& uid);
