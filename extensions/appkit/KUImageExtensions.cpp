/*
 * Keeps a process-wide table of named images and makes new images from given ones by loading,
 * encoding, resizing and tinting. A lookup by name tries the table first, then the bundle, and
 * stores what it loads, so that later calls share the same pixels. The table is reached only under
 * its mutex, while file reading happens outside it. The drawing functions paint into a fresh
 * premultiplied image and leave their argument as it was. Tinting works pixel by pixel with the
 * luminosity helpers, which expect components that are not premultiplied.
 */
#include "extensions/appkit/KUImageExtensions.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPColor.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <cmath>

namespace {

// The hash never holds a null image: a null one is removed or not inserted. A null result from a
// lookup therefore means that the name is absent.
struct KUNamedImages
{
    QMutex mutex;
    QHash<QString, QImage> images;
};

KUNamedImages& namedImages()
{
    // A function-local static is built on first use, and the language makes that first use
    // thread-safe.
    static KUNamedImages registry;
    return registry;
}

// Rounds to whole pixels and turns negative sides into 0: 16.5 × -3 becomes 17 × 0.
QSize pixelSize(const QSizeF& size)
{
    return QSize(std::max(0, int(std::lround(size.width()))), std::max(0, int(std::lround(size.height()))));
}

QImage transparentImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be filled before anything is drawn over
    // it.
    image.fill(Qt::transparent);
    return image;
}

// A negative quality leaves the writer's own default. A failed write gives empty data, not the
// bytes written so far.
QByteArray encoded(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return data;
}

// The W3C compositing luminosity: Lum, ClipColor and SetLum on unpremultiplied components.
struct KURGB
{
    double r, g, b;
};

double lum(const KURGB& c)
{
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// Pulls the components back into 0 to 1 by shrinking their distance from the luminosity, which
// stays the same. For (0.5755, 0.8255, 1.2755) with luminosity 0.8 the factor is 0.2 / 0.4755,
// giving about (0.706, 0.811, 1). Shifting a colour that was in range leaves a spread of at most
// 1, so only one of the two steps applies to it.
KURGB clipColor(KURGB c)
{
    const double l = lum(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    if (n < 0 && l - n > 0)
        c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    if (x > 1 && x - l > 0)
        c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}

// Adding the same amount to each component moves the luminosity by that amount, because the three
// weights add up to 1.
KURGB setLum(const KURGB& c, double l)
{
    const double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

} // namespace

QImage KUImageExtensions::registeredImageNamed(const QString& name)
{
    KUNamedImages& registry = namedImages();
    QMutexLocker lock(&registry.mutex);
    return registry.images.value(name);
}

void KUImageExtensions::setRegisteredImage(const QString& name, const QImage& image)
{
    KUNamedImages& registry = namedImages();
    QMutexLocker lock(&registry.mutex);
    if (image.isNull())
        registry.images.remove(name);
    else
        registry.images.insert(name, image);
}

QImage KUImageExtensions::imageNamed(const QString& name, const KPBundle* bundleForClass)
{
    // This call takes and releases the lock itself. The mutex is not recursive, so it must not be
    // held here.
    if (const QImage registered = registeredImageNamed(name); !registered.isNull())
        return registered;
    if (!bundleForClass || name.isEmpty())
        return {};
    for (const QString& type : {QString(), QStringLiteral("png"), QStringLiteral("jpg")}) {
        const QString path = bundleForClass->pathForResource(name, type);
        if (path.isEmpty())
            continue;
        QImage image(path);
        // The first file found decides: if it cannot be read the search ends, without trying the
        // next type.
        if (image.isNull())
            return {};
        KUNamedImages& registry = namedImages();
        QMutexLocker lock(&registry.mutex);
        // Another thread may have registered the name meanwhile: the first image stays.
        return *registry.images.insert(name, registry.images.value(name, image));
    }
    return {};
}

QImage KUImageExtensions::imageWithFileName(const KPBundle* bundle, const QString& name)
{
    if (!bundle || name.isEmpty())
        return {};
    for (const char* type : {"", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp"}) {
        const QString path = bundle->pathForResource(name, QString::fromLatin1(type));
        // A folder that happens to carry the name is passed over.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        return imageWithContentsOfFile(path);
    }
    return {};
}

QImage KUImageExtensions::imageWithContentsOfFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        if (const QImage image = reader.read(); !image.isNull())
            return image;
    }
    return QImage(path);
}

QImage KUImageExtensions::miniatureIcon(const QImage& image)
{
    return imageWithSize(image, QSizeF(16, 16));
}

QByteArray KUImageExtensions::pngData(const QImage& image)
{
    return encoded(image, "png", -1);
}

QByteArray KUImageExtensions::jpegDataWithQuality(const QImage& image, float quality)
{
    // 0.75 becomes 75 and 1.7 becomes 100. The lower bound of 0 also keeps a negative factor from
    // being taken as "use the default".
    return encoded(image, "jpeg", std::clamp(int(std::lround(double(quality) * 100)), 0, 100));
}

QImage KUImageExtensions::imageWithSize(const QImage& image, const QSizeF& size, bool alwaysResample)
{
    const QSize target = pixelSize(size);
    if (!alwaysResample && image.size() == target)
        return image;
    QImage result = transparentImage(target);
    // A null image still gives a transparent image of the size asked for; a target without area
    // has nothing to paint on.
    if (image.isNull() || target.isEmpty())
        return result;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(target)), image, QRectF(image.rect()));
    return result;
}

QImage KUImageExtensions::printerIcon()
{
    return {};
}

// Takes the smaller of the two factors so that both sides fit. An image of 400 × 200 in 100 × 100
// has factors 0.25 and 0.5, so it becomes 100 × 50 at y = (100 - 50) / 2 = 25. Equal factors leave
// no slack and the origin at (0, 0).
QRectF KUImageExtensions::proportionalScalingRect(const QSizeF& imageSize, const QSizeF& targetSize)
{
    const float width = float(imageSize.width());
    const float height = float(imageSize.height());
    const float targetWidth = float(targetSize.width());
    const float targetHeight = float(targetSize.height());
    float scaledWidth = targetWidth;
    float scaledHeight = targetHeight;
    float x = 0, y = 0;
    if (imageSize != targetSize) {
        const float widthFactor = targetWidth / width;
        const float heightFactor = targetHeight / height;
        const float scaleFactor = widthFactor < heightFactor ? widthFactor : heightFactor;
        scaledWidth = width * scaleFactor;
        scaledHeight = height * scaleFactor;
        if (widthFactor < heightFactor)
            y = (targetHeight - scaledHeight) * 0.5f;
        else if (widthFactor > heightFactor)
            x = (targetWidth - scaledWidth) * 0.5f;
    }
    return QRectF(x, y, scaledWidth, scaledHeight);
}

QImage KUImageExtensions::imageByScalingProportionallyToSize(const QImage& image, const QSizeF& size)
{
    if (image.isNull())
        return {};
    QImage result = transparentImage(pixelSize(size));
    QPainter painter(&result);
    painter.drawImage(proportionalScalingRect(QSizeF(image.size()), size), image, QRectF(image.rect()));
    return result;
}

QImage KUImageExtensions::imageByTintingWithColor(const QImage& image, const KPColor& color)
{
    if (image.isNull())
        return {};
    // The receiver over the working rectangle, twice its size.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto tintByte = [](float c) { return int(std::lround(std::clamp(double(c), 0.0, 1.0) * 255)); };
    const int tintBytes[3] = {tintByte(color.red), tintByte(color.green), tintByte(color.blue)};
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const double mask = qAlpha(in[x]) / 255.0;
            // Nothing is visible here, and the divisions by the mask below need it above zero.
            if (mask <= 0) {
                out[x] = 0;
                continue;
            }
            // The backdrop is the tint filled through the receiver's alpha as a mask into the
            // new 8-bit bitmap; the receiver is drawn over it in the luminosity blend, clipped
            // by the same mask.
            const KURGB cs{qRed(in[x]) / 255.0 / mask, qGreen(in[x]) / 255.0 / mask, qBlue(in[x]) / 255.0 / mask};
            // Repeats the rounding of an 8-bit premultiplied store: a tint byte of 51 at alpha 128
            // is kept as 26 and reads back as 26 / 128 = 0.203, not 0.2.
            auto stored = [&](int c) { return std::lround(c * qAlpha(in[x]) / 255.0) / 255.0 / mask; };
            const KURGB cb{stored(tintBytes[0]), stored(tintBytes[1]), stored(tintBytes[2])};
            const KURGB blended = setLum(cb, lum(cs));
            const double ab = mask;
            // The receiver's alpha counts twice, once as its own and once as the clip. At a mask
            // of 0.5 this is 0.25, and the final alpha is 0.25 + 0.5 * 0.75 = 0.625.
            const double as = mask * mask;
            // The three weights add up to the final alpha, so the sum is already premultiplied, as
            // the result's format requires. For an opaque pixel only the blended colour remains.
            auto channel = [&](double s, double b, double bl) { return as * (1 - ab) * s + as * ab * bl + (1 - as) * ab * b; };
            const double alpha = as + ab * (1 - as);
            auto byte = [](double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); };
            out[x] = qRgba(byte(channel(cs.r, cb.r, blended.r)), byte(channel(cs.g, cb.g, blended.g)),
                           byte(channel(cs.b, cb.b, blended.b)), byte(alpha));
        }
    }
    return result;
}

QSizeF CGImageGetSize(const QImage& image)
{
    return QSizeF(image.width(), image.height());
}

QRectF CGImageGetRect(const QImage& image)
{
    return QRectF(QPointF(0, 0), CGImageGetSize(image));
}
