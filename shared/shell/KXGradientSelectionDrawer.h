#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QRectF>

class QAbstractItemView;
class QPainter;
class QRect;
class QTableView;
class QTreeView;
class QWidget;

// Sets a table up for a selection painted under its rows: no headers, fixed rows, whole-row single
// selection without editing, and the style's own row highlight kept clear.
void kxSetUpGradientSelectionTable(QTableView* table);
// The style's own row highlight of a view kept clear, for a selection painted under its rows.
void kxClearSelectionHighlight(QAbstractItemView* view);

// Paints a table's selected rows with the theme's selection gradients: one block per run of
// consecutive rows, the start colour at the run's top edge.
class KXGradientSelectionDrawer
{
public:
    struct Gradient
    {
        QColor start;
        QColor end;
    };

    // Fills rect with the gradient, its start colour at the top edge.
    static void drawGradientInRect(QPainter& painter, const QRectF& rect, const Gradient& gradient);
    // True when the view's window is the active window (or the open popup) and the focus widget
    // is the view or lies inside it.
    static bool isViewKey(const QWidget* view);
    // The theme's primary or secondary pair.
    static Gradient themeGradient(bool primary);
    // The primary pair for a key view, the secondary pair otherwise.
    static Gradient gradientForView(const QWidget* view);
    // Paints on the table's viewport the runs that meet clip (viewport coordinates); answers the
    // number of runs visited.
    static int drawGradientSelectionInTableView(QPainter& painter, const QTableView* table, const QRect& clip);
    // The same over a tree view's visible rows, in display order.
    static int drawGradientSelectionInOutlineView(QPainter& painter, const QTreeView* outline, const QRect& clip);
    // The rectangles painted: per run of selected rows that meets clip, the union of its first
    // and last row across the viewport's width (viewport coordinates).
    static QList<QRectF> selectionRunRects(const QTableView* table, const QRect& clip);
    static QList<QRectF> selectionRunRects(const QTreeView* outline, const QRect& clip);
    // The selected rows of the table as sorted, merged runs (first, last).
    static QList<QPair<int, int>> selectedRowRuns(const QTableView* table);

private:
    static int drawRuns(QPainter& painter, const QList<QRectF>& rects, const Gradient& gradient, const QRect& clip);
};
