/*
 * Checks the layers and turns of the dial view on a test clock, so that an animation can be looked
 * at in mid-turn without waiting. The fixture builds the dial, wakes it and gives it fixed random
 * numbers, then offers two readings of a layer's rotation: the model value, which is final as soon
 * as a turn starts, and the presented value, which follows the clock. The tests compare both for
 * the dial layer and for its mask, which turns the opposite way.
 */
#include "ui/colour/KIDialView.h"

#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPAnimationClock.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

const QString kRotation = QStringLiteral("transform.rotation");

double dialDegrees(double value)
{
    return value * M_PI / 180;
}

// A dial woken from its layout with a fixed sequence of random numbers.
struct DialFixture
{
    DialFixture()
    {
        dial.resize(200, 140);
        dial.awakeFromNib();
        // The list starts again at its end. A turn uses up two numbers, so the way back gets the
        // overshoots 5 and 3 again.
        dial.setRandomSource([this] { return numbers.at(next++ % numbers.size()); });
    }
    double presented(const KPLayer::Ref& layer) const { return layer->presentationValue(kRotation).toDouble(); }
    double model(const KPLayer::Ref& layer) const { return layer->value(kRotation).toDouble(); }

    // Declared before the dial, so the clock is in place when the dial is built and outlives it.
    KPTestClock clock;
    KIDialView dial;
    QList<quint32> numbers{25, 10}; // overshoots of 5 and 3 degrees
    int next = 0;
};

} // namespace

TEST(KIDialView, LayersArePlacedAboutTheCentre)
{
    DialFixture f;
    const KPLayer::Ref dial = f.dial.dialLayer();
    const KPLayer::Ref pointer = f.dial.triangleLayer();
    ASSERT_TRUE(dial && pointer && dial->mask());
    // The dial is a square of the view's height, set left of the middle: 100 - 43.4 = 56.6. The
    // pointer is centred in the view, as 65 + 70 / 2 = 100 and 30.5 + 79 / 2 = 70.
    EXPECT_EQ(dial->position(), QPointF(100 - 0.31 * 140, 70));
    EXPECT_EQ(dial->frame().size(), QSizeF(140, 140));
    EXPECT_EQ(pointer->frame(), QRectF(65, 30.5, 70, 79));
    EXPECT_EQ(pointer->zPosition(), 1);
    EXPECT_FALSE(dial->contents().isNull());
    EXPECT_FALSE(pointer->contents().isNull());
    EXPECT_EQ(dial->mask()->frame(), QRectF(0, 0, 140, 140));
    EXPECT_EQ(f.dial.indexCount(), 4u);
    EXPECT_DOUBLE_EQ(f.dial.rotationAngle(), 0.235 * M_PI);
    const QImage painted = f.dial.grab().toImage();
    EXPECT_EQ(painted.size(), QSize(200, 140));
}

TEST(KIDialView, TurnsWithAnOvershootAndRestsAtTheTarget)
{
    DialFixture f;
    const KPLayer::Ref dial = f.dial.dialLayer();
    const KPLayer::Ref mask = dial->mask();
    // One index step is 42.3 degrees, rounded to float; two steps make a turn of 84.6 degrees.
    const double step = float(0.235 * M_PI);
    const double turn = double(2.0f * float(step));

    f.dial.setCurrentIndex(2);
    EXPECT_EQ(f.dial.currentIndex(), 2u);
    // The model is final at once; the dial turns counter-clockwise, the mask against it.
    EXPECT_NEAR(f.model(dial), turn, 1e-6);
    EXPECT_NEAR(f.model(mask), -turn, 1e-6);
    struct Moment
    {
        double at;
        double dial;
    };
    // The turn runs in three legs: 0.5 s to 5 degrees past the target, 0.165 s back to 3 degrees
    // short of it, and half of that, 0.0825 s, to rest. For 84.6 degrees this means 89.6, then
    // 81.6, then 84.6.
    const Moment moments[] = {
        {0.25, 0.5 * (turn + dialDegrees(5))},
        {0.5, turn + dialDegrees(5)},
        {0.665, turn - dialDegrees(3)},
        {0.7475, turn},
        {1.2, turn},
    };
    double elapsed = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.at);
        // advance() takes a span, not a moment, so the time already passed is subtracted.
        f.clock.advance(m.at - elapsed);
        elapsed = m.at;
        EXPECT_NEAR(f.presented(dial), m.dial, 1e-5);
        EXPECT_NEAR(f.presented(mask), -m.dial, 1e-5);
    }
    f.clock.advance(0.5);
    EXPECT_EQ(KPAnimationClock::shared().listenerCount(), 0);
    EXPECT_NEAR(f.presented(dial), turn, 1e-6);

    // Back to 0: clockwise, the overshoots mirrored.
    f.dial.setCurrentIndex(0);
    EXPECT_NEAR(f.model(dial), 0, 1e-6);
    f.clock.advance(0.5);
    EXPECT_NEAR(f.presented(dial), -dialDegrees(5), 1e-5);
    f.clock.advance(0.165);
    EXPECT_NEAR(f.presented(dial), dialDegrees(3), 1e-5);
    f.clock.advance(1.0);

    // The same index starts nothing; one beyond the count turns further.
    f.dial.setCurrentIndex(0);
    EXPECT_EQ(KPAnimationClock::shared().listenerCount(), 0);
    // The index is not reduced to the four positions: 9 steps are 380.7 degrees, more than a full
    // turn.
    f.dial.setCurrentIndex(9);
    EXPECT_NEAR(f.model(dial), double(9.0f * float(step)), 1e-5);
    EXPECT_GT(KPAnimationClock::shared().listenerCount(), 0);
    // A turn while one runs starts from its target and leaves it running.
    f.clock.advance(0.1);
    f.dial.setCurrentIndex(8);
    EXPECT_NEAR(f.model(dial), double(9.0f * float(step)) - step, 1e-5);
    f.clock.advance(2);
}

TEST(KIDialView, ThePlainTurnReplacesItsKeyedAnimation)
{
    DialFixture f;
    const KPLayer::Ref dial = f.dial.dialLayer();
    const double step = float(0.235 * M_PI);
    f.dial.simpleRotationFrom(0, 1);
    // Kept here so that it can still be asked whether it runs after the dial has replaced it.
    const auto first = dial->animationForKey(kRotation);
    ASSERT_TRUE(first);
    f.clock.advance(0.5);
    // The plain turn has no overshoot and takes 1 s, so half the time gives half the angle.
    EXPECT_NEAR(f.presented(dial), 0.5 * step, 1e-5);
    f.dial.simpleRotationFrom(1, 2);
    EXPECT_FALSE(first->isRunning());
    EXPECT_NE(dial->animationForKey(kRotation), first);
    EXPECT_NEAR(f.model(dial), 2 * step, 1e-5);
    EXPECT_NEAR(f.presented(dial->mask()), -step, 1e-5); // the new mask turn starts from the model
    f.clock.advance(1.0);
    EXPECT_NEAR(f.presented(dial), 2 * step, 1e-5);
    EXPECT_EQ(f.dial.currentIndex(), 0u); // the plain turn leaves the index alone
}
