/*
 * Turns text into glyph outlines and paints them as raised lettering. bezierWithFont gathers the
 * outlines of all glyph runs in one path. drawEmbossedAtPoint clips to that path and paints from
 * back to front: highlight, face, blurred edge shadow, edge line. The order matters, because each
 * layer covers part of the one before.
 */
#include "extensions/appkit/KUStringDrawing.h"

#include "extensions/appkit/BezierNSLayoutManager.h"
#include "extensions/appkit/KUMenuExtensions.h"
#include "platform/core/KPColor.h"
#include "platform/ui/KPTextDrawing.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

QColor attributeColor(const QVariant& value, const QColor& fallback)
{
    // The stored type must match exactly. A colour given in another form, such as a string, is not
    // converted and yields the fallback.
    if (value.metaType() == QMetaType::fromType<KPColor>()) {
        const KPColor color = value.value<KPColor>();
        return QColor::fromRgbF(color.red, color.green, color.blue, color.alpha);
    }
    if (value.metaType() == QMetaType::fromType<QColor>())
        return value.value<QColor>();
    return fallback;
}

// The edge stroke's shadow: the stroke in the shadow colour, blurred over one point (a 3 × 3
// box), moved one point down.
void drawStrokeShadow(QPainter& painter, const QPainterPath& stroke, const QColor& color)
{
    // The path's bounds leave out the pen and the blur. Two extra pixels a side hold half the pen
    // (0.5) and one pixel of blur: x from 10.3 to 20.6 becomes 8 to 23.
    const QRect bounds = stroke.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    if (bounds.isEmpty())
        return;
    QImage layer(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixels are read below.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.translate(-bounds.topLeft());
        layerPainter.setPen(QPen(color, 1.0));
        layerPainter.drawPath(stroke);
    }
    // The blur needs a second image, since each pixel reads neighbours that must still be
    // unblurred.
    QImage blurred(layer.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= layer.width() || sy >= layer.height())
                        continue;
                    const QRgb p = reinterpret_cast<const QRgb*>(layer.constScanLine(sy))[sx];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                }
            // Neighbours outside the image were skipped but still count in the 9, as transparent.
            // Averaging premultiplied channels keeps each colour at or below its alpha. A lone
            // pixel of alpha 204 spreads as 22.
            reinterpret_cast<QRgb*>(blurred.scanLine(y))[x] = qRgba(sum[0] / 9, sum[1] / 9, sum[2] / 9, sum[3] / 9);
        }
    painter.drawImage(bounds.topLeft() + QPoint(0, 1), blurred);
}

} // namespace

QPainterPath KUStringDrawing::bezierWithFont(const QString& string, const QFont& font)
{
    BezierNSLayoutManager layoutManager;
    layoutManager.setTheBezierPath(std::make_shared<QPainterPath>());
    for (const QGlyphRun& run : KPTextDrawing::glyphRuns(string, font))
        layoutManager.showPackedGlyphs(run, QPointF(0, 0));
    QPainterPath path = *layoutManager.theBezierPath();
    // With the default odd-even rule, overlapping glyph outlines could leave holes.
    path.setFillRule(Qt::WindingFill);
    return path;
}

void KUStringDrawing::drawEmbossedAtPoint(QPainter& painter, const QString& string, const QPointF& point,
                                          const QVariantMap& attributes)
{
    painter.save();
    QFont font = KUFontExtensions::defaultEmbossedFont();
    // An attribute of another type is ignored and the default font stays.
    if (const QVariant value = attributes.value(KUFontAttributeName); value.metaType() == QMetaType::fromType<QFont>())
        font = value.value<QFont>();
    const QColor face = attributeColor(attributes.value(KUForegroundColorAttributeName), QColor::fromRgbF(0.7, 0.7, 0.7, 1.0));
    const QColor edge = attributeColor(attributes.value(KXEmbossBackgroundColor), QColor::fromRgbF(0.609, 0.61, 0.609, 1.0));
    const QColor highlight = QColor::fromRgbF(0.85, 0.85, 0.85, 0.6);
    const QColor shadow = QColor::fromRgbF(0.35, 0.35, 0.35, 0.8);

    const qreal x = float(point.x());
    const qreal y = float(point.y());
    QPainterPath outline = bezierWithFont(string, font);
    QPainterPath facePath = outline;
    outline.translate(x, y);
    // The face sits 2 points lower (y down here), leaving the highlight along the letters' tops.
    facePath.translate(x, y + 2.0);

    painter.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps the clip the caller already set. Everything below stays inside the
    // letters, so the outer half of the 1-point edge line is cut away.
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.fillPath(outline, highlight);
    painter.fillPath(facePath, face);

    QPainterPath stroke = outline;
    stroke.setFillRule(Qt::OddEvenFill);
    drawStrokeShadow(painter, stroke, shadow);
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroke);
    painter.restore();
}
