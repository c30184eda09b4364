#include "shared/media/KXVersionThumbnail.h"

#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "shared/media/KXItemCache.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>

bool kxIsCacheFileName(const QString& uid)
{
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
    clearThumbnailCache(version);
    version.didChangeValueForKey(QStringLiteral("poster"));
}
