#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class KXItemCache;
class QImage;
class KXVersion;

// The item cache of the versions' finished posters, keyed by version uid.
inline const QString KXThumbnailCacheName = QStringLiteral("com.korvane.cache.thumbnail");

// KXVersion(KXThumbnail): where the library keeps a version's poster image, and its cache entry.
namespace KXVersionThumbnail {
// The owner's uid with the extension "jpg" in the thumbnails folder; empty without an owner or
// for a uid that is no plain file name.
QString posterPath(const KXVersion& version);
// The same file's name alone (no folder is looked up); empty where posterPath is.
QString posterFileName(const KXVersion& version);

// The poster cache, created when missing.
std::shared_ptr<KXItemCache> thumbnailCache();
// Removes the version's entry from the poster cache.
void clearThumbnailCache(const KXVersion& version);
// clearThumbnailCache inside a change of the key "poster" (announced on the calling thread), so
// that bound views ask for the poster again.
void fetchNewThumbnail(KXVersion& version);
} // namespace KXVersionThumbnail

// True when a stored identifier can name a cache file: not empty, not "." or "..", and without
// "/" or NUL. Libraries come from elsewhere, so no stored uid may reach outside its folder.
bool kxIsCacheFileName(const QString& uid);
// The file "<uid>.jpg" in the thumbnails folder; empty for a uid kxIsCacheFileName refuses.
QString kxThumbnailFilePath(const QString& uid);

// JPEG data at the quality (0 to 1, the writer's quality times 100; libjpeg's tables), the
// picture over black where it is transparent; empty for a null image.
QByteArray kxJpegData(const QImage& image, float quality);
// Writes under a temporary name in the file's folder and renames, so that a failure leaves
// nothing behind; false then, or for an empty path or empty data.
bool kxWriteFileAtomically(const QString& path, const QByteArray& data);
