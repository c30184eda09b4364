/*
 * Looks images up in the kit's bundle and hands them out as pixmaps. bundleImage keeps a cache of
 * its own, while namedImage asks KUImageExtensions and converts the result again on each call.
 */
#include "ui/kit/KIKitImages.h"

#include "extensions/appkit/KUImageExtensions.h"
#include "platform/core/KPBundle.h"

#include <QHash>
#include <QImage>

namespace {

const KPBundle* kitImagesBundle()
{
    return KPBundle::bundleNamed(QStringLiteral("KorvaneUserInterface"));
}

} // namespace

QPixmap KIKitImages::bundleImage(const QString& name)
{
    static QHash<QString, QPixmap> images;
    const auto found = images.constFind(name);
    if (found != images.constEnd())
        return *found;
    const QImage image = KUImageExtensions::imageWithFileName(kitImagesBundle(), name);
    const QPixmap pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    // A null result is stored too, so a name not found the first time stays null without another
    // lookup.
    images.insert(name, pixmap);
    return pixmap;
}

QPixmap KIKitImages::namedImage(const QString& name)
{
    const QImage image = KUImageExtensions::imageNamed(name, kitImagesBundle());
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}
