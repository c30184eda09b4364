#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class KPAttributedString;
class QPainter;
class QWidget;

// Paints the bezel of the kit's dark heads-up buttons (the pop-up cell and the HUD button cell)
// and centres their titles. Keeps nothing between calls.
namespace KIButtonDrawer {

struct BezelRects
{
    QRectF bezel;     // the frame inset by half a point, one point lower
    QRectF highlight; // the bezel one point wider and inset 1 point vertically, then twice as high
};
BezelRects bezelRects(const QRectF& frame);

// Fills the rounded bezel with the gradient (start colour at the top), strokes it in the border
// colour over a faint white shadow one point below, and strokes the highlight clipped to the
// bezel: a line just inside its top edge. Answers the bezel path. The view is not drawn on.
QPainterPath drawButtonBezel(QPainter* painter, const QRectF& frame, const QWidget* view, const QColor& gradientStart,
                             const QColor& gradientEnd, double cornerRadius, const QColor& borderColor,
                             const QColor& highlightColor);

// The rectangle a title of that size is centred in (before pixel rounding).
QRectF titleRect(const QSizeF& textSize, const QRectF& frame);
// Draws the styled title centred in the frame, at the smallest pixel-integral rectangle holding
// its centred rectangle; answers the centred rectangle itself.
QRectF drawTitle(QPainter* painter, const KPAttributedString& title, const QRectF& frame, const QWidget* view);

} // namespace KIButtonDrawer
