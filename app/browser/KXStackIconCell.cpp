/*
 * Draws a stack as two offset frames with the item count on the front one. The static helpers
 * derive both frames and the text's place from the cell frame in y-up coordinates. Drawing
 * computes everything in that system and passes each shape through flipped() with the item's
 * height just before painting, so the two systems must not be mixed.
 */
#include "app/browser/KXStackIconCell.h"

#include "app/browser/KXBrowserItemPrototypeView.h"
#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using KXBrowserItemGeometry::flipped;

QRectF KXStackIconCell::frontFrame(const QRectF& cellFrame)
{
    // A cell of 40 by 40 at the origin gives x 0 to 35 and y 5 to 40; the back frame, moved by 3,
    // then covers x 3 to 38 and y 8 to 43.
    return QRectF(cellFrame.x(), cellFrame.y() + 5, cellFrame.width() - 5, cellFrame.height() - 5);
}

QRectF KXStackIconCell::backFrame(const QRectF& cellFrame)
{
    return frontFrame(cellFrame).translated(3, 3);
}

QRectF KXStackIconCell::textRect(const QRectF& cellFrame, const QSizeF& textSize)
{
    const QRectF front = frontFrame(cellFrame);
    // Centred across the front frame: text 7 wide in a frame 35 wide starts 14 in. Wider text runs
    // over equally on both sides.
    return QRectF(QPointF(front.left() + 0.5 * (front.width() - textSize.width()), front.top() - 1), textSize);
}

QColor KXStackIconCell::lineColor() const
{
    return QColor::fromRgbF(0.99f, 0.99f, 0.99f, mHighlighted ? 1.0f : 0.7f);
}

QColor KXStackIconCell::fillColor()
{
    return QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.6f);
}

QFont KXStackIconCell::textFont()
{
    return KPFonts::fontNamed(QStringLiteral("Helvetica"), 11).value_or(KPFonts::systemFont(11));
}

void KXStackIconCell::drawWithFrame(QPainter& painter, const QRectF& cellFrame, qreal itemHeight) const
{
    // In y-up numbers, QRectF's top() is the frame's minimum y.
    const QRectF front = frontFrame(cellFrame);
    const QRectF back = backFrame(cellFrame);
    painter.save();
    QPainterPath frames;
    frames.addRect(front);
    frames.addRect(back);
    painter.fillPath(flipped(frames, itemHeight), fillColor());
    painter.setPen(QPen(lineColor(), 1));
    painter.setBrush(Qt::NoBrush);
    const QRectF frontLine = front.translated(0.5, 0.5);
    const QRectF backLine = back.translated(0.5, 0.5);
    painter.drawRect(flipped(frontLine, itemHeight));
    // The back frame's outline where the front frame does not cover it.
    QPainterPath open;
    // Starts and ends half a line width outside the front outline, so the translucent strokes do
    // not overlap. For the 40 by 40 cell it runs from (3.5, 41) over (3.5, 43.5), (38.5, 43.5) and
    // (38.5, 8.5) to (36, 8.5).
    open.moveTo(backLine.left(), frontLine.bottom() + 0.5);
    open.lineTo(backLine.left(), backLine.bottom());
    open.lineTo(backLine.right(), backLine.bottom());
    open.lineTo(backLine.right(), backLine.top());
    open.lineTo(frontLine.right() + 0.5, backLine.top());
    painter.drawPath(flipped(open, itemHeight));
    const QString text = QString::number(mStackItemCount);
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.99f, 0.99f, 0.99f, 0.9f));
    painter.drawText(flipped(textRect(cellFrame, size), itemHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    painter.restore();
}
