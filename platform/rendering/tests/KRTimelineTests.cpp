/*
 * Checks the frame arithmetic of KRTimeline and how it announces playhead changes. Most of the
 * tests use one layout of three items; a table sets play mode and selection on it, then asks where
 * a requested playhead lands and how item-relative and absolute frames convert into each other.
 * Two threaded tests move the playhead on a clock thread and record what observers hear and in
 * which order, the second while the main thread changes the selection. Their recordings are
 * compared only after the threads have been joined.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Written out as a number instead of taken from KRFrameIndexNotFound, so that the first
// expectation of the table test notices if that constant changes. It is 2^31 − 1, the largest
// signed 32-bit value.
constexpr std::uint32_t NF = 2147483647u;

// A point of -1 counts as not set: in in-to-out mode such an item contributes all its frames.
KRTimelineItemRef timelineTestItem(qint64 frames, qint64 in = -1, qint64 out = -1)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->frameCount = frames;
    playable->inPoint = in;
    playable->outPointInclusive = out;
    return KRTimelineItem::initWithPlayable(playable);
}

// Items of 100, 50 and 10 frames starting at absolute frames 0, 100 and 150; the second has
// its in point at 5 and its out point at 20 (absolute 105 to 120).
std::shared_ptr<KRTimeline> timelineTestThreeItems()
{
    return KRTimeline::timelineWithTimelineItems({timelineTestItem(100), timelineTestItem(50, 5, 20), timelineTestItem(10)});
}

// set is the frame asked for, playhead the one the timeline settles on. The two indexes count
// differently: item within the whole timeline, selectionRelative within the selected items only.
struct PlayheadProbe
{
    std::uint32_t set;
    std::uint32_t playhead, item, itemRelative, selectionRelative;
};

// frame counts from the item's start and selectedIndex within the selection, so with {0, 2}
// selected, index 1 means item 2 and its frame 3 is absolute 153.
struct ConversionProbe
{
    std::uint32_t frame, selectedIndex, absolute;
};

struct TimelineCase
{
    const char* name;
    QList<int> selection;
    qint64 playMode;
    std::uint32_t first, last, frames;
    std::vector<PlayheadProbe> playheads;
    std::vector<ConversionProbe> conversions;
};

// Counts add up per item: in to out gives 100 + (20 − 5 + 1) + 10 = 126, since the out point is
// inclusive. A playhead outside the playable frames moves on to the next one, so 102 becomes 105
// and 121 becomes 150; past the end it falls back to the last, so 500 becomes 159. Conversions
// ignore in and out points and check the item's own length: frame 0 of item 1 is 100 even when its
// playback starts at 105, and frame 50 of its 50 frames is not found.
const TimelineCase kTimelineCases[] = {
    {"all, whole",
     {0, 1, 2},
     0,
     0,
     159,
     160,
     {{120, 120, 1, 20, 1}, {102, 102, 1, 2, 1}, {500, 159, 2, 9, 2}, {0, 0, 0, 0, 0}},
     {{7, 0, 7}, {3, 1, 103}, {49, 1, 149}, {50, 1, NF}, {9, 2, 159}, {0, 3, NF}}},
    {"{1}, whole",
     {1},
     0,
     100,
     149,
     50,
     {{120, 120, 1, 20, 0}, {102, 102, 1, 2, 0}, {500, 149, 1, 49, 0}, {0, 100, 1, 0, 0}},
     {{7, 0, 107}, {3, 1, NF}}},
    {"{0, 2}, whole",
     {0, 2},
     0,
     0,
     159,
     110,
     {{120, 150, 2, 0, 1}, {102, 150, 2, 0, 1}, {500, 159, 2, 9, 1}, {99, 99, 0, 99, 0}},
     {{7, 0, 7}, {3, 1, 153}, {10, 1, NF}}},
    {"{}, whole", {}, 0, NF, NF, 0, {{120, NF, NF, NF, NF}, {0, NF, NF, NF, NF}}, {{0, 0, NF}}},
    {"all, in to out",
     {0, 1, 2},
     1,
     0,
     159,
     126,
     {{120, 120, 1, 20, 1}, {102, 105, 1, 5, 1}, {121, 150, 2, 0, 2}, {500, 159, 2, 9, 2}},
     {{7, 0, 7}, {3, 1, 103}, {9, 2, 159}}},
    {"{1}, in to out",
     {1},
     1,
     105,
     120,
     16,
     {{120, 120, 1, 20, 0}, {102, 105, 1, 5, 0}, {500, 120, 1, 20, 0}, {0, 105, 1, 5, 0}},
     {{0, 0, 100}, {7, 0, 107}}},
    {"{0, 2}, in to out", {0, 2}, 1, 0, 159, 110, {{120, 150, 2, 0, 1}, {102, 150, 2, 0, 1}, {500, 159, 2, 9, 1}}, {{3, 1, 153}}},
    {"{}, in to out", {}, 1, NF, NF, 0, {{120, NF, NF, NF, NF}}, {{0, 0, NF}}},
};

TEST(KRTimeline, frameMathsOverSelectionsAndPlayModes)
{
    EXPECT_EQ(KRFrameIndexNotFound, 2147483647u);
    for (const TimelineCase& row : kTimelineCases) {
        SCOPED_TRACE(row.name);
        auto timeline = timelineTestThreeItems();
        timeline->setPlayMode(row.playMode);
        timeline->setSelectedItemsIndexes(row.selection);
        EXPECT_EQ(timeline->selectedItemsIndexes(), row.selection);
        EXPECT_EQ(timeline->frameIndexOfFirstFrameInSelection(), row.first);
        EXPECT_EQ(timeline->frameIndexOfLastFrameInSelection(), row.last);
        EXPECT_EQ(timeline->numberOfFramesInSelection(), row.frames);
        for (const PlayheadProbe& probe : row.playheads) {
            SCOPED_TRACE(probe.set);
            timeline->setPlayhead(probe.set);
            EXPECT_EQ(timeline->playhead(), probe.playhead);
            EXPECT_EQ(timeline->indexOfItemAtPlayhead(), probe.item);
            EXPECT_EQ(timeline->itemRelativePlayhead(), probe.itemRelative);
            EXPECT_EQ(timeline->selectionRelativeIndexOfItemAtPlayhead(), probe.selectionRelative);
            EXPECT_EQ(timeline->itemAtPlayhead(), probe.item == NF ? nullptr : timeline->items().at(int(probe.item)));
        }
        for (const ConversionProbe& probe : row.conversions) {
            SCOPED_TRACE(probe.frame);
            const std::uint32_t absolute = timeline->frameIndexForItemRelativeFrameIndex(probe.frame, probe.selectedIndex);
            EXPECT_EQ(absolute, probe.absolute);
            if (absolute == NF)
                continue;
            EXPECT_EQ(timeline->itemRelativeFrameIndexAtFrameIndex(absolute), probe.frame);
            EXPECT_EQ(timeline->selectionRelativeIndexOfItemAtFrameIndex(absolute), probe.selectedIndex);
        }
    }
}

TEST(KRTimeline, selectionStartsWholeAndFollowsItems)
{
    auto timeline = timelineTestThreeItems();
    EXPECT_EQ(timeline->selectedItemsIndexes(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(timeline->playhead(), 0u);
    EXPECT_EQ(timeline->itemAtPlayhead(), timeline->items().first());
    timeline->addObjectToItems(timelineTestItem(5));
    EXPECT_EQ(timeline->selectedItemsIndexes(), (QList<int>{0, 1, 2, 3}));
    // The list is sorted and cleaned: the second 1 goes, as do 9 and -1, which name none of the
    // four items. Item 0 is no longer selected, so the playhead moves from 0 to item 1's first
    // frame, 100.
    timeline->setSelectedItemsIndexes({3, 1, 1, 9, -1});
    EXPECT_EQ(timeline->selectedItemsIndexes(), (QList<int>{1, 3}));
    EXPECT_EQ(timeline->playhead(), 100u);
    // The argument is a position in the selection: 1 is item 3, which starts at 100 + 50 + 10 =
    // 160 and has five frames.
    EXPECT_EQ(timeline->firstFrameOfSelectedItemAtIndex(1), 160u);
    EXPECT_EQ(timeline->lastFrameOfSelectedItemAtIndex(1), 164u);
    timeline->setSelectedItemsIndexes({});
    timeline->addObjectToItems(timelineTestItem(5));
    EXPECT_TRUE(timeline->selectedItemsIndexes().isEmpty());
    EXPECT_EQ(timeline->playhead(), NF);
    timeline->setSelectedItemsIndexes({2});
    EXPECT_EQ(timeline->playhead(), 150u);

    KRTimeline empty;
    EXPECT_EQ(empty.playhead(), 0u);
    empty.setPlayhead(4);
    EXPECT_EQ(empty.playhead(), NF);
    EXPECT_EQ(empty.numberOfFramesInSelection(), 0u);

    auto resumed = timelineTestThreeItems();
    resumed->setInitialPlayhead(130);
    EXPECT_EQ(resumed->initialPlayhead(), 130u);
    EXPECT_EQ(resumed->playhead(), 130u);
    EXPECT_EQ(resumed->valueForKey(QStringLiteral("playhead")).toUInt(), 130u);
}

TEST(KRTimeline, playheadObserversOnOtherThreadsSeeEachChangeOnceInOrder)
{
    auto timeline = timelineTestThreeItems();
    // Each observer fills its own record without a lock: the callbacks run on the clock thread,
    // and the test reads the records after joining it.
    struct Heard
    {
        std::vector<std::uint32_t> playheads;
        std::vector<KPObject*> items;
        std::vector<std::thread::id> threads;
    };
    Heard heard[2];
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> observers;
    for (Heard& h : heard) {
        observers.emplace_back([&timeline, &h, &ready, &done] {
            auto playhead = kpObserve(timeline.get(), QStringLiteral("playhead"), 0,
                                      [&h](const QString&, KPObject* object, const KPKeyValueChange&) {
                                          h.playheads.push_back(object->valueForKey(QStringLiteral("playhead")).toUInt());
                                          h.threads.push_back(std::this_thread::get_id());
                                      });
            auto item = kpObserve(timeline.get(), QStringLiteral("itemAtPlayhead"), 0,
                                  [&h, &timeline](const QString&, KPObject*, const KPKeyValueChange&) {
                                      h.items.push_back(timeline->itemAtPlayhead().get());
                                  });
            // Comes after both registrations, so that the clock cannot start before an observer is
            // in place. The loop below keeps both observation handles in scope until the clock is
            // done.
            ++ready;
            while (!done)
                std::this_thread::yield();
        });
    }
    while (ready < 2)
        std::this_thread::yield();
    std::thread::id clockThread;
    std::thread clock([&] {
        clockThread = std::this_thread::get_id();
        for (std::uint32_t frame = 1; frame < 160; ++frame) {
            timeline->setPlayhead(frame);
            timeline->setPlayhead(frame); // no change, no announcement
        }
    });
    clock.join();
    done = true;
    for (std::thread& t : observers)
        t.join();

    std::vector<std::uint32_t> expected;
    for (std::uint32_t frame = 1; frame < 160; ++frame)
        expected.push_back(frame);
    const auto items = timeline->items();
    for (const Heard& h : heard) {
        EXPECT_EQ(h.playheads, expected);
        // The item changes just twice, on frames 100 and 150; item 0 is current from the start and
        // is not announced.
        EXPECT_EQ(h.items, (std::vector<KPObject*>{items[1].get(), items[2].get()}));
        for (std::thread::id id : h.threads)
            EXPECT_EQ(id, clockThread);
    }
}

// A clock-thread observer that waits for the main thread while the main thread changes the
// selection: the main thread's change does not wait for that observer (it would never return),
// and the clock thread announces it right after its own.
TEST(KRTimeline, aChangeWhileAnotherThreadAnnouncesDoesNotWaitForItsObservers)
{
    auto timeline = timelineTestThreeItems();
    std::mutex mutex;
    std::condition_variable condition;
    bool observerWaiting = false, mainChanged = false, waitTimedOut = false;
    std::vector<std::uint32_t> heard;
    const std::thread::id mainThread = std::this_thread::get_id();
    auto observation = kpObserve(
        timeline.get(), QStringLiteral("playhead"), 0, [&](const QString&, KPObject* object, const KPKeyValueChange&) {
            std::unique_lock lock(mutex);
            heard.push_back(object->valueForKey(QStringLiteral("playhead")).toUInt());
            if (std::this_thread::get_id() == mainThread || observerWaiting)
                return;
            observerWaiting = true;
            condition.notify_all();
            // Waiting releases the mutex, so the main thread can set its flag. The limit of five
            // seconds turns a deadlock into a failed expectation: if the selection change waited
            // for this observer, the flag would not come in time.
            waitTimedOut = !condition.wait_for(lock, std::chrono::seconds(5), [&] { return mainChanged; });
        });
    std::thread clock([&] { timeline->setPlayhead(110); });
    {
        // Holds the main thread back until the observer is inside its callback, so the selection
        // changes in the middle of an announcement.
        std::unique_lock lock(mutex);
        condition.wait(lock, [&] { return observerWaiting; });
    }
    // Item 1 leaves the selection: the playhead (absolute 110) moves on to item 2's first frame.
    timeline->setSelectedItemsIndexes({0, 2});
    {
        std::lock_guard lock(mutex);
        mainChanged = true;
    }
    condition.notify_all();
    clock.join();
    EXPECT_FALSE(waitTimedOut);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{110, 150}));
    EXPECT_EQ(timeline->playhead(), 150u);
    EXPECT_EQ(timeline->indexOfItemAtPlayhead(), 2u);
}

} // namespace
