#pragma once

#include <QColor>
#include <QList>
#include <QPair>

class QPainter;
class QRect;
class QRectF;
class QTableView;
class QWidget;

// Paints a table's selected rows with the theme's selection gradients: one block per run of
// consecutive rows, the start colour at the run's top edge.
// Sets a table up for a selection painted under its rows: no headers, fixed rows, whole-row single
// selection without editing, and the style's own row highlight kept clear.
void kxSetUpGradientSelectionTable(QTableView* table);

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
    // The primary pair for a key view, the secondary pair otherwise.
    static Gradient gradientForView(const QWidget* view);
    // Paints on the table's viewport the runs that meet clip (viewport coordinates); answers the
    // number of runs visited.
    static int drawGradientSelectionInTableView(QPainter& painter, const QTableView* table, const QRect& clip);
    // The selected rows of the table as sorted, merged runs (first, last).
    static QList<QPair<int, int>> selectedRowRuns(const QTableView* table);
};
