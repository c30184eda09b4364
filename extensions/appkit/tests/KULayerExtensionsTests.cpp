#include "extensions/appkit/KULayerExtensions.h"
#include "platform/core/KPValue.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPLayer.h"
#include "platform/ui/KPViewAnimation.h"

#include <QWidget>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using C = KPLayerConstraint;

KPLayerConstraint made(int attribute, const QString& source, double offset = 0)
{
    return {attribute, source, attribute, 1.0, offset};
}

QVariant wrapped(const KPLayerConstraint& c)
{
    return QVariant::fromValue(c);
}

} // namespace

TEST(KULayerExtensions, OneConstraintPerAttributeSlot)
{
    auto layer = KPLayer::layer();
    const KPLayerConstraint other = made(C::MaxY, "other");
    layer->addConstraint(other); // added by other means
    // The first constraint for an attribute is appended without disturbing the list.
    kuAddConstraintWithAttribute(*layer, C::Width, QStringLiteral("a"), C::Width, 2.0);
    kuAddConstraintWithAttribute(*layer, C::MinX, QStringLiteral("a"), C::MaxX, 1.0, 4.0);
    const KPLayerConstraint width1{C::Width, "a", C::Width, 2.0, 0.0};
    const KPLayerConstraint minX{C::MinX, "a", C::MaxX, 1.0, 4.0};
    EXPECT_EQ(layer->constraints(), (QList<KPLayerConstraint>{other, width1, minX}));
    EXPECT_EQ(kuConstraintForAttribute(*layer, C::Width), wrapped(width1));
    EXPECT_EQ(layer->value(QStringLiteral("3")), wrapped(width1));
    EXPECT_FALSE(kuConstraintForAttribute(*layer, C::Height).isValid());

    // The first replacement rebuilds the list from the slots only, in attribute order.
    const KPLayerConstraint width2 = made(C::Width, "b");
    kuAddConstraintForAttribute(*layer, wrapped(width2), C::Width);
    EXPECT_EQ(layer->constraints(), (QList<KPLayerConstraint>{minX, width2}));

    // Removing what was never set changes nothing; a null object for an empty slot does nothing.
    kuRemoveConstraintForAttribute(*layer, C::Height);
    kuAddConstraintForAttribute(*layer, kpNull(), C::MidY);
    EXPECT_EQ(layer->constraints(), (QList<KPLayerConstraint>{minX, width2}));
    EXPECT_FALSE(kuConstraintForAttribute(*layer, C::MidY).isValid());

    // Removing a set one leaves the null object in its slot and the others in the list.
    kuRemoveConstraintForAttribute(*layer, C::MinX);
    EXPECT_TRUE(kpIsNull(kuConstraintForAttribute(*layer, C::MinX)));
    EXPECT_EQ(layer->constraints(), QList<KPLayerConstraint>{width2});
    // A second removal rebuilds again: a constraint added by other means since is dropped.
    layer->addConstraint(other);
    kuRemoveConstraintForAttribute(*layer, C::MinX);
    EXPECT_EQ(layer->constraints(), QList<KPLayerConstraint>{width2});
}

TEST(KULayerExtensions, RotationAnimationHoldsFloatAngles)
{
    const KPAnimation::Ref plain = kuRotationAnimation();
    EXPECT_EQ(plain->keyPath(), QStringLiteral("transform.rotation"));
    EXPECT_FALSE(plain->fromValue().isValid());
    const KPAnimation::Ref turn = kuRotationAnimationWithDuration(1.5, 0.0, 2 * M_PI);
    EXPECT_EQ(turn->duration(), 1.5);
    EXPECT_EQ(turn->fromValue().typeId(), QMetaType::Float);
    EXPECT_EQ(turn->toValue().typeId(), QMetaType::Float);
    EXPECT_EQ(turn->fromValue().toFloat(), 0.0f);
    EXPECT_EQ(turn->toValue().toFloat(), 6.2831855f);
}

TEST(KULayerExtensions, ClosedPaths)
{
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(10, 0);
    triangle.lineTo(10, 10);
    const QPainterPath closedTriangle = kuNewClosedPath(triangle);
    ASSERT_EQ(closedTriangle.elementCount(), 4);
    EXPECT_EQ(QPointF(closedTriangle.elementAt(3)), QPointF(0, 0));

    QPainterPath rectangle;
    rectangle.addRect(0, 0, 20, 10); // ends with its close
    const QPainterPath closedRectangle = kuNewClosedPath(rectangle);
    EXPECT_EQ(closedRectangle.elementCount(), rectangle.elementCount());
    EXPECT_EQ(closedRectangle, rectangle);

    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(5, 10, 15, 10, 20, 0);
    const QPainterPath closedCurve = kuNewClosedPath(curve);
    ASSERT_EQ(closedCurve.elementCount(), 5);
    EXPECT_EQ(QPointF(closedCurve.elementAt(4)), QPointF(0, 0));

    EXPECT_EQ(kuNewClosedPath(QPainterPath()).elementCount(), 0);
}

TEST(KULayerExtensions, CompletionRunsAfterTheDurationOnTheClock)
{
    KPTestClock clock;
    QWidget parent;
    auto* view = new QWidget(&parent);
    view->setGeometry(0, 0, 10, 10);
    int completions = 0;
    KPViewAnimation::Ref moved;
    kuAnimateWithDuration(
        view, 0.3, [&] { moved = KPViewAnimation::animateFrame(view, QRect(90, 0, 10, 10)); }, [&] { ++completions; });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->duration(), 0.3);
    clock.advance(0.29);
    EXPECT_EQ(completions, 0);
    clock.advance(0.01);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(view->geometry(), QRect(90, 0, 10, 10));

    // Cut short: the completion still waits for the duration.
    kuAnimateWithDuration(
        view, 0.3, [&] { moved = KPViewAnimation::animateFrame(view, QRect(0, 0, 10, 10)); }, [&] { ++completions; });
    clock.advance(0.1);
    moved->stop();
    clock.advance(0.1);
    EXPECT_EQ(completions, 1);
    clock.advance(0.1);
    EXPECT_EQ(completions, 2);
    clock.advance(1.0);
    EXPECT_EQ(completions, 2);

    // No completion: nothing is scheduled beyond the animation.
    kuAnimateWithDuration(view, 0.3, [] {});
    EXPECT_EQ(clock.pendingCount(), 0);
    bool ran = false;
    kuRunEndBlock([&] { ran = true; });
    EXPECT_TRUE(ran);
}
