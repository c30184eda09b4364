/*
 * Paints a row's selection as a gradient in place of the style's highlight. For each row,
 * prepareOption() stores the selected and emphasised state that drawSelectionInRect() then reads,
 * so it has to run first when one object serves many rows.
 */
#include "app/browser/KXTableRowView.h"

#include <QPainter>
#include <QStyleOptionViewItem>

KXTableRowView::KXTableRowView()
    : mPrimarySelectionGradient(KXGradientSelectionDrawer::themeGradient(true)),
      mSecondarySelectionGradient(KXGradientSelectionDrawer::themeGradient(false))
{
}

void KXTableRowView::prepareOption(QStyleOptionViewItem& option, const QWidget* table)
{
    mSelected = option.state & QStyle::State_Selected;
    mEmphasized = KXGradientSelectionDrawer::isViewKey(table);
    if (!mSelected)
        return;
    // Without the flag the style draws the cell as unselected and does not cover the gradient;
    // mSelected has already kept the state.
    option.state &= ~QStyle::State_Selected;
    if (interiorBackgroundStyle() == BackgroundStyle::Dark)
        option.palette.setColor(QPalette::Text, Qt::white);
}

void KXTableRowView::drawSelectionInRect(QPainter& painter, const QRectF& bounds, const QRectF& dirtyRect) const
{
    if (mHighlightStyle == SelectionHighlightStyle::None || !mSelected)
        return;
    const QRectF fill = bounds.intersected(dirtyRect);
    if (fill.isEmpty())
        return;
    // The gradient spans the whole row; only its dirty part is filled.
    painter.save();
    // Clipping, rather than shrinking the gradient's rectangle, keeps a partial repaint in line
    // with what is already on screen.
    painter.setClipRect(fill);
    KXGradientSelectionDrawer::drawGradientInRect(painter, bounds,
                                                  mEmphasized ? mPrimarySelectionGradient : mSecondarySelectionGradient);
    painter.restore();
}
