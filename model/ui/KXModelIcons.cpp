/*
 * Supplies pictures for the interface: a status light for a video resource, a volume's icon at a
 * requested size and a theme icon for a file type. A volume's icon comes from the installed hook
 * or else from loadIcon(), which tries a PNG cache on disk, then the theme, then a drawn disk. The
 * two hooks are shared by the whole process under one mutex. Readers copy a hook under the lock
 * and call it after release, so a hook can call back into these functions without a deadlock.
 */
#include "model/ui/KXModelIcons.h"

#include "extensions/files/KUFileManagerBasics.h"
#include "logging/KULogger.h"
#include "model/KXModelLog.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPFormat.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/files/KUStatInfo.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <mutex>

namespace {
// The fallback disk below is drawn with coordinates made for this side, so a new value needs new
// coordinates too.
constexpr int kKXModelVolumeIconSide = 32;

// A static inside the function is built on first use, which also works when a hook is set during
// static initialisation.
std::mutex& kxModelIconHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared hook, so the mutex above must be held while it is read or
// assigned.
XMThumbnail::VolumeIconHook& kxModelIconHook()
{
    static XMThumbnail::VolumeIconHook hook;
    return hook;
}

XMThumbnail::StatusImageHook& kxModelStatusImageHook()
{
    static XMThumbnail::StatusImageHook hook;
    return hook;
}

// The theme's icon, else a plain drawn disk, so that an icon is always there.
QIcon kxModelThemeIcon(const QString& name)
{
    QIcon icon = QIcon::fromTheme(name);
    // A theme icon can be non-null and still offer no picture, so both conditions are tested.
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon;
    QPixmap pixmap(kKXModelVolumeIconSide, kKXModelVolumeIconSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x8a, 0x8f, 0x98));
    painter.setPen(QColor(0x4a, 0x4f, 0x58));
    // The half-pixel offsets put the one-pixel outline on pixel centres: it runs from 2.5 to 29.5
    // across and from 8.5 to 24.5 down, inside the 32 pixels.
    painter.drawRoundedRect(QRectF(2.5, 8.5, 27, 16), 3, 3);
    painter.setBrush(QColor(0x5c, 0xd6, 0x5c));
    painter.drawEllipse(QRectF(23, 19, 3, 3));
    // The painter must let go of the pixmap before the pixmap is passed on.
    painter.end();
    return QIcon(pixmap);
}

// Reduces an icon to a single pixmap. QIcon does not enlarge, so a source with only smaller
// pictures stays below 32 pixels.
QIcon kxModelSized(const QIcon& icon)
{
    return QIcon(icon.pixmap(QSize(kKXModelVolumeIconSide, kKXModelVolumeIconSide)));
}
} // namespace

namespace XMThumbnail {

// An empty hook brings back the built-in loading.
void setVolumeIconHook(VolumeIconHook hook)
{
    std::lock_guard<std::mutex> lock(kxModelIconHookMutex());
    kxModelIconHook() = std::move(hook);
}

// The order decides the result: a resource that is online but missing fails the first test and
// gets the warning. Null, or offline without being missing, gives off.
QString statusImageName(const KXVideoResourceRef& resource)
{
    if (resource && resource->isOnlineAndNotMissing())
        return QStringLiteral("mount_led_on");
    if (resource && resource->isMissing())
        return QStringLiteral("mount_led_warn");
    return QStringLiteral("mount_led_off");
}

void setStatusImageHook(StatusImageHook hook)
{
    std::lock_guard<std::mutex> lock(kxModelIconHookMutex());
    kxModelStatusImageHook() = std::move(hook);
}

QIcon statusImage(const KXVideoResourceRef& resource)
{
    // No resource means no picture at all, although statusImageName() would answer "off" for it.
    if (!resource)
        return QIcon();
    const QString name = statusImageName(resource);
    StatusImageHook hook;
    {
        std::lock_guard<std::mutex> lock(kxModelIconHookMutex());
        hook = kxModelStatusImageHook();
    }
    if (hook)
        return hook(name);
    constexpr int kKXModelStatusLightSide = 12;
    QPixmap light(kKXModelStatusLightSide, kKXModelStatusLightSide);
    light.fill(Qt::transparent);
    QPainter painter(&light);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour follows the name, so the drawn light and a hook's image rest on the same
    // decision.
    painter.setBrush(name == QLatin1String("mount_led_on")     ? QColor(0x3c, 0xc8, 0x3c)
                     : name == QLatin1String("mount_led_warn") ? QColor(0xf0, 0xa8, 0x1e)
                                                               : QColor(0x8c, 0x8c, 0x8c));
    painter.drawEllipse(QRectF(1, 1, kKXModelStatusLightSide - 2, kKXModelStatusLightSide - 2));
    painter.end();
    return QIcon(light);
}

// Without an identity or a mount path there is nothing to look up, and the icon is null. Later
// failures to recognise the disk still give a general disk icon, except when the cache folder
// cannot be created.
QIcon loadIcon(const KXVolumeRef& volume)
{
    if (!volume || volume->diskUuid().isEmpty() || volume->mountPath().isEmpty())
        return QIcon();
    const QString folder = KUPathUtility::volumeIconCachesFolder();
    if (!KUFileManagerBasics::directoryExistsAtPath(folder)) {
        KPError error;
        if (!KUFileManagerBasics::createDirectoryAtPath(folder, true, false, {}, &error)) {
            KU_LOG_FUNCTION(0, "error", KXModelLogModule,
                            kpFormat("Could not create directory at cache path %@ because of error: %@", folder,
                                     error.localizedDescription()));
            return QIcon();
        }
    }
    const QString cachePath = KUPathUtility::cacheImagePathWithVolumeUUID(volume->uid());
    const QFileInfo cached(cachePath);
    // A readable cached picture is returned before any look at the mounted disk, so it stays in
    // use until its file goes. An unreadable one falls through and is made again.
    if (cached.exists() && !cached.isDir()) {
        QPixmap pixmap;
        if (pixmap.load(cachePath, "PNG"))
            return QIcon(pixmap.scaled(kKXModelVolumeIconSide, kKXModelVolumeIconSide, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation));
    }
    // The stored mount path is tried first, then the default one, which helps when the disk has
    // been mounted elsewhere since.
    QString examined;
    if (KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(volume->mountPath()))
        examined = volume->mountPath();
    else if (KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(volume->defaultMountPath()))
        examined = volume->defaultMountPath();
    QIcon icon;
    if (!examined.isEmpty()) {
        KPError error;
        std::shared_ptr<KUStatInfo> info = KUStatInfo::statInfoForPath(examined, &error);
        // A different disk mounted at the same place never lends its icon.
        if (info && info->korvaneVolumeID() == volume->diskUuid()) {
            // The network test comes first, so a share is shown as a remote folder even if it also
            // counts as removable.
            const QString name = info->isNetworkShare()  ? QStringLiteral("folder-remote")
                                 : info->isRemovable() ? QStringLiteral("drive-removable-media")
                                                       : QStringLiteral("drive-harddisk");
            icon = kxModelSized(kxModelThemeIcon(name));
        }
    }
    if (!icon.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.pixmap(QSize(kKXModelVolumeIconSide, kKXModelVolumeIconSide)).toImage().save(&buffer, "PNG");
        // QSaveFile writes to a temporary file and replaces the target on commit, so a reader
        // never finds half a picture. A failed open or short write skips the commit and is only
        // logged; the caller still gets the icon.
        QSaveFile file(cachePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            KU_LOG_FUNCTION(0, "error", KXModelLogModule,
                            kpFormat("Could not write icon to cache path %@ because of error: %@", cachePath, file.errorString()));
        return icon;
    }
    // Reached when the disk is absent or is a different one. This general icon is not cached, so
    // the right one can still be found once the disk is back.
    return kxModelSized(kxModelThemeIcon(QStringLiteral("drive-harddisk")));
}

QPixmap volumeIconWithSize(const KXVolumeRef& volume, const QSize& size)
{
    VolumeIconHook hook;
    {
        std::lock_guard<std::mutex> lock(kxModelIconHookMutex());
        hook = kxModelIconHook();
    }
    // Either source may return a null icon; the result is then a transparent pixmap of the
    // requested size.
    const QIcon source = hook ? hook(volume) : loadIcon(volume);
    QPixmap out(size);
    out.fill(Qt::transparent);
    const QList<QSize> sizes = source.availableSizes();
    if (sizes.isEmpty())
        return out;
    for (const QSize& s : sizes)
        if (s == size)
            return source.pixmap(s);
    // Looks for the width that exceeds the request by the least: with 16, 32 and 64 on offer and
    // 24 wanted, 32 wins with an excess of 8. The first size stays if no later one is wider.
    QSize candidate = sizes.first();
    int excess = 100000;
    for (qsizetype i = 1; i < sizes.size(); ++i) {
        const int e = sizes.at(i).width() - size.width();
        if (e > 0 && e < excess) {
            candidate = sizes.at(i);
            excess = e;
        }
    }
    const QPixmap picture = source.pixmap(candidate);
    const double ratio = candidate.height() > 0 ? double(candidate.width()) / candidate.height() : 1.0;
    QSizeF drawn;
    // Fits the picture inside the target without distortion. A 32 by 32 picture in 48 by 24 has
    // ratio 1 against 2, so the height limits it: it is drawn 24 by 24, starting at x = 12. A
    // target height of 0 skips the division.
    if (size.height() > 0 && ratio >= double(size.width()) / size.height())
        drawn = QSizeF(size.width(), size.width() / ratio);
    else
        drawn = QSizeF(size.height() * ratio, size.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawPixmap(QRectF(qRound((size.width() - drawn.width()) * 0.5), qRound((size.height() - drawn.height()) * 0.5),
                              drawn.width(), drawn.height()),
                       picture, QRectF(picture.rect()));
    return out;
}

QIcon workspaceFileIcon(const QString& fileType)
{
    static const QMimeDatabase database;
    // Only the extension is matched, so no such file has to exist; fileType is passed without its
    // dot.
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("file.") + fileType, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // Falls back to the icon of the broader type. If the theme has neither, the result is null, as
    // no picture is drawn here.
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

} // namespace XMThumbnail
