/*
 * Checks the layer tree: constraint layout, painting order, values read by key, geometry about the
 * anchor point, masks and animations. A layer keeps model values, which setters change, and
 * presents others while an animation runs; the tests read both to show that the model is left
 * alone. Animation tests create the test clock first and move time with advance, so the presented
 * values can be worked out exactly. Tests of painting grab the host widget's image and compare
 * pixels.
 */
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPLayer.h"
#include "platform/ui/KPLayerHostWidget.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

// The constrained edge gets the source's attribute times scale plus offset; the defaults copy it
// unchanged.
KPLayerConstraint constraint(int attribute, const QString& source, int sourceAttribute, double scale = 1, double offset = 0)
{
    return {attribute, source, sourceAttribute, scale, offset};
}

} // namespace

TEST(KPLayer, ConstraintsAreSolvedInDependencyOrder)
{
    using C = KPLayerConstraint;
    auto root = KPLayer::layer(QStringLiteral("root"));
    root->setFrame(QRectF(0, 0, 200, 100));
    // "label" reads "bar", which is listed after it; "bar" reads the superlayer.
    auto label = KPLayer::layer(QStringLiteral("label"));
    auto bar = KPLayer::layer(QStringLiteral("bar"));
    auto stretched = KPLayer::layer(QStringLiteral("stretched"));
    auto orphan = KPLayer::layer(QStringLiteral("orphan"));
    root->addSublayer(label);
    root->addSublayer(bar);
    root->addSublayer(stretched);
    root->addSublayer(orphan);
    label->setFrame(QRectF(0, 0, 30, 10));
    // Needs the bar's final frame. Solved in list order, it would read the bar at its starting
    // place and land at x = 10 + 5 = 15 instead of 115.
    label->setConstraints({constraint(C::MinX, "bar", C::MaxX, 1, 5), constraint(C::MidY, "bar", C::MidY)});
    bar->setFrame(QRectF(0, 0, 10, 20));
    bar->setConstraints({constraint(C::Width, "superlayer", C::Width, 0.5), constraint(C::MinX, "superlayer", C::MinX, 1, 10),
                         constraint(C::MaxY, "superlayer", C::MaxY, 1, -10)});
    // Two edges give the size; an unknown source does nothing.
    stretched->setConstraints({constraint(C::MinY, "superlayer", C::MinY), constraint(C::MaxY, "bar", C::MinY),
                               constraint(C::MinX, "nobody", C::MinX, 1, 99)});
    orphan->setFrame(QRectF(1, 2, 3, 4));
    root->layoutSublayers();
    // Width is 200 * 0.5 = 100 and x is 0 + 10. The bottom edge is 100 - 10 = 90, and the kept
    // height of 20 puts y at 70.
    EXPECT_EQ(bar->frame(), QRectF(10, 70, 100, 20));
    // x is the bar's right edge plus 5: 110 + 5 = 115. The bar's middle is y 80, so a height of 10
    // starts at 75. The size has no constraint and stays.
    EXPECT_EQ(label->frame(), QRectF(115, 75, 30, 10));
    // The top edge at 0 and the bottom at the bar's y of 70 set the height. Nothing constrains the
    // width, and the unknown source leaves x at 0 rather than 99.
    EXPECT_EQ(stretched->frame(), QRectF(0, 0, 0, 70));
    // A layer without constraints keeps its frame through layout.
    EXPECT_EQ(orphan->frame(), QRectF(1, 2, 3, 4));

    EXPECT_EQ(KPLayerConstraint::attributeValue(QRectF(10, 20, 30, 40), C::MidX), 25.0);
    EXPECT_EQ(KPLayerConstraint::attributeValue(QRectF(10, 20, 30, 40), C::MaxY), 60.0);
}

TEST(KPLayer, TreeValuesAndPaintingOrder)
{
    auto root = KPLayer::layer();
    auto low = KPLayer::layer(QStringLiteral("low"));
    auto high = KPLayer::layer(QStringLiteral("high"));
    root->addSublayer(high);
    root->addSublayer(low);
    // Overrides insertion order for painting: high was added first but is painted last, above low.
    high->setZPosition(2);
    EXPECT_EQ(root->sublayersInPaintingOrder(), (QList<KPLayer::Ref>{low, high}));
    EXPECT_EQ(root->sublayerNamed(QStringLiteral("high")), high);
    EXPECT_EQ(high->superlayer(), root.get());

    // Keys needn't name a known property: "0" is simply stored and read back, while the unset "1"
    // gives an invalid QVariant.
    high->setValue(QVariant(7), QStringLiteral("0"));
    high->setValue(QPointF(15, 25), QStringLiteral("position"));
    high->setValue(QRectF(0, 0, 10, 10), QStringLiteral("bounds"));
    EXPECT_EQ(high->value(QStringLiteral("0")), QVariant(7));
    // The frame is derived from position and bounds: a 10 by 10 box centred on (15, 25) starts at
    // (10, 20).
    EXPECT_EQ(high->frame(), QRectF(10, 20, 10, 10));
    EXPECT_EQ(high->position(), QPointF(15, 25));
    EXPECT_FALSE(high->value(QStringLiteral("1")).isValid());

    // Re-adding moves a layer; removing detaches it.
    low->addSublayer(high);
    // A layer has one superlayer at a time, so joining low took it out of the root's list.
    EXPECT_EQ(root->sublayers(), QList<KPLayer::Ref>{low});
    high->removeFromSuperlayer();
    EXPECT_EQ(high->superlayer(), nullptr);
    EXPECT_TRUE(low->sublayers().isEmpty());
}

TEST(KPLayer, AnimationsChangeThePresentationOnlyWhileTheyRun)
{
    KPTestClock clock;
    auto layer = KPLayer::layer();
    layer->setFrame(QRectF(0, 0, 10, 10));
    auto move = KPAnimation::animationWithKeyPath(QStringLiteral("position"));
    move->setFromValue(QPointF(5, 5));
    move->setToValue(QPointF(105, 5));
    move->setDuration(1.0);
    layer->addAnimation(move, QStringLiteral("move"));
    clock.advance(0.25);
    // A quarter of the one-second run: 5 + 0.25 * 100 = 30.
    EXPECT_EQ(layer->presentationValue(QStringLiteral("position")).toPointF(), QPointF(30, 5));
    EXPECT_EQ(layer->position(), QPointF(5, 5)); // the model value stays
    clock.advance(1.0);
    // The clock now stands at 1.25 s, past the end. The finished animation is dropped from the
    // layer, and presentationValue falls back to the model value.
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    EXPECT_EQ(layer->presentationValue(QStringLiteral("position")).toPointF(), QPointF(5, 5));

    // A second animation under the same key stops the first.
    auto first = KPAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    auto second = KPAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    layer->addAnimation(first, QStringLiteral("fade"));
    layer->addAnimation(second, QStringLiteral("fade"));
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(layer->animationForKey(QStringLiteral("fade")), second);
    // Removal also stops the animations, so second, still held here, must no longer be running.
    layer->removeAllAnimations();
    EXPECT_FALSE(second->isRunning());
}

TEST(KPLayerHostWidget, PaintsVisibleLayersInZOrder)
{
    KPLayerHostWidget host;
    host.resize(40, 20);
    auto red = KPLayer::layer();
    auto blue = KPLayer::layer();
    auto hidden = KPLayer::layer();
    red->setFrame(QRectF(0, 0, 30, 20));
    red->setValue(QColor(Qt::red), QStringLiteral("backgroundColor"));
    blue->setFrame(QRectF(10, 0, 30, 20));
    blue->setValue(QColor(Qt::blue), QStringLiteral("backgroundColor"));
    hidden->setFrame(QRectF(0, 0, 40, 20));
    hidden->setValue(QColor(Qt::green), QStringLiteral("backgroundColor"));
    // Added last and as wide as the host, this layer would paint everything green if hiding
    // failed.
    hidden->setHidden(true);
    red->setZPosition(1);
    host.rootLayer()->addSublayer(red);
    host.rootLayer()->addSublayer(blue);
    host.rootLayer()->addSublayer(hidden);
    const QImage image = host.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 10), QColor(Qt::red));
    // Red covers x 0 to 30 and blue 10 to 40. Column 20 is in the overlap, where blue would win by
    // insertion order.
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::red)); // above blue by its z position
    EXPECT_EQ(image.pixelColor(35, 10), QColor(Qt::blue));
}

TEST(KPLayer, AnchorPointRotationAndMask)
{
    auto layer = KPLayer::layer();
    layer->setFrame(QRectF(10, 10, 20, 10));
    EXPECT_EQ(layer->position(), QPointF(20, 15));
    // The anchor is a fraction of the size with y counted downwards, so (0, 1) is the lower-left
    // corner: (10 + 0 * 20, 10 + 1 * 10) = (10, 20).
    layer->setAnchorPoint(QPointF(0, 1));
    EXPECT_EQ(layer->frame(), QRectF(10, 10, 20, 10)); // the frame stays, the position follows
    EXPECT_EQ(layer->position(), QPointF(10, 20));
    layer->setPosition(QPointF(0, 40));
    // Moving the position carries the frame along: its lower-left corner is at (0, 40), so its top
    // is 40 - 10 = 30.
    EXPECT_EQ(layer->frame(), QRectF(0, 30, 20, 10));

    // A quarter turn about the lower-left corner is counter-clockwise on screen: the bar stands
    // up from the corner.
    KPLayerHostWidget host;
    host.resize(60, 60);
    layer->setValue(QColor(Qt::red), QStringLiteral("backgroundColor"));
    layer->setValue(M_PI / 2, QStringLiteral("transform.rotation"));
    // Unturned, the bar would cover x 20 to 40 and y 30 to 40. Turned about (20, 40) it covers x
    // 10 to 20 and y 20 to 40, so the first pixel below lies inside and the second, in the
    // unturned area, does not.
    layer->setPosition(QPointF(20, 40));
    host.rootLayer()->addSublayer(layer);
    QImage image = host.grab().toImage();
    EXPECT_EQ(image.pixelColor(15, 25), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(30, 35), QColor(Qt::red));

    // A mask keeps its opaque part only, turned with its own rotation.
    auto square = KPLayer::layer();
    square->setFrame(QRectF(0, 0, 40, 40));
    square->setValue(QColor(Qt::blue), QStringLiteral("backgroundColor"));
    auto mask = KPLayer::layer();
    mask->setFrame(QRectF(0, 0, 40, 20));
    mask->setValue(QColor(Qt::black), QStringLiteral("backgroundColor"));
    square->setMask(mask);
    // Taken out of the host so that its red doesn't show in the mask checks.
    layer->removeFromSuperlayer();
    host.rootLayer()->addSublayer(square);
    image = host.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::blue));
    // The mask ends at y 20, so the square's lower half is not painted.
    EXPECT_NE(image.pixelColor(20, 25), QColor(Qt::blue));
    mask->setValue(M_PI / 2, QStringLiteral("transform.rotation")); // about its centre: a column
    image = host.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 25), QColor(Qt::blue));
    // Turned about (20, 10), the 40 by 20 mask covers x 10 to 30 and y -10 to 30. That brings in
    // (20, 25) and leaves out column 5.
    EXPECT_NE(image.pixelColor(5, 10), QColor(Qt::blue));
    EXPECT_TRUE(square->sublayers().isEmpty()); // a mask is no sublayer
}

TEST(KPLayer, UnkeyedAnimationsAndGroupMembersWithBeginTimes)
{
    KPTestClock clock;
    auto layer = KPLayer::layer();
    // Builds a group member; its begin time counts from the start of its group.
    const auto phase = [](double begin, double duration, double from, double to) {
        auto animation = KPAnimation::animationWithKeyPath(QStringLiteral("transform.rotation"));
        animation->setBeginTime(begin);
        animation->setDuration(duration);
        animation->setFromValue(from);
        animation->setToValue(to);
        return animation;
    };
    auto group = KPAnimationGroup::animationGroup({phase(0, 1, 0, 10), phase(1, 0.5, 20, 30)});
    // Longer than its members, which end at 1.5 s, so the group has a stretch in which it holds
    // the last value.
    group->setDuration(3);
    auto later = KPAnimationGroup::animationGroup({phase(0.5, 1, 100, 200)});
    later->setDuration(2);
    layer->addAnimation(group, QString());
    layer->addAnimation(later, QString()); // no key: the first keeps running
    EXPECT_TRUE(group->isRunning());
    // Animations added with an empty key run without being listed.
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    const auto presented = [&] { return layer->presentationValue(QStringLiteral("transform.rotation")).toDouble(); };
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(presented(), 2.5); // the later group has not begun its member: the first shows
    clock.advance(0.75);
    // At 1.0 s the later group's member is halfway through, 100 + 0.5 * 100 = 150, and it wins
    // over the first group's value because it was added after it.
    EXPECT_DOUBLE_EQ(presented(), 150);
    clock.advance(1.0);
    // At 2.0 s the later group's duration is up, but the first group runs until 3.0 s.
    EXPECT_DOUBLE_EQ(presented(), 30); // the later group has ended; the first holds its last member's end
    clock.advance(1.5);
    EXPECT_FALSE(group->isRunning());
    // At 3.5 s both groups are over, so the held 30 gives way to the model value.
    EXPECT_FALSE(presented() == 30);
}
