/*
 * Paints row stripes by hand beneath the table's own drawing. paintEvent() first fills the exposed
 * part of the viewport, then the base class draws over it.
 */
#include "app/browser/KXVolumeVideoResourcesTableView.h"

#include "extensions/appkit/KUColorExtensions.h"
#include "ui/kit/KIColorizer.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

KXVolumeVideoResourcesTableView::KXVolumeVideoResourcesTableView(QWidget* parent) : KXGradientSelectionTableView(parent)
{
    // The view's own alternating colours would cover the stripes painted here.
    setAlternatingRowColors(false);
}

QColor KXVolumeVideoResourcesTableView::backgroundColor()
{
    const QColor color = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    return color.isValid() ? color : QColor(47, 47, 47);
}

void KXVolumeVideoResourcesTableView::drawRowInRect(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath path;
    path.addRect(rect);
    painter.fillPath(path, color);
}

void KXVolumeVideoResourcesTableView::drawBackgroundInClipRect(QPainter& painter, const QRect& clipRect)
{
    const QColor background = backgroundColor();
    painter.fillRect(clipRect, background);
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return;
    int first = rowAt(clipRect.top());
    // rowAt() gives -1 where there is no row. Either row 0 starts below the rectangle's top, or
    // the rectangle lies under the last row and first = rows skips the loop.
    if (first < 0)
        first = rowViewportPosition(0) > clipRect.top() ? 0 : rows;
    int last = rowAt(clipRect.bottom());
    if (last < 0)
        last = rows - 1;
    const QColor brighter = KUColorExtensions::colorByChangingBrightness(background, 0.05);
    for (int row = first; row <= last && row < rows; ++row) {
        if (isRowHidden(row))
            continue;
        const QRectF rect(clipRect.left(), rowViewportPosition(row), clipRect.width(), rowHeight(row));
        // Parity follows the row number, hidden rows included: with row 2 hidden, rows 1 and 3
        // have the same colour.
        drawRowInRect(painter, rect, row % 2 == 0 ? brighter : background);
    }
}

void KXVolumeVideoResourcesTableView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // viewport.
        QPainter painter(viewport());
        drawBackgroundInClipRect(painter, event->rect());
    }
    KXGradientSelectionTableView::paintEvent(event);
}
