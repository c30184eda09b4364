/*
 * Composes a folder icon in layers on a transparent square canvas: the folder picture, the image
 * cropped to the print area, the border strips, and last the title. The order matters because the
 * image is clipped by the transparency the folder has left on the canvas. Each layer is optional,
 * so a failed picture or an empty title still yields an image. The crop and the title size are
 * computed by separate functions that need no canvas.
 */
#include "utilities/files/KUIconHelper.h"

#include "platform/core/KPBundle.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>
#include <cstdio>

namespace {

constexpr int kCanvas = 512;
// The print area, in y-down coordinates: x 0, y 65 and height 310 from the bottom.
constexpr QRectF kPrintArea(0, kCanvas - 65 - 310, 512, 310);
constexpr double kTitleWidth = 135;
constexpr int kTitleSize = 30;
constexpr int kDefaultTextSize = 13;
constexpr double kTitleLeft = 68;
// The title is centred on y 416 from the bottom.
constexpr double kTitleCentre = kCanvas - 416;

// The resource as a renderer; none (after the console line) when it is missing or damaged.
std::unique_ptr<QSvgRenderer> picture(const QString& name)
{
    const KPBundle* bundle = KPBundle::bundleNamed(QStringLiteral("KorvaneUtilities"));
    const QString path = bundle ? bundle->pathForResource(name, QStringLiteral("svg")) : QString();
    auto renderer = path.isEmpty() ? nullptr : std::make_unique<QSvgRenderer>(path);
    // A file that exists but cannot be parsed as SVG is treated like a missing one.
    if (!renderer || !renderer->isValid()) {
        std::fprintf(stderr, "ERROR: Could not load image named %s\n", qPrintable(name));
        return nullptr;
    }
    return renderer;
}

// The title's face ("American Typewriter" stands on DejaVu Serif), sized in canvas points.
QFont titleFont(int size)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(size > 0 ? size : kDefaultTextSize);
    return font;
}

// Font metrics and text drawing need a QGuiApplication; a plain QCoreApplication or none at all
// fails this cast.
bool canDrawText()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// Tries the full width first and falls back to the full height when the image is too flat. 512 ×
// 512 gives (0, 101, 512, 310), and 1000 × 310 gives (244, 0, 512, 310).
QRectF KUIconHelper::printCrop(const QSizeF& imageSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    const double cropHeight = kPrintArea.height() * w / kPrintArea.width();
    if (cropHeight <= h)
        return QRectF(0, (h - cropHeight) / 2, w, cropHeight);
    const double cropWidth = w * h / cropHeight;
    return QRectF((w - cropWidth) / 2, 0, cropWidth, h);
}

int KUIconHelper::titleFontSize(const QString& title)
{
    int size = kTitleSize;
    // Steps down one size at a time and measures again. Measuring needs a QGuiApplication, which
    // folderIconForImage checks before calling.
    while (size > 0 && QFontMetricsF(titleFont(size)).horizontalAdvance(title) > kTitleWidth)
        --size;
    return size;
}

QImage KUIconHelper::folderIconForImage(const QImage& image, const QString& title)
{
    const std::unique_ptr<QSvgRenderer> borders = picture(QStringLiteral("folderIconBorderStrips"));
    const std::unique_ptr<QSvgRenderer> folder = picture(QStringLiteral("folderIcon"));
    QImage canvas(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, kCanvas, kCanvas);
    // Without the folder picture the canvas stays fully transparent, and the image drawn atop it
    // leaves no mark either.
    if (folder) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        folder->render(&painter, whole);
    }
    if (!image.isNull()) {
        // Source-atop: the image shows only where the folder is, in its transparency.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.drawImage(kPrintArea, image, printCrop(QSizeF(image.size())));
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (borders)
        borders->render(&painter, whole);
    if (!title.isEmpty() && canDrawText()) {
        const QFont font = titleFont(titleFontSize(title));
        const QFontMetricsF metrics(font);
        const double height = metrics.height();
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(0, 0.25, 0.6, 0.6));
        // The point given is the text's baseline, so the ascent is added to the top of a line box
        // centred on y 96.
        painter.drawText(QPointF(kTitleLeft, kTitleCentre - height / 2 + metrics.ascent()), title);
    }
    // Painting must end before the canvas is handed to the caller.
    painter.end();
    return canvas;
}
