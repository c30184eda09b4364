#pragma once

#include <functional>

class KUWhiteIntermProgIndicatorView;
class QTreeView;
class QWidget;

// What the tape steps' layouts share: the overlay shown over the outline while the tape libraries
// are read, the row heights (48 points for changer and set rows, 30 for tape rows) and the
// column of "Refresh" buttons.

// A hidden overlay child of the view with a centred spinner (returned through spinner when given).
QWidget* kxMakeTapeUpdateOverlay(QWidget* view, KUWhiteIntermProgIndicatorView** spinner);
// Lays the overlay over the outline's parent and raises it while updating; hides it otherwise.
void kxShowTapeUpdateOverlay(QWidget* overlay, QTreeView* outline, bool updating);
// Rows whose placeholder answers "isTape" NO are 48 high, the others 30.
void kxSetTapeRowHeights(QTreeView* outline);
// Every row of the column shows a push button "Refresh" that calls the action.
void kxSetTapeRefreshColumn(QTreeView* outline, int column, std::function<void()> action);
