/*
 * Paints the fill first and the border over it, each skipped while its colour is invalid; the
 * setters store a colour and schedule a repaint.
 */
#include "platform/ui/KPBox.h"

#include <QPainter>

KPBox::KPBox(QWidget* parent) : QWidget(parent) {}

void KPBox::setFillColor(const QColor& color)
{
    mFillColor = color;
    update();
}

void KPBox::setBorderColor(const QColor& color)
{
    mBorderColor = color;
    update();
}

void KPBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (mFillColor.isValid())
        painter.fillRect(rect(), mFillColor);
    if (mBorderColor.isValid()) {
        painter.setPen(mBorderColor);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen reaches one pixel past the rectangle, so 10 pixels wide is drawn as 9.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
