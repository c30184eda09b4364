/*
 * Supplies small icons for volumes, folders and files and keeps each one in a hash, so that
 * repeated requests do not reach the icon provider. A request goes through remembered(), which
 * calls lookUp() or generic() on a miss; lookUp() counts the access, scales the icon and fills in
 * an empty image if there is none. There is no locking, so the shared instance relies on use from
 * one thread.
 */
#include "utilities/files/ui/KUPathIconCache.h"

#include "extensions/appkit/KUImageExtensions.h"
#include "utilities/files/KUPath.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>

namespace {
constexpr int kIconSize = 16;
} // namespace

KUPathIconCache::KUPathIconCache() = default;
KUPathIconCache::~KUPathIconCache() = default;

KUPathIconCache& KUPathIconCache::shared()
{
    static KUPathIconCache cache;
    return cache;
}

// Every answer is kept under its path, so that a label looks at the file system only for a
// path it has not seen.
QImage KUPathIconCache::volumeIcon(const QString& mountPath)
{
    return remembered(mVolumeIcons, mountPath, [&] {
        // The generic image is stored under the path as well, so a volume that appears later keeps
        // the drive image until clear() is called.
        return QFileInfo::exists(mountPath) ? lookUp(mountPath, Generic::None) : generic(Generic::Drive);
    });
}

QImage KUPathIconCache::folderIcon(const QString& folderPath)
{
    return remembered(mFolderIcons, folderPath, [&] {
        return QFileInfo::exists(folderPath) ? lookUp(folderPath, Generic::None) : generic(Generic::Folder);
    });
}

QImage KUPathIconCache::itemIcon(const KUPath& path)
{
    if (path.isDirectory())
        return folderIcon(path.absoluteFilePath());
    // Files look alike by their kind, which the workspace reads from the extension.
    const QString& name = path.relativeFilePath();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character of the file name: "a/Clip.MOV" gives "mov",
    // while ".profile" and "dir.d/file" give an empty suffix. All files without a suffix therefore
    // share one icon.
    const QString suffix = dot > name.lastIndexOf(QLatin1Char('/')) + 1 ? name.mid(dot + 1).toLower() : QString();
    return remembered(mFileIcons, suffix, [&] { return lookUp(path.absoluteFilePath(), Generic::None); });
}

void KUPathIconCache::clear()
{
    mVolumeIcons.clear();
    mFolderIcons.clear();
    mFileIcons.clear();
    mGenericFolder = QImage();
    mGenericDrive = QImage();
    // The count restarts with the empty cache, so lookupCount() covers the time since the last
    // clear().
    mLookups = 0;
}

QImage KUPathIconCache::workspaceIcon(const QString& path, Generic generic)
{
    static const QFileIconProvider provider;
    // The kind matters only for an empty path, and anything but Drive then gives the folder icon.
    const QIcon icon = !path.isEmpty()             ? provider.icon(QFileInfo(path))
                       : generic == Generic::Drive ? provider.icon(QFileIconProvider::Drive)
                                                   : provider.icon(QFileIconProvider::Folder);
    return icon.pixmap(kIconSize, kIconSize).toImage();
}

QImage KUPathIconCache::remembered(QHash<QString, QImage>& icons, const QString& key, const std::function<QImage()>& make)
{
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    // The image is made before the hash is changed, and whatever comes back is stored, so a
    // missing icon is not looked up again.
    const QImage image = make();
    icons.insert(key, image);
    return image;
}

QImage KUPathIconCache::generic(Generic kind)
{
    QImage& image = kind == Generic::Drive ? mGenericDrive : mGenericFolder;
    // A null image means not looked up yet. As lookUp() replaces a null result by a transparent
    // square, each generic kind is fetched once until clear().
    if (image.isNull())
        image = lookUp(QString(), kind);
    return image;
}

QImage KUPathIconCache::lookUp(const QString& path, Generic generic)
{
    ++mLookups;
    QImage image = KUImageExtensions::miniatureIcon(workspaceIcon(path, generic));
    if (image.isNull()) {
        // A theme without that icon: an empty square keeps the label's layout.
        image = QImage(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}
