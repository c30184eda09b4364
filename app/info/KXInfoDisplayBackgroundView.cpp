/*
 * Paints a gradient in the theme's colours with a faint white grid over it. paintEvent passes the
 * widget's rectangle to draw, which places the lines from gridLines; both helpers are static and
 * keep no state. The gradient goes first, as the translucent lines must lie over it.
 */
#include "app/info/KXInfoDisplayBackgroundView.h"

#include "ui/kit/KIColorizer.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
constexpr qreal kGridStep = 3;
constexpr qreal kGridAlpha = 0.03;
} // namespace

KXInfoDisplayBackgroundView::KXInfoDisplayBackgroundView(QWidget* parent) : QWidget(parent) {}

QList<QRectF> KXInfoDisplayBackgroundView::gridLines(const QSizeF& size)
{
    // A size of 7 by 4 gives x = 0, 3, 6 and y = 0, 3, five lines in all.
    QList<QRectF> lines;
    for (qreal x = 0; x < size.width(); x += kGridStep)
        lines.append(QRectF(x, 0, 1, size.height()));
    for (qreal y = 0; y < size.height(); y += kGridStep)
        lines.append(QRectF(0, y, size.width(), 1));
    return lines;
}

void KXInfoDisplayBackgroundView::draw(QPainter& painter, const QRectF& bounds)
{
    // At 270 degrees the gradient runs from the top ("summary.start") down.
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0.0, KIColorizer::colorForIdentifier(QStringLiteral("summary.start")).value<QColor>());
    gradient.setColorAt(0.5, KIColorizer::colorForIdentifier(QStringLiteral("summary.middle")).value<QColor>());
    gradient.setColorAt(1.0, KIColorizer::colorForIdentifier(QStringLiteral("summary.end")).value<QColor>());
    painter.fillRect(bounds, gradient);
    painter.save();
    // The platform's "highlight" compositing draws as source-over at the fill's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor line(Qt::white);
    line.setAlphaF(kGridAlpha);
    // The lines start at 0, so they are moved to the bounds' origin. Where two cross, the white is
    // laid on twice.
    for (const QRectF& rect : gridLines(bounds.size()))
        painter.fillRect(rect.translated(bounds.topLeft()), line);
    painter.restore();
}

void KXInfoDisplayBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, rect());
}
