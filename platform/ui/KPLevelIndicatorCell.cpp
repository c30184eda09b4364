/*
 * Paints a level as a bar filled in proportion to the value or, in the rating style, as a row of
 * stars; the other styles share the bar. The value is stored as given and clamped where it is
 * drawn, so value and range may be set in any order. Both drawings restore the painter's state
 * when done.
 */
#include "platform/ui/KPLevelIndicatorCell.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

KPLevelIndicatorCell::~KPLevelIndicatorCell() = default;

double KPLevelIndicatorCell::fillFraction() const
{
    // The negated test also catches a NaN bound and keeps the division from a zero range. A value
    // of 3 in 1 to 5 gives 0.5.
    if (!(mMaximum > mMinimum))
        return 0;
    return (std::clamp(mValue, mMinimum, mMaximum) - mMinimum) / (mMaximum - mMinimum);
}

namespace {
// A five-pointed star filling the square cell.
QPainterPath kpStarPath(const QRectF& cell)
{
    QPainterPath star;
    const QPointF centre = cell.center();
    const double outer = std::min(cell.width(), cell.height()) / 2.0;
    const double inner = outer * 0.4;
    for (int i = 0; i < 10; ++i) {
        // Starts at the top, since y runs down, and steps by 36 degrees, alternating outer tips
        // and inner notches.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 ? inner : outer;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    return star;
}
} // namespace

void KPLevelIndicatorCell::drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    if (mStyle == KPLevelIndicatorStyle::Rating) {
        drawRating(painter, frame, view);
        return;
    }
    // The half-unit inset centres the one-wide border inside the frame's edge, so its outer half
    // is not cut off.
    const QRectF track = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    if (track.isEmpty())
        return;
    const QPalette palette = view ? view->palette() : QPalette();
    const bool highlighted = isHighlighted();
    const QColor border = highlighted ? palette.color(QPalette::HighlightedText) : QColor(0x80, 0x80, 0x80);
    const QColor fill = highlighted ? palette.color(QPalette::HighlightedText) : QColor(0x3f, 0xb3, 0x4f);
    const QColor background = highlighted ? palette.color(QPalette::Highlight) : QColor(0xf4, 0xf4, 0xf4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(track, 2, 2);
    painter->fillPath(outline, background);
    const double filled = track.width() * fillFraction();
    if (filled > 0) {
        // Clipping keeps the square-cornered fill inside the rounded track; it is switched off
        // again so that the border is stroked at full width.
        painter->setClipPath(outline);
        painter->fillRect(QRectF(track.x(), track.y(), filled, track.height()), fill);
        painter->setClipping(false);
    }
    painter->setPen(QPen(border, 1));
    painter->drawPath(outline);
    painter->restore();
}

void KPLevelIndicatorCell::drawRating(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
    // A fractional maximum is cut to whole stars: 4.7 draws four.
    const int stars = int(std::max(0.0, mMaximum));
    if (stars == 0 || frame.isEmpty())
        return;
    const QPalette palette = view ? view->palette() : QPalette();
    // Stars keep the text colour even highlighted, so they read on a control's own background.
    const QColor filled = palette.color(QPalette::WindowText);
    const QColor empty(0xc8, 0xc8, 0xc8);
    const double width = frame.width() / stars;
    // Rounds to the nearest star: 2.4 fills two, 2.5 fills three. At least one star means the
    // maximum is 1 or more, so the clamp's bounds are in order.
    const int value = int(std::clamp(mValue, 0.0, mMaximum) + 0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < stars; ++i) {
        const QRectF cell(frame.x() + i * width, frame.y(), width, frame.height());
        // Leaves a margin of at least one unit around each star: a cell 13 by 16 gets a star
        // square of 11.
        const double side = std::min(cell.width(), cell.height()) - 2;
        const QRectF square(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
        painter->fillPath(kpStarPath(square), i < value ? filled : empty);
    }
    painter->restore();
}
