#include "utilities/files/ui/KUPathIconCache.h"

#include "extensions/appkit/KUImageExtensions.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>

namespace {
constexpr int kIconSize = 16;
const QString kGenericFolderKey = QStringLiteral("generic-folder");
const QString kGenericDriveKey = QStringLiteral("generic-drive");
} // namespace

KUPathIconCache::KUPathIconCache() = default;
KUPathIconCache::~KUPathIconCache() = default;

KUPathIconCache& KUPathIconCache::shared()
{
    static KUPathIconCache cache;
    return cache;
}

QImage KUPathIconCache::volumeIcon(const QString& mountPath)
{
    if (!QFileInfo::exists(mountPath))
        return cached(kGenericDriveKey, QString(), Generic::Drive);
    return cached(QStringLiteral("volume:") + mountPath, mountPath);
}

QImage KUPathIconCache::folderIcon(const QString& folderPath)
{
    if (!QFileInfo::exists(folderPath))
        return cached(kGenericFolderKey, QString(), Generic::Folder);
    return cached(QStringLiteral("folder:") + folderPath, folderPath);
}

QImage KUPathIconCache::itemIcon(const QString& absolutePath, bool isDirectory)
{
    const QFileInfo info(absolutePath);
    if (info.isDir() || (isDirectory && !info.exists()))
        return info.exists() ? cached(QStringLiteral("folder:") + absolutePath, absolutePath)
                             : cached(kGenericFolderKey, QString(), Generic::Folder);
    // Files look alike by their kind, which the workspace reads from the extension.
    return cached(QStringLiteral("file:") + info.suffix().toLower(), absolutePath);
}

void KUPathIconCache::clear()
{
    mIcons.clear();
    mLookups = 0;
}

QImage KUPathIconCache::workspaceIcon(const QString& path, Generic generic)
{
    static const QFileIconProvider provider;
    const QIcon icon = !path.isEmpty()                ? provider.icon(QFileInfo(path))
                       : generic == Generic::Drive ? provider.icon(QFileIconProvider::Drive)
                                                   : provider.icon(QFileIconProvider::Folder);
    return icon.pixmap(kIconSize, kIconSize).toImage();
}

QImage KUPathIconCache::cached(const QString& key, const QString& path, Generic generic)
{
    if (const auto found = mIcons.constFind(key); found != mIcons.constEnd())
        return *found;
    ++mLookups;
    QImage image = KUImageExtensions::miniatureIcon(workspaceIcon(path, generic));
    if (image.isNull()) {
        // A theme without that icon: an empty square keeps the label's layout.
        image = QImage(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    mIcons.insert(key, image);
    return image;
}
