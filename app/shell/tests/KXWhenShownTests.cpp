#include "app/shell/KXWhenShown.h"

#include <QApplication>
#include <QSplitter>
#include <QVBoxLayout>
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

// A view inside a collapsed pane: the split view moves the pane out of its bounds, so the view
// is visible with a size but off screen. Made before its parents, it waits until the split
// opens the pane, though only the pane moves back.
TEST(KXWhenFirstOnScreen, AViewInACollapsedPaneWaitsUntilThePaneOpens)
{
    QSplitter split(Qt::Horizontal);
    split.addWidget(new QWidget);
    auto* pane = new QWidget;
    pane->setMinimumWidth(1);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    split.addWidget(pane);
    split.resize(600, 400);
    split.setSizes({300, 300});
    split.show();
    QApplication::processEvents();
    split.setSizes({600, 0});
    QApplication::processEvents();
    auto* view = new QWidget;
    int runs = 0;
    kxWhenFirstOnScreen(view, [&runs] { ++runs; });
    layout->addWidget(view);
    QApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(runs, 0);
    split.setSizes({300, 300});
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
}
