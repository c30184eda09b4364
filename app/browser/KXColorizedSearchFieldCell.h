#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The search field's drawing: a one-point rim of the outline colour round the background, both
// rounded (9 and 7), a white highlight line along one long edge and a darker line along the
// other, inset by the corner radius. Frames are in the field's own coordinates.
class KXColorizedSearchFieldCell
{
public:
    static constexpr qreal kCornerRadius = 9.0;

    static QRectF outlineRect(const QRectF& frame);
    static QRectF backgroundRect(const QRectF& frame);
    static qreal backgroundRadius() { return kCornerRadius - 2.0; }
    static QRectF highlightLineRect(const QRectF& frame);
    static QRectF shadowLineRect(const QRectF& frame);
    // The background's hue and saturation, brightness plus 0.1, opaque.
    static QColor outlineColor(const QColor& background);
    // The background with its brightness lowered by 0.2.
    static QColor shadowLineColor(const QColor& background);
    // The text's rectangle: the drawing rectangle inset by 2 on the left and right.
    static QRectF textRect(const QRectF& drawingRect);

    static void draw(QPainter& painter, const QRectF& frame, const QColor& background);
};
