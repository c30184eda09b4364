/*
 * Ties a version's poster to two stores with different keys: a JPEG file named after the owner's
 * uid, which the owner's versions share, and a cache entry under the version's own uid. File names
 * pass one check, and an empty string stands for no usable name. The last two helpers encode an
 * image and write the bytes; a failed encoding gives empty data, which the writer refuses.
 */
#include "shared/media/KXVersionThumbnail.h"

#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "shared/media/KXItemCache.h"
#include "utilities/files/KUPathUtility.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

bool kxIsCacheFileName(const QString& uid)
{
    // A slash would move the file to another folder, so "a/b" is refused, while "a.b" passes and
    // becomes "a.b.jpg".
    return !uid.isEmpty() && uid != QLatin1String(".") && uid != QLatin1String("..") && !uid.contains(QLatin1Char('/')) &&
           !uid.contains(QChar(u'\0'));
}

QString kxThumbnailFilePath(const QString& uid)
{
    return kxIsCacheFileName(uid) ? QDir(KUPathUtility::thumbnailsFolder()).filePath(uid + QStringLiteral(".jpg")) : QString();
}

QString KXVersionThumbnail::posterFileName(const KXVersion& version)
{
    const KXResourceOwnerRef owner = version.owner();
    if (!owner)
        return {};
    const QString uid = owner->uid();
    if (!kxIsCacheFileName(uid))
        return {};
    return uid + QStringLiteral(".jpg");
}

QString KXVersionThumbnail::posterPath(const KXVersion& version)
{
    const KXResourceOwnerRef owner = version.owner();
    return owner ? kxThumbnailFilePath(owner->uid()) : QString();
}

std::shared_ptr<KXItemCache> KXVersionThumbnail::thumbnailCache()
{
    return KXCacheManager::sharedManager().itemCacheWithName(KXThumbnailCacheName, true);
}

void KXVersionThumbnail::clearThumbnailCache(const KXVersion& version)
{
    thumbnailCache()->clearCacheForKey(version.uid());
}

void KXVersionThumbnail::fetchNewThumbnail(KXVersion& version)
{
    version.willChangeValueForKey(QStringLiteral("poster"));
    // Dropped between the two notifications, so that an observer reading the poster on the second
    // one does not get the old entry.
    clearThumbnailCache(version);
    version.didChangeValueForKey(QStringLiteral("poster"));
}

QByteArray kxJpegData(const QImage& image, float quality)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "jpeg");
    // 0.85 becomes 85, and 1.2 is held at 100.
    writer.setQuality(std::clamp(int(std::lround(double(quality) * 100)), 0, 100));
    return buffer.open(QIODevice::WriteOnly) && writer.write(image.convertToFormat(QImage::Format_RGB32)) ? data
                                                                                                          : QByteArray();
}

bool kxWriteFileAtomically(const QString& path, const QByteArray& data)
{
    if (path.isEmpty() || data.isEmpty())
        return false;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so after a failed or short write the earlier
    // file is still there.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}
