/*
 * Makes a preview picture by choosing a reader from the file's suffix and fitting the result
 * inside the requested bounds. Stills and PDF pages are drawn close to their final size by their
 * own readers, while single frames and movies both become a frame source and share one path that
 * resamples a decoded frame. A failure at any stage shown here ends in a null image.
 */
#include "platform/quicklook/KPQuickLook.h"

#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/sources/KRImageSequenceFrameSource.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <poppler-qt6.h>

namespace {

enum class KPPreviewKind { None, Still, Frame, Movie, Pdf };

// Goes by the text after the last dot, in any letter case, so "a.b.JPG" is a still. The content is
// not looked at here.
KPPreviewKind kpPreviewKindOfFile(const QString& path)
{
    struct Kind
    {
        const char* suffix;
        KPPreviewKind kind;
    };
    static const Kind kinds[] = {
        {"jpg", KPPreviewKind::Still}, {"jpeg", KPPreviewKind::Still}, {"png", KPPreviewKind::Still},
        {"tif", KPPreviewKind::Still}, {"tiff", KPPreviewKind::Still}, {"bmp", KPPreviewKind::Still},
        {"thm", KPPreviewKind::Still}, {"dpx", KPPreviewKind::Frame},  {"exr", KPPreviewKind::Frame},
        {"mov", KPPreviewKind::Movie}, {"mp4", KPPreviewKind::Movie},  {"m4v", KPPreviewKind::Movie},
        {"mxf", KPPreviewKind::Movie}, {"avi", KPPreviewKind::Movie},  {"pdf", KPPreviewKind::Pdf},
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const Kind& kind : kinds)
        if (suffix == QLatin1String(kind.suffix))
            return kind.kind;
    return KPPreviewKind::None;
}

// The size fitted inside the bounds, keeping the aspect, never enlarged, at least one pixel.
QSize kpFittedSize(const QSizeF& size, const QSize& bounds)
{
    // The invalid size returned here counts as empty, which callers test for, and the check keeps
    // the divisions below away from zero.
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // For example, 1920x1080 in 256x256 gives a scale of 0.1333 and a result of 256x144. A
    // 10000x10 strip in 100x100 would round to a height of 0, so it is raised to 1.
    const double scale = std::min({double(bounds.width()) / size.width(), double(bounds.height()) / size.height(), 1.0});
    return QSize(std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
}

QImage kpStillPreview(const QString& path, const QSize& bounds)
{
    QImageReader reader(path);
    // The format comes from the bytes and not the suffix, which is what lets a ".thm" file be
    // read.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is asked for before any pixels are decoded, so an oversized picture is turned away
    // before its memory is reserved. The product is taken in 64 bits because two large int sides
    // would overflow. A reader that cannot tell its size gives no preview.
    if (!size.isValid() || qint64(size.width()) * size.height() > KPQuickLook::maximumPixels)
        return {};
    const QSize fitted = kpFittedSize(size, bounds);
    if (fitted != size)
        reader.setScaledSize(fitted);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The fitted size applies before the automatic rotation. A 4000x3000 picture in 400x200 is
    // read as 267x200, and a quarter turn makes it 200x267, too tall, so it is scaled once more.
    if (image.width() > bounds.width() || image.height() > bounds.height())
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A decoded frame (float RGBA, y up) resampled into the bounds as 8-bit RGBA, top row first.
QImage kpFramePreview(KRFrameSource* source, std::uint32_t index, const QSize& bounds)
{
    if (!source)
        return {};
    const std::shared_ptr<KPImage> frame = source->imageForFrameAtIndex(index);
    if (!frame)
        return {};
    const KPRect extent = frame->extent();
    const QSize fitted = kpFittedSize(QSizeF(extent.width, extent.height), bounds);
    if (fitted.isEmpty())
        return {};
    // Each axis has its own factor because the fitted sides were rounded separately. The
    // translation follows the scale, so it uses scaled units: with x 100, width 200 and a fitted
    // width of 50, the factor is 0.25 and the shift -25, which maps the edges 100 and 300 to 0 and
    // 50.
    const double sx = fitted.width() / extent.width;
    const double sy = fitted.height() / extent.height;
    const std::shared_ptr<KPImage> scaled = frame->imageByApplyingTransform(
        KPAffineTransform::scale(sx, sy).concatenated(KPAffineTransform::translation(-extent.x * sx, -extent.y * sy)));
    // The pixels start uninitialised, so the image is returned only after the render has
    // succeeded.
    QImage image(fitted, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    const KPImageContext context;
    if (!scaled || !context.render(*scaled, KPRect{0, 0, double(fitted.width()), double(fitted.height())}, image.bits(),
                                   image.bytesPerLine(), KPPixelFormat::RGBA8))
        return {};
    return image;
}

QImage kpPdfPreview(const QString& path, const QSize& bounds)
{
    // Poppler's error function is global to the process, so it is set just once, even with several
    // threads asking for previews.
    static std::once_flag quiet;
    std::call_once(quiet, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    // Multiplying by 1000 lifts the rule against enlarging but keeps the aspect. A 612x792 point
    // page in 1024x1024 becomes 791x1024.
    const QSize fitted = kpFittedSize(points * 1000.0, bounds); // a page may be drawn larger than its points
    if (fitted.isEmpty())
        return {};
    // A point is 1/72 inch, so this resolution makes the page as wide as the fitted size: 791
    // pixels for 612 points is about 93 dpi.
    const double dpi = 72.0 * fitted.width() / points.width();
    QImage image = page->renderToImage(dpi, dpi, 0, 0, fitted.width(), fitted.height());
    return image.isNull() ? QImage() : image;
}

} // namespace

QImage KPQuickLook::imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& size, bool asIcon)
{
    Q_UNUSED(asIcon); // an icon is the same picture
    // The cap comes before the conversion because a double too large for int has no defined
    // result. Rounding down keeps the picture inside a fractional size, and a side below 1 becomes
    // 0 and is refused next.
    const QSize bounds(int(std::floor(std::min(size.width(), 65536.0))), int(std::floor(std::min(size.height(), 65536.0))));
    if (path.isEmpty() || bounds.width() < 1 || bounds.height() < 1 || !QFileInfo(path).isFile())
        return {};
    switch (kpPreviewKindOfFile(path)) {
    case KPPreviewKind::Still:
        return kpStillPreview(path, bounds);
    case KPPreviewKind::Frame: {
        const std::unique_ptr<KRFrameSource> source = KRImageSequenceFrameSource::openFile(path, nullptr);
        return kpFramePreview(source.get(), 0, bounds);
    }
    case KPPreviewKind::Movie: {
        KRPlayable playable;
        playable.playingCateogory = 1;
        playable.movieFilePath = path;
        const std::unique_ptr<KRFrameSource> source =
            KRFrameSourceRegistry::shared().frameSourceForPlayable(playable, nullptr, nullptr);
        // With at least one frame, half the count is a valid index: 25 frames give 12, and 1 gives
        // 0.
        if (!source || source->frameCount() == 0)
            return {};
        return kpFramePreview(source.get(), source->frameCount() / 2, bounds);
    }
    case KPPreviewKind::Pdf:
        return kpPdfPreview(path, bounds);
    case KPPreviewKind::None:
        break;
    }
    return {};
}
