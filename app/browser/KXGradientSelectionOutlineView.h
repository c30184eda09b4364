#pragma once

#include <QTreeView>

class KPIndexSet;

// A tree view whose selection is the theme's gradient: one gradient per run of consecutive
// selected rows (KXGradientSelectionDrawer), the primary pair while the outline has focus in the
// active window. Cells draw as unselected over it, and every change of the selection repaints
// the whole viewport, so runs that merge or split are painted again as one.
class KXGradientSelectionOutlineView : public QTreeView
{
public:
    explicit KXGradientSelectionOutlineView(QWidget* parent = nullptr);

    void selectRowIndexes(const KPIndexSet& rows, bool extendSelection);
    void deselectRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The rows over the gradient: QTreeView's own painting unless a view lays its rows out itself.
    virtual void paintRows(QPaintEvent* event);
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};
