#include "shared/media/KXVersionThumbnail.h"

#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>

bool kxIsCacheFileName(const QString& uid)
{
    return !uid.isEmpty() && uid != QLatin1String(".") && uid != QLatin1String("..") && !uid.contains(QLatin1Char('/')) &&
           !uid.contains(QChar(u'\0'));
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
    const QString name = posterFileName(version);
    return name.isEmpty() ? QString() : QDir(KUPathUtility::thumbnailsFolder()).filePath(name);
}
