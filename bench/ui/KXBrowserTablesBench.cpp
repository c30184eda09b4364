// One screen of a 100,000-row gradient-selection table with every other row selected (50,000
// runs) against the same plain QTableView with Qt's own highlight, both painted whole, cells
// included; and the number of runs painted (only those on screen).
#include "app/browser/KXGradientSelectionTableView.h"
#include "bench/KorvaneBenchGoal.h"
#include "shared/shell/KXGradientSelectionDrawer.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kTableRows = 100000;
constexpr int kTablePaints = 20;

class ManyClips : public QAbstractTableModel
{
public:
    // Only the root has rows. Returning 0 for a valid parent keeps the table flat, as Qt expects
    // of a table model.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kTableRows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // The text is made anew on each call: row 12345, column 1 gives "A123C1".
        return QStringLiteral("A%1C%2").arg(index.row() / 100).arg(index.column());
    }
};

// Both tables go through this one function, so they agree in size, row height, selection and
// scroll position. The model comes first because setModel gives the view a new selection model,
// which would drop an earlier selection.
void setUp(QTableView& table, QAbstractItemModel& model)
{
    table.setModel(&model);
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // At 20 pixels a row, a height of 600 leaves about 30 rows on screen.
    table.verticalHeader()->setDefaultSectionSize(20);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.resize(800, 600);
    // The ranges are collected first and handed over in one select() call, which avoids 50,000
    // separate selection changes. An unselected row lies between any two selected ones, so each is
    // a run of its own.
    QItemSelection selection;
    for (int row = 0; row < kTableRows; row += 2)
        selection.select(model.index(row, 0), model.index(row, 2));
    table.selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.show();
    // Pending layout has to run before the scroll bar's maximum is read. Half of it puts the
    // screen mid-table, with thousands of runs above and below; the second round of events lets
    // the scrolling settle.
    QApplication::processEvents();
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
}

// The image is allocated outside the timed part, which covers 20 renders of the viewport.
double paintSeconds(QTableView& table)
{
    QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // One repetition is enough here because main calls this in rounds and keeps the smallest
    // value.
    return korvaneBenchFastest(1, [&] {
        for (int i = 0; i < kTablePaints; ++i)
            table.viewport()->render(&image);
    });
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ManyClips model;
    KXGradientSelectionTableView gradient;
    setUp(gradient, model);
    QTableView plain;
    // The tables share the model, but each has its own selection model and so holds its own 50,000
    // ranges.
    setUp(plain, model);

    // Rounds alternate between the two, so that a busy machine weighs on both alike.
    double measured = 1e9, baseline = 1e9;
    for (int round = 0; round < 7; ++round) {
        measured = std::min(measured, paintSeconds(gradient));
        baseline = std::min(baseline, paintSeconds(plain));
    }
    const QRect screen = gradient.viewport()->rect();
    // Asks for the run rectangles that belong to the visible area, which the goal below compares
    // with the rows counted by hand.
    const int painted = int(KXGradientSelectionDrawer::selectionRunRects(&gradient, screen).size());
    // bottom() is the last pixel row inside the viewport, so a row that is only partly visible is
    // counted too.
    const int first = gradient.rowAt(0), last = gradient.rowAt(screen.bottom());
    // Even rows are the selected ones: rows 24985 to 25013 would give 14, from 24986 to 25012.
    int selectedOnScreen = 0;
    for (int row = first; row <= last; ++row)
        selectedOnScreen += row % 2 == 0;
    std::printf("%d paints of rows %d..%d of %d, %d selected runs: gradient table %.2f ms, plain table %.2f ms; runs "
                "painted %d, selected rows on screen %d\n",
                kTablePaints, first, last, kTableRows, kTableRows / 2, measured * 1e3, baseline * 1e3, painted,
                selectedOnScreen);
    bool ok = korvaneBenchGoal("gradient selection table / plain table", measured / baseline, "<=", 1.5);
    // The goal stands left of && so that it is evaluated and reported even if the first one
    // failed.
    ok = korvaneBenchGoal("runs painted beyond the screen", painted - selectedOnScreen, "<=", 0) && ok;
    return ok ? 0 : 1;
}
