#pragma once

#include "model/KXModelForward.h"
#include "shared/media/ui/KXPoster.h"

#include <QByteArray>

// KXVersion(KXThumbnail): the poster a version shows, read back through the poster cache. A
// video version shows its owner's poster file through its own colour filter (the colour role's
// filter at output mode 2), rendered at its first draw: until then a cached poster holds the
// file's bytes and the filter, afterwards only its 8-bit picture. Without a file a video version
// shows the placeholder (240 pixels on its longer side), another version its file's icon. Any
// thread holding the version's context; changes of "poster" are announced on the calling
// thread.
namespace KXVersionPoster {
// The cached poster (a placeholder is built again), else one built and cached.
KXPoster poster(const KXVersionRef& version);
// The same without storing what was built (a cached poster is still used).
KXPoster posterWithoutCachingResult(const KXVersionRef& version);
KXPoster posterAndCacheResult(const KXVersionRef& version, bool store);

// The placeholder image, "unknown_poster.jpg" of the library's resources (null when missing),
// and the placeholder poster: that image with its longer side 240 pixels.
QImage placeholderImage();
KXPoster placeholderPoster();
// The icon of a file kind, 128 pixels: the desktop's icon of the file when the path names one,
// else of its extension's type; a drawn document with the extension where the theme has none
// or off the main thread (icons are made on the main thread only).
QImage fileIcon(const QString& path);
} // namespace KXVersionPoster
