/*
 * Checks how work and timers reach the main event loop from the main thread and from workers. The
 * test body itself runs on the main thread, so queued work and real timers run only while the test
 * turns the loop with korvaneSpinUntil. That makes the order of joining a worker and spinning
 * matter. The last two tests swap in a KPTestClock, where time moves only when advance() is called
 * and tick times can be compared exactly.
 */
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/core/tests/main/KPTestClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Turns the main event loop until done() holds; the limit only stops a broken test.
TEST(KPMainThread, HandsWorkToTheMainLoop)
{
    EXPECT_TRUE(KPMainThread::isMainThread());
    // Written on the main loop and polled by the spin below. workerWasMain can stay a plain bool
    // because it is read only after join(), which orders the worker's write before the read.
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};
    bool workerWasMain = true;
    std::thread worker([&]() {
        workerWasMain = KPMainThread::isMainThread();
        KPMainThread::perform([&]() {
            ranOnMain = KPMainThread::isMainThread();
            done = true;
        });
    });
    // Joining before the loop turns also proves that perform() does not wait for its work: if it
    // did, the worker would wait for a loop that this thread, blocked in join(), is not running.
    worker.join();
    EXPECT_FALSE(workerWasMain);
    ASSERT_TRUE(korvaneSpinUntil([&]() { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(KPMainThread, PerformOnTheMainThreadRunsLater)
{
    bool ran = false;
    ASSERT_TRUE(KPMainThread::perform([&]() { ran = true; }));
    // Nothing has turned the loop since perform(), so the closure must still be queued. A plain
    // bool is enough here because the closure later runs on this same thread.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(korvaneSpinUntil([&]() { return ran; }));
}

TEST(KPMainThread, PerformAndWaitReturnsAfterTheWork)
{
    bool direct = false;
    // On the main thread the work has to run directly. Queuing it and then waiting would hang,
    // since the waiting thread is the one that should turn the loop.
    EXPECT_TRUE(KPMainThread::performAndWait([&]() { direct = true; }));
    EXPECT_TRUE(direct);

    std::atomic<bool> sawResult{false};
    std::atomic<bool> finished{false};
    std::thread worker([&]() {
        int value = 0;
        // The closure writes to a local on the worker's stack, which is valid only because the
        // call does not return until the closure has run. A result of 42 shows both that it ran
        // and that it ran on the main thread; -1 would mean the wrong thread.
        KPMainThread::performAndWait([&]() { value = KPMainThread::isMainThread() ? 42 : -1; });
        sawResult = value == 42;
        finished = true;
    });
    // The loop must turn before join(). The worker is blocked until the main thread runs its
    // closure, so joining first would leave each thread waiting for the other.
    ASSERT_TRUE(korvaneSpinUntil([&]() { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(sawResult);
}

TEST(KPMainThread, AnEscapingExceptionStopsThere)
{
    bool after = false;
    KPMainThread::perform([]() { throw std::runtime_error("thrown on purpose"); });
    // Queued behind the throwing closure, so it runs only if the exception was stopped before it
    // could unwind the loop or lose the rest of the queue.
    KPMainThread::perform([&]() { after = true; });
    ASSERT_TRUE(korvaneSpinUntil([&]() { return after; }));
}

TEST(KPTimer, ScheduledFromAWorkerFiresOnTheMainLoop)
{
    // A weak pointer lets the test watch the timer's lifetime without prolonging it.
    std::weak_ptr<KPTimer> weak;
    std::atomic<int> fired{0};
    std::atomic<bool> onMain{false};
    QVariant seenInfo;
    std::thread worker([&]() {
        auto timer = KPTimer::scheduledTimerOnMainLoop(
            0.01,
            [&](KPTimer& t) {
                onMain = KPMainThread::isMainThread();
                seenInfo = t.userInfo();
                // Counted last, so that once the spin below sees fired above 0, onMain and
                // seenInfo have already been written.
                ++fired;
            },
            QStringLiteral("info"), false);
        weak = timer;
    });
    worker.join();
    // The worker's reference is gone; the main loop holds the timer.
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(korvaneSpinUntil([&]() { return fired.load() > 0; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seenInfo, QVariant(QStringLiteral("info")));
    // A timer that does not repeat is released once it has fired.
    ASSERT_TRUE(korvaneSpinUntil([&]() { return weak.expired(); }));
    EXPECT_EQ(fired.load(), 1);
}

TEST(KPTimer, RepeatsUntilInvalidated)
{
    int fired = 0;
    auto timer = KPTimer::scheduledTimerOnMainLoop(
        0.001,
        [&](KPTimer& t) {
            // The timer is stopped from inside its own callback on the third tick, so a fourth
            // call would push fired past 3 and fail the last check.
            if (++fired == 3) t.invalidate();
        },
        QVariant(), true);
    ASSERT_TRUE(korvaneSpinUntil([&]() { return !timer->isValid(); }));
    // A later timer fires after any tick the first one could still have had.
    bool sentinel = false;
    // An interval of 0.02 covers twenty of the 0.001 ticks. The returned pointer is discarded: the
    // loop keeps a scheduled timer alive by itself.
    KPTimer::scheduledTimerOnMainLoop(0.02, [&](KPTimer&) { sentinel = true; });
    ASSERT_TRUE(korvaneSpinUntil([&]() { return sentinel; }));
    EXPECT_EQ(fired, 3);
}

TEST(KPTimer, InvalidatedFromAnotherThreadNeverFires)
{
    bool fired = false;
    auto timer = KPTimer::scheduledTimerOnMainLoop(0.005, [&](KPTimer&) { fired = true; });
    // The loop does not turn between scheduling and this join, so the timer cannot fire before it
    // is invalidated, however slow the thread is to start.
    std::thread([&]() { timer->invalidate(); }).join();
    EXPECT_FALSE(timer->isValid());
    bool sentinel = false;
    // Due at 0.03, well after the 0.005 of the invalidated timer, so when the sentinel fires the
    // first one has had its chance.
    KPTimer::scheduledTimerOnMainLoop(0.03, [&](KPTimer&) { sentinel = true; });
    ASSERT_TRUE(korvaneSpinUntil([&]() { return sentinel; }));
    EXPECT_FALSE(fired);
}

TEST(KPTimer, FireRunsAtOnce)
{
    int fired = 0;
    // The interval of 3600 is far longer than the test, so a call can only come from fire(). The
    // timer does not repeat, so the first fire() also invalidates it and the second does nothing.
    auto timer = KPTimer::scheduledTimerOnMainLoop(3600, [&](KPTimer&) { ++fired; });
    timer->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    timer->fire();
    EXPECT_EQ(fired, 1);
}

TEST(KPTimer, SchedulesThroughTheInstalledClock)
{
    // Declared outside the block so that the timers outlive the test clock they were scheduled on.
    std::shared_ptr<KPTimer> repeating;
    std::shared_ptr<KPTimer> single;
    std::vector<double> ticks;
    std::vector<double> singles;
    {
        KPTestClock clock;
        const double start = clock.now();
        repeating = KPTimer::scheduledTimerOnMainLoop(
            0.5, [&](KPTimer&) { ticks.push_back(clock.now() - start); }, QVariant(), true);
        single = KPTimer::scheduledTimerOnMainLoop(0.75, [&](KPTimer&) { singles.push_back(clock.now() - start); });
        EXPECT_TRUE(ticks.empty());
        // Advancing by 1.2 passes 0.5, 0.75 and 1.0 but not 1.5. Inside each callback now() gives
        // the time that timer was due, not the end of the advance, which is why the recorded
        // values are exact.
        clock.advance(1.2);
        EXPECT_EQ(ticks, (std::vector<double>{0.5, 1.0}));
        EXPECT_EQ(singles, (std::vector<double>{0.75}));
        EXPECT_FALSE(single->isValid());
        repeating->invalidate();
        // A live repeating timer would tick ten more times here, from 1.5 to 6.0. The size stays 2
        // and the clock has no entry left.
        clock.advance(5);
        EXPECT_EQ(ticks.size(), 2u);
        EXPECT_EQ(clock.pendingCount(), 0);
        // Left pending on purpose when the clock is destroyed at the end of the block. A tick from
        // it would append -1 and change the final size of 2.
        repeating = KPTimer::scheduledTimerOnMainLoop(
            1, [&](KPTimer&) { ticks.push_back(-1); }, QVariant(), true);
    }
    // The test clock is gone: invalidating what it scheduled is harmless, and the system clock
    // serves the next timer.
    repeating->invalidate();
    bool fired = false;
    KPTimer::scheduledTimerOnMainLoop(0.001, [&](KPTimer&) { fired = true; });
    ASSERT_TRUE(korvaneSpinUntil([&]() { return fired; }));
    EXPECT_EQ(ticks.size(), 2u);
}

TEST(KPTimer, AStaleTimerNeverCancelsALaterClocksEntry)
{
    // Two test clocks in turn at the same address, as tests one after another make them.
    alignas(KPTestClock) unsigned char storage[sizeof(KPTestClock)];
    // Building both clocks in the same storage gives them the same address, so a timer that knew
    // its clock by address alone would take the second for the first.
    auto* first = new (storage) KPTestClock;
    auto stale = KPTimer::scheduledTimerOnMainLoop(1, [](KPTimer&) {});
    first->~KPTestClock();
    auto* second = new (storage) KPTestClock;
    bool fired = false;
    KPTimer::scheduledTimerOnMainLoop(1, [&](KPTimer&) { fired = true; });
    // The stale timer's entry went with the first clock. If this call reached the second clock it
    // could remove the entry scheduled there, and advance(1) would then not set fired.
    stale->invalidate();
    second->advance(1);
    EXPECT_TRUE(fired);
    // Objects made with placement new are not destroyed automatically, so the destructor is called
    // by hand. The checks above are EXPECT, not ASSERT, so a failure cannot return before this
    // line.
    second->~KPTestClock();
}

} // namespace
