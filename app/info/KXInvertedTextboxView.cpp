/*
 * Draws a label's text in bold dark grey, centred across a white rounded box. The static draw does
 * all the work from a painter, bounds and text, so it also serves without a widget; paintEvent
 * only passes the label's own.
 */
#include "app/info/KXInvertedTextboxView.h"

#include "platform/ui/KPFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kInvertedInset = 3;
constexpr qreal kInvertedRadius = 4;
const QColor kInvertedTextColor(60, 60, 60);
} // namespace

KXInvertedTextboxView::KXInvertedTextboxView(QWidget* parent) : QLabel(parent) {}

KXInvertedTextboxView::TextStyle KXInvertedTextboxView::textStyle(qreal height)
{
    TextStyle style;
    // A height of 16 still gets 11 points and offset -2; 17 gets 13 points and -1.
    style.pointSize = height > 16 ? 13 : 11;
    style.verticalOffset = height > 16 ? -1 : -2;
    style.font = KPFonts::fontNamed(QStringLiteral("Helvetica Neue Bold"), style.pointSize)
                     .value_or(KPFonts::boldSystemFont(style.pointSize));
    return style;
}

// An empty text or exactly "0" draws nothing, not even the box.
bool KXInvertedTextboxView::drawsText(const QString& text)
{
    return !text.isEmpty() && text != QStringLiteral("0");
}

QRectF KXInvertedTextboxView::boxRect(const QRectF& bounds)
{
    // Bounds of 40 by 20 leave a box of 34 by 14.
    return bounds.adjusted(kInvertedInset, kInvertedInset, -kInvertedInset, -kInvertedInset);
}

void KXInvertedTextboxView::draw(QPainter& painter, const QRectF& bounds, const QString& text)
{
    if (!drawsText(text))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(boxRect(bounds), kInvertedRadius, kInvertedRadius);
    painter.fillPath(box, Qt::white);
    const TextStyle style = textStyle(bounds.height());
    const QFontMetricsF metrics(style.font);
    // In a width of 40, a text 24 wide starts at 8; a text wider than the bounds sticks out
    // equally on both sides.
    const qreal x = (bounds.width() - metrics.horizontalAdvance(text)) * 0.5;
    painter.setFont(style.font);
    painter.setPen(kInvertedTextColor);
    // The offset places the top of the text's line, as the platform's flipped drawing does.
    painter.drawText(QPointF(bounds.left() + x, bounds.top() + style.verticalOffset + metrics.ascent()), text);
    painter.restore();
}

void KXInvertedTextboxView::paintEvent(QPaintEvent*)
{
    // Replaces the label's own drawing; the clear background shows what lies beneath.
    QPainter painter(this);
    draw(painter, rect(), text());
}
