/*
 * Paints a label's text centred in a rounded outline, bypassing QLabel's own painting; the static
 * draw does the work and can be used with another painter.
 */
#include "app/info/KXStrokedTextboxView.h"

#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal kStrokedRadius = 4;
constexpr qreal kStrokedFontSize = 9;
const QColor kStrokedColor = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
} // namespace

KXStrokedTextboxView::KXStrokedTextboxView(QWidget* parent) : QLabel(parent) {}

void KXStrokedTextboxView::awakeFromNib()
{
    setFixedHeight(kHeight);
}

void KXStrokedTextboxView::draw(QPainter& painter, const QRectF& bounds, const QString& text)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-point line centred on the bounds' edge, as the platform strokes a path of the bounds.
    painter.setPen(QPen(kStrokedColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half-unit inset keeps the whole pen width inside: for 100 by 16 the line runs from 0.5
    // to 99.5 and covers 0 to 100.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kStrokedRadius, kStrokedRadius);
    if (!text.isNull()) {
        const QFont font = KPFonts::systemFont(kStrokedFontSize);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        const qreal x = (bounds.width() - metrics.horizontalAdvance(text)) * 0.5;
        // drawText places the baseline, hence the added ascent. Text wider than the bounds gets a
        // negative x and overhangs equally on both sides.
        painter.drawText(QPointF(bounds.left() + x, bounds.top() + 1.0 + metrics.ascent()), text);
    }
    painter.restore();
}

void KXStrokedTextboxView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, rect(), text());
}
