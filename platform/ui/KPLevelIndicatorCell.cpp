#include "platform/ui/KPLevelIndicatorCell.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <algorithm>

KPLevelIndicatorCell::~KPLevelIndicatorCell() = default;

double KPLevelIndicatorCell::fillFraction() const
{
    if (!(mMaximum > mMinimum))
        return 0;
    return (std::clamp(mValue, mMinimum, mMaximum) - mMinimum) / (mMaximum - mMinimum);
}

void KPLevelIndicatorCell::drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget* view) const
{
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
        painter->setClipPath(outline);
        painter->fillRect(QRectF(track.x(), track.y(), filled, track.height()), fill);
        painter->setClipping(false);
    }
    painter->setPen(QPen(border, 1));
    painter->drawPath(outline);
    painter->restore();
}
