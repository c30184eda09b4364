// The player tab's controller over the real player: a playhead request in a clip shows that frame,
// keeps the playhead there against a still made for an earlier place, and playing goes on from it.
#include "app/playback/KXPlaybackViewController.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "quicktime/32/tests/KQOracle.h"
#include "shared/shell/KXPlaybackView.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct KXShownFrame
{
    std::uint32_t frame = 0;
    bool playing = false;
};

// The shared controller's player on a timeline of two clips of 100 frames, every frame the view
// shows noted (on the main thread, where the view hands them on); the controller left without a
// timeline afterwards.
struct KXPlayerOnTwoClips
{
    KXPlayerOnTwoClips(const QString& movie)
    {
        KXPlaybackViewController& controller = player();
        controller.loadView();
        controller.playbackView()->resize(320, 180);
        controller.playbackView()->setShownFrameObserver([this](const KRPlayerFrame& frame) {
            shown.push_back({frame.frame, frame.playing});
        });
        QList<KRTimelineItemRef> items;
        for (int i = 0; i < 2; ++i) {
            auto playable = std::make_shared<KRPlayable>();
            playable->playingCateogory = 1;
            playable->movieFilePath = movie;
            playable->frameCount = 100;
            playable->fps = 25.0;
            items.append(KRTimelineItem::initWithPlayable(playable));
        }
        timeline = KRTimeline::timelineWithTimelineItems(items);
        controller.setTimeline(timeline);
    }
    ~KXPlayerOnTwoClips()
    {
        player().stopPlayback();
        player().playbackView()->setShownFrameObserver({});
        player().setTimeline(nullptr);
    }
    static KXPlaybackViewController& player() { return KXPlaybackViewController::sharedController(); }
    const std::vector<KXShownFrame>& frames() const { return shown; }
    bool showed(std::uint32_t frame, bool playing)
    {
        for (const KXShownFrame& f : frames())
            if (f.frame == frame && f.playing == playing)
                return true;
        return false;
    }

    std::shared_ptr<KRTimeline> timeline;
    std::vector<KXShownFrame> shown;
};

} // namespace

TEST(KXPlaybackViewController, APlayheadRequestShowsThatFrameAndPlaysOnFromIt)
{
    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg makes the test movie";
    QTemporaryDir dir;
    const QString movie =
        KQOracle::ffmpeg(dir, QStringLiteral("clip.mov"), QStringLiteral("-f lavfi -i testsrc2=size=320x180:rate=25 -t 4"));
    ASSERT_FALSE(movie.isEmpty());
    KXPlayerOnTwoClips fixture(movie);
    KXPlaybackViewController& player = KXPlayerOnTwoClips::player();

    // Asked for at once, before the new timeline's first still (frame 0) can be shown: frame 60
    // of the second clip is what the player shows, and the playhead stays on it.
    player.requestPlayheadInSelectedClipAtIndex(60, 1);
    EXPECT_EQ(fixture.timeline->playhead(), 160u) << "the playhead moves at once";
    ASSERT_TRUE(korvaneSpinUntil([&] { return fixture.showed(160, false); }));
    korvaneSpinUntil([] { return false; }, 300);
    EXPECT_EQ(fixture.timeline->playhead(), 160u);
    for (const KXShownFrame& f : fixture.frames())
        EXPECT_EQ(f.frame, 160u) << "an earlier still shown";

    // A request the timeline cannot place moves nothing.
    player.requestPlayheadInSelectedClipAtIndex(60, 2);
    player.requestPlayheadInSelectedClipAtIndex(-1, 0);
    EXPECT_EQ(fixture.timeline->playhead(), 160u);

    // Playing goes on from there.
    player.startPlayback();
    ASSERT_TRUE(korvaneSpinUntil([&] {
        for (const KXShownFrame& f : fixture.frames())
            if (f.playing)
                return true;
        return false;
    }));
    player.stopPlayback();
    for (const KXShownFrame& f : fixture.frames())
        if (f.playing) {
            EXPECT_GE(f.frame, 160u) << "played from before the requested frame";
            EXPECT_LT(f.frame, 200u);
            break;
        }
}
