/*
 * Finds or builds the poster of a version. A lookup tries the shared cache first, then the poster
 * file, and finally a fallback: the placeholder for video versions, a file type icon for the
 * others. Poster files become recipes that are decoded only when first drawn; for video the
 * grade's filter and the colour conversion are chained onto the recipe. The result is stored under
 * the version's uid only when the caller asks for it, and stored copies share their rendering with
 * the handles already given out.
 */
#include "shared/media/ui/KXVersionPoster.h"

#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "platform/quicklook/KPQuickLook.h"
#include "shared/media/KXColorFilterProviding.h"
#include "shared/media/KXItemCache.h"
#include "shared/media/KXVersionThumbnail.h"
#include "ui/kit/KILazyCIImageRep.h"
#include "utilities/colour/KUColorSpaceController.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QBuffer>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <cmath>

namespace {

constexpr int kKXPreviewImageOutputMode = 2;
// Poster files are small JPEGs; anything larger is not read.
constexpr qint64 kKXMaximumPosterFileBytes = qint64(64) << 20;

// The colour role's filter of a video version for preview images, its parameters set.
std::shared_ptr<KPFilter> kxPreviewColorFilter(const KXVideoVersionRef& version)
{
    const KPObjectRef provider = KUExtensionRegistry::sharedInstanceForRole(KXColorFilterProviderRole);
    auto* providing = dynamic_cast<KXColorFilterProviding*>(provider.get());
    std::shared_ptr<KPFilter> filter =
        providing ? providing->filterForVideoVersion(version, kKXPreviewImageOutputMode) : nullptr;
    // This also covers a missing provider, so providing can be used without a test below.
    if (!filter)
        return nullptr;
    const QVariantMap parameters = providing->filterParametersForVideoVersion(version, kKXPreviewImageOutputMode);
    const QStringList keys = filter->inputKeys();
    // Parameters the filter does not declare as inputs are dropped, so the provider may return
    // more than this filter takes.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (keys.contains(it.key()))
            filter->setValueForKey(it.value(), it.key());
    return filter;
}

// Undoes the sRGB curve for one component in 0 to 1: the byte 128, about 0.502, becomes about
// 0.216. Values up to 0.04045 lie on the straight part of the curve.
float kxSrgbToLinear(float value)
{
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

// The poster file as a recipe that decodes its bytes at the first render: straight 8-bit RGBA,
// or for linear input (the rendering layer wrote linear values under the sRGB curve) float
// RGBA decoded back to linear. Null for a file that is too large, not a picture, or whose size
// Qt's allocation limit refuses.
std::shared_ptr<KPImage> kxPosterFileImage(const QString& path, bool linear,
                                           const std::shared_ptr<const KPColorSpace>& colorSpace)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > kKXMaximumPosterFileBytes)
        return nullptr;
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size is asked of the reader before any pixels are decoded, so an oversized picture is
    // refused cheaply. The product is formed in 64 bits because two large int sides could
    // overflow.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > KPQuickLook::maximumPixels)
        return nullptr;
    const int width = size.width();
    const int height = size.height();
    // The lambda owns the bytes and the dimensions, so a later render neither reopens the file nor
    // notices that it was replaced or deleted.
    auto decode = [bytes, width, height, linear]() -> QByteArray {
        QImage image = QImage::fromData(bytes);
        // The recipe has already announced its size, so the decoded pixels must match it. A failed
        // decode gives an image of size 0x0 and ends here as well, with no bytes.
        if (image.size() != QSize(width, height))
            return {};
        image = image.convertToFormat(QImage::Format_RGBA8888);
        // Four bytes per pixel leave no padding at the end of a row, so the whole buffer matches
        // the stride of width * 4 declared below.
        if (!linear)
            return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        QByteArray pixels(qsizetype(width) * height * 16, Qt::Uninitialized);
        float* out = reinterpret_cast<float*>(pixels.data());
        for (int y = 0; y < height; ++y) {
            const uchar* row = image.constScanLine(y);
            // Each fourth component is alpha, which carries no curve and is only scaled to 0 to 1.
            for (int x = 0; x < width * 4; ++x)
                *out++ = (x % 4 == 3) ? row[x] / 255.0f : kxSrgbToLinear(row[x] / 255.0f);
        }
        return pixels;
    };
    return linear ? KPImage::imageWithBitmapProvider(decode, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf,
                                                     colorSpace)
                  : KPImage::imageWithBitmapProvider(decode, width, height, qsizetype(width) * 4, KPPixelFormat::RGBA8,
                                                     colorSpace);
}

KXPoster kxPosterOfRecipe(const std::shared_ptr<KPImage>& image, const std::shared_ptr<const KPColorSpace>& working,
                          const std::shared_ptr<const KPColorSpace>& display = nullptr)
{
    auto representation = KILazyCIImageRep::withImage(image, working, display);
    if (!representation)
        return {};
    representation->setDiscardsImageAfterRendering(true);
    return KXPoster(std::move(representation));
}

KXPoster kxVideoPoster(const KXVideoVersionRef& version, const QString& path)
{
    const KXVideoClipRef clip = version->videoClip();
    const auto device =
        clip ? KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(clip->importPluginIdentifier()) : nullptr;
    const bool linear = device && device->inputIsInLinearColorSpace();
    KUColorSpaceController& spaces = KUColorSpaceController::sharedController();
    // The colour space has to agree with the decoding: linear input had its curve removed and is
    // tagged as linear RGB, while other input keeps its encoded values and is tagged Rec. 709. A
    // version without clip or known device counts as not linear.
    std::shared_ptr<KPImage> image =
        kxPosterFileImage(path, linear, linear ? spaces.rgbLinearColorSpace() : spaces.rec709ColorSpace());
    if (!image)
        return {};
    if (const std::shared_ptr<KPFilter> filter = kxPreviewColorFilter(version)) {
        filter->setValueForKey(QVariant::fromValue(KPObjectRef(image)), kKPFilterInputImageKey);
        image = kpObjectFromValue<KPImage>(filter->valueForKey(kKPFilterOutputImageKey));
        // A filter without output gives a null poster, which the caller replaces with the
        // placeholder; the ungraded frame is not shown instead.
        if (!image)
            return {};
    }
    // The file keeps the ungraded frame; the conversion to the display's encoding (Rec. 709) is made here, when the
    // poster is drawn, after the grade and never into the file.
    return kxPosterOfRecipe(image, linear ? spaces.proPhotoLinearColorSpace() : spaces.rec709ColorSpace(),
                            spaces.rec709ColorSpace());
}

// The icon of another version: its owner's primary online resource, else the type of any one
// of its resources.
KXPoster kxFileIconPoster(const KXVersion& version)
{
    const KXResourceOwnerRef owner = version.owner();
    if (!owner)
        return {};
    if (const KXVideoResourceRef primary = owner->primaryOnlineResource())
        return KXPoster::withImage(KXVersionPoster::fileIcon(primary->absolutePath()));
    // Only the suffix matters here: a relative path "clips/a.mov" is looked up as "file.mov".
    // Resources that are not video are skipped.
    for (const KXFileResourceRef& resource : owner->resources())
        if (const auto video = std::dynamic_pointer_cast<KXVideoResource>(resource))
            return KXPoster::withImage(
                KXVersionPoster::fileIcon(QStringLiteral("file.") + QFileInfo(video->relativePath()).suffix()));
    return {};
}

QImage kxDrawnDocumentIcon(const QString& suffix)
{
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 3));
    painter.setBrush(QColor(245, 245, 245));
    painter.drawPolygon(QPolygonF({QPointF(24, 8), QPointF(84, 8), QPointF(104, 28), QPointF(104, 120), QPointF(24, 120)}));
    painter.drawLine(QPointF(84, 8), QPointF(84, 28));
    painter.drawLine(QPointF(84, 28), QPointF(104, 28));
    if (!suffix.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(22);
        font.setBold(true);
        painter.setFont(font);
        // The text box spans the page's width, and longer suffixes are cut: "jpeg2000" is drawn as
        // "JPEG2".
        painter.drawText(QRectF(24, 60, 80, 40), Qt::AlignCenter, suffix.left(5).toUpper());
    }
    return icon;
}

} // namespace

QImage KXVersionPoster::fileIcon(const QString& path)
{
    const QFileInfo info(path);
    // Theme icons go through QPixmap, which belongs to the GUI thread, so other threads go
    // straight to the drawn icon.
    if (KPMainThread::isMainThread()) {
        QIcon icon;
        if (info.exists()) {
            QFileIconProvider provider;
            icon = provider.icon(info);
        }
        // The type is matched by the name's extension alone, so this works for paths that name no
        // file.
        if (icon.isNull()) {
            const QMimeType type = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
            icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        }
        const QImage image = icon.isNull() ? QImage() : icon.pixmap(128, 128).toImage();
        if (!image.isNull())
            return image;
    }
    return kxDrawnDocumentIcon(info.suffix());
}

QImage KXVersionPoster::placeholderImage()
{
    static const QImage image(QStringLiteral(":/shared/media/unknown_poster.jpg"));
    return image;
}

KXPoster KXVersionPoster::placeholderPoster()
{
    // Scaled and copied into its representation once: every version without a poster file
    // asks for it, and the handles share the one picture.
    static const KXPoster* placeholder = [] {
        const QImage image = placeholderImage();
        // A resource that fails to load is remembered as a null poster for the rest of the
        // process.
        if (image.isNull())
            return new KXPoster;
        // The longer side becomes 240 and the other follows the aspect ratio: 1280x720 gives
        // 240x135, 400x600 gives 160x240. The minimum of 1 keeps a very narrow picture from
        // rounding to an empty size.
        const QSize size = image.width() >= image.height()
                               ? QSize(240, std::max(1, int(std::lround(240.0 * image.height() / image.width()))))
                               : QSize(std::max(1, int(std::lround(240.0 * image.width() / image.height()))), 240);
        return new KXPoster(KXPoster::withImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                                KXPlaceholderPosterName));
    }();
    return *placeholder;
}

KXPoster KXVersionPoster::poster(const KXVersionRef& version)
{
    return posterAndCacheResult(version, true);
}

KXPoster KXVersionPoster::posterWithoutCachingResult(const KXVersionRef& version)
{
    return posterAndCacheResult(version, false);
}

KXPoster KXVersionPoster::posterAndCacheResult(const KXVersionRef& version, bool store)
{
    if (!version)
        return {};
    const std::shared_ptr<KXItemCache> cache = KXVersionThumbnail::thumbnailCache();
    const QString uid = version->uid();
    const QVariant cached = cache->valueForKey(uid);
    if (cached.canConvert<KXPoster>()) {
        const KXPoster poster = cached.value<KXPoster>();
        // A cached placeholder counts as a miss, so a poster file that appears later is picked up
        // by the next call. File icons carry no such name and are returned from the cache like
        // posters made from files.
        if (!poster.isNull() && !poster.isPlaceholder())
            return poster;
    }
    // Built outside the cache's lock: two threads may build one poster twice.
    const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
    KXPoster poster;
    const QString path = KXVersionThumbnail::posterPath(*version);
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        if (video)
            poster = kxVideoPoster(video, path);
        else
            poster = kxPosterOfRecipe(kxPosterFileImage(path, false, nullptr), nullptr);
    }
    // Reached both when there is no file and when the file could not be turned into a poster.
    if (poster.isNull())
        poster = video ? placeholderPoster() : kxFileIconPoster(*version);
    // What is stored is usually still unrendered; the first draw through any copy renders it for
    // all. A null poster is written as an invalid QVariant, which the check above does not accept
    // as a hit.
    if (store)
        cache->setValueForKey(poster.isNull() ? QVariant() : QVariant::fromValue(poster), uid);
    return poster;
}
