/*
 * Checks the arithmetic behind the wheel, circular slider and square controls, without putting a
 * widget on screen. A drag is a plain value: a start function builds it from the current setting
 * and a frame or range, and a step function takes it with a mouse movement and returns the next
 * one, so the tests chain steps by feeding the result back in. The expected numbers rest on fixed
 * scales, such as 5000 units of movement for a wheel radius or a whole slider range. Cases with
 * NaN, out-of-range values and empty ranges pin down what happens at the limits.
 */
#include "ui/colour/YRCircularSlider.h"
#include "ui/colour/YRColorWheel.h"
#include "ui/colour/YRSquare.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The 220 by 220 frame holds a wheel of radius 100 about (110, 110), from which the expected
// points below are worked out.
const QRectF kWheelFrame(0, 0, 220, 220);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expectNear(const QPointF& actual, const QPointF& expected, double tolerance = 1e-4)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Feeds each result into the next step, so rounding and refusals carry over as they would in a
// real drag.
YRColorWheelDrag wheelSteps(YRColorWheelDrag drag, const QPointF& movement, int count)
{
    for (int i = 0; i < count; ++i)
        drag = yrColorWheelDragStep(drag, movement);
    return drag;
}

} // namespace

TEST(YRColorWheelMapping, IndicatorPointForAngleAndRadius)
{
    struct Case
    {
        float angle;
        float radius;
        QPointF point;
    };
    // Angle 0 points towards larger y and 90 towards larger x, so the point is the centre plus 100
    // times the radius along (sin, cos). Angle 90 with radius 0.5 gives x = 110 + 50 = 160. A
    // radius of 2 is held at the rim, 450 degrees equals 90, and NaN in either argument falls back
    // to the centre.
    const Case cases[] = {
        {0, 0, {110, 110}},       {0, 1, {110, 210}},
        {90, 0.5f, {160, 110}},   {180, 1, {110, 10}},
        {270, 2, {10, 110}},      {-90, 1, {10, 110}},
        {450, 1, {210, 110}},     {45, 1, {110 + 100 * M_SQRT1_2, 110 + 100 * M_SQRT1_2}},
        {kNaN, 0.5f, {110, 110}}, {30, kNaN, {110, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.radius);
        expectNear(yrColorWheelIndicatorPoint(kWheelFrame, c.angle, c.radius), c.point);
    }
    // In a frame that is not square the wheel takes its size from the shorter side, 220 - 2 * 10 =
    // 200, and stays at the left margin instead of being centred.
    const YRColorWheelGeometry g = yrColorWheelGeometry(QRectF(0, 0, 300, 220));
    EXPECT_EQ(g.wheelRect, QRectF(10, 10, 200, 200));
    EXPECT_DOUBLE_EQ(g.radius, 100);
}

TEST(YRColorWheelMapping, DragFollowsTheMovementInsideTheRim)
{
    // 5000 units right from the centre reach the rim at 90 degrees.
    YRColorWheelDrag drag = yrColorWheelDragStart(kWheelFrame, 0, 0);
    // One unit moves the indicator 100 / 5000 = 0.02 points, so a step adds 0.2 and 500 of them
    // add 100.
    drag = wheelSteps(drag, QPointF(10, 0), 500);
    EXPECT_TRUE(drag.accepted);
    EXPECT_NEAR(drag.wheelRadius, 1.0, 1e-4);
    EXPECT_NEAR(drag.angle, 90, 1e-3);
    const QPointF rim = drag.lastAccepted;
    expectNear(rim, QPointF(210, 110), 1e-2);

    // Past the rim the step is refused; the first step back moves inward at once.
    YRColorWheelDrag outside = yrColorWheelDragStep(drag, QPointF(100, 0));
    // 100 units are 2 points, which would put the indicator at x = 212, beyond the rim at 210.
    EXPECT_FALSE(outside.accepted);
    // A refused step must leave lastAccepted alone. If the two refusals added up, the indicator
    // would be at 214 and the step back of 1 point would still end outside.
    EXPECT_EQ(outside.lastAccepted, rim);
    outside = yrColorWheelDragStep(outside, QPointF(100, 0));
    EXPECT_FALSE(outside.accepted);
    const YRColorWheelDrag back = yrColorWheelDragStep(outside, QPointF(-50, 0));
    EXPECT_TRUE(back.accepted);
    EXPECT_NEAR(back.wheelRadius, 0.99, 1e-4);

    // Mouse movement down is the wheel's downward direction; the value follows from the
    // indicator, not from where the press was.
    const YRColorWheelDrag down = yrColorWheelDragStep(yrColorWheelDragStart(kWheelFrame, 90, 0.5f), QPointF(0, 2500));
    // From (160, 110) the step goes 50 points down to (160, 60), which is 50 right of the centre
    // and 50 below it: 135 degrees at a distance of 70.7.
    EXPECT_NEAR(down.angle, 135, 1e-3);
    EXPECT_NEAR(down.wheelRadius, std::sqrt(0.5), 1e-4);
}

TEST(YRColorWheelMapping, AStillPressReappliesTheValue)
{
    struct Case
    {
        float angle;
        float radius;
        float appliedAngle;
        float appliedRadius;
    };
    // The setting goes through the indicator's point and back, which brings the angle into one
    // turn and the radius to at most 1. At the centre the direction is lost, so 123 degrees with
    // radius 0 comes back as 0, and so does NaN.
    const Case cases[] = {
        {40, 1.3f, 40, 1}, {-30, 0.5f, 330, 0.5f}, {400, 0.25f, 40, 0.25f},
        {123, 0, 0, 0},    {kNaN, kNaN, 0, 0},     {kNaN, 0.7f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.radius);
        const YRColorWheelDrag still = yrColorWheelDragStep(yrColorWheelDragStart(kWheelFrame, c.angle, c.radius), {});
        // A step without movement has to be accepted on the rim itself too, where 1.3 was cut to
        // 1.
        ASSERT_TRUE(still.accepted);
        EXPECT_NEAR(still.angle, c.appliedAngle, 1e-3);
        EXPECT_NEAR(still.wheelRadius, c.appliedRadius, 1e-5);
    }
    // With the last argument true, a point towards larger y reads 180 degrees, opposite to the 0
    // that the wheel gives that direction.
    const YRAngleAndDistance flipped = yrAngleAndDistance(QPointF(0, 10), QPointF(0, 0), true);
    EXPECT_DOUBLE_EQ(flipped.angle, 180);
    EXPECT_DOUBLE_EQ(flipped.distance, 10);
}

TEST(YRCircularSliderMapping, SetFloatValueWrapsOrClamps)
{
    struct Case
    {
        float value;
        double min;
        double max;
        qint32 behaviour;
        float total;
        double shown;
    };
    // Behaviour 0 wraps what is shown but keeps the turns in the total: 725 - 2 * 360 shows 5, and
    // -10 shows 350. The maximum itself is not wrapped to the minimum, as 1 in -1..1 proves.
    // Behaviour 3 clamps the shown value and the total alike.
    const Case cases[] = {
        {725, 0, 360, 0, 725, 5},
        {-10, 0, 360, 0, -10, 350},
        {360, 0, 360, 1, 360, 360},
        {0, 0, 360, 0, 0, 0},
        {1, -1, 1, 0, 1, 1},
        {3, 0, 2, 3, 2, 2},
        {-4, 0, 2, 3, 0, 0},
        {1.5f, 0, 2, 3, 1.5f, 1.5},
        // An empty or reversed range shows the minimum and keeps the total.
        {5, 1, 1, 0, 5, 1},
        {5, 2, 1, 3, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.min << ".." << c.max << " b" << c.behaviour);
        const YRCircularSliderValue v = yrCircularSliderValueFor(c.value, c.min, c.max, c.behaviour);
        EXPECT_FLOAT_EQ(v.shown, c.shown);
        EXPECT_FLOAT_EQ(v.total, c.total);
    }
}

TEST(YRCircularSliderMapping, DragCrossesTheRangeIn5000UnitsAndStopsAtTheEnds)
{
    // Fifty steps of 100 units make up the 5000; on a range of 2 one unit is worth 0.0004.
    YRCircularSliderDrag drag = yrCircularSliderDragStart(0, 0, 2, 0);
    for (int i = 0; i < 50; ++i)
        drag = yrCircularSliderDragStep(drag, 100);
    EXPECT_NEAR(*drag.value, 2, 1e-9);

    // Clamp at the maximum: movement right is lost, the first step left lowers it.
    drag = yrCircularSliderDragStart(2, 0, 2, 3);
    drag = yrCircularSliderDragStep(drag, 300);
    EXPECT_DOUBLE_EQ(*drag.value, 2);
    drag = yrCircularSliderDragStep(drag, 300);
    EXPECT_DOUBLE_EQ(*drag.value, 2);
    // -25 units are worth 0.01. The 600 units pushed past the end must not be stored, or this step
    // would leave the value at 2.
    drag = yrCircularSliderDragStep(drag, -25);
    EXPECT_NEAR(*drag.value, 2 - 0.01, 1e-9);

    // Wrap: the drag starts from the shown value, not the total.
    const YRCircularSliderValue start = yrCircularSliderValueFor(725, 0, 360, 0);
    // The movement is worth 10 degrees, so the shown 5 becomes 15 and the two full turns in 725
    // are dropped.
    drag = yrCircularSliderDragStep(yrCircularSliderDragStart(start.shown, 0, 360, 0), 5000.0 * 10 / 360);
    EXPECT_NEAR(*drag.value, 15, 1e-6);
    EXPECT_NEAR(yrCircularSliderValueFor(float(*drag.value), 0, 360, 0).total, 15, 1e-5);
    // A range without width changes nothing.
    EXPECT_FALSE(yrCircularSliderDragStep(yrCircularSliderDragStart(1, 1, 1, 0), 100).value);
}

TEST(YRCircularSliderMapping, KnobRotationAndIndicatorTurnCounterClockwiseFromUp)
{
    const QRectF frame(0, 0, 40, 40);
    struct Case
    {
        double value;
        double rotation;
        QPointF regular;
        QPointF small;
    };
    // The rotation is the value's share of the range times 2 pi: 0.5 in 0..2 is a quarter turn,
    // which puts the indicator left of the centre (20, 20). It circles at 8 points on the regular
    // knob and at 3 on the small one.
    const Case cases[] = {
        {0, 0, {20, 28}, {20, 23}},
        {0.5, M_PI / 2, {12, 20}, {17, 20}},
        {1, M_PI, {20, 12}, {20, 17}},
        {2, 2 * M_PI, {20, 28}, {20, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const double t = yrCircularSliderRotation(c.value, 0, 2);
        EXPECT_NEAR(t, c.rotation, 1e-12);
        expectNear(yrCircularSliderIndicatorPoint(frame, t, false), c.regular, 1e-9);
        expectNear(yrCircularSliderIndicatorPoint(frame, t, true), c.small, 1e-9);
    }
    // An empty range gives 0 instead of dividing by its zero width.
    EXPECT_EQ(yrCircularSliderRotation(5, 3, 3), 0);
    EXPECT_EQ(yrCircularSliderKnobRect(frame, false), QRectF(6, 6, 28, 28));
    EXPECT_EQ(yrCircularSliderKnobRect(frame, true), QRectF(11, 11, 18, 18));
}

TEST(YRSquareMapping, DragClampsAndTheReturnPointIsTheStartPlusTheStep)
{
    const QRectF frame(0, 0, 120, 120);
    // Inside a margin of 10 the area is 100 points wide, so position 0, 0 lies at (60, 60) and
    // position 1 is 50 points away from it.
    YRSquareDrag drag = yrSquareDragStart(frame, 0, 0);
    EXPECT_EQ(drag.start, QPointF(60, 60));
    // Right and up (mouse y down): 1000 units each reach the corner.
    for (int i = 0; i < 10; ++i)
        drag = yrSquareDragStep(drag, QPointF(100, -100));
    EXPECT_NEAR(drag.x, 1, 1e-5);
    EXPECT_NEAR(drag.y, 1, 1e-5);
    // The 0.5 beyond the corner is dropped, so the later step back of 10 units lowers both
    // positions to 0.99 at once.
    drag = yrSquareDragStep(drag, QPointF(500, -500));
    EXPECT_FLOAT_EQ(drag.x, 1);
    EXPECT_FLOAT_EQ(drag.y, 1);
    // The return point is the start moved by this step's own scaled movement, y not inverted.
    expectNear(drag.returnPoint, QPointF(60 + 2.5, 60 - 2.5));
    drag = yrSquareDragStep(drag, QPointF(-10, 10));
    EXPECT_NEAR(drag.x, 0.99, 1e-5);
    EXPECT_NEAR(drag.y, 0.99, 1e-5);

    // Positions set from outside draw at the edge; the first step stores them clamped.
    EXPECT_EQ(yrSquareIndicatorPoint(frame, 3, -3), QPointF(110, 10));
    EXPECT_EQ(yrSquareIndicatorPoint(frame, -1, 1), QPointF(10, 110));
    // An empty movement is enough to bring 3 and -3 to 1 and -1. The return point is then the
    // start itself, which already lies at the edge.
    drag = yrSquareDragStep(yrSquareDragStart(frame, 3, -3), {});
    EXPECT_FLOAT_EQ(drag.x, 1);
    EXPECT_FLOAT_EQ(drag.y, -1);
    EXPECT_EQ(drag.returnPoint, QPointF(110, 10));
}
