#include "shared/shell/KXProjectChooserTableRowView.h"

#include "shared/shell/KXXandorackColorProvider.h"

#include <QPainter>

namespace {
QColor kxChooserColor(const QString& key)
{
    return KIColorizer::colorForIdentifier(key).value<QColor>();
}
} // namespace

KXProjectChooserTableRowView::KXProjectChooserTableRowView()
    : mHighlightGradient{kxChooserColor(KXColorKeyTableSelectionPrimaryStart),
                         kxChooserColor(KXColorKeyTableSelectionPrimaryEnd)},
      mMarkedAsCurrentGradient{kxChooserColor(KXColorKeyTableSelectionSecondaryStart),
                               kxChooserColor(KXColorKeyTableSelectionSecondaryEnd)}
{
}

void KXProjectChooserTableRowView::setMouseInside(bool inside)
{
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
