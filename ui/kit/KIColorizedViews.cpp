/*
 * Paints plain, gradient and split views in colours their owners set; an invalid colour leaves its
 * part unpainted. KIGradientBox does its drawing in drawGradientBox(), which the subclass with
 * side lines calls before adding its own. The box colours are public fields, so changing one
 * schedules no repaint: call update() afterwards.
 */
#include "ui/kit/KIColorizedViews.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitterHandle>

KIColorizedView::KIColorizedView(QWidget* parent) : QWidget(parent) {}

void KIColorizedView::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    update();
}

void KIColorizedView::paintEvent(QPaintEvent* event)
{
    if (!mBackgroundColor.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), mBackgroundColor);
}

KIColorizedBox::KIColorizedBox(QWidget* parent) : QWidget(parent) {}

void KIColorizedBox::paintEvent(QPaintEvent*) {}

KIGradientBox::KIGradientBox(QWidget* parent) : QWidget(parent) {}

void KIGradientBox::drawGradientBox(QPainter& painter)
{
    const QRectF bounds(rect());
    // If either gradient colour is missing, the box falls back to the plain fill colour.
    if (drawsGradient && fillStartingColor.isValid() && fillEndingColor.isValid()) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        gradient.setColorAt(0, fillStartingColor);
        gradient.setColorAt(1, fillEndingColor);
        painter.fillRect(bounds, gradient);
    } else if (fillColor.isValid()) {
        painter.fillRect(bounds, fillColor);
    }
    // One device pixel in points: at a ratio of 2 it is 0.5, and the bottom line of a box 30 high
    // starts at 29.5. The lines follow the fill, which would cover them.
    const double pixel = 1.0 / devicePixelRatioF();
    if (drawsTopBorder && topBorderColor.isValid())
        painter.fillRect(QRectF(0, 0, bounds.width(), pixel), topBorderColor);
    if (drawsBottomBorder && bottomBorderColor.isValid())
        painter.fillRect(QRectF(0, bounds.height() - pixel, bounds.width(), pixel), bottomBorderColor);
}

void KIGradientBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawGradientBox(painter);
}

KIColorizedGradientBox::KIColorizedGradientBox(QWidget* parent) : KIGradientBox(parent) {}

void KIColorizedGradientBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawGradientBox(painter);
    const double pixel = 1.0 / devicePixelRatioF();
    if (leftBorderColor.isValid())
        painter.fillRect(QRectF(0, 0, pixel, height()), leftBorderColor);
    if (rightBorderColor.isValid())
        painter.fillRect(QRectF(width() - pixel, 0, pixel, height()), rightBorderColor);
}

KIColorizedSplitView::KIColorizedSplitView(Qt::Orientation orientation, QWidget* parent) : KPSplitView(orientation, parent)
{
}

void KIColorizedSplitView::setDividerColor(const QColor& color)
{
    mDividerColor = color;
    // Handles are widgets of their own, so each is asked to repaint.
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle* h = handle(i))
            h->update();
}

bool KIColorizedSplitView::fillsDivider() const
{
    // The 0.01 is tolerance: a width of 1 passes, 2 does not.
    return handleWidth() <= 1.01 && mDividerColor.isValid();
}

bool KIColorizedSplitView::drawDivider(QPainter& painter, QSplitterHandle* handle)
{
    if (!fillsDivider())
        return false;
    // A thin handle is wider than its divider (the grab area): fill the divider only.
    painter.fillRect(handle->contentsRect(), mDividerColor);
    return true;
}

KIKeyAcceptingWindow::KIKeyAcceptingWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // A plain QWidget takes no focus by default; this accepts it by click and by Tab.
    setFocusPolicy(Qt::StrongFocus);
}
