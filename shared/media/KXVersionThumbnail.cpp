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

QString KXVersionThumbnail::posterPath(const KXVersion& version)
{
    const KXResourceOwnerRef owner = version.owner();
    if (!owner)
        return {};
    const QString uid = owner->uid();
    if (!kxIsCacheFileName(uid))
        return {};
    return QDir(KUPathUtility::thumbnailsFolder()).filePath(uid + QStringLiteral(".jpg"));
}
