/*
 * Measures and paints a red pill with a white number centred in it. Sizing and painting take font
 * and text from the same helpers, so a rectangle of the answered size fits the painted count.
 */
#include "app/shell/KXBadgeDrawing.h"

#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {
constexpr qreal kxBadgeHeight = 14;
constexpr qreal kxBadgeMargin = 10;
constexpr qreal kxBadgeRadius = 7;

QFont kxBadgeFont()
{
    return KPFonts::boldSystemFont(11);
}

QString kxBadgeText(int count)
{
    return QString::number(count);
}
} // namespace

QSizeF KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(int count)
{
    const qreal textWidth = QFontMetricsF(kxBadgeFont()).horizontalAdvance(kxBadgeText(count));
    // The minimum width equals the height: with a radius of 7 the narrowest badge is a full
    // circle.
    return {std::max(textWidth + kxBadgeMargin, kxBadgeHeight), kxBadgeHeight};
}

void KXBadgeDrawing::drawBadgeInRect(QPainter& painter, const QRectF& rect, int count)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 0, 0));
    painter.drawRoundedRect(rect, kxBadgeRadius, kxBadgeRadius);

    const QFont font = kxBadgeFont();
    const QFontMetricsF metrics(font);
    const QString text = kxBadgeText(count);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    const QPointF origin(rect.x() + rect.width() * 0.5 - textSize.width() / 2,
                         rect.y() + rect.height() * 0.5 - textSize.height() / 2);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1));
    // drawText expects the baseline, not the top edge, so the ascent is added to the top of the
    // centred text box.
    painter.drawText(origin + QPointF(0, metrics.ascent()), text);
}
