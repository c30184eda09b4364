/*
 * Finds artwork images and property lists by name and draws pixmaps in one, three or nine parts. A
 * lookup goes from images already registered to SVG files and then to the platform's lookup, and
 * ends as a pixmap whose device pixel ratio relates pixels to points. The drawing functions reject
 * null images and empty rectangles, set the operation and opacity through a scoped object, then
 * let Qt stretch the parts between the caps. Registered images and a table of turned pixmaps are
 * shared between calls, which spares repeated rasterising and turning.
 */
#include "ui/kit/KIArtworkImage.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPPropertyList.h"
#include "extensions/appkit/KUImageExtensions.h"

#include <qdrawutil.h>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QSvgRenderer>
#include <QTransform>
#include <cmath>

// A missing or non-numeric value gives 0. The value passes through single precision, so 0.1 comes
// back as about 0.1000000015; don't compare the result exactly with a double literal.
double kiCapValue(const QVariant& value)
{
    return double(value.toFloat());
}

// An absent key gives default insets; an entry that is present but is not a dictionary converts to
// an empty map, and so to four zero caps.
KIEdgeInsets kiInsetsForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant entry = dictionary.value(key);
    if (!entry.isValid())
        return {};
    return kiCapInsets(entry.toMap());
}

KIEdgeInsets kiCapInsets(const QVariantMap& caps)
{
    return {kiCapValue(caps.value(QStringLiteral("topCap"))), kiCapValue(caps.value(QStringLiteral("leftCap"))),
            kiCapValue(caps.value(QStringLiteral("bottomCap"))), kiCapValue(caps.value(QStringLiteral("rightCap")))};
}

namespace {

// May be null, so callers test the result before using it.
const KPBundle* kitBundle()
{
    return KPBundle::bundleNamed(QStringLiteral("KorvaneUserInterface"));
}

// The resource in the main bundle, else in the kit's bundle.
QString artworkResourcePath(const QString& name, const QString& type)
{
    QString path = KPBundle::mainBundle().pathForResource(name, type);
    if (path.isEmpty()) {
        if (const KPBundle* kit = kitBundle())
            path = kit->pathForResource(name, type);
    }
    return path;
}

qreal screenPixelRatio()
{
    // Without a QGuiApplication there is no screen to ask, so one pixel counts as one point.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// The SVG's default size is taken as points. At a ratio of 2 a 20 × 10 drawing becomes 40 × 20
// pixels and still measures 20 × 10 points.
QImage rasterisedSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const qreal ratio = screenPixelRatio();
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, so it is cleared before the drawing is
    // blended onto it.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), image.size()));
    }
    // Set only after painting: until then the painter's units are pixels, which matches the target
    // rectangle of image.size().
    image.setDevicePixelRatio(ratio);
    return image;
}

// The named image: registered already, else our SVG artwork (registered under the name once
// rasterised), else the platform's image lookup of the main bundle, then the kit's bundle.
QImage artworkImage(const QString& name)
{
    const QImage registered = KUImageExtensions::registeredImageNamed(name);
    if (!registered.isNull())
        return registered;
    const QString svg = artworkResourcePath(name, QStringLiteral("svg"));
    if (!svg.isEmpty()) {
        const QImage image = rasterisedSvg(svg);
        if (!image.isNull())
            KUImageExtensions::setRegisteredImage(name, image);
        // A found SVG settles the lookup. If it can't be rasterised the result is null, nothing is
        // registered, and the platform's lookup is not tried.
        return image;
    }
    const QImage main = KUImageExtensions::imageNamed(name, &KPBundle::mainBundle());
    if (!main.isNull())
        return main;
    return kitBundle() ? KUImageExtensions::imageNamed(name, kitBundle()) : QImage();
}

QMargins capMargins(const KIEdgeInsets& insets)
{
    // QMargins takes left, top, right, bottom, unlike the top, left, bottom, right order in
    // kiCapInsets(). Halves round away from zero, so a cap of 4.5 becomes 5.
    return QMargins(int(std::lround(insets.left)), int(std::lround(insets.top)), int(std::lround(insets.right)),
                    int(std::lround(insets.bottom)));
}

QRect sourceRect(const QPixmap& image)
{
    return QRectF(QPointF(0, 0), KIArtworkImage::pointSize(image)).toRect();
}

// The painter's operation and opacity for one drawing, restored when it ends; the painter is
// left alone when it draws that way already (the common source-over draw at full opacity).
class DrawingState
{
public:
    // Must be a named local that outlives the draw call, since its destructor undoes the change.
    // The fraction multiplies the painter's opacity: 0.5 on a painter already at 0.5 draws at
    // 0.25.
    DrawingState(QPainter* painter, QPainter::CompositionMode operation, double fraction)
        : mPainter(painter), mChanged(painter->compositionMode() != operation || fraction != 1.0)
    {
        if (!mChanged)
            return;
        mPainter->save();
        mPainter->setCompositionMode(operation);
        mPainter->setOpacity(mPainter->opacity() * fraction);
    }
    ~DrawingState()
    {
        // Restores only when the constructor saved, which keeps the painter's state stack
        // balanced.
        if (mChanged)
            mPainter->restore();
    }

private:
    QPainter* mPainter;
    bool mChanged;
};

} // namespace

QSizeF KIArtworkImage::pointSize(const QPixmap& image)
{
    return image.isNull() ? QSizeF() : image.deviceIndependentSize();
}

QPixmap KIArtworkImage::imageNamed(const QString& name)
{
    const QImage image = artworkImage(name);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

std::optional<QVariantMap> KIArtworkImage::propertyListNamed(const QString& baseName)
{
    const QString path = artworkResourcePath(baseName, QStringLiteral("plist"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QVariant value = kpPropertyListFromData(file.readAll());
    // Checked before converting, because toMap() would turn another type into an empty map and
    // hide that the list is no dictionary.
    if (value.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QPixmap KIArtworkImage::croppedImage(const QPixmap& image, const QRectF& rect)
{
    if (rect.size().isEmpty() || image.isNull())
        return {};
    const qreal ratio = image.devicePixelRatio();
    QPixmap cropped((rect.size() * ratio).toSize());
    cropped.setDevicePixelRatio(ratio);
    cropped.fill(Qt::transparent);
    QPainter painter(&cropped);
    // The target is in points because the pixmap already has its ratio, but the source must be in
    // pixels. At a ratio of 2, the region (10, 0, 5, 8) reads 10 × 16 pixels starting at (20, 0).
    painter.drawPixmap(QRectF(QPointF(0, 0), rect.size()), image, QRectF(rect.topLeft() * ratio, rect.size() * ratio));
    return cropped;
}

void KIArtworkImage::drawHorizontalThreePartImage(QPainter* painter, const QPixmap& image, const QRectF& rect,
                                                  const KIEdgeInsets& insets, QPainter::CompositionMode operation,
                                                  double fraction)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const DrawingState state(painter, operation, fraction);
    // Zero top and bottom caps stretch the full height as one piece, while the left and right ends
    // keep their width.
    const QMargins caps(int(std::lround(insets.left)), 0, int(std::lround(insets.right)), 0);
    qDrawBorderPixmap(painter, rect.toRect(), caps, image, sourceRect(image), caps);
}

void KIArtworkImage::drawThreePartImage(QPainter* painter, const QPixmap& image, const QRectF& rect,
                                        const KIEdgeInsets& insets, bool vertical, QPainter::CompositionMode operation,
                                        double fraction)
{
    // Strictly wider, so that a middle remains to stretch: an image 20 points wide with caps of 10
    // and 10 draws nothing.
    if (image.isNull() || !(insets.left > 0) || !(insets.right > 0) ||
        !(pointSize(image).width() > insets.left + insets.right))
        return;
    if (!vertical) {
        drawHorizontalThreePartImage(painter, image, rect, insets, operation, fraction);
        return;
    }
    if (rect.isEmpty())
        return;
    const QPixmap turned = rotatedImage(image, true);
    const DrawingState state(painter, operation, fraction);
    // After a clockwise quarter turn the image's left edge is at the top, so the left cap becomes
    // the top margin and the right cap the bottom one.
    const QMargins caps(0, int(std::lround(insets.left)), 0, int(std::lround(insets.right)));
    qDrawBorderPixmap(painter, rect.toRect(), caps, turned, sourceRect(turned), caps);
}

void KIArtworkImage::drawNinePartImage(QPainter* painter, const QPixmap& image, const QRectF& rect,
                                       const KIEdgeInsets& insets, QPainter::CompositionMode operation, double fraction)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const DrawingState state(painter, operation, fraction);
    const QMargins caps = capMargins(insets);
    qDrawBorderPixmap(painter, rect.toRect(), caps, image, sourceRect(image), caps);
}

void KIArtworkImage::drawImage(QPainter* painter, const QPixmap& image, const QRectF& rect,
                               QPainter::CompositionMode operation, double fraction)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const DrawingState state(painter, operation, fraction);
    // drawPixmap() takes its source in pixels, hence image.rect() rather than pointSize().
    painter->drawPixmap(rect, image, QRectF(image.rect()));
}

QPixmap KIArtworkImage::rotatedImage(const QPixmap& image, bool clockwise)
{
    if (image.isNull())
        return {};
    // Turned pieces are kept by source, so that a vertical track is not turned at every draw.
    static QHash<QPair<qint64, bool>, QPixmap> turned;
    // A pixmap's cache key changes when its content is modified, so an altered image gets an entry
    // of its own. The direction is part of the key because both turns of one image may be kept.
    const auto key = qMakePair(image.cacheKey(), clockwise);
    const auto found = turned.constFind(key);
    if (found != turned.constEnd())
        return *found;
    const int pw = image.width();
    const int ph = image.height();
    QPixmap result(ph, pw);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        // Turns about the centre: the origin moves to the middle of the result, and after the
        // rotation back by half the source size. For 40 × 10 pixels turned clockwise, the corner
        // (0, 0) becomes (-20, -5), then (5, -20), and lands at (10, 0), the top right of the 10 ×
        // 40 result.
        painter.translate(ph / 2.0, pw / 2.0);
        painter.rotate(clockwise ? 90.0 : -90.0);
        painter.translate(-pw / 2.0, -ph / 2.0);
        QPixmap pixels = image;
        // At a ratio of 1 the turn works in plain pixels; the real ratio is put back on the result
        // afterwards.
        pixels.setDevicePixelRatio(1.0);
        painter.drawPixmap(QRectF(0, 0, pw, ph), pixels, QRectF(0, 0, pw, ph));
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    // Bounds the table at 257 entries by emptying it whole; a dropped image is simply turned again
    // when next needed.
    if (turned.size() > 256)
        turned.clear();
    turned.insert(key, result);
    return result;
}
