// One screen of a 100,000-row table with 50,000 selected rows in runs of 10: the gradient
// selection drawer against filling the visible rows' rectangles flat with a hand-written loop,
// and the number of runs the drawer visits (only those that meet the screen).
#include "bench/KorvaneBenchGoal.h"
#include "shared/shell/KXGradientSelectionDrawer.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>

namespace {
constexpr int kSelectionRows = 100000;
// Selected runs and the gaps between them have the same length, so the pattern repeats every 20
// rows.
constexpr int kRun = 10;
constexpr int kPaints = 200;

// The cells are empty because no cell is painted in the timed loops; the model only supplies rows
// to select.
class ManyRows : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kSelectionRows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ManyRows model;
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    table.horizontalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(20);
    table.resize(800, 600);
    QItemSelection selection;
    // With first at 40, rows 40 to 49 are selected and 50 to 59 left out. That makes 5,000 ranges,
    // passed on in a single call.
    for (int first = 0; first < kSelectionRows; first += 2 * kRun)
        selection.select(model.index(first, 0), model.index(first + kRun - 1, 1));
    table.selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.show();
    // The events bring the layout up to date, so that the scroll bar's maximum is known before the
    // table is moved to its middle.
    QApplication::processEvents();
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();

    QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The image has the size of the viewport and starts at 0,0, so viewport coordinates can be
    // painted into it unchanged.
    const QRect screen = image.rect();
    // Overwritten by each paint. Selection and scroll position stay the same, so the last value
    // stands for all of them.
    int visited = 0;
    const double drawer = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < kPaints; ++i) {
            // A painter is opened for each paint here and in the baseline, so its set-up cost
            // weighs on both sides.
            QPainter painter(&image);
            visited = KXGradientSelectionDrawer::drawGradientSelectionInTableView(painter, &table, screen);
        }
    });

    // Taken after scrolling, and used both for the baseline's loop and for the expected number of
    // runs.
    const int firstVisible = table.rowAt(0);
    const int lastVisible = table.rowAt(screen.bottom());
    const double baseline = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < kPaints; ++i) {
            QPainter painter(&image);
            // The baseline fills each visible row, including the unselected ones, with one flat
            // colour. The height of 20 has to match the section size set above.
            for (int row = firstVisible; row <= lastVisible; ++row)
                painter.fillRect(QRect(0, table.rowViewportPosition(row), screen.width(), 20), QColor(60, 110, 200));
        }
    });
    // Runs that meet rows firstVisible..lastVisible.
    const int meeting = lastVisible / (2 * kRun) - firstVisible / (2 * kRun) + 1;
    std::printf("%d paints of rows %d..%d with %d selected runs: drawer %.2f ms, flat rows %.2f ms; runs visited %d of "
                "%d meeting the screen\n",
                kPaints, firstVisible, lastVisible, kSelectionRows / (2 * kRun), drawer * 1e3, baseline * 1e3, visited,
                meeting);
    bool ok = korvaneBenchGoal("selection paint / flat rows", drawer / baseline, "<=", 1.5);
    // Visiting fewer runs than expected also meets the goal; only a surplus fails it.
    ok = korvaneBenchGoal("runs visited beyond the screen", visited - meeting, "<=", 0) && ok;
    return ok ? 0 : 1;
}
