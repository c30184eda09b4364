/*
 * Two flags, hover and current, choose between two theme gradients fetched once at construction; a
 * setter that really changes its flag calls the redisplay callback, if one is set, and the row is
 * then drawn again through drawBackgroundInRect.
 */
#include "shared/shell/KXProjectChooserTableRowView.h"

#include <QPainter>

KXProjectChooserTableRowView::KXProjectChooserTableRowView()
    : mHighlightGradient(KXGradientSelectionDrawer::themeGradient(true)),
      mMarkedAsCurrentGradient(KXGradientSelectionDrawer::themeGradient(false))
{
}

void KXProjectChooserTableRowView::setMouseInside(bool inside)
{
    // Repeating the same value asks for no redraw.
    if (inside == mMouseInside)
        return;
    mMouseInside = inside;
    if (mRedisplay)
        mRedisplay();
}

void KXProjectChooserTableRowView::setMarkedAsCurrent(bool marked)
{
    if (marked == mMarkedAsCurrent)
        return;
    mMarkedAsCurrent = marked;
    if (mRedisplay)
        mRedisplay();
}

void KXProjectChooserTableRowView::drawBackgroundInRect(QPainter& painter, const QRectF& bounds) const
{
    const Gradient* gradient = mMouseInside ? &mHighlightGradient : mMarkedAsCurrent ? &mMarkedAsCurrentGradient : nullptr;
    if (!gradient)
        return;
    KXGradientSelectionDrawer::drawGradientInRect(painter, bounds, *gradient);
}
