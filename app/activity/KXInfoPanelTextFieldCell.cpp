/*
 * Draws a field as a filled rounded box, the text, then the outline, so the outline lies over the
 * edges of both. One path from boxForFrame() and boxPath() serves fill and stroke, while the text
 * and editing frames are separate insets of the same cell frame.
 */
#include "app/activity/KXInfoPanelTextFieldCell.h"

#include "app/info/KXInfoPanelCells.h"

#include <QPainter>
#include <cmath>

KXInfoPanelTextFieldCell::KXInfoPanelTextFieldCell()
{
    setTextColor(Qt::white);
}

// The half-pixel origin centres the one-wide outline on whole pixels. A frame at 0, 0 of 100 by 17
// gives a box at 0.5, 0.5 of 97 by 15.
QRectF KXInfoPanelTextFieldCell::boxForFrame(const QRectF& f)
{
    return QRectF(std::floor(f.x()) + 0.5, std::floor(f.y()) + 0.5, std::floor(f.width() - 3), std::floor(f.height() - 2));
}

QRectF KXInfoPanelTextFieldCell::textFrameForFrame(const QRectF& f)
{
    return QRectF(f.x() + 2, f.y() + 1, f.width() - 6, f.height() - 3);
}

// Starts on the left edge below the top corner and runs down and around; each curve uses the box's
// true corner as its control point.
QPainterPath KXInfoPanelTextFieldCell::boxPath(const QRectF& box)
{
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    QPainterPath path(QPointF(x, y + 2));
    path.lineTo(x, y + h - 2);
    path.quadTo(x, y + h, x + 2, y + h);
    path.lineTo(x + w - 2, y + h);
    path.quadTo(x + w, y + h, x + w, y + h - 2);
    path.lineTo(x + w, y + 2);
    path.quadTo(x + w, y, x + w - 2, y);
    path.lineTo(x + 2, y);
    path.quadTo(x, y, x, y + 2);
    path.closeSubpath();
    return path;
}

void KXInfoPanelTextFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QString& text, QWidget* view)
{
    // Lives until the function returns, so the box, text and outline are all drawn within it.
    KXInfoPanelThemeScope theme;
    const QPainterPath path = boxPath(boxForFrame(frame));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, QColor::fromRgbF(0.373f, 0.373f, 0.373f));
    // Restored before the text, so the interior is drawn with the caller's painter settings.
    painter.restore();
    drawInteriorWithFrame(painter, textFrameForFrame(frame), text, view);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor::fromRgbF(0.26f, 0.26f, 0.26f), 1));
    painter.drawPath(path);
    painter.restore();
}

QRectF KXInfoPanelTextFieldCell::editingFrame(const QRectF& f) const
{
    return QRectF(f.x() + 2, f.y() + 2, f.width() - 6, f.height() - 7);
}
