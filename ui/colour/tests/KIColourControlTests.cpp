/*
 * Drives the colour wheel, the square and the circular sliders with synthetic mouse and scroll
 * events and checks their values, the delegate and action messages, and the pointer calls made on
 * the way. A drag detaches and hides the pointer on the press, turns each move into a small step
 * of the value, and on release shows and attaches it again; the wheel and the square first warp it
 * to the indicator. KIRecordingCursor receives the pointer calls without being handed to a
 * control, so it has to exist before the press.
 */
#include "ui/colour/KICircularSliderCell.h"
#include "ui/colour/YRCircularSlider.h"
#include "ui/colour/YRColorWheel.h"
#include "ui/colour/YRSquare.h"
#include "ui/colour/tests/KIColourTestSupport.h"

#include "platform/ui/KPBinding.h"
#include "ui/kit/KIArtwork.h"
#include "ui/kit/KISlider.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

const QString kAction = QStringLiteral("colourChanged:");

class WheelDelegate : public YRColorWheelDelegate
{
public:
    void colorWheelDidChangeValues(YRColorWheel* wheel) override { values << QPointF(wheel->angle(), wheel->radius()); }
    QList<QPointF> values;
};

class SquareDelegate : public YRSquareDelegate
{
public:
    void squareDidChangeValues(YRSquare* square) override { values << QPointF(square->positionX(), square->positionY()); }
    QList<QPointF> values;
};

class ColourLevelHolder : public KPObject
{
public:
    ColourLevelHolder() { declareStoredKey(QStringLiteral("level"), 0.0f); }
};

// Builds the entry the recording cursor keeps for a warp, in whole global pixels, from a point in
// the widget's own y-down coordinates.
QString warpTo(const QWidget& widget, const QPointF& viewPoint)
{
    const QPoint global = widget.mapToGlobal(viewPoint).toPoint();
    return QStringLiteral("warp %1,%2").arg(global.x()).arg(global.y());
}

void scroll(QWidget& widget, const QPoint& angleDelta, const QPoint& pixelDelta = {})
{
    QWheelEvent event(QPointF(10, 10), widget.mapToGlobal(QPointF(10, 10)), pixelDelta, angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

// Sends the double-click event alone, without the press that precedes it in real use, so no drag
// starts and the cursor record stays empty.
void doubleClick(QWidget& widget, const QPoint& point)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A shown wheel with a delegate, a target and the recording cursor.
struct WheelFixture
{
    // At 220 by 220 the wheel's centre is (110, 110) and its radius 100 points, so a radius value
    // of 0.2 is 20 points.
    WheelFixture()
    {
        wheel.resize(220, 220);
        wheel.setDelegate(&delegate);
        wheel.setTarget(&target);
        wheel.setAction(kAction);
        wheel.show();
    }
    // Declared before wheel so that it outlives it: a wheel destroyed in mid-drag still makes its
    // show and attach calls.
    KIRecordingCursor cursor;
    YRColorWheel wheel;
    WheelDelegate delegate;
    KIActionCounter target;
};

} // namespace

TEST(YRColorWheel, ADragDetachesHidesStepsAndReturnsToTheIndicator)
{
    WheelFixture f;
    const QPoint press(30, 40); // far from the indicator at the centre: it does not jump
    QTest::mousePress(&f.wheel, Qt::LeftButton, {}, press);
    EXPECT_EQ(f.cursor.calls, (QStringList{"detach", "hide"}));
    EXPECT_EQ(f.cursor.detachPoint, f.wheel.mapToGlobal(press));
    ASSERT_EQ(f.delegate.values.size(), 1); // the press re-applies the value
    EXPECT_EQ(f.delegate.values.last(), QPointF(0, 0));
    EXPECT_EQ(f.target.count, 1);

    // The pointer is held at the press point: each move's offset from it is the movement.
    QTest::mouseMove(&f.wheel, press + QPoint(1000, 0));
    QTest::mouseMove(&f.wheel, press + QPoint(0, 1000));
    EXPECT_EQ(f.cursor.returns, 2);
    ASSERT_EQ(f.delegate.values.size(), 3);
    // One pixel of movement counts as 0.02 points, so 1000 right and then 1000 down put the
    // indicator 20 right and 20 below the centre. Angles run clockwise from the top: right is 90,
    // down-right 135. The distance is 20 * sqrt(2) = 28.3 points, a radius value of 0.283.
    EXPECT_NEAR(f.wheel.angle(), 90 + 45, 1e-3);
    EXPECT_NEAR(f.wheel.radius(), 20 * M_SQRT2 / 100, 1e-5);
    EXPECT_EQ(f.target.count, 3);
    // Past the rim: refused, nothing sent.
    QTest::mouseMove(&f.wheel, press + QPoint(0, 6000));
    // 6000 pixels are 120 points, by themselves longer than the radius of 100. The step is dropped
    // whole, not cut back to the rim.
    EXPECT_EQ(f.delegate.values.size(), 3);
    EXPECT_EQ(f.target.count, 3);

    QTest::mouseRelease(&f.wheel, Qt::LeftButton, {}, press);
    // The warp comes while the pointer is still hidden, so it reappears on the indicator: 20 right
    // and 20 below (110, 110) is (130, 130). Attaching comes last.
    EXPECT_EQ(f.cursor.calls, (QStringList{"detach", "hide", warpTo(f.wheel, QPointF(130, 130)), "show", "attach"}));
    EXPECT_FALSE(f.wheel.cell()->isTracking());
}

TEST(YRColorWheel, FailingCursorCallsAreLoggedAndTheDragGoesOn)
{
    KILogCapture log;
    WheelFixture f;
    f.cursor.detachError = 5;
    f.cursor.warpError = 6;
    f.cursor.attachError = 7;
    QTest::mousePress(&f.wheel, Qt::LeftButton, {}, QPoint(110, 110));
    QTest::mouseMove(&f.wheel, QPoint(110, 110) + QPoint(500, 0));
    QTest::mouseRelease(&f.wheel, Qt::LeftButton, {}, QPoint(110, 110));
    // 500 pixels are 10 of the 100 points, so the step is applied in full although detaching
    // failed.
    EXPECT_NEAR(f.wheel.radius(), 0.1, 1e-5);
    EXPECT_EQ(f.cursor.calls.size(), 5);
    const QList<KULogItemRef> items = log.taken();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->message(), QStringLiteral("WARNING: Mouse courser could not be deactivated. Error #5"));
    EXPECT_EQ(items[1]->message(), QStringLiteral("WARNING: Mouse courser could not be moved. Error #6"));
    EXPECT_EQ(items[2]->message(), QStringLiteral("WARNING: Mouse courser could not be activated. Error #7"));
    for (const KULogItemRef& item : items) {
        EXPECT_EQ(item->logLevel(), 0);
        EXPECT_EQ(item->tags(), QStringList{QStringLiteral("error")});
        EXPECT_EQ(item->moduleName(), QStringLiteral("KorvaneUserInterface"));
        EXPECT_EQ(item->metaData().value(QStringLiteral("class")).toString(), QStringLiteral("YRColorWheelCell"));
        EXPECT_EQ(item->metaData().value(QStringLiteral("prettyFunctionOutput")).toString(),
                  QStringLiteral("-[YRColorWheelCell trackMouseForTimeChangeEvent:inRect:ofView:]"));
        EXPECT_EQ(item->metaData().value(QStringLiteral("pointer")).toString(),
                  QStringLiteral("0x") + QString::number(quintptr(f.wheel.cell()), 16));
    }
}

TEST(YRColorWheel, WithoutDetachingNoCursorCallIsMadeAndMovementIsMeasuredBetweenEvents)
{
    KILogCapture log;
    WheelFixture f;
    f.cursor.supported = false;
    // An error is set although no call is expected: it would add a log entry if detach were called
    // after all.
    f.cursor.detachError = 5;
    QTest::mousePress(&f.wheel, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&f.wheel, QPoint(70, 20));
    QTest::mouseMove(&f.wheel, QPoint(120, 20));
    QTest::mouseRelease(&f.wheel, Qt::LeftButton, {}, QPoint(120, 20));
    // Without a held pointer the offsets run from event to event: 50 + 50 = 100 pixels, or 2
    // points, a value of 0.02. Measured from the press, the moves would add up to 50 + 100 = 150
    // pixels.
    EXPECT_NEAR(f.wheel.radius(), 100 * 0.02 / 100, 1e-6);
    EXPECT_EQ(f.delegate.values.size(), 3);
    EXPECT_TRUE(f.cursor.calls.isEmpty());
    EXPECT_EQ(f.cursor.returns, 0);
    EXPECT_TRUE(log.taken().isEmpty());
}

TEST(YRColorWheel, EveryOtherWayOutOfADragShowsAndAttachesTheCursorSilently)
{
    KILogCapture log;
    struct Case
    {
        const char* name;
        std::function<void(WheelFixture&)> interrupt;
    };
    const Case cases[] = {
        {"lost grab",
         [](WheelFixture& f) {
             QEvent ungrab(QEvent::UngrabMouse);
             QCoreApplication::sendEvent(&f.wheel, &ungrab);
         }},
        {"hidden", [](WheelFixture& f) { f.wheel.hide(); }},
        {"window deactivated",
         [](WheelFixture& f) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(&f.wheel, &deactivate);
         }},
        {"focus lost",
         [](WheelFixture& f) {
             QFocusEvent out(QEvent::FocusOut);
             QCoreApplication::sendEvent(&f.wheel, &out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelFixture f;
        // On an ordinary release this error is logged; on these paths the log has to stay empty.
        f.cursor.attachError = 7;
        QTest::mousePress(&f.wheel, Qt::LeftButton, {}, QPoint(110, 110));
        c.interrupt(f);
        EXPECT_FALSE(f.wheel.cell()->isTracking());
        EXPECT_EQ(f.cursor.calls, (QStringList{"detach", "hide", "show", "attach"}));
        // Nothing more is sent, and the release ends nothing.
        f.wheel.cell()->continueTracking(f.wheel.mapToGlobal(QPointF(610, 110)));
        QTest::mouseRelease(&f.wheel, Qt::LeftButton, {}, QPoint(110, 110));
        // The one value is from the press. Had tracking gone on, the 500-pixel move to x = 610
        // would have added a second.
        EXPECT_EQ(f.delegate.values.size(), 1);
        EXPECT_EQ(f.cursor.calls.size(), 4);
    }
    EXPECT_TRUE(log.taken().isEmpty());

    // Deleting the control mid-drag.
    KIRecordingCursor cursor;
    auto* wheel = new YRColorWheel;
    wheel->resize(220, 220);
    wheel->show();
    QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(110, 110));
    delete wheel;
    EXPECT_EQ(cursor.calls, (QStringList{"detach", "hide", "show", "attach"}));
}

TEST(YRColorWheel, ScrollingResetAndNotANumber)
{
    WheelFixture f;
    scroll(f.wheel, QPoint(0, 800));
    // The angle delta counts in eighths: 800 / 8 = 100, and 100 * 0.0007 = 0.07.
    EXPECT_NEAR(f.wheel.intensity(), 0.07, 1e-6);
    scroll(f.wheel, QPoint(0, 800), QPoint(0, -50)); // a pixel delta wins
    // -50 * 0.0007 = -0.035, which leaves 0.035 of the 0.07. The angle delta would have raised it
    // to 0.14.
    EXPECT_NEAR(f.wheel.intensity(), 0.035, 1e-6);
    EXPECT_EQ(f.target.count, 2);
    EXPECT_TRUE(f.delegate.values.isEmpty());
    f.wheel.setAction(QString());
    scroll(f.wheel, QPoint(0, 80));
    EXPECT_EQ(f.target.count, 2); // no action set: nothing sent

    f.wheel.setAngle(30);
    f.wheel.setRadius(0.5f);
    // resetPosition is silent: unlike a drag step, it tells neither the delegate nor the target.
    f.wheel.resetPosition();
    EXPECT_EQ(f.wheel.angle(), 0);
    EXPECT_EQ(f.wheel.radius(), 0);
    EXPECT_TRUE(f.delegate.values.isEmpty());
    EXPECT_EQ(f.target.count, 2);

    // A value that is no number sits at the centre and a press applies angle 0, radius 0.
    f.wheel.setAction(kAction);
    f.wheel.setAngle(std::numeric_limits<float>::quiet_NaN());
    f.wheel.setRadius(0.4f);
    // The radius 0.4 is a usable number, but without an angle there is no direction, so the whole
    // position falls back to the centre.
    EXPECT_EQ(f.wheel.cell()->indicatorPositionInCellFrame(QRectF(0, 0, 220, 220)), QPointF(110, 110));
    QTest::mousePress(&f.wheel, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(&f.wheel, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(f.wheel.angle(), 0);
    EXPECT_EQ(f.wheel.radius(), 0);
    // Two from the scrolls and one from the press; the release sends none.
    EXPECT_EQ(f.target.count, 3);
    EXPECT_EQ(f.cursor.calls.at(2), warpTo(f.wheel, QPointF(110, 110)));
    EXPECT_EQ(YRColorWheel::exposedBindingNames(), (QStringList{"angle", "radius", "intensity"}));
}

TEST(YRSquare, DragScrollAndReset)
{
    KIRecordingCursor cursor;
    YRSquare square;
    SquareDelegate delegate;
    KIActionCounter target;
    // At 120 by 120 the centre is (60, 60) and the edges lie 50 points away, so position 1 is
    // drawn at x = 110.
    square.resize(120, 120);
    square.setDelegate(&delegate);
    square.setTarget(&target);
    square.setAction(kAction);
    square.show();
    square.setPositionX(3); // drawn at the edge, stored clamped after one step
    const QPoint press(5, 5);
    QTest::mousePress(&square, Qt::LeftButton, {}, press);
    // The press applies the current value as a step of zero, and a step limits the result to 1, so
    // 3 becomes 1.
    EXPECT_EQ(square.positionX(), 1);
    QTest::mouseMove(&square, press + QPoint(-100, -200));
    ASSERT_EQ(delegate.values.size(), 2);
    // A pixel moves the position by 0.001 here: 1 - 100 * 0.001 = 0.9. Moving up raises Y, so 200
    // pixels up from 0 give 0.2.
    EXPECT_NEAR(square.positionX(), 0.9, 1e-5);
    EXPECT_NEAR(square.positionY(), 0.2, 1e-5);
    EXPECT_EQ(target.count, 2);
    QTest::mouseRelease(&square, Qt::LeftButton, {}, press);
    // Back near the indicator's place at the start (110, 60 y-up), moved by the last step.
    EXPECT_EQ(cursor.calls,
              (QStringList{"detach", "hide", warpTo(square, QPointF(110 - 0.5, 120 - (60 - 1))), "show", "attach"}));

    scroll(square, QPoint(0, 800));
    EXPECT_NEAR(square.intensity(), 0.07, 1e-6);
    EXPECT_EQ(target.count, 3);
    // Scrolling changes the intensity alone, so the action count grows while the delegate hears
    // nothing.
    EXPECT_EQ(delegate.values.size(), 2);
    square.resetPosition();
    EXPECT_EQ(square.positionX(), 0);
    EXPECT_EQ(square.positionY(), 0);
    EXPECT_EQ(delegate.values.size(), 2);
    EXPECT_EQ(target.count, 3);

    // Failing calls carry the square's names.
    KILogCapture log;
    cursor.detachError = 2;
    QTest::mousePress(&square, Qt::LeftButton, {}, press);
    QTest::mouseRelease(&square, Qt::LeftButton, {}, press);
    const QList<KULogItemRef> items = log.taken();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->message(), QStringLiteral("WARNING: Mouse courser could not be deactivated. Error #2"));
    EXPECT_EQ(items[0]->metaData().value(QStringLiteral("prettyFunctionOutput")).toString(),
              QStringLiteral("-[YRSquareCell trackMouseForTimeChangeEvent:inRect:ofView:]"));
}

TEST(YRCircularSlider, DragDoesNotWarpAndLogsItsOwnMessages)
{
    KILogCapture log;
    KIRecordingCursor cursor;
    cursor.detachError = 3;
    cursor.attachError = 4;
    YRCircularSlider slider;
    KIActionCounter target;
    ColourLevelHolder holder;
    slider.resize(40, 40);
    slider.setMinValue(0);
    slider.setMaxValue(2);
    slider.awakeFromNib(); // clamp
    slider.setTarget(&target);
    slider.setAction(kAction);
    ASSERT_TRUE(KPBinding::bind(&slider, QStringLiteral("totalFloatValue"), &holder, QStringLiteral("level")));
    slider.show();
    const QPoint press(20, 20);
    QTest::mousePress(&slider, Qt::LeftButton, {}, press);
    QTest::mouseMove(&slider, press + QPoint(1250, 300)); // vertical movement is ignored
    // 5000 pixels cover the whole range: 1250 / 5000 * 2 = 0.5. The binding carries the same value
    // on to level.
    EXPECT_NEAR(slider.totalFloatValue(), 0.5, 1e-6);
    EXPECT_NEAR(holder.valueForKey(QStringLiteral("level")).toFloat(), 0.5, 1e-6);
    EXPECT_EQ(target.count, 2);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, press);
    EXPECT_EQ(cursor.calls, (QStringList{"detach", "hide", "show", "attach"}));
    const QStringList messages = log.messages();
    // The first text has no WARNING prefix, unlike the wheel's and the square's, and the
    // comparison is exact.
    EXPECT_EQ(messages, (QStringList{"Mouse courser could not be deactivated. Error #3",
                                     "WARNING: Mouse courser could not be activated. Error #4"}));

    // Scrolling does nothing.
    scroll(slider, QPoint(0, 800));
    EXPECT_NEAR(slider.totalFloatValue(), 0.5, 1e-6);
    EXPECT_EQ(target.count, 2);
    // Unbound while both ends exist: holder is declared after slider and so is destroyed first.
    KPBinding::unbind(&slider, QStringLiteral("totalFloatValue"));
}

TEST(YRCircularSlider, DoubleClickInsideTheKnobRestoresTheDefault)
{
    KIRecordingCursor cursor;
    YRCircularSlider slider;
    KIActionCounter target;
    slider.resize(60, 40); // knob square (16, 6, 28, 28)
    slider.setMaxValue(10);
    slider.setDefaultValue(4);
    slider.setTotalFloatValue(7);
    slider.setTarget(&target);
    slider.setAction(kAction);
    slider.show();
    doubleClick(slider, QPoint(10, 20)); // outside the knob square, inside the control
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(slider.totalFloatValue(), 7);
    EXPECT_EQ(target.count, 0);
    EXPECT_TRUE(cursor.calls.isEmpty());
    doubleClick(slider, QPoint(30, 20));
    EXPECT_EQ(slider.totalFloatValue(), 4);
    EXPECT_EQ(target.count, 1);
    EXPECT_TRUE(cursor.calls.isEmpty());

    // A small slider's knob square is 18 points.
    slider.setControlSize(YRCircularSliderCell::ControlSize::Small);
    // The square now spans 21 to 39, centred on x = 30. The point 19 lay inside the regular
    // square, 16 to 44, but is outside this one; 22 is inside both.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(19, 20));
    EXPECT_TRUE(cursor.calls.isEmpty());
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(22, 20));
    EXPECT_EQ(cursor.calls, (QStringList{"detach", "hide"}));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(22, 20));
}

TEST(YRCircularSlider, AnEmptyRangeShowsTheMinimumAndIsLoggedOncePerRange)
{
    KILogCapture log;
    KIRecordingCursor cursor;
    YRCircularSlider slider;
    slider.resize(40, 40);
    slider.setMinValue(1);
    slider.setMaxValue(1);
    slider.show();
    slider.setTotalFloatValue(5);
    EXPECT_EQ(slider.floatValue(), 1);
    EXPECT_EQ(slider.totalFloatValue(), 5);
    // With equal limits there is no fraction of the range to turn by, and dividing by it would
    // give no usable angle, so the knob rests at 0.
    EXPECT_EQ(slider.cell()->rotation(), 0);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&slider, QPoint(20, 20) + QPoint(500, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(slider.floatValue(), 1);
    EXPECT_EQ(slider.totalFloatValue(), 5);
    (void)slider.grab();
    EXPECT_EQ(log.taken().size(), 1);
    // A maximum below the minimum counts as empty too. 1 to 0 is a new range and so gets an entry
    // of its own.
    slider.setMaxValue(0);
    slider.setTotalFloatValue(5);
    EXPECT_EQ(log.taken().size(), 1);
}

TEST(KICircularSliderCell, TracksInTheKitSliderAndSetsTheTotalAlone)
{
    KIRecordingCursor cursor;
    KISlider slider;
    auto owned = std::make_unique<KICircularSliderCell>();
    KICircularSliderCell* cell = owned.get();
    cell->setMaxValue(360);
    cell->setSliderArtwork(std::make_shared<KISliderArtwork>()); // no images: nothing drawn, still tracks
    slider.setCircularCell(std::move(owned));
    slider.resize(40, 40);
    slider.show();
    slider.setTotalFloatValue(725);
    // 725 - 2 * 360 = 5: the shown value wraps, and the full turns survive only in the total.
    EXPECT_EQ(cell->floatValue(), 5);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(cell->totalFloatValue(), 5); // a still press: the total becomes the shown value
    QTest::mouseMove(&slider, QPoint(20, 20) + QPoint(125, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(20, 20));
    // 125 / 5000 * 360 = 9, added to the 5 taken over at the press, not to 725.
    EXPECT_NEAR(cell->totalFloatValue(), 5 + 9, 1e-4);
    EXPECT_EQ(cursor.calls, (QStringList{"detach", "hide", "show", "attach"}));

    const double rotation = cell->rotation();
    cell->setTotalFloatValue(100);
    EXPECT_EQ(cell->totalFloatValue(), 100);
    // The cell's own total setter leaves the knob where it is, whereas setFloatValue turns it: 90
    // of 360 is a quarter turn.
    EXPECT_EQ(cell->rotation(), rotation);
    cell->setFloatValue(90);
    EXPECT_NEAR(cell->rotation(), M_PI / 2, 1e-9);

    slider.setDefaultValue(3);
    doubleClick(slider, QPoint(20, 20));
    EXPECT_EQ(cell->totalFloatValue(), 3);
}
