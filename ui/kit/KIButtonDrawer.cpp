/*
 * Computes the geometry of a code-drawn button bezel and paints it, and centres titles for callers
 * that may have a bezel of their own. The bezel is layered from gradient fill to shadow line,
 * border and clipped highlight, each over the last.
 */
#include "ui/kit/KIButtonDrawer.h"

#include "platform/core/KPAttributedString.h"
#include "platform/ui/KPTextDrawing.h"

#include <QLinearGradient>
#include <QPainter>

KIButtonDrawer::BezelRects KIButtonDrawer::bezelRects(const QRectF& frame)
{
    // Half-point insets centre a one-point line on whole points. A 100 × 24 frame gives a bezel at
    // (0.5, 0.5) of 99 × 22, which leaves the last row for the shadow line, and a highlight at (0,
    // 1.5) of 100 × 40.
    QRectF bezel = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    bezel.setHeight(bezel.height() - 1.0);
    QRectF highlight = bezel.adjusted(-0.5, 1.0, 0.5, -1.0);
    highlight.setHeight(highlight.height() * 2.0);
    return {bezel, highlight};
}

QPainterPath KIButtonDrawer::drawButtonBezel(QPainter* painter, const QRectF& frame, const QWidget*,
                                             const QColor& gradientStart, const QColor& gradientEnd, double cornerRadius,
                                             const QColor& borderColor, const QColor& highlightColor)
{
    const BezelRects rects = bezelRects(frame);
    QPainterPath bezel;
    bezel.addRoundedRect(rects.bezel, cornerRadius, cornerRadius);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rects.bezel.topLeft(), rects.bezel.bottomLeft());
    gradient.setColorAt(0.0, gradientStart);
    gradient.setColorAt(1.0, gradientEnd);
    painter->fillPath(bezel, gradient);

    // The shadow: white at 5 %, one point below the border (its one-point blur is not drawn).
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.05), 1.0));
    painter->drawPath(bezel.translated(0, 1.0));
    painter->setPen(QPen(borderColor, 1.0));
    painter->drawPath(bezel);

    QPainterPath highlight;
    highlight.addRoundedRect(rects.highlight, cornerRadius, cornerRadius);
    // The highlight reaches far below the bezel, so clipping leaves its upper edge and hides its
    // bottom. restore() removes the clip again.
    painter->setClipPath(bezel, Qt::IntersectClip);
    painter->setPen(QPen(highlightColor, 1.0));
    painter->drawPath(highlight);
    painter->restore();
    return bezel;
}

QRectF KIButtonDrawer::titleRect(const QSizeF& size, const QRectF& frame)
{
    return QRectF(frame.x() + frame.width() * 0.5 - size.width() / 2, frame.y() + frame.height() * 0.5 - size.height() / 2,
                  size.width(), size.height());
}

QRectF KIButtonDrawer::drawTitle(QPainter* painter, const KPAttributedString& title, const QRectF& frame, const QWidget*)
{
    const QRectF centred = titleRect(KPTextDrawing::size(title), frame);
    // The origin is rounded down to whole points, 10.7 to 10, but the returned rectangle stays
    // unrounded.
    KPTextDrawing::draw(*painter, title, QPointF(centred.toAlignedRect().topLeft()));
    return centred;
}
