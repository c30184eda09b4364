/*
 * Composes the name of a folder's icon from its kind, tint and width, then turns that name into an
 * image through XMImageFactory. When the factory has no image of that name, line art is drawn and
 * registered there, so that later requests are answered by the factory. The production logo takes
 * a similar path, with a file on disk in place of the drawing. The factory's table is the state
 * these functions share, and they need no particular order of calls.
 */
#include "model/ui/XMFolderImages.h"

#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXModelLog.h"
#include "model/KXProductionInfo.h"
#include "model/ui/XMImageFactory.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <cmath>

namespace {
// A folder kind's icon drawn in line art, for the names "<icon>_<white|black>_<20|26>px" of the
// library's icons; null for any other name.
QImage xmDrawnFolderIcon(const QString& name)
{
    // Compiled on the first call and kept. The anchors make the whole name count:
    // "folderIcon_bin_white_20px" yields "folderIcon_bin", "white" and 20, while another size or a
    // digit within the kind yields no match and so a null image.
    static const QRegularExpression pattern(QStringLiteral("^(folderIcon_[A-Za-z]+)_(white|black)_(20|26)px$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {};
    const QString base = match.captured(1);
    const int size = match.captured(3).toInt();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = match.captured(2) == QLatin1String("white") ? QColor(255, 255, 255) : QColor(30, 30, 30);
    // The shapes below are laid out on a grid of 20 by 20 units, whatever the pixel size. At 26 px
    // the unit is 1.3, so x = 10 lands on pixel 13, still the middle.
    const qreal unit = size / 20.0;
    painter.setPen(QPen(colour, 1.4 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.scale(unit, unit);
    // Outline with a tab at the upper left; the rest of the top edge lies 2 units lower. For the
    // body (2, 4, 16, 12) the tab runs from x = 2 to 8.08 at y = 4, then slopes down to x = 9.68
    // at y = 6.
    const auto folder = [&painter](const QRectF& body) {
        QPainterPath path;
        path.moveTo(body.left(), body.bottom());
        path.lineTo(body.left(), body.top());
        path.lineTo(body.left() + body.width() * 0.38, body.top());
        path.lineTo(body.left() + body.width() * 0.48, body.top() + 2);
        path.lineTo(body.right(), body.top() + 2);
        path.lineTo(body.right(), body.bottom());
        path.closeSubpath();
        painter.drawPath(path);
    };
    // Four holes sit on the diagonals, half a radius from the centre. With radius 7 they are 3.5
    // units out and 1.26 units in radius.
    const auto reel = [&painter](const QPointF& centre, qreal radius) {
        painter.drawEllipse(centre, radius, radius);
        for (int i = 0; i < 4; ++i) {
            const qreal angle = i * M_PI / 2 + M_PI / 4;
            painter.drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * radius * 0.5, radius * 0.18,
                                radius * 0.18);
        }
    };
    const auto drive = [&painter](const QRectF& body) {
        painter.drawRoundedRect(body, 1.5, 1.5);
        painter.drawPoint(QPointF(body.right() - 2.5, body.center().y()));
    };
    if (base == kLibraryIconFolder) {
        folder(QRectF(2, 4, 16, 12));
    } else if (base == kLibraryIconMediaBin) {
        painter.drawRect(QRectF(3, 7, 14, 10));
        painter.drawLine(QPointF(2, 7), QPointF(18, 7));
        painter.drawLine(QPointF(8, 10.5), QPointF(12, 10.5));
    } else if (base == kLibraryIconCameraRoll) {
        reel(QPointF(10, 10), 7);
    } else if (base == kLibraryIconCameraRollFolder) {
        folder(QRectF(2, 4, 16, 12));
        reel(QPointF(10, 11.5), 3.2);
    } else if (base == kLibraryIconProject) {
        painter.drawRect(QRectF(3, 8, 14, 9));
        QPainterPath bar;
        bar.moveTo(3, 8);
        bar.lineTo(3.5, 4.5);
        bar.lineTo(17, 2.5);
        bar.lineTo(17, 6);
        painter.drawPath(bar);
    } else if (base == kLibraryIconVolumes) {
        drive(QRectF(2, 6, 16, 8));
    } else if (base == kLibraryIconGlobalVolumes) {
        drive(QRectF(2, 3, 16, 6));
        drive(QRectF(2, 11, 16, 6));
    } else if (base == kLibraryIconJobs) {
        for (int row = 0; row < 3; ++row) {
            const qreal y = 5 + row * 5;
            painter.drawPoint(QPointF(4, y));
            painter.drawLine(QPointF(7.5, y), QPointF(17, y));
        }
    } else if (base == kLibraryIconSmartFolder) {
        folder(QRectF(2, 4, 16, 12));
        painter.drawEllipse(QPointF(10, 11), 2.5, 2.5);
    } else {
        // Reached by a name that fits the pattern but has no drawing of its own; xmFolderIcon()
        // then registers nothing.
        return {};
    }
    // Ends painting before the image is handed out, since the painter would otherwise still be
    // active on it while the return value is made.
    painter.end();
    return image;
}

// The named icon of the image factory, else the drawn one (registered under its name).
QImage xmFolderIcon(const QString& name)
{
    // The factory is asked first, so an image registered by the application or found in the
    // resources takes precedence over the drawing.
    QImage image = XMImageFactory::imageNamed(name);
    if (image.isNull()) {
        image = xmDrawnFolderIcon(name);
        if (!image.isNull())
            XMImageFactory::registerImage(name, image);
    }
    return image;
}
} // namespace

namespace XMFolderImages {

QString folderImageName(const KXFolder& folder, const QSizeF& size, bool tintedBlack)
{
    const QString base = folder.folderImageName();
    if (base.isEmpty())
        return {};
    // Only the width decides and the height is ignored: 26 gives "_20px", 26.5 already "_26px".
    return base + (tintedBlack ? QStringLiteral("_black") : QStringLiteral("_white")) +
           (size.width() <= 26 ? QStringLiteral("_20px") : QStringLiteral("_26px"));
}

QImage folderImageWithSize(const KXFolder& folder, const QSizeF& size, bool tintedBlack)
{
    const QString name = folderImageName(folder, size, tintedBlack);
    return name.isEmpty() ? QImage() : xmFolderIcon(name);
}

QImage folderImage(const KXFolder& folder)
{
    const QString base = folder.folderImageName();
    const bool large = base == kLibraryIconProject || base == kLibraryIconJobs || base == kLibraryIconGlobalVolumes;
    const QString name = base + (large ? QStringLiteral("_white_26px") : QStringLiteral("_white_20px"));
    // Without a base name the lookup is skipped, but the name is already built: the error entry
    // then shows just the suffix, "_white_20px".
    const QImage image = base.isEmpty() ? QImage() : xmFolderIcon(name);
    if (image.isNull()) {
        KU_LOG_FUNCTION(0, "error", KXModelLogModule, QStringLiteral("Could not find image with name %1").arg(name));
        return {};
    }
    // A deep copy, sharing no pixels with the registered image.
    return image.copy();
}

QImage logo(const KXProductionInfo& info)
{
    const QString name = info.posterFilename();
    if (name.isEmpty())
        return {};
    // Checked before imageNamed(), which would go on to search the resources for a name that is
    // not registered. Once registered, the logo comes from memory, and a change to the file goes
    // unnoticed.
    if (XMImageFactory::isImageRegistered(name))
        return XMImageFactory::imageNamed(name);
    // A missing file is told without a read: a failed read asks every image plugin, loading
    // them all.
    const QString path = info.logoPath();
    if (!QFileInfo::exists(path))
        return {};
    QImage image(path);
    // A file that exists but cannot be decoded is not registered, so the next call tries it again.
    if (image.isNull())
        return {};
    XMImageFactory::registerImage(name, image);
    return image;
}

} // namespace XMFolderImages
