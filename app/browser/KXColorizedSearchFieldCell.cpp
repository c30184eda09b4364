/*
 * Computes the search field's geometry and colours from a frame and a background colour, and
 * paints the result. The rectangle and colour functions keep no state, so draw only combines them,
 * and the order of its fills decides what stays visible. For a 100 by 24 frame at the origin the
 * outline is 100 by 23, which leaves the last row for the highlight line.
 */
#include "app/browser/KXColorizedSearchFieldCell.h"

#include "extensions/appkit/KUColorExtensions.h"

#include <QPainter>
#include <QPainterPath>

QRectF KXColorizedSearchFieldCell::outlineRect(const QRectF& frame)
{
    return QRectF(frame.x(), frame.y(), frame.width(), frame.height() - 1);
}

// One unit inside the outline on every side: a 100 by 24 frame gives 98 by 21 at (1, 1).
QRectF KXColorizedSearchFieldCell::backgroundRect(const QRectF& frame)
{
    return QRectF(frame.x() + 1, frame.y() + 1, frame.width() - 2, frame.height() - 3);
}

// Spans the straight part of the edge: width 100 gives x 9 and length 100 - 18 = 82, so the frame
// must be wider than 18.
QRectF KXColorizedSearchFieldCell::highlightLineRect(const QRectF& frame)
{
    return QRectF(frame.x() + kCornerRadius, frame.y() + frame.height() - 1, frame.width() - 2 * kCornerRadius, 1);
}

QRectF KXColorizedSearchFieldCell::shadowLineRect(const QRectF& frame)
{
    return QRectF(frame.x() + kCornerRadius, frame.y() + 1, frame.width() - 2 * kCornerRadius, 1);
}

QColor KXColorizedSearchFieldCell::outlineColor(const QColor& background)
{
    return KUColorExtensions::colorByChangingBrightness(background, 0.1);
}

QColor KXColorizedSearchFieldCell::shadowLineColor(const QColor& background)
{
    return KUColorExtensions::colorByChangingBrightness(background, -0.2);
}

QRectF KXColorizedSearchFieldCell::textRect(const QRectF& drawingRect)
{
    return drawingRect.adjusted(2.0, 0, -2.0, 0);
}

void KXColorizedSearchFieldCell::draw(QPainter& painter, const QRectF& frame, const QColor& background)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath outline;
    outline.addRoundedRect(outlineRect(frame), kCornerRadius, kCornerRadius);
    painter.fillPath(outline, outlineColor(background));
    QPainterPath fill;
    fill.addRoundedRect(backgroundRect(frame), backgroundRadius(), backgroundRadius());
    // Covers all of the outline but its rim, so it has to follow the outline fill and precede the
    // shadow line, which lies on the background's first row.
    painter.fillPath(fill, background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor highlight(Qt::white);
    highlight.setAlphaF(0.6f);
    painter.fillRect(highlightLineRect(frame), highlight);
    painter.fillRect(shadowLineRect(frame), shadowLineColor(background));
    painter.restore();
}
