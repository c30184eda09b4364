#include "app/browser/KXGradientLineBox.h"

#include <QLinearGradient>
#include <QPainter>

QRectF KXGradientLineBox::lineRect() const
{
    // The line's lower edge at the middle (y up): its upper edge half a point above it here.
    return QRectF(0, height() / 2.0 - 0.5, width(), 0.5);
}

QGradientStops KXGradientLineBox::lineStops()
{
    QColor faded(Qt::white);
    faded.setAlphaF(0.2f);
    return {{0.0, faded}, {0.1, QColor(Qt::white)}, {0.9, QColor(Qt::white)}, {1.0, faded}};
}

void KXGradientLineBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF line = lineRect();
    QLinearGradient gradient(line.topLeft(), line.topRight());
    gradient.setStops(lineStops());
    painter.fillRect(line, gradient);
}
