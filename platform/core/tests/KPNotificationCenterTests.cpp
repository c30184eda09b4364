/*
 * Exercises the shared notification center: which observers a post reaches, and what removal
 * guarantees while a post is under way. Posts call the observers on the posting thread, so a
 * callback can post again or remove observers itself. The tests share defaultCenter(), so each
 * uses its own notification names and removes what it added. The threaded tests use a latch and
 * atomic flags to force the overlap they need rather than hoping for it.
 */
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace {

TEST(KPNotificationCenter, DeliversByNameAndObject)
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // Both hold 0, but the center tells senders apart by address, so they count as two different
    // objects.
    const int sender = 0, other = 0;
    QStringList seen;
    // A null object means that the sender does not matter; only the name has to match.
    const auto byName = center.addObserver("KPTestNotification", nullptr, [&](const KPNotification& n) {
        seen << QStringLiteral("name:") + n.userInfo.value("k").toString();
    });
    const auto byObject = center.addObserver("KPTestNotification", &sender, [&](const KPNotification& n) {
        seen << QStringLiteral("object:") + n.userInfo.value("k").toString();
    });
    center.post("KPTestNotification", &sender, {{"k", "1"}});
    center.post("KPTestNotification", &other, {{"k", "2"}});
    center.post("KPOtherNotification", &sender, {{"k", "3"}});
    // Post 1 matches both observers, called in the order they were added. Post 2 comes from the
    // other sender and reaches only the observer by name. Post 3 has another name and reaches
    // neither.
    EXPECT_EQ(seen, QStringList({"name:1", "object:1", "name:2"}));
    center.removeObserver(byName);
    center.removeObserver(byObject);
    seen.clear();
    center.post("KPTestNotification", &sender);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(KPNotificationCenter, ObserversRemovedDuringAPostAreNotCalled)
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    int later = 0;
    // Captured by reference because the first callback is registered before the second token
    // exists. By the time of the post it holds the real token.
    KPNotificationCenter::Token second = 0;
    const auto first = center.addObserver("KPRemovalNotification", nullptr,
                                          [&](const KPNotification&) { center.removeObserver(second); });
    second = center.addObserver("KPRemovalNotification", nullptr, [&](const KPNotification&) { ++later; });
    center.post("KPRemovalNotification");
    // The first observer runs first and removes the second, which must then be skipped although
    // the post had already begun.
    EXPECT_EQ(later, 0);
    center.removeObserver(first);

    int scoped = 0;
    {
        // The observation removes its observer when it goes out of scope, so the post inside the
        // block counts and the one after it does not.
        KPNotificationObservation observation("KPScopedNotification", nullptr,
                                              [&](const KPNotification&) { ++scoped; });
        center.post("KPScopedNotification");
    }
    center.post("KPScopedNotification");
    EXPECT_EQ(scoped, 1);
}

// Each thread is inside one observer's callback when it posts to the other's: neither may wait
// for the other.
TEST(KPNotificationCenter, PostsFromCallbacksOnTwoThreadsDoNotDeadlock)
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // Holds each thread inside its outer callback until the other has got there too, so both
    // nested posts really do cross.
    std::latch bothInside(2);
    std::atomic<int> nested{0};
    // One counter for each thread, telling a nested call from an outer one.
    thread_local int depth = 0;
    const auto observe = [&](const QString& name, const QString& other) {
        // other is captured by value: it is a reference parameter and may be gone once observe()
        // returns, while the callback lives on in the center.
        return center.addObserver(name, nullptr, [&, other](const KPNotification&) {
            // The first thread posts Ping, enters a at depth 0 and posts Pong, which enters b at
            // depth 1 and stops here. Without this return the callbacks would post to each other
            // without end and arrive at a latch already counted down.
            if (depth > 0) {
                ++nested;
                return;
            }
            ++depth;
            bothInside.arrive_and_wait();
            center.post(other);
            --depth;
        });
    };
    const auto a = observe("KPPingNotification", "KPPongNotification");
    const auto b = observe("KPPongNotification", "KPPingNotification");
    std::thread first([&] { center.post("KPPingNotification"); });
    std::thread second([&] { center.post("KPPongNotification"); });
    first.join();
    second.join();
    EXPECT_EQ(nested, 2);
    center.removeObserver(a);
    center.removeObserver(b);
}

// A removal waits for a callback running on another thread, and no call starts after it.
TEST(KPNotificationCenter, RemovalDuringAPostOnAnotherThreadWaitsForTheCallback)
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false}, removing{false}, stop{false};
    const auto token = center.addObserver("KPBusyNotification", nullptr, [&](const KPNotification&) {
        inside = true;
        while (!removing)
            std::this_thread::yield();
        // Stretches the callback after removing is set, so that the removal very likely begins
        // while it is still running.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        // Counted before inside is cleared, so a removal that has waited for the callback also
        // sees its count.
        ++calls;
        inside = false;
    });
    std::thread poster([&] {
        while (!stop)
            center.post("KPBusyNotification");
    });
    while (!inside)
        std::this_thread::yield();
    // Must be set before removeObserver(): the callback spins until it sees this flag, and the
    // removal waits for the callback.
    removing = true;
    center.removeObserver(token);
    EXPECT_FALSE(inside);
    const int atRemoval = calls;
    // At least 1 rather than exactly 1, because the poster may start another call between the flag
    // and the removal.
    EXPECT_GE(atRemoval, 1);
    // The poster thread is still posting as well, so a leftover registration would be hit from two
    // threads.
    for (int i = 0; i < 1000; ++i)
        center.post("KPBusyNotification");
    stop = true;
    poster.join();
    EXPECT_EQ(calls, atRemoval);
}

} // namespace
