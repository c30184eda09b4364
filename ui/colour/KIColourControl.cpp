/*
 * Passes paint and left-button events to the cell and turns scrolling into an intensity change.
 */
#include "ui/colour/KIColourControl.h"

#include "platform/ui/KPCursor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

KIColourControl::KIColourControl(std::unique_ptr<KIColourCell> cell, QWidget* parent)
    : QWidget(parent), mCell(std::move(cell))
{
    // Without its view the cell would report an empty frame and have nothing to repaint.
    mCell->setControlView(this);
}

KIColourControl::~KIColourControl() = default;

void KIColourControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    kiFlipPainter(painter, height());
    mCell->drawWithFrame(painter, mCell->cellFrame());
}

void KIColourControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mCell->trackMouse(event->globalPosition());
    else
        QWidget::mousePressEvent(event);
}

void KIColourControl::mouseMoveEvent(QMouseEvent* event)
{
    // No button check is needed, as the drag ignores moves while it is not active.
    mCell->continueTracking(event->globalPosition());
}

void KIColourControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mCell->stopTracking();
}

void KIColourControl::wheelEvent(QWheelEvent* event)
{
    // Not clamped: a delta of 100 adds 0.07, and a delta of -100 takes 0 to -0.07.
    setIntensity(float(double(mIntensity) + kpScrollDeltaY(*event) * 0.0007));
    mCell->sendActionOnly();
    event->accept();
}
