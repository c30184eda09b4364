#include "model/ui/XMFolderImages.h"

#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXModelLog.h"
#include "model/KXProductionInfo.h"
#include "model/ui/XMImageFactory.h"

#include <QFileInfo>

namespace XMFolderImages {

QString folderImageName(const KXFolder& folder, const QSizeF& size, bool tintedBlack)
{
    const QString base = folder.folderImageName();
    if (base.isEmpty())
        return {};
    return base + (tintedBlack ? QStringLiteral("_black") : QStringLiteral("_white")) +
           (size.width() <= 26 ? QStringLiteral("_20px") : QStringLiteral("_26px"));
}

QImage folderImageWithSize(const KXFolder& folder, const QSizeF& size, bool tintedBlack)
{
    const QString name = folderImageName(folder, size, tintedBlack);
    return name.isEmpty() ? QImage() : XMImageFactory::imageNamed(name);
}

QImage folderImage(const KXFolder& folder)
{
    const QString base = folder.folderImageName();
    const bool large = base == kLibraryIconProject || base == kLibraryIconJobs || base == kLibraryIconGlobalVolumes;
    const QString name = base + (large ? QStringLiteral("_white_26px") : QStringLiteral("_white_20px"));
    const QImage image = base.isEmpty() ? QImage() : XMImageFactory::imageNamed(name);
    if (image.isNull()) {
        KU_LOG_FUNCTION(0, "error", KXModelLogModule, QStringLiteral("Could not find image with name %1").arg(name));
        return {};
    }
    return image.copy();
}

QImage logo(const KXProductionInfo& info)
{
    const QString name = info.posterFilename();
    if (name.isEmpty())
        return {};
    if (XMImageFactory::isImageRegistered(name))
        return XMImageFactory::imageNamed(name);
    // A missing file is told without a read: a failed read asks every image plugin, loading
    // them all.
    const QString path = info.logoPath();
    if (!QFileInfo::exists(path))
        return {};
    QImage image(path);
    if (image.isNull())
        return {};
    XMImageFactory::registerImage(name, image);
    return image;
}

} // namespace XMFolderImages
