/*
 * Exercises indicator cells without real waiting: a test clock advanced by hand fires the
 * spinner's timer, static functions return wheel and spoke geometry as plain values, and bars are
 * checked first as rectangles and then as painted pixels. In the spinning test the step count
 * carries over from one start to the next, so its statements depend on their order.
 */
#include "ui/kit/KIIndicatorCells.h"

#include "platform/core/KPTimer.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "ui/kit/tests/KITestImages.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

#include <gtest/gtest.h>

TEST(KIStatusIndicatorCell, StartStopAndStartAgainRunsANewTimerOnTheClock)
{
    KPTestClock clock;
    QWidget control;
    KIStatusIndicatorCell cell;
    cell.setParentControl(&control);
    cell.setSpinning(true);
    ASSERT_TRUE(cell.timer());
    const std::shared_ptr<KPTimer> first = cell.timer();
    EXPECT_DOUBLE_EQ(first->timeInterval(), 1.0 / 12.0);
    // Three periods of 1/12 second make 0.25. The extra microsecond keeps rounding from leaving
    // the third firing just short of due.
    clock.advance(0.25 + 1e-6);
    EXPECT_EQ(cell.step(), 3);

    cell.setSpinning(true); // no change
    EXPECT_EQ(cell.timer(), first);
    cell.setSpinning(false);
    EXPECT_FALSE(cell.timer());
    // The test's own shared pointer keeps the old timer alive after the cell lets go of it, so its
    // validity can still be asked.
    EXPECT_FALSE(first->isValid());
    clock.advance(0.5);
    EXPECT_EQ(cell.step(), 3);

    cell.setSpinning(true);
    ASSERT_TRUE(cell.timer());
    EXPECT_NE(cell.timer(), first);
    clock.advance(1.0 / 12.0 + 1e-6);
    // Stopping does not reset the step: the new timer's first firing continues from 3.
    EXPECT_EQ(cell.step(), 4);
}

TEST(KIStatusIndicatorCell, SpinnerGeometryAndSpokes)
{
    const auto wheel = KIStatusIndicatorCell::spinner(QRectF(0, 0, 100, 30));
    EXPECT_EQ(wheel.square, QRectF(40, 5, 20, 20));
    EXPECT_FLOAT_EQ(float(wheel.size), 14.0f);
    EXPECT_FLOAT_EQ(float(wheel.lineWidth), 1.12f);
    EXPECT_FLOAT_EQ(float(wheel.outerRadius), 6.72f);
    EXPECT_FLOAT_EQ(float(wheel.innerRadius), 3.78f);
    // The centre lies half of size 14 from the square's left edge, 40 + 7 = 47, not at the
    // square's middle of 50.
    EXPECT_EQ(wheel.centre, QPointF(47, 15));
    const auto large = KIStatusIndicatorCell::spinner(QRectF(0, 0, 20, 20));
    EXPECT_FLOAT_EQ(float(large.outerRadius), 14 * 0.48f);

    const auto flipped = KIStatusIndicatorCell::spokes(wheel, 0, true);
    ASSERT_EQ(flipped.size(), 12);
    EXPECT_NEAR(flipped[0].angleDegrees, 270, 1e-3);
    EXPECT_EQ(flipped[0].colour, QColor::fromRgbF(1, 1, 1, 1));
    // Straight up on screen (y down): the white spoke runs from the inner to the outer radius.
    EXPECT_NEAR(flipped[0].line.x1(), 47, 1e-4);
    EXPECT_NEAR(flipped[0].line.y1(), 15 - 3.78, 1e-4);
    EXPECT_NEAR(flipped[0].line.y2(), 15 - 6.72, 1e-4);
    // The expected greys fit 1 - 0.5 * sqrt(i): 0.5 for spoke 1 and about 0.293 for spoke 2. Spoke
    // 5 would go below zero, so it must end at plain black.
    EXPECT_NEAR(flipped[1].colour.redF(), 0.5, 1e-3);
    EXPECT_NEAR(flipped[2].colour.redF(), 1 - 0.5 * std::sqrt(2.0), 1e-3);
    EXPECT_EQ(flipped[5].colour, QColor::fromRgbF(0, 0, 0, 1));
    for (int step = 1; step < 4; ++step)
        EXPECT_NEAR(KIStatusIndicatorCell::spokes(wheel, step, true)[0].angleDegrees, 270 + 30 * step, 1e-3);
    // Unflipped, the angle changes sign: step 1 gives -(270 + 30).
    EXPECT_NEAR(KIStatusIndicatorCell::spokes(wheel, 1, false)[0].angleDegrees, -300, 1e-3);
}

TEST(KIProgressIndicatorCell, ValuesAreClampedAndLowBarsAreFaint)
{
    KIProgressIndicatorCell cell;
    EXPECT_FLOAT_EQ(cell.height(), 12.0f);
    const QRectF frame(10, 0, 102, 30);
    struct Case
    {
        double value;
        double doneWidth;
    };
    // The frame is 102 wide but the bar spans 100, so 0.25 gives 25 done and 75 remaining from x =
    // 35.
    for (const Case& c : {Case{1.5, 100}, Case{-0.2, 0}, Case{0.25, 25}}) {
        cell.setDoubleValue(c.value);
        const auto bar = cell.bar(frame);
        EXPECT_DOUBLE_EQ(bar.done.width(), c.doneWidth) << c.value;
        EXPECT_DOUBLE_EQ(bar.remaining.width(), 100 - c.doneWidth) << c.value;
        EXPECT_DOUBLE_EQ(bar.remaining.x(), 10 + c.doneWidth) << c.value;
        EXPECT_EQ(bar.done.y(), 9);
        EXPECT_DOUBLE_EQ(bar.opacity, 0.4);
    }
    cell.setHeight(24);
    EXPECT_DOUBLE_EQ(cell.bar(frame).opacity, 1.0);
    // The bar is centred vertically: (30 - 24) / 2 = 3, as 12 high gave 9.
    EXPECT_EQ(cell.bar(frame).done.y(), 3);

    // Only blue at 1.5, only grey at −0.2; the two points at the right stay empty.
    cell.setDoubleValue(1.5);
    QImage blue = kiTestCanvas(112, 30);
    QPainter painter(&blue);
    cell.drawWithFrame(&painter, frame, nullptr);
    painter.end();
    cell.setDoubleValue(-0.2);
    QImage grey = kiTestCanvas(112, 30);
    painter.begin(&grey);
    cell.drawWithFrame(&painter, frame, nullptr);
    painter.end();
    const QColor b = QColor::fromRgba(blue.pixel(60, 15));
    const QColor g = QColor::fromRgba(grey.pixel(60, 15));
    EXPECT_GT(b.blue(), b.red() + 60);
    EXPECT_LT(std::abs(g.blue() - g.red()), 10);
    EXPECT_EQ(qAlpha(blue.pixel(110, 15)), 0);
    EXPECT_EQ(qAlpha(blue.pixel(60, 1)), 0);

    KIHighlightedLevelIndicatorCell level;
    EXPECT_TRUE(level.isHighlighted());
    level.setHighlighted(false);
    EXPECT_TRUE(level.isHighlighted());
    level.setMaxValue(10);
    level.setDoubleValue(12);
    EXPECT_DOUBLE_EQ(level.fillFraction(), 1.0);
    level.setMinValue(20);
    // The minimum now exceeds the maximum. Plain division would give (12 - 20) / (10 - 20) = 0.8,
    // but an inverted range counts as empty.
    EXPECT_DOUBLE_EQ(level.fillFraction(), 0.0);
}
