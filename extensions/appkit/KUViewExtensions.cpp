/*
 * Finds columns, tree rows and tab pages by values stored on them, and walks a tree's visible
 * rows. The tree functions start at firstRow and step with indexBelow, which passes over the
 * children of collapsed rows. A row number therefore counts visible rows and shifts when a row
 * above is expanded.
 */
#include "extensions/appkit/KUViewExtensions.h"

#include "platform/ui/KPArrayController.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

int KUTableViewExtensions::indexOfColumn(const QTableView* table, const QString& identifier)
{
    const QAbstractItemModel* model = table ? table->model() : nullptr;
    // Without a table or model there are no columns, so 0 here also means not found.
    if (!model)
        return 0;
    const int columns = model->columnCount();
    for (int column = 0; column < columns; ++column) {
        if (model->headerData(column, Qt::Horizontal, KUColumnIdentifierRole).toString() == identifier)
            return column;
    }
    // With three columns an unknown identifier gives 3, which is no valid column; compare with the
    // count before using the result.
    return columns;
}

namespace {
// The visible rows of an outline in order: the index of each row's first column.
QModelIndex firstRow(const QTreeView* outline)
{
    // Counting from the root index respects a tree that shows just one branch of its model.
    const QAbstractItemModel* model = outline->model();
    return model && model->rowCount(outline->rootIndex()) > 0 ? model->index(0, 0, outline->rootIndex())
                                                                 : QModelIndex();
}

QList<QModelIndex> visibleRows(const QTreeView* outline)
{
    QList<QModelIndex> rows;
    for (QModelIndex index = firstRow(outline); index.isValid(); index = outline->indexBelow(index))
        rows.append(index);
    return rows;
}
} // namespace

int KUOutlineViewExtensions::rowForRepresentedObject(const QTreeView* outline, const QVariant& object)
{
    if (!outline)
        return -1;
    int row = 0;
    for (QModelIndex index = firstRow(outline); index.isValid(); index = outline->indexBelow(index), ++row) {
        const QVariant represented = index.data(KURepresentedObjectRole);
        if (!represented.isValid())
            return -1;
        if (KPArrayController::sameObject(represented, object))
            return row;
    }
    return -1;
}

void KUOutlineViewExtensions::enumerateAllRowItems(QTreeView* outline, const RowBlock& block)
{
    if (!outline)
        return;
    // The next row is found after the block has run, so rows it expands are visited.
    int row = 0;
    for (QModelIndex index = firstRow(outline); index.isValid(); index = outline->indexBelow(index))
        block(index, row++);
}

void KUOutlineViewExtensions::enumerateSelectedRowItems(QTreeView* outline, const RowBlock& block)
{
    if (!outline || !outline->selectionModel())
        return;
    // The rows are numbered before the block first runs, so rows it expands do not change the
    // numbers passed on.
    const QList<QModelIndex> rows = visibleRows(outline);
    QList<int> selected;
    // The list holds first-column indexes, hence the move to column 0. A selected row inside a
    // collapsed parent is not found, gets -1 and is passed over below.
    for (const QModelIndex& index : outline->selectionModel()->selectedRows())
        selected.append(int(rows.indexOf(index.siblingAtColumn(0))));
    std::sort(selected.begin(), selected.end());
    const QList<QModelIndex> items = rows;
    for (int row : selected) {
        if (row >= 0)
            block(items[row], row);
    }
}

QWidget* KUTabWidgetExtensions::tabViewItemWithIdentifier(const QTabWidget* tabs, const QString& identifier)
{
    if (!tabs)
        return nullptr;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        if (page && page->property(KUTabIdentifierProperty).toString() == identifier)
            return page;
    }
    return nullptr;
}
