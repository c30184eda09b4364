#pragma once

#include "ui/kit/KIEdgeInsets.h"

#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QVariantMap>
#include <optional>

// NSImage(KIArtwork): the image operations of the artwork. Images are pixmaps whose device
// pixel ratio maps their pixels to points; rectangles are in points, y down. Pieces are drawn
// straight from the image (no offscreen copy per draw).
namespace KIArtworkImage {

// The artwork image of that name (no extension), as the platform's named images give it: the
// registered image of the name, else "<name>.svg" rasterised at the screen's pixel ratio (then
// registered), else "<name>", "<name>.png" or "<name>.jpg", from the main bundle, then the
// kit's bundle. A null pixmap when neither bundle has it.
QPixmap imageNamed(const QString& name);
// The property list "<baseName>.plist" of the main bundle, else the kit's; none when neither
// has one or it does not read as a dictionary.
std::optional<QVariantMap> propertyListNamed(const QString& baseName);

// The region of the image (points) as a new image; a null image for a zero size.
QPixmap croppedImage(const QPixmap& image, const QRectF& rect);
// Horizontal three-part drawing with the left and right insets; nothing unless both are above 0
// and the image is wider than their sum. Vertical draws the image turned a quarter clockwise,
// the left cap at the top.
void drawThreePartImage(QPainter* painter, const QPixmap& image, const QRectF& rect, const KIEdgeInsets& insets,
                        bool vertical, QPainter::CompositionMode operation, double fraction);
// The same without the guard (the button artwork's drawing).
void drawHorizontalThreePartImage(QPainter* painter, const QPixmap& image, const QRectF& rect, const KIEdgeInsets& insets,
                                  QPainter::CompositionMode operation, double fraction);
// Nine-part drawing: fixed corners, stretched edges and centre; zero insets stretch the whole.
void drawNinePartImage(QPainter* painter, const QPixmap& image, const QRectF& rect, const KIEdgeInsets& insets,
                       QPainter::CompositionMode operation, double fraction);
// The whole image stretched into the rectangle.
void drawImage(QPainter* painter, const QPixmap& image, const QRectF& rect, QPainter::CompositionMode operation,
               double fraction);
// The image turned a quarter: the result is PH × PW device pixels for a PW × PH image.
QPixmap rotatedImage(const QPixmap& image, bool clockwise);
// The image's size in points.
QSizeF pointSize(const QPixmap& image);

} // namespace KIArtworkImage
