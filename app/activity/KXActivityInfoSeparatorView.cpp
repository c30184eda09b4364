/*
 * Shows a titled bar of fixed height by passing the view's whole rectangle to the information
 * outline's separator drawing; a changed title schedules the repaint that makes it visible.
 */
#include "app/activity/KXActivityInfoSeparatorView.h"

#include "app/info/KXInfoPanelOutlineView.h"

#include <QPainter>

KXActivityInfoSeparatorView::KXActivityInfoSeparatorView(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(24);
}

void KXActivityInfoSeparatorView::setTitle(const QString& title)
{
    if (title == mTitle)
        return;
    mTitle = title;
    update();
}

void KXActivityInfoSeparatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KXInfoPanelOutlineView::drawSeparatorInRect(painter, QRectF(rect()), 0, mTitle);
}
