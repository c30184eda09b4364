/*
 * Checks the colour control views by binding them to a small model with one triple, then driving
 * their wheel, sliders, fields and steppers as a user or the code would. Most tests look at both
 * ends: what the view shows and what the model receives, often with the number of writes. The
 * fixtures store the start value first, set the write count to zero and only then bind, so the
 * counts cover the binding and what follows it. The later tests cover the combined views, whose
 * parts show one model value through different transformers, and the rack that lays them out in a
 * row.
 */
#include "ui/colour/KIColorComboViews.h"
#include "ui/colour/KIColorControlView.h"
#include "ui/colour/KIColorSliderViews.h"
#include "ui/colour/tests/KIColourTestSupport.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPBinding.h"
#include "utilities/colour/KUColourValueTransformers.h"
#include "utilities/colour/KUTriple.h"

#include <QTest>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// A model with one stored triple under "triple", counting the writes it receives.
class ColourControlTestModel : public KPObject
{
public:
    ColourControlTestModel() { declareStoredKey(QStringLiteral("triple")); }
    void setValueForKey(const QVariant& value, const QString& key) override
    {
        // The count goes up before the value is stored, so writing an equal value counts too.
        if (key == QStringLiteral("triple"))
            ++sets;
        KPObject::setValueForKey(value, key);
    }
    std::shared_ptr<KUTriple> triple() const { return kpObjectFromValue<KUTriple>(valueForKey(QStringLiteral("triple"))); }
    void setTriple(const std::shared_ptr<KUTriple>& triple)
    {
        // This takes the counted path, which is why the fixtures set the count back to zero after
        // storing their start value.
        setValueForKey(kpObjectValue(triple), QStringLiteral("triple"));
    }
    int sets = 0;
};

// Counts the announcements of one key of an object.
struct ColourKeyCounter
{
    // The callback holds this, so a counter has to stay where it was constructed. The observed
    // object should be declared before the counter, so that the observation goes first.
    ColourKeyCounter(KPObject* object, const QString& key)
        : observation(kpObserve(object, key, 0, [this](const QString&, KPObject*, const KPKeyValueChange&) { ++count; }))
    {
    }
    KPKeyValueObservation observation;
    int count = 0;
};

void expectTriple(const std::shared_ptr<KUTriple>& triple, float x, float y, float z, float tolerance = 1e-5f)
{
    // In a helper a failed ASSERT leaves only the helper: the calling test records the failure and
    // runs on.
    ASSERT_TRUE(triple);
    EXPECT_NEAR(triple->x(), x, tolerance);
    EXPECT_NEAR(triple->y(), y, tolerance);
    EXPECT_NEAR(triple->z(), z, tolerance);
}

std::shared_ptr<KUTriple> arl(float angle, float radius, float level)
{
    return KUARLTriple::tripleWithAngle(angle, radius, level);
}

std::shared_ptr<KUTriple> rgb(float red, float green, float blue)
{
    return KURGBTriple::tripleWithRed(red, green, blue);
}

// A ball bound to a model's triple.
struct BoundBall
{
    BoundBall()
    {
        // The model has its value before the binding is made, so the ball can be expected to show
        // it as soon as the fixture exists.
        model.setTriple(arl(90, 0.5f, 0.3f));
        model.sets = 0;
        KPBinding::bind(&ball, QStringLiteral("colorTriple"), &model, QStringLiteral("triple"));
    }
    // Members are destroyed in reverse order, so the ball goes while the model it is bound to
    // still exists. Keep the model first.
    ColourControlTestModel model;
    KIColorBallView ball;
};

} // namespace

// A triple equal to the stored one must be dropped before it is announced or reaches the controls.
// This is what stops a value from circling between the model and the view.
TEST(KIColorControlView, EqualTriplesEndTheLoopAndResetPushesTheDefault)
{
    BoundBall f;
    ASSERT_TRUE(f.ball.hasLoadedLayout());
    ASSERT_TRUE(f.ball.colorWheel() && f.ball.levelSlider() && f.ball.resetButton());
    EXPECT_TRUE(f.ball.didAwakeFromNib());
    expectTriple(f.ball.colorTriple(), 90, 0.5f, 0.3f);
    ColourKeyCounter announced(&f.ball, QStringLiteral("colorTriple"));

    struct Case
    {
        const char* what;
        std::shared_ptr<KUTriple> triple;
        bool stored;
    };
    const std::shared_ptr<KUTriple> start = f.ball.colorTriple();
    // The cases run in order, each against the value the one before it left behind. Near 90
    // neighbouring floats are about 0.0000076 apart, so 90.000009f becomes the next float above 90
    // and still counts as equal. The second case stores angle 0, which the third then equals and
    // the fourth differs from by just enough to be stored.
    const Case cases[] = {
        {"a different object within 0.00001", arl(90.000009f, 0.5f, 0.3f), false},
        {"a plain triple of the base class", std::make_shared<KUTriple>(0.f, 0.5f, 0.3f), true},
        {"an ARL triple of the same values: of a subclass, equal", arl(0, 0.5f, 0.3f), false},
        {"0.00001 more in one component", arl(0.00001f, 0.5f, 0.3f), true},
    };
    int expected = 0;
    for (const Case& c : cases) {
        const std::shared_ptr<KUTriple> before = f.ball.colorTriple();
        f.ball.colorWheel()->setAngle(7); // an update of the controls would set it back
        f.ball.setColorTriple(c.triple);
        expected += c.stored ? 1 : 0;
        EXPECT_EQ(announced.count, expected) << c.what;
        // This compares pointers: a stored triple is the very object passed in, and a dropped one
        // leaves the earlier object in place.
        EXPECT_EQ(f.ball.colorTriple() == c.triple, c.stored) << c.what;
        if (!c.stored) {
            EXPECT_EQ(f.ball.colorTriple(), before) << c.what;
            EXPECT_FLOAT_EQ(f.ball.colorWheel()->angle(), 7) << c.what;
        } else {
            // Both stored cases have an angle of about 0, which puts the wheel at about 328, well
            // away from the marker 7.
            EXPECT_NE(f.ball.colorWheel()->angle(), 7) << c.what;
        }
    }
    EXPECT_EQ(f.model.sets, 0); // setting the control from code pushes nothing

    // reset: with a default equal to the value stores nothing new but still pushes it.
    f.ball.setDefaultColorTriple(arl(0.00001f, 0.5f, 0.3f));
    // Taken after the default is set, so that only the effect of reset is measured.
    const int before = announced.count;
    f.ball.reset();
    EXPECT_EQ(announced.count, before);
    EXPECT_EQ(f.model.sets, 1);
    expectTriple(f.model.triple(), 0.00001f, 0.5f, 0.3f);

    // Without a default: one log line, nothing changes.
    KILogCapture log;
    f.ball.setDefaultColorTriple(nullptr);
    f.ball.reset();
    const QList<KULogItemRef> items = log.taken();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->message(), QStringLiteral("Reset called with no default value"));
    EXPECT_EQ(f.model.sets, 1);
}

TEST(KIColorBallView, BoundsReachOnlyTheLevelSliderAndTheDefaultNothing)
{
    BoundBall f;
    f.ball.setMaxColorTriple(arl(360, 1, 2));
    // Read back from the slider, so the later check says only that a new minimum leaves the
    // maximum alone.
    const double maxLevel = f.ball.levelSlider()->maxValue();
    // The value 0.25 is a marker: the ball's own triple has radius 0.5, so a refresh of the wheel
    // from it would show.
    f.ball.colorWheel()->setRadius(0.25f);
    f.ball.setDefaultColorTriple(arl(10, 0.9f, 0.9f));
    EXPECT_FLOAT_EQ(f.ball.colorWheel()->radius(), 0.25f); // the default reconfigures nothing
    // The minimum radius 0.4 lies above the wheel's 0.25, so a wheel that obeyed the bounds would
    // have to move. Only the level, −1.5, is expected to arrive anywhere.
    f.ball.setMinColorTriple(arl(100, 0.4f, -1.5f));
    EXPECT_DOUBLE_EQ(f.ball.levelSlider()->minValue(), -1.5);
    EXPECT_DOUBLE_EQ(f.ball.levelSlider()->maxValue(), maxLevel);
    EXPECT_FLOAT_EQ(f.ball.colorWheel()->radius(), 0.25f);
}

// The wheel's angle is 328 minus the stored one, taken round the circle: 328 − 90 = 238. The same
// subtraction leads back, 328 − 238 = 90, so the second half of the test uses the same pairs the
// other way round.
TEST(KIColorBallView, AnglesAreMirroredAndTurnedBy328)
{
    EXPECT_FLOAT_EQ(COLOR_BALL_ANGLE_SHIFT, 328.0f);
    BoundBall f;
    f.ball.setColorTriple(arl(328, 0.5f, 0.3f));
    EXPECT_FLOAT_EQ(f.ball.colorWheel()->angle(), 0);
    f.ball.setColorTriple(arl(90, 0.5f, 0.3f));
    EXPECT_FLOAT_EQ(f.ball.colorWheel()->angle(), 238);

    struct Case
    {
        float wheel;
        float stored;
    };
    for (const Case c : {Case{0, 328}, Case{328, 0}, Case{238, 90}}) {
        f.ball.colorWheel()->setAngle(c.wheel);
        // Setting the wheel's angle notifies nobody, so the delegate method is called by hand, as
        // an accepted drag step would do.
        f.ball.colorWheelDidChangeValues(f.ball.colorWheel());
        EXPECT_NEAR(f.model.triple()->x(), c.stored, 1e-4) << c.wheel;
        EXPECT_NEAR(f.ball.colorTriple()->x(), c.stored, 1e-4) << c.wheel;
    }
}

TEST(KIColorBallView, AWheelDragPushesTheModelOncePerStep)
{
    KIRecordingCursor cursor;
    BoundBall f;
    f.ball.resize(f.ball.size());
    f.ball.show();
    YRColorWheel* wheel = f.ball.colorWheel();
    const QPoint press(30, 40);
    QTest::mousePress(wheel, Qt::LeftButton, {}, press);
    // The press itself may push once or not at all, so the steps are counted from here.
    const int afterPress = f.model.sets;
    EXPECT_LE(afterPress, 1);
    QTest::mouseMove(wheel, press + QPoint(500, 0));
    EXPECT_EQ(f.model.sets, afterPress + 1);
    QTest::mouseMove(wheel, press + QPoint(0, 500));
    EXPECT_EQ(f.model.sets, afterPress + 2);
    QTest::mouseRelease(wheel, Qt::LeftButton, {}, press);
    // The wheel and the model hold different angles, so the wheel's is converted before the two
    // are compared. The level 0.3 is still the fixture's start value, as a wheel drag changes only
    // angle and radius.
    const KXAngleShiftValueTransformer shift(COLOR_BALL_ANGLE_SHIFT);
    expectTriple(f.model.triple(), shift.reverseTransformedFloat(wheel->angle()), wheel->radius(), 0.3f, 1e-3f);
    // Pointer equality: after the drag the view and the model share one triple object.
    EXPECT_EQ(f.ball.colorTriple(), f.model.triple());
}

namespace {

// An RGB slider view bound to a model, with the bounds 0 to 1.
struct BoundRGBSliders
{
    explicit BoundRGBSliders(const std::shared_ptr<KUTriple>& start)
    {
        model.setTriple(start);
        model.sets = 0;
        // The bounds are in place before the binding delivers the first value, so the sliders
        // already have their range when it arrives.
        view.setMinColorTriple(rgb(0, 0, 0));
        view.setMaxColorTriple(rgb(1, 1, 1));
        KPBinding::bind(&view, QStringLiteral("colorTriple"), &model, QStringLiteral("triple"));
    }
    void lock(bool on) { view.lockButton()->setChecked(on); }
    void moveSlider(KIColourComponentSlider* slider, double value)
    {
        // Setting the slider's value pushes nothing by itself. The call to changeSlider plays the
        // part of the slider's action, so one move makes one write to the model.
        slider->setDoubleValue(value);
        view.changeSlider(slider);
    }
    ColourControlTestModel model;
    KIRGBColorSliderView view;
};

} // namespace

// A locked move shifts all three components by the same amount: red from 0.2 to 0.5 is +0.3, so
// green goes from 0.3 to 0.6 and blue from 0.4 to 0.7. An unlocked move takes the three slider
// values as they stand.
TEST(KIRGBColorSliderView, LockedMovesAndUnlockedValues)
{
    BoundRGBSliders f(rgb(0.2f, 0.3f, 0.4f));
    EXPECT_EQ(f.view.redSlider()->tag(), 1);
    EXPECT_EQ(f.view.greenSlider()->tag(), 2);
    EXPECT_EQ(f.view.blueSlider()->tag(), 3);
    EXPECT_FALSE(f.view.isLocked());
    EXPECT_EQ(f.view.lockImageName(), QStringLiteral("minilock_w.png"));
    EXPECT_FALSE(f.view.lockImageView()->pixmap().isNull());

    f.lock(true);
    EXPECT_TRUE(f.view.isLocked());
    EXPECT_EQ(f.view.lockImageName(), QStringLiteral("minilock_wb.png"));
    f.moveSlider(f.view.redSlider(), 0.5);
    EXPECT_NEAR(f.view.greenSlider()->doubleValue(), 0.6, 1e-6);
    EXPECT_NEAR(f.view.blueSlider()->doubleValue(), 0.7, 1e-6);
    expectTriple(f.model.triple(), 0.5f, 0.6f, 0.7f);
    // The pushed triple has to keep its RGB class, not just its three numbers.
    EXPECT_TRUE(dynamic_cast<KURGBTriple*>(f.model.triple().get()));
    EXPECT_EQ(f.model.sets, 1);

    // A sender that is no tagged slider pushes the stored triple again.
    f.view.changeSlider(nullptr);
    EXPECT_EQ(f.model.sets, 2);
    expectTriple(f.model.triple(), 0.5f, 0.6f, 0.7f);

    // Unlocked: exactly the three slider values.
    f.lock(false);
    EXPECT_FALSE(f.view.isLocked());
    // Green is set without an action. The blue move that follows still carries it, because all
    // three sliders are read for the new triple.
    f.view.greenSlider()->setDoubleValue(0.125);
    f.moveSlider(f.view.blueSlider(), 0.25);
    expectTriple(f.model.triple(), 0.5f, 0.125f, 0.25f);

    // A second awakening clears the lock again.
    f.lock(true);
    f.view.awakeFromNib();
    EXPECT_FALSE(f.view.isLocked());
}

TEST(KIRGBColorSliderView, ALockedMoveNeverCarriesAComponentFurtherOutOfItsBounds)
{
    // Green would pass its maximum: all three stop where green reaches it.
    BoundRGBSliders f(rgb(0.2f, 0.8f, 0.4f));
    f.lock(true);
    // Red asks for +0.4, but green has only 0.2 left below its maximum of 1. The shared step is
    // cut to 0.2, giving 0.4, 1.0 and 0.6, and the red slider is set back from 0.6 to 0.4.
    f.moveSlider(f.view.redSlider(), 0.6);
    expectTriple(f.model.triple(), 0.4f, 1.0f, 0.6f);
    EXPECT_NEAR(f.view.redSlider()->doubleValue(), 0.4, 1e-6);
    EXPECT_NEAR(f.view.greenSlider()->doubleValue(), 1.0, 1e-6);

    // Green stored above its maximum (an imported value): red may not move up, only down.
    BoundRGBSliders g(rgb(0.2f, 1.5f, 0.4f));
    g.lock(true);
    // Green at 1.5 has no room upwards, so the shared step becomes 0 and the red slider returns to
    // 0.2.
    g.moveSlider(g.view.redSlider(), 0.5);
    expectTriple(g.model.triple(), 0.2f, 1.5f, 0.4f);
    EXPECT_NEAR(g.view.redSlider()->doubleValue(), 0.2, 1e-6);
    // Downwards the full step of −0.1 is allowed: green goes from 1.5 to 1.4, still above its
    // maximum but nearer to it.
    g.moveSlider(g.view.redSlider(), 0.1);
    expectTriple(g.model.triple(), 0.1f, 1.4f, 0.3f);
}

TEST(KITTLColorSliderView, BoundsAndSlidersMakeTheTriple)
{
    ColourControlTestModel model;
    KITTLColorSliderView view;
    // Each component has a bound of a different size, so a bound sent to the wrong slider would
    // show up in the checks below.
    view.setMinColorTriple(KUTTLTriple::tripleWithTint(-1, -2, -3));
    view.setMaxColorTriple(KUTTLTriple::tripleWithTint(1, 2, 3));
    EXPECT_DOUBLE_EQ(view.tintSlider()->minValue(), -1);
    EXPECT_DOUBLE_EQ(view.temperatureSlider()->maxValue(), 2);
    EXPECT_DOUBLE_EQ(view.levelSlider()->minValue(), -3);
    model.setTriple(KUTTLTriple::tripleWithTint(0.1f, 0.2f, 0.3f));
    KPBinding::bind(&view, QStringLiteral("colorTriple"), &model, QStringLiteral("triple"));
    EXPECT_NEAR(view.tintSlider()->doubleValue(), 0.1, 1e-6);
    EXPECT_NEAR(view.levelSlider()->totalFloatValue(), 0.3, 1e-6);
    view.temperatureSlider()->setDoubleValue(-0.5);
    view.changeSlider(view.temperatureSlider());
    // Only the temperature changes; tint and level keep the values that came from the model.
    expectTriple(model.triple(), 0.1f, -0.5f, 0.3f);
    EXPECT_TRUE(dynamic_cast<KUTTLTriple*>(model.triple().get()));
}

TEST(KIColorTextView, FieldsAndSteppersKeepTheStoredClass)
{
    ColourControlTestModel model;
    model.setTriple(rgb(0.1f, 0.2f, 0.3f));
    KIColorTextView view;
    view.setMinColorTriple(rgb(0, 0, 0));
    view.setMaxColorTriple(rgb(1, 1, 1));
    KPBinding::bind(&view, QStringLiteral("colorTriple"), &model, QStringLiteral("triple"));
    // The float 0.2 is slightly more than 0.2 when widened to double, so the field has to show a
    // shortened form instead of all the digits.
    EXPECT_EQ(view.secondTextField()->text(), QStringLiteral("0.2"));

    view.secondTextField()->setText(QStringLiteral("0.25"));
    // Changing the text from code commits nothing. The edit takes effect when the field is passed
    // as the sender, and the matching stepper then follows it.
    view.updateColorTriple(view.secondTextField());
    expectTriple(model.triple(), 0.1f, 0.25f, 0.3f);
    EXPECT_TRUE(dynamic_cast<KURGBTriple*>(model.triple().get()));
    EXPECT_DOUBLE_EQ(view.secondStepper()->value(), 0.25);

    // Steppers: 0.01 a step, stopping at the bounds.
    view.thirdStepper()->stepBy(1);
    expectTriple(model.triple(), 0.1f, 0.25f, 0.31f);
    EXPECT_EQ(view.thirdTextField()->text(), QStringLiteral("0.31"));
    // Twenty steps down would be −0.2 from 0.1, so the value stops at the minimum, 0. One more
    // step has to stay there and not wrap round to the maximum.
    view.firstStepper()->stepBy(-20);
    expectTriple(model.triple(), 0.0f, 0.25f, 0.31f);
    view.firstStepper()->stepBy(-1);
    EXPECT_DOUBLE_EQ(view.firstStepper()->value(), 0.0);
    EXPECT_FALSE(view.firstStepper()->wrapping());
}

TEST(KIColorTextView, BoundThroughTheARLTransformerItEditsAngleRadiusAndLevel)
{
    ColourControlTestModel model;
    model.setTriple(rgb(0.6f, 0.5f, 0.5f));
    KIColorTextView view;
    // The bounds are in angle, radius and level, the units the view sees behind the transformer,
    // although the model holds RGB.
    view.setMinColorTriple(arl(0, 0, -10));
    view.setMaxColorTriple(arl(360, 10, 10));
    KPBindingOptions options;
    options.valueTransformerName = QStringLiteral("KURGBToARLTripleValueTransformer");
    ASSERT_TRUE(KPBinding::bind(&view, QStringLiteral("colorTriple"), &model, QStringLiteral("triple"), options));
    ASSERT_TRUE(dynamic_cast<KUARLTriple*>(view.colorTriple().get()));
    // The expected values come from the transformer itself, so this test checks how the binding is
    // wired and not the colour arithmetic.
    const KURGBToARLTripleValueTransformer transformer;
    const auto shown = kpObjectFromValue<KUTriple>(transformer.transformedValue(kpObjectValue(model.triple())));
    expectTriple(view.colorTriple(), shown->x(), shown->y(), shown->z());

    view.thirdTextField()->setText(QStringLiteral("0.75"));
    view.updateColorTriple(view.thirdTextField());
    ASSERT_TRUE(dynamic_cast<KURGBTriple*>(model.triple().get()));
    // Only the third component was edited, so the expected colour is the shown angle and radius
    // with level 0.75, taken back to RGB.
    const auto back =
        kpObjectFromValue<KUTriple>(transformer.reverseTransformedValue(kpObjectValue(arl(shown->x(), shown->y(), 0.75f))));
    expectTriple(model.triple(), back->x(), back->y(), back->z());
}

namespace {

// Takes ownership of the combo it is given, so one fixture serves the base class and its
// subclasses.
struct BoundCombo
{
    BoundCombo(KIColorControlComboView* combo, const std::shared_ptr<KUTriple>& start) : combo(combo)
    {
        model.setTriple(start);
        model.sets = 0;
        KPBinding::bind(combo, QStringLiteral("colorTriple"), &model, QStringLiteral("triple"));
    }
    // The destructor's body runs before the members are destroyed, so the combo is deleted while
    // the model it is bound to still exists.
    ~BoundCombo() { delete combo; }
    ColourControlTestModel model;
    KIColorControlComboView* combo;
};

} // namespace

TEST(KIColorControlComboView, TheModelValueReachesTheBallAndTheSlidersAndBack)
{
    BoundCombo f(new KIColorControlComboView, rgb(0.5f, 0.5f, 0.5f));
    KIColorBallView* ball = f.combo->colorBallView();
    KIRGBColorSliderView* sliders = f.combo->rgbColorSliderView();
    ASSERT_TRUE(ball && sliders && f.combo->ttlColorSliderView());
    EXPECT_NEAR(ball->colorTriple()->y(), 0, 1e-6);
    EXPECT_NEAR(ball->colorTriple()->z(), 0.5, 1e-6);
    // Equal red, green and blue make a grey with radius 0, so the indicator sits at the wheel's
    // centre, whatever the angle: (100, 100) in a frame of 200 by 200.
    EXPECT_EQ(ball->colorWheel()->cell()->indicatorPositionInCellFrame(QRectF(0, 0, 200, 200)), QPointF(100, 100));
    EXPECT_NEAR(sliders->redSlider()->doubleValue(), 0.5, 1e-6);
    EXPECT_NEAR(sliders->blueSlider()->doubleValue(), 0.5, 1e-6);
    EXPECT_LE(f.model.sets, 1); // the combo pushes a model value back once at most

    sliders->greenSlider()->setDoubleValue(0.75);
    const int before = f.model.sets;
    sliders->changeSlider(sliders->greenSlider());
    // The edit travels from the slider view through the combo to the model in one write. Updating
    // the ball with the new colour must not cause a second.
    EXPECT_EQ(f.model.sets, before + 1);
    expectTriple(f.model.triple(), 0.5f, 0.75f, 0.5f);
    expectTriple(f.combo->colorTriple(), 0.5f, 0.75f, 0.5f);
    EXPECT_GT(ball->colorTriple()->y(), 0.1); // the ball left the centre

    f.combo->segmentedControl()->button(2)->click();
    EXPECT_EQ(f.combo->tabView()->finalIndex(), 2u);
}

// The model's 2 appears on the sliders as 1 / 2 = 0.5, and on the ball as a level of −log10(2),
// about −0.301.
TEST(KIColorControlComboView, TheFlippedComboShowsReciprocalsAndANegatedLogLevel)
{
    BoundCombo f(new KILogarithmicFlippedColorControlComboView, rgb(2, 2, 2));
    KIRGBColorSliderView* sliders = f.combo->rgbColorSliderView();
    expectTriple(sliders->colorTriple(), 0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(sliders->greenSlider()->doubleValue(), 0.5, 1e-6);
    EXPECT_NEAR(f.combo->colorBallView()->colorTriple()->z(), -std::log10(2.0), 1e-5);

    // The subclass's later binding replaced the linear one.
    const auto info = KPBinding::infoForBinding(f.combo->colorBallView(), QStringLiteral("colorTriple"));
    // The pointer is used on the next line, so the test stops here if the ball has no such
    // binding.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->options.valueTransformerName, QStringLiteral("KURGBFlippedToLogarithmicARLTripleValueTransformer"));
    // The bounds go through the logarithmic transformer without the flip, unlike the value itself.
    const auto bounds = KPBinding::infoForBinding(f.combo->colorBallView(), QStringLiteral("minColorTriple"));
    EXPECT_EQ(bounds->options.valueTransformerName, QStringLiteral("KURGBToLogarithmicARLTripleValueTransformer"));
}

TEST(KIColorTextComboView, BothTextViewsFollowTheComboAndTheTTLViewStaysUnbound)
{
    ColourControlTestModel model;
    model.setTriple(rgb(0.1f, 0.2f, 0.3f));
    KIColorTextComboView combo;
    KPBinding::bind(&combo, QStringLiteral("colorTriple"), &model, QStringLiteral("triple"));
    expectTriple(combo.rgbTextComboView()->colorTriple(), 0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(dynamic_cast<KUARLTriple*>(combo.hsvTextComboView()->colorTriple().get()));
    // With no binding the TTL view holds a null triple, even though the combo has a value.
    EXPECT_FALSE(combo.ttlTextComboView()->colorTriple());
    combo.rgbTextComboView()->firstTextField()->setText(QStringLiteral("0.4"));
    // An edit in an inner text view has to pass through the combo to reach the model, with the
    // other two components unchanged.
    combo.rgbTextComboView()->updateColorTriple(combo.rgbTextComboView()->firstTextField());
    expectTriple(model.triple(), 0.4f, 0.2f, 0.3f);
}

TEST(KIShiftedTextButtonCell, TheTitleIsDrawnInsideTheInsets)
{
    KIShiftedTextButtonCell cell;
    cell.setTextInsets({2, 3, 4, 5});
    EXPECT_EQ(cell.textInsets(), (KIEdgeInsets{2, 3, 4, 5}));
    // The second and fourth insets act on the width, 100 − 3 − 5 = 92, and the first and third on
    // the height, 20 − 2 − 4 = 14. The origin moves by the second and the third, to (3, 4).
    EXPECT_EQ(KIShiftedTextButtonCell::rectAppliedEdgeInsets(QRectF(0, 0, 100, 20), cell.textInsets()), QRectF(3, 4, 92, 14));
}

TEST(KIColorBallRackController, TheRowFollowsTheTitles)
{
    struct Case
    {
        QStringList titles;
        QStringList classes;
    };
    const QString linear = QStringLiteral("KIColorControlComboView");
    const QString flipped = QStringLiteral("KILogarithmicFlippedColorControlComboView");
    const QString logarithmic = QStringLiteral("KILogarithmicColorControlComboView");
    // The class depends on a title's place in the list and not on its text: the first is linear,
    // the second flipped, and from the third on logarithmic.
    const Case cases[] = {
        {{}, {}},
        {{"Offset"}, {linear}},
        {{"Offset", "Power", "Slope"}, {linear, flipped, logarithmic}},
        {{"A", "B", "C", "D"}, {linear, flipped, logarithmic, logarithmic}},
    };
    for (const Case& c : cases) {
        KIColorBallRackController rack(c.titles);
        const int n = int(c.titles.size());
        ASSERT_EQ(rack.colorControlComboViews().size(), n);
        ASSERT_EQ(rack.colorTextViews().size(), n);
        QWidget* row = rack.colorBallRackView();
        // A rack without titles still has a row, 10 by 10 in size and with no views to check.
        if (n == 0) {
            EXPECT_EQ(row->geometry(), QRect(0, 0, 10, 10));
            continue;
        }
        // The x position runs on through both loops: the combos stand side by side from 0, the
        // text views continue where the last combo ends, and the final x has to equal the row's
        // width.
        int x = 0;
        for (int i = 0; i < n; ++i) {
            KIColorControlComboView* combo = rack.colorControlComboViews()[i];
            EXPECT_EQ(combo->className(), c.classes[i]) << i;
            EXPECT_EQ(combo->label(), c.titles[i]);
            EXPECT_EQ(combo->geometry().x(), x);
            x += combo->width();
        }
        for (int i = 0; i < n; ++i) {
            KIColorTextComboView* text = rack.colorTextViews()[i];
            EXPECT_EQ(text->label(), c.titles[i]);
            EXPECT_EQ(text->geometry().x(), x);
            x += text->width();
        }
        EXPECT_EQ(row->width(), x);
    }
}
