/*
 * Tests how the player moves through a timeline and what it shows at each point: playback, steps,
 * jumps, requests, undecodable frames, filter changes and dropped frames. Most tests drive a
 * stepped clock, so the frames due after a given time can be worked out by hand and compared
 * exactly; the slow source test runs on the player's default clock and uses tolerances. The usual
 * path is to hand the player a timeline, wait for its first still frame, act, then compare the
 * recorder's frames and the timeline's playhead with the expected ones.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/tests/KRPlayerTestSources.h"
#include "platform/rendering/tests/KRRampClipFixtures.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Three items: 24 fps of 48 frames, 25 fps of 50 frames with in 5 and out 20, 30 fps of 10
// frames, so absolute frames 0…47, 48…97 (played 53…68 in play mode 1) and 98…107.
std::shared_ptr<KRTimeline> playerTestTimeline()
{
    return KRTimeline::timelineWithTimelineItems(
        {playerTestItem(1, 48, 24.0), playerTestItem(2, 50, 25.0, 5, 20), playerTestItem(3, 10, 30.0)});
}

// One row of the transport test: the timeline settings and start frame, how far the clock is
// moved, and what must have been shown by then.
struct PlayerTransportCase
{
    const char* name;
    QList<int> selection;
    qint64 playMode;
    qint64 loopMode;
    std::uint32_t start;
    double seconds;
    // The start frame is not listed, because it is shown as a still before playback begins.
    std::vector<std::uint32_t> shown; // every frame shown, in order
    bool playingAfter;
    double fps; // frames shown in the last second
};

// Both ends are included, so (1, 24) gives 24 frames, the number due in one second at 24 fps.
std::vector<std::uint32_t> playerRange(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> frames;
    for (std::uint32_t f = first; f <= last; ++f)
        frames.push_back(f);
    return frames;
}

std::vector<std::uint32_t> playerJoined(std::initializer_list<std::vector<std::uint32_t>> parts)
{
    std::vector<std::uint32_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each row is one advance of the clock, so crossing an item, wrapping and stopping must all happen
// inside that single step.
TEST(KRPlayer, transportWithTheSteppedClock)
{
    PlayerTestFormat format;
    // Hand-computed due times: frame k of a rate segment is due k / fps after the segment began.
    const PlayerTransportCase cases[] = {
        {"one second of item 0", {0, 1, 2}, 0, 0, 0, 1.0, playerRange(1, 24), true, 24},
        // Frame 47 at 47 / 24 s, then item 1 at 25 fps: 26 more frames in 26 / 25 s.
        {"the rate follows the item", {0, 1, 2}, 0, 0, 0, 47.0 / 24 + 26.0 / 25, playerRange(1, 73), true, 25},
        {"loop 0 stops on the last frame", {0, 1, 2}, 0, 0, 100, 1.0, playerRange(101, 107), false, 0},
        // 7 / 30 + 1 / 24 = 0.275 s: the first frame of the selection after the last.
        {"loop 2 wraps to the first frame", {0, 1, 2}, 0, 2, 100, 0.3, playerJoined({playerRange(101, 107), {0}}), true, 8},
        // 1 / 24 to frame 47, 16 / 25 to frame 68, then 1 / 30 per frame of item 2.
        {"play mode 1 plays in to out",
         {0, 1, 2},
         1,
         0,
         46,
         1.0 / 24 + 16.0 / 25 + 2.0 / 30,
         playerJoined({{47}, playerRange(53, 68), {98, 99}}),
         true,
         19},
        {"an unselected item is never shown",
         {0, 2},
         0,
         0,
         40,
         1.0,
         playerJoined({playerRange(41, 47), playerRange(98, 107)}),
         false,
         0},
    };
    // Each row gets its own clock, player and timeline, so no playhead, loop mode or fps count
    // carries over.
    for (const PlayerTransportCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto clock = std::make_shared<KRSteppedPlaybackClock>();
        KRPlayer player(clock);
        PlayerTestRecorder recorder(player);
        auto timeline = playerTestTimeline();
        timeline->setSelectedItemsIndexes(row.selection);
        timeline->setPlayMode(row.playMode);
        timeline->setLoopMode(row.loopMode);
        // Set before the player receives the timeline, so that the first still is already the
        // start frame.
        timeline->setInitialPlayhead(row.start);
        player.setTimeline(timeline);
        ASSERT_TRUE(recorder.waitForFrame(row.start));
        // Drops the still of the start frame, leaving only what playback shows.
        recorder.clear();
        player.play();
        EXPECT_TRUE(player.isPlaying());
        clock->advance(row.seconds);
        // There is no wait between advance() and this check, so the test relies on every due frame
        // having been shown by the time advance() returns.
        EXPECT_EQ(recorder.indexes(), row.shown);
        EXPECT_EQ(timeline->playhead(), row.shown.back());
        EXPECT_EQ(player.isPlaying(), row.playingAfter);
        for (const KRPlayerFrame& frame : recorder.frames()) {
            // The items carry tags 1, 2 and 3 in timeline order, so red must be the item index
            // plus one. Green must be the frame within the item counted from its first frame, not
            // from its in point: absolute frame 53 is frame 5 of the second item.
            const int item = int(timeline->indexOfItemAtFrameIndex(frame.frame));
            EXPECT_EQ(qRed(playerTestCentre(frame)), item + 1) << frame.frame;
            EXPECT_EQ(qGreen(playerTestCentre(frame)), int(timeline->itemRelativeFrameIndexAtFrameIndex(frame.frame)))
                << frame.frame;
        }
        EXPECT_EQ(player.fps(), row.fps);
    }
}

// The moves share one player and timeline, and each starts where the one before it ended, so their
// order matters.
TEST(KRPlayer, stepsJumpsAndRequests)
{
    PlayerTestFormat format;
    auto clock = std::make_shared<KRSteppedPlaybackClock>();
    KRPlayer player(clock);
    PlayerTestRecorder recorder(player);
    auto timeline = playerTestTimeline();
    player.setTimeline(timeline);
    ASSERT_TRUE(recorder.waitForFrame(0));

    struct Move
    {
        const char* name;
        std::function<void()> act;
        std::uint32_t expected;
    };
    // The middle is rounded down. The second item spans 48 to 97, so its middle is 48 + 24 = 72;
    // in play mode 1 it spans 53 to 68, which gives 53 + 7 = 60.
    const Move moves[] = {
        {"step forward", [&] { player.stepForward(); }, 1},
        {"step backward", [&] { player.stepBackward(); }, 0},
        {"step backward on the first frame without looping", [&] { player.stepBackward(); }, 0},
        {"next clip", [&] { player.jumpToNextClip(); }, 48},
        {"middle of the clip", [&] { player.jumpToMiddleOfCurrentClip(); }, 48 + 49 / 2},
        {"previous clip", [&] { player.jumpToPreviousClip(); }, 0},
        {"previous clip on the first", [&] { player.jumpToPreviousClip(); }, 0},
        {"request", [&] { player.requestPlayhead(104); }, 104},
        {"next clip on the last does nothing", [&] { player.jumpToNextClip(); }, 104},
        {"step back over an item's start",
         [&] {
             // Frame 98 is the first of the third item, so one step back must land on 97, the last
             // of the second, even though that lies beyond its out point: play mode 0 ignores in
             // and out.
             player.requestPlayhead(98);
             player.stepBackward();
         },
         97},
        {"a request past the end", [&] { player.requestPlayhead(500); }, 107},
        {"step forward at the end without looping", [&] { player.stepForward(); }, 107},
        {"step forward at the end with looping",
         [&] {
             // Loop mode 2 stays set for the rest of the test.
             timeline->setLoopMode(2);
             player.stepForward();
         },
         0},
        {"middle in play mode 1",
         [&] {
             // Play mode 1 stays set until it is put back to 0 after the loop.
             timeline->setPlayMode(1);
             player.requestPlayhead(60);
             player.jumpToMiddleOfCurrentClip();
         },
         53 + (68 - 53) / 2},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        move.act();
        // A move that stays on the same frame passes this wait at once, since the last recorded
        // frame already matches. For those rows the playhead check below does the work.
        ASSERT_TRUE(recorder.waitForFrame(move.expected)) << recorder.indexes().back();
        EXPECT_EQ(timeline->playhead(), move.expected);
        EXPECT_FALSE(player.isPlaying());
    }

    // A request while playing is the next frame shown.
    timeline->setPlayMode(0);
    // Returns to the first item before playing, so the next two clock steps run at 24 fps.
    player.requestPlayhead(0);
    ASSERT_TRUE(recorder.waitForFrame(0));
    player.play();
    clock->advance(2.0 / 24);
    player.requestPlayhead(80);
    // Cleared after the request, so frame 80 must be shown by the next clock step. Had the request
    // shown it straight away, it would be missing from the list below.
    recorder.clear();
    // Frame 80 belongs to the 25 fps item, so one frame now lasts 1 / 25 s.
    clock->advance(1.0 / 25);
    EXPECT_EQ(recorder.indexes(), std::vector<std::uint32_t>{80});
    clock->advance(1.0 / 25);
    EXPECT_EQ(recorder.indexes(), (std::vector<std::uint32_t>{80, 81}));
    // A step while playing stops on the next frame.
    player.stepForward();
    EXPECT_FALSE(player.isPlaying());
    // The clock is not moved here: the step itself has to show frame 82, the one after 81.
    ASSERT_TRUE(recorder.waitForFrame(82));
}

TEST(KRPlayer, aNewTimelinesPlayheadIsAnnouncedWhileStopped)
{
    PlayerTestFormat format;
    KRPlayer player(std::make_shared<KRSteppedPlaybackClock>());
    PlayerTestRecorder recorder(player);
    auto timeline = playerTestTimeline();
    // Set before the observer is attached, so this change is not the one counted below.
    timeline->setInitialPlayhead(30);
    std::atomic<int> announced{0};
    std::atomic<unsigned> announcedFrame{0};
    KPKeyValueObservation observation = kpObserve(timeline.get(), QStringLiteral("playhead"), 0,
                                                  [&](const QString&, KPObject* object, const KPKeyValueChange&) {
                                                      announcedFrame = static_cast<KRTimeline*>(object)->playhead();
                                                      ++announced;
                                                  });
    player.setTimeline(timeline);
    ASSERT_TRUE(recorder.waitForFrame(30));
    // More than one announcement is allowed; what matters is that there was one and that the last
    // carried frame 30.
    EXPECT_GE(announced.load(), 1);
    EXPECT_EQ(announcedFrame.load(), 30u);
}

// Breaks two frames in a row, so playback must get past a repeated failure and then show good
// frames again.
TEST(KRPlayer, anUndecodableFrameIsBlackAndPlaybackGoesOn)
{
    PlayerTestFormat format;
    {
        // Set after the format was constructed, which clears the set. The inner scope releases the
        // mutex before the player starts, because the source takes the same mutex for every frame
        // it makes.
        std::lock_guard lock(PlayerTestFrames::shared().mutex);
        PlayerTestFrames::shared().broken = {{1, 3}, {1, 4}};
    }
    auto clock = std::make_shared<KRSteppedPlaybackClock>();
    KRPlayer player(clock);
    PlayerTestRecorder recorder(player);
    player.setTimeline(playerTestTimeline());
    ASSERT_TRUE(recorder.waitForFrame(0));
    player.play();
    clock->advance(6.0 / 24);
    const auto frames = recorder.frames();
    // The still of frame 0 plus the six frames due in 6 / 24 s. The broken ones are counted too,
    // since they are shown in black rather than skipped.
    ASSERT_EQ(frames.size(), 7u);
    for (const KRPlayerFrame& frame : frames) {
        const QRgb centre = playerTestCentre(frame);
        const bool broken = frame.frame == 3 || frame.frame == 4;
        EXPECT_EQ(qRed(centre), broken ? 0 : 1) << frame.frame;
        // Blue is 0.5 in every good frame, which is 127.5 and rounds to 128.
        EXPECT_EQ(qBlue(centre), broken ? 0 : 128) << frame.frame;
        EXPECT_EQ(frame.image.size(), QSize(8, 8));
    }
    EXPECT_TRUE(player.isPlaying());
}

// A provider with a CDL whose red slope the test sets, left out when the item bypasses filtering.
class PlayerCountingProvider final : public KRFilterProviding
{
public:
    // The two counters let the test tell a player that asked again from one that reused its
    // earlier answer.
    std::atomic<int> filterCalls{0};
    std::atomic<int> parameterCalls{0};
    std::atomic<double> slope{2.0};

    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override
    {
        // Counted before the bypass check, so a call that returns no filter is still counted.
        ++filterCalls;
        if (item.importSettings() && item.importSettings()->bypassFiltering())
            return nullptr;
        return KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        ++parameterCalls;
        // The slope is read at each call, so a new value has no effect until the player asks for
        // the parameters again.
        return {{QStringLiteral("inputSlopeR"), slope.load()}};
    }
};

// Two kinds of invalidation are compared. The one for filter parameters must fetch only the
// parameters again, while the one for import or export settings must also fetch the filter and
// reopen the source.
TEST(KRPlayer, invalidationAsksTheProviderAgain)
{
    PlayerTestFormat format;
    KRPlayer player(std::make_shared<KRSteppedPlaybackClock>());
    PlayerTestRecorder recorder(player);
    auto provider = std::make_shared<PlayerCountingProvider>();
    auto timeline = playerTestTimeline();
    const KRTimelineItemRef item = timeline->items().first();
    // The item gets its own settings object, so that the bypass flag can be switched later in the
    // test.
    item->setImportSettings(std::make_shared<KRImportSettings>());
    player.setFilterProvider(provider);
    player.setTimeline(timeline);
    ASSERT_TRUE(recorder.waitForFrame(0));
    // Red 1 / 255 through a slope of 2.
    EXPECT_EQ(qRed(playerTestCentre(recorder.frames().back())), 2);
    player.stepForward();
    ASSERT_TRUE(recorder.waitForFrame(1));
    // Two frames have been shown by now, yet the provider was asked once: its answers are kept
    // from frame to frame.
    EXPECT_EQ(provider->filterCalls.load(), 1);
    EXPECT_EQ(provider->parameterCalls.load(), 1);
    // Taken as a baseline, so the checks below do not depend on how many sources the player opened
    // at the start.
    const int opens = PlayerTestFrames::shared().opens.load();

    provider->slope = 4.0;
    // The last recorded frame is already frame 1. Without clearing, the wait below would return
    // before the frame is rendered again.
    recorder.clear();
    player.invalidateFilterParametersForTimelineItem(*item);
    ASSERT_TRUE(recorder.waitForFrame(1));
    // Red 1 / 255 through the new slope of 4.
    EXPECT_EQ(qRed(playerTestCentre(recorder.frames().back())), 4);
    EXPECT_EQ(provider->filterCalls.load(), 1);
    EXPECT_EQ(provider->parameterCalls.load(), 2);
    EXPECT_EQ(PlayerTestFrames::shared().opens.load(), opens);

    item->importSettings()->setBypassFiltering(true);
    recorder.clear();
    player.invalidateImportOrExportSettings();
    ASSERT_TRUE(recorder.waitForFrame(1));
    // With filtering bypassed, the source's own red of 1 comes through.
    EXPECT_EQ(qRed(playerTestCentre(recorder.frames().back())), 1);
    EXPECT_EQ(provider->filterCalls.load(), 2);
    EXPECT_EQ(PlayerTestFrames::shared().opens.load(), opens + 1);
}

// Uses an encoded clip instead of synthetic frames, and recognises each frame by its brightness,
// in playback as well as after a request and a step.
TEST(KRPlayer, everyFrameShownIsItsOwnFrame)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    const QString file = SourceTestFixtures::shared().rampClip(
        QStringLiteral("player-prores422.mov"), {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"});
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->movieFilePath = file;
    playable->frameCount = kSourceTestFrames;
    playable->fps = 24.0;
    auto timeline = KRTimeline::timelineWithTimelineItems({KRTimelineItem::initWithPlayable(playable)});
    auto clock = std::make_shared<KRSteppedPlaybackClock>();
    KRPlayer player(clock);
    PlayerTestRecorder recorder(player);
    player.setTimeline(timeline);
    ASSERT_TRUE(recorder.waitForFrame(0));
    player.play();
    // Frame 59 is due at 59 / 24 s, so this plays frames 1 to 59.
    clock->advance(59.0 / 24);
    player.requestPlayhead(30);
    ASSERT_TRUE(recorder.waitForFrame(30));
    player.stepForward();
    ASSERT_TRUE(recorder.waitForFrame(31));
    const auto frames = recorder.frames();
    // One still of frame 0, 59 played frames, then the requested frame 30 and the step to 31. A
    // frame shown twice or left out would change the total.
    ASSERT_EQ(frames.size(), 1u + 59u + 2u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The luma ramp 16 + 3n as full-range red.
        const double expected = 255.0 * 3.0 * frames[i].frame / 219.0;
        EXPECT_NEAR(qRed(playerTestCentre(frames[i])), expected, 2.0) << "frame " << frames[i].frame;
        // Only the played stretch has a list position equal to its frame number; the last two
        // entries are 30 and 31.
        if (i >= 1 && i <= 59)
            EXPECT_EQ(frames[i].frame, std::uint32_t(i));
    }
    EXPECT_FALSE(player.isPlaying());
}

// Runs in real time, as the player is given no clock of its own here. The frame counts therefore
// depend on the machine, and the checks use bounds.
TEST(KRPlayer, aSlowSourceDropsFramesAndTheFpsFalls)
{
    PlayerTestFormat format;
    // A frame is due every 41.7 ms at 24 fps, so at 90 ms each more than half of them cannot be
    // ready in time.
    PlayerTestFrames::shared().delayMilliseconds = 90;
    KRPlayer player;
    PlayerTestRecorder recorder(player);
    // 240 frames last 10 s, so the 2.5 s of playback stay well short of the end.
    auto timeline = KRTimeline::timelineWithTimelineItems({playerTestItem(1, 240, 24.0)});
    player.setTimeline(timeline);
    ASSERT_TRUE(recorder.waitForFrame(0));
    recorder.clear();
    const auto started = std::chrono::steady_clock::now();
    player.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // The sleep may last longer than asked, so the bounds below use the time that was measured.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double fps = player.fps();
    const std::uint32_t playhead = timeline->playhead();
    // Read before stop(), while playback is still running, like the fps and the playhead above.
    const std::uint64_t shown = player.framesShown(), dropped = player.framesDropped();
    player.stop();
    EXPECT_GT(dropped, shown);
    // Playback began at frame 0, so the playhead equals the number of frames passed, and each of
    // those must count as either shown or dropped. The margin of one allows for the values being
    // read one after another.
    EXPECT_NEAR(double(shown + dropped), double(playhead), 1.0);
    const auto frames = recorder.frames();
    // About 11 frames a second get rendered; the playhead keeps the 24 of the clock.
    EXPECT_LT(frames.size(), size_t(elapsed * 24.0 * 0.75));
    EXPECT_GT(frames.size(), 3u);
    EXPECT_GT(fps, 0.0);
    EXPECT_LT(fps, 20.0);
    // Six frames are a quarter of a second. A playhead slowed to the rendering rate would fall far
    // outside that.
    EXPECT_NEAR(double(playhead), elapsed * 24.0, 6.0);
    // Dropping frames must not shift the picture against its number: each frame shown still
    // carries its own green.
    for (const KRPlayerFrame& frame : frames)
        EXPECT_EQ(qGreen(playerTestCentre(frame)), int(frame.frame % 256));
}

} // namespace

namespace {

// A CDL whose power and saturation make it non-linear, so that a lattice has something to bake.
class PlayerGradeProvider final : public KRFilterProviding
{
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        // Red, green and blue each get a different adjustment and saturation mixes them, so an
        // error in one channel can show up in the others.
        return {{QStringLiteral("inputSlopeR"), 1.3},
                {QStringLiteral("inputOffsetG"), 0.05},
                {QStringLiteral("inputPowerB"), 1.6},
                {QStringLiteral("inputSaturation"), 0.7}};
    }
};

// The same frames are shown once during playback and once as stills, and both must have the same
// size and nearly the same colour.
TEST(KRPlayer, playingFramesMatchTheStillsOfTheChain)
{
    PlayerTestFormat format;
    auto clock = std::make_shared<KRSteppedPlaybackClock>();
    KRPlayer player(clock);
    PlayerTestRecorder recorder(player);
    player.setFilterProvider(std::make_shared<PlayerGradeProvider>());
    // Shown at half size: 64 × 36 of 128 × 72.
    player.setDisplayTarget(QSize(64, 36), true, 1.0);
    // The tag also sets the colour: 150 gives a mid-range red, where the grade has a visible
    // effect.
    auto timeline = KRTimeline::timelineWithTimelineItems({playerTestItem(150, 48, 24.0, -1, -1, 128, 72)});
    player.setTimeline(timeline);
    ASSERT_TRUE(recorder.waitForFrame(0));
    player.play();
    clock->advance(10.0 / 24);
    const auto played = recorder.frames();
    player.stop();
    // The still of frame 0 plus frames 1 to 10. This must hold before the loop, which uses frame
    // numbers as positions in the list.
    ASSERT_EQ(played.size(), 11u);
    // The last frame played was 10, so beginning with 3 makes the wait depend on a new still. By
    // the time 10 is requested the last recorded frame is 7.
    for (std::uint32_t frame : {3u, 7u, 10u}) {
        player.requestPlayhead(frame);
        ASSERT_TRUE(recorder.waitForFrame(frame));
        const KRPlayerFrame still = recorder.frames().back();
        EXPECT_FALSE(still.playing);
        const KRPlayerFrame& playing = played[frame];
        EXPECT_TRUE(playing.playing);
        EXPECT_EQ(playing.image.size(), QSize(64, 36));
        EXPECT_EQ(still.image.size(), QSize(64, 36));
        const QRgb a = playerTestCentre(playing), b = playerTestCentre(still);
        // Two codes of difference are allowed, so the two ways of rendering need not agree bit for
        // bit.
        EXPECT_NEAR(qRed(a), qRed(b), 2) << frame;
        EXPECT_NEAR(qGreen(a), qGreen(b), 2) << frame;
        EXPECT_NEAR(qBlue(a), qBlue(b), 2) << frame;
    }
}

} // namespace
