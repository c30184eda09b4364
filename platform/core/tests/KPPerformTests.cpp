/*
 * Checks delayed calls that are queued under a target, a selector name and an argument, run from
 * the event loop and can be withdrawn by the same three parts. The pending count covers the
 * requests of all targets, so each test runs or cancels what it queued before it ends.
 */
#include "platform/core/KPPerform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <gtest/gtest.h>

namespace {

TEST(KPPerform, RunsOnceAfterTheDelayAndCancelsByTargetSelectorAndArgument)
{
    auto target = std::make_shared<KPObject>();
    QStringList ran;
    auto record = [&](const QString& what) { return [&ran, what] { ran << what; }; };
    KPPerform::performAfterDelay(target, QStringLiteral("refresh"), 1, 0.0, record(QStringLiteral("refresh 1")));
    KPPerform::performAfterDelay(target, QStringLiteral("refresh"), 2, 0.0, record(QStringLiteral("refresh 2")));
    KPPerform::performAfterDelay(target, QStringLiteral("reload"), 1, 0.0, record(QStringLiteral("reload 1")));
    // The address of a plain int serves as a target too, and its request is one of the four
    // counted below.
    int other = 0;
    KPPerform::performAfterDelay(&other, QStringLiteral("refresh"), 1, 0.0, record(QStringLiteral("other")));
    EXPECT_EQ(KPPerform::pendingRequestCount(), 4);
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs before the event loop turns";

    // Target, selector and argument must all match, so "refresh" with 1 stays queued and the
    // returned count is 1.
    EXPECT_EQ(KPPerform::cancelPreviousPerformRequests(target.get(), QStringLiteral("refresh"), 2), 1);
    korvaneSpinUntil([&] { return KPPerform::pendingRequestCount() == 0; });
    // Sorting frees the check from the order in which equal delays fire.
    ran.sort();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("other"), QStringLiteral("refresh 1"), QStringLiteral("reload 1")}));

    KPPerform::performAfterDelay(target, QStringLiteral("refresh"), 1, 0.0, record(QStringLiteral("late")));
    KPPerform::performAfterDelay(target, QStringLiteral("reload"), {}, 0.0, record(QStringLiteral("late")));
    // Without a selector the cancel takes both requests of the target, whatever their argument.
    EXPECT_EQ(KPPerform::cancelPreviousPerformRequests(target.get()), 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.contains(QStringLiteral("late")));
}

TEST(KPPerform, RequestsRetainTheirTargetUntilTheyRunOrAreCancelled)
{
    auto target = std::make_shared<KPObject>();
    std::weak_ptr<KPObject> weak = target;
    bool ran = false;
    KPPerform::performAfterDelay(target, QStringLiteral("run"), {}, 0.01, [&] { ran = true; });
    target.reset();
    EXPECT_FALSE(weak.expired());
    korvaneSpinUntil([&] { return ran; });
    EXPECT_TRUE(ran);
    // The callback sets ran while the request may still hold its target; another turn lets that
    // reference go.
    QCoreApplication::processEvents();
    EXPECT_TRUE(weak.expired());

    target = std::make_shared<KPObject>();
    weak = target;
    KPPerform::performAfterDelay(target, QStringLiteral("run"), {}, 10.0, [] {});
    // The raw pointer stays valid after the reset because the queued request owns the object.
    const KPObject* raw = target.get();
    target.reset();
    KPPerform::cancelPreviousPerformRequests(raw);
    EXPECT_TRUE(weak.expired()) << "the plain cancel releases at once";
}

} // namespace
