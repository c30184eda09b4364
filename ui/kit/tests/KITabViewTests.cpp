/*
 * Steps a tab view through its sliding page changes on a test clock. A request starts a slide, and
 * the selected index and its signal follow when that slide ends. Distant tabs are reached by a
 * chain of shorter slides, one place at a time. The fixture records where a page rests once the
 * window is laid out, and the tests measure start and end frames against it.
 */
#include "ui/kit/KITabView.h"

#include "platform/core/tests/main/KPTestClock.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TabFixture
{
    TabFixture()
    {
        tabs.resize(400, 300);
        for (int i = 0; i < 5; ++i) {
            auto* page = new QLabel(QStringLiteral("Page %1").arg(i));
            pages.append(page);
            tabs.addTab(page, QStringLiteral("Tab %1").arg(i));
        }
        // Shown and exposed before measuring, because the pages get their final geometry from the
        // layout.
        tabs.show();
        QTest::qWaitForWindowExposed(&tabs);
        // Page 0 is the current one, and the other pages must come to rest in this same frame.
        frame = pages[0]->geometry();
    }
    // Declared before the tab view, so it is there first and goes last.
    KPTestClock clock;
    KITabView tabs;
    QList<QWidget*> pages;
    QRect frame;
};

} // namespace

TEST(KITabView, TheNextTabSlidesInFromTheRightAndThePreviousFromTheLeft)
{
    TabFixture fixture;
    KITabView& tabs = fixture.tabs;
    QSignalSpy changes(&tabs, &QTabWidget::currentChanged);
    tabs.selectTabViewItem(1);
    ASSERT_TRUE(tabs.runningSlide());
    EXPECT_DOUBLE_EQ(tabs.runningSlide()->duration(), 0.5);
    EXPECT_TRUE(tabs.isDirectionRight());
    EXPECT_FALSE(tabs.isInFastMode());
    EXPECT_EQ(tabs.currentIndex(), 0); // the widget's selection follows at the end
    const auto entries = tabs.runningSlide()->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].target, fixture.pages[0]);
    // The old page leaves by one full width to the left while the new one comes in from one width
    // to the right.
    EXPECT_EQ(entries[0].endFrame, fixture.frame.translated(-fixture.frame.width(), 0));
    EXPECT_EQ(entries[1].target, fixture.pages[1]);
    EXPECT_EQ(entries[1].startFrame, fixture.frame.translated(fixture.frame.width(), 0));
    EXPECT_EQ(entries[1].endFrame, fixture.frame);

    // Halfway through the 0.5 second slide: the new page is visible but not yet in place, and no
    // change has been reported.
    fixture.clock.advance(0.25);
    EXPECT_TRUE(fixture.pages[1]->isVisible());
    EXPECT_GT(fixture.pages[1]->x(), fixture.frame.x());
    EXPECT_LT(fixture.pages[1]->x(), fixture.frame.right());
    EXPECT_EQ(changes.count(), 0);
    // 0.25 + 0.3 = 0.55 seconds, just past the end of the slide.
    fixture.clock.advance(0.3);
    EXPECT_FALSE(tabs.runningSlide());
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(fixture.pages[1]->geometry(), fixture.frame);

    tabs.selectTabViewItem(0);
    ASSERT_TRUE(tabs.runningSlide());
    EXPECT_FALSE(tabs.isDirectionRight());
    EXPECT_EQ(tabs.runningSlide()->entries()[1].startFrame, fixture.frame.translated(-fixture.frame.width(), 0));
    fixture.clock.advance(0.6);
    EXPECT_EQ(tabs.currentIndex(), 0);

    // The selected tab starts nothing.
    tabs.selectTabViewItem(0);
    EXPECT_FALSE(tabs.runningSlide());
    // Two finished slides, two signals; the request for the current tab added none.
    EXPECT_EQ(changes.count(), 2);
}

TEST(KITabView, ThreePlacesAwayIsThreeFastSlidesEachReported)
{
    TabFixture fixture;
    KITabView& tabs = fixture.tabs;
    QSignalSpy changes(&tabs, &QTabWidget::currentChanged);
    tabs.selectTabViewItem(fixture.pages[3]);
    EXPECT_TRUE(tabs.isInFastMode());
    EXPECT_EQ(tabs.finalIndex(), 3u);
    QList<double> durations;
    for (int slide = 0; slide < 3; ++slide) {
        ASSERT_TRUE(tabs.runningSlide()) << slide;
        durations.append(tabs.runningSlide()->duration());
        EXPECT_EQ(tabs.currentIndexOfSlide(), quint64(slide + 1));
        // Slightly more than one 0.2 second slide, so the running one ends and the next starts but
        // cannot finish in the same step.
        fixture.clock.advance(0.2 + 1.0 / 30);
        EXPECT_EQ(changes.count(), slide + 1);
        EXPECT_EQ(changes.last().value(0).toInt(), slide + 1);
    }
    EXPECT_EQ(durations, (QList<double>{0.2, 0.2, 0.2}));
    EXPECT_FALSE(tabs.runningSlide());
    EXPECT_EQ(tabs.currentIndex(), 3);

    // A click on the tab bar is a request.
    const QRect tab = tabs.tabBar()->tabRect(4);
    QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tab.center());
    EXPECT_TRUE(tabs.runningSlide());
    // The click starts a slide and leaves the selection at 3 until it ends.
    EXPECT_EQ(tabs.currentIndex(), 3);
    fixture.clock.advance(0.6);
    EXPECT_EQ(tabs.currentIndex(), 4);
}

TEST(KITabView, ARequestWhileSlidingRetargetsFromTheTabJustSelected)
{
    TabFixture fixture;
    KITabView& tabs = fixture.tabs;
    QSignalSpy changes(&tabs, &QTabWidget::currentChanged);
    tabs.selectTabViewItem(2); // fast: 0 → 1 → 2
    fixture.clock.advance(0.1);
    tabs.selectTabViewItem(0); // back to the first: the running slide ends at 1, then 1 → 0
    EXPECT_EQ(tabs.finalIndex(), 0u);
    // 0.1 + 0.15 = 0.25 seconds, past the first slide's end, so tab 1 is selected before the way
    // back begins.
    fixture.clock.advance(0.15);
    EXPECT_EQ(tabs.currentIndex(), 1);
    ASSERT_TRUE(tabs.runningSlide());
    EXPECT_FALSE(tabs.isDirectionRight());
    // The way back is a single place, yet it keeps the fast duration instead of 0.5.
    EXPECT_DOUBLE_EQ(tabs.runningSlide()->duration(), 0.2);
    fixture.clock.advance(0.25);
    EXPECT_FALSE(tabs.runningSlide());
    EXPECT_EQ(tabs.currentIndex(), 0);
    // Tabs 1 and 0 were reported; tab 2, the first target, was never selected.
    EXPECT_EQ(changes.count(), 2);
}
