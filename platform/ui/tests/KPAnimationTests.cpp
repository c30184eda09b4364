/*
 * Runs animations on a KPTestClock, where time passes when a test calls advance, so values in
 * mid-course can be checked exactly. Single animations, groups and widget animations get their
 * frames through KPAnimationClock::shared(), which should have no listeners left once they end.
 * Each test that starts an animation creates its clock first. RecordingDelegate writes down the
 * starts and stops in order, so one comparison covers the whole sequence.
 */
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPAnimationClock.h"
#include "platform/ui/KPViewAnimation.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : KPAnimationDelegate
{
    QStringList events;
    void animationDidStart(KPAnimation& a) override { events << QStringLiteral("start ") + a.keyPath(); }
    void animationDidStop(KPAnimation& a, bool finished) override
    {
        // The last word tells a run to the end ("finished") from one ended by stop ("cut").
        events << QStringLiteral("stop %1 %2").arg(a.keyPath(), finished ? QStringLiteral("finished") : QStringLiteral("cut"));
    }
};

// Returns an animation that is not yet started and has no delegate. Its progress is linear by
// default: 0 to 10 over one second stands at 2.5 after 0.25.
KPAnimation::Ref numberAnimation(const QString& keyPath, double from, double to, double duration)
{
    auto animation = KPAnimation::animationWithKeyPath(keyPath);
    animation->setFromValue(from);
    animation->setToValue(to);
    animation->setDuration(duration);
    return animation;
}

} // namespace

TEST(KPAnimation, RunsOnTheClockAndTellsItsDelegate)
{
    KPTestClock clock;
    RecordingDelegate delegate;
    auto finishing = numberAnimation(QStringLiteral("opacity"), 0, 100, 1.0);
    auto cut = numberAnimation(QStringLiteral("position.x"), 10, 20, 1.0);
    finishing->setDelegate(&delegate);
    cut->setDelegate(&delegate);
    finishing->start();
    cut->start();
    EXPECT_TRUE(delegate.events.isEmpty()); // told of the start at the first frame

    clock.advance(0.5);
    // Half the duration has passed: 0 + 0.5 * 100 = 50 for one, 10 + 0.5 * 10 = 15 for the other.
    EXPECT_DOUBLE_EQ(finishing->presentationValue().toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(cut->presentationValue().toDouble(), 15.0);
    // Asked for a key path it does not animate, an animation answers with an invalid value.
    EXPECT_FALSE(finishing->presentationValue(QStringLiteral("other")).isValid());
    cut->stop();
    EXPECT_FALSE(cut->isRunning());
    // A stopped animation has no presentation value any more, whereas one that ran out keeps its
    // end value, as seen below.
    EXPECT_FALSE(cut->presentationValue().isValid());

    // 0.5 + 0.49 is 0.99, just short of the end; a further 0.02 makes 1.01, and the value stops at
    // 100 instead of overshooting.
    clock.advance(0.49);
    EXPECT_TRUE(finishing->isRunning());
    clock.advance(0.02);
    EXPECT_FALSE(finishing->isRunning());
    EXPECT_EQ(finishing->presentationValue().toDouble(), 100.0);
    EXPECT_EQ(delegate.events,
              (QStringList{"start opacity", "start position.x", "stop position.x cut", "stop opacity finished"}));
    // Neither a listener nor a pending timer may remain, or the clock would go on producing frames
    // for nothing.
    EXPECT_EQ(KPAnimationClock::shared().listenerCount(), 0);
    EXPECT_EQ(clock.pendingCount(), 0);

    // Stopped before its first frame: the delegate still hears of the start first.
    RecordingDelegate early;
    auto never = numberAnimation(QStringLiteral("z"), 0, 1, 1.0);
    never->setDelegate(&early);
    never->start();
    never->stop();
    EXPECT_EQ(early.events, (QStringList{"start z", "stop z cut"}));
}

TEST(KPAnimation, InterpolatesByValueType)
{
    struct Case
    {
        QVariant from, to, expected;
    };
    // The expected values are those at a quarter of the way. The rectangle moves x 0 to 4, y 0 to
    // 8 and width 4 to 8, giving 1, 2 and 5; whole numbers come back as qlonglong.
    const Case cases[] = {
        {0.0, 10.0, 2.5},
        {float(0), float(4), float(1)}, // floats stay floats
        {0, 8, qlonglong(2)},
        {QPointF(0, 0), QPointF(8, -4), QPointF(2, -1)},
        {QRectF(0, 0, 4, 4), QRectF(4, 8, 8, 4), QRectF(1, 2, 5, 4)},
        {QColor(0, 0, 0), QColor(255, 255, 255), QColor::fromRgbF(0.25f, 0.25f, 0.25f)},
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}, // held until the end
        {false, true, false},
    };
    for (const Case& c : cases) {
        const QVariant value = KPAnimation::interpolate(c.from, c.to, 0.25);
        // The type is compared separately because QVariant equality converts between number types:
        // an int 2 equals a qlonglong 2.
        EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.from.typeName();
        EXPECT_EQ(value, c.expected) << c.from.typeName();
        // At 1.0 the end value is reached by all types, including the strings and booleans held
        // until then.
        EXPECT_EQ(KPAnimation::interpolate(c.from, c.to, 1.0), c.to);
    }
}

TEST(KPAnimationGroup, MembersShareTheGroupsTimeClippedToTheirOwn)
{
    KPTestClock clock;
    RecordingDelegate delegate;
    RecordingDelegate memberDelegate;
    auto slow = numberAnimation(QStringLiteral("a"), 0, 10, 1.0);
    auto quick = numberAnimation(QStringLiteral("b"), 0, 100, 0.5);
    quick->setDelegate(&memberDelegate);
    auto group = KPAnimationGroup::animationGroup({slow, quick});
    group->setDuration(1.0);
    group->setDelegate(&delegate);
    group->start();
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(group->presentationValue(QStringLiteral("a")).toDouble(), 2.5);
    // The quick member lasts 0.5, so at 0.25 it is half way to 100 while the slow one has covered
    // a quarter. At 0.75 it is past its own end and stays at 100.
    EXPECT_DOUBLE_EQ(group->presentationValue(QStringLiteral("b")).toDouble(), 50.0);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(group->presentationValue(QStringLiteral("b")).toDouble(), 100.0);
    clock.advance(0.3);
    // The group has an empty key path, hence the bare "start " and the two spaces in "stop
    // finished".
    EXPECT_EQ(delegate.events, (QStringList{"start ", "stop  finished"}));
    // Members driven by a group do not report to their own delegates.
    EXPECT_TRUE(memberDelegate.events.isEmpty());

    EXPECT_EQ(KPAnimationGroup::currentDuration(), 0.0);
    double inside = -1;
    // The block runs before the call returns, and the duration it sees is gone again afterwards.
    KPAnimationGroup::runAnimationGroup(0.3, [&] { inside = KPAnimationGroup::currentDuration(); });
    EXPECT_EQ(inside, 0.3);
    EXPECT_EQ(KPAnimationGroup::currentDuration(), 0.0);
}

TEST(KPViewAnimation, MovesSeveralWidgetsAndFades)
{
    KPTestClock clock;
    QWidget parent;
    parent.resize(300, 300);
    auto* moving = new QWidget(&parent);
    auto* fading = new QWidget(&parent);
    moving->setGeometry(0, 0, 10, 10);
    fading->setGeometry(50, 50, 20, 20);
    fading->show();
    // Without a start frame the widget sets out from its present geometry, here (0, 0, 10, 10).
    KPViewAnimation::Entry move{moving, std::nullopt, QRect(100, 40, 30, 10), KPViewAnimation::Effect::None};
    // Without an end frame the widget keeps its geometry and just fades.
    KPViewAnimation::Entry fade{fading, std::nullopt, std::nullopt, KPViewAnimation::Effect::FadeOut};
    auto animation = KPViewAnimation::viewAnimation({move, fade});
    animation->setDuration(1.0);
    animation->start();
    clock.advance(0.5); // half way on the ease-in-ease-out curve is half way
    // Half way from (0, 0, 10, 10) to (100, 40, 30, 10): x 50, y 20, width 20, height 10.
    EXPECT_EQ(moving->geometry(), QRect(50, 20, 20, 10));
    EXPECT_EQ(animation->presentationValue(QStringLiteral("frame")).toRect(), QRect(50, 20, 20, 10));
    // The parent is never shown, so isVisible would be false throughout; isVisibleTo asks about
    // the widget's own state.
    EXPECT_TRUE(fading->isVisibleTo(&parent));
    clock.advance(0.6);
    EXPECT_EQ(moving->geometry(), QRect(100, 40, 30, 10));
    EXPECT_FALSE(fading->isVisibleTo(&parent));
    EXPECT_EQ(fading->geometry(), QRect(50, 50, 20, 20));

    // Stopped early, a widget stays where it is.
    auto back = KPViewAnimation::viewAnimation({{moving, std::nullopt, QRect(0, 40, 30, 10), {}}});
    back->setDuration(1.0);
    back->start();
    clock.advance(0.5);
    back->stop();
    clock.advance(1.0);
    EXPECT_EQ(moving->geometry(), QRect(50, 40, 30, 10));

    // A widget deleted before the first frame is skipped; the others still move.
    auto* doomed = new QWidget(&parent);
    auto both = KPViewAnimation::viewAnimation(
        {{doomed, std::nullopt, QRect(1, 1, 1, 1), {}}, {moving, std::nullopt, QRect(50, 40, 30, 20), {}}});
    // No duration is set, so the default one has to fit into the second advanced below.
    both->start();
    delete doomed;
    clock.advance(1.0);
    EXPECT_EQ(moving->geometry(), QRect(50, 40, 30, 20));

    // The animator: at once outside a grouping, over the grouping's duration inside one.
    EXPECT_EQ(KPViewAnimation::animateFrame(moving, QRect(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(moving->geometry(), QRect(0, 0, 10, 10));
    KPViewAnimation::Ref animated;
    KPAnimationGroup::runAnimationGroup(0.3, [&] { animated = KPViewAnimation::animateFrame(moving, QRect(30, 0, 10, 10)); });
    ASSERT_TRUE(animated);
    // Starting inside a grouping does not move the widget; the first frame does.
    EXPECT_EQ(moving->geometry(), QRect(0, 0, 10, 10));
    clock.advance(0.31);
    EXPECT_TRUE(animated->isFinished());
    EXPECT_EQ(moving->geometry(), QRect(30, 0, 10, 10));
}

TEST(KPAnimationClock, FollowsALaterClockAtTheSameAddress)
{
    // Placement new puts both clocks at the same address, so comparing pointers cannot tell the
    // second from the first. The storage needs the clock's alignment, and each destructor is
    // called by hand.
    alignas(KPTestClock) unsigned char storage[sizeof(KPTestClock)];
    auto* first = new (storage) KPTestClock;
    auto leftOver = numberAnimation(QStringLiteral("x"), 0, 1, 1.0);
    leftOver->start();
    first->advance(0.5);
    // The first clock goes away while leftOver is half done, before any frame could end it.
    first->~KPTestClock();
    auto* second = new (storage) KPTestClock;
    auto next = numberAnimation(QStringLiteral("y"), 0, 1, 0.5);
    next->start();
    second->advance(1.0);
    EXPECT_FALSE(next->isRunning());
    // The animation begun on the first clock must not linger as a listener: it too has ended after
    // the second clock's advance.
    EXPECT_FALSE(leftOver->isRunning());
    EXPECT_EQ(KPAnimationClock::shared().listenerCount(), 0);
    second->~KPTestClock();
}
