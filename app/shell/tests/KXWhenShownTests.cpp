#include "app/shell/KXWhenShown.h"

#include <QApplication>
#include <QSplitter>
#include <QWidget>
#include <gtest/gtest.h>

// A pane in a collapsed split is visible without a size: its work waits until the split opens
// it, runs once, and never again when the pane hides and shows.
TEST(KXWhenFirstOnScreen, WorkRunsOnceWhenThePaneFirstHasASize)
{
    QSplitter split(Qt::Horizontal);
    split.addWidget(new QWidget);
    auto* pane = new QWidget;
    split.addWidget(pane);
    split.resize(600, 400);
    split.setSizes({600, 0});
    int runs = 0;
    kxWhenFirstOnScreen(pane, [&runs] { ++runs; });
    split.show();
    QApplication::processEvents();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(runs, 0);
    split.setSizes({300, 300});
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
    pane->hide();
    pane->show();
    split.setSizes({200, 400});
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);

    // On screen already: at once. A pane that goes first runs nothing.
    kxWhenFirstOnScreen(pane, [&runs] { ++runs; });
    EXPECT_EQ(runs, 2);
    auto* hidden = new QWidget(&split);
    hidden->hide();
    kxWhenFirstOnScreen(hidden, [&runs] { ++runs; });
    delete hidden;
    QApplication::processEvents();
    EXPECT_EQ(runs, 2);
}
