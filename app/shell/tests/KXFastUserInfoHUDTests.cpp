// The quick user-info HUD over the player: its toggling, placement and keyboard, the contents
// editing the selected clips, the cue point, the scene, shot and take carry-over and the jump to
// a timecode on a movie that ffmpeg makes.
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXCuePointsController.h"
#include "app/shell/KXActionTargetFastUserInfoHUDs.h"
#include "app/shell/KXActionTargetPlayback.h"
#include "app/shell/KXColorTimecodeExtensions.h"
#include "app/shell/KXFastUserInfoCommentContentController.h"
#include "app/shell/KXFastUserInfoCuePointsContentController.h"
#include "app/shell/KXFastUserInfoHUDWindowController.h"
#include "app/shell/KXFastUserInfoLabelContentController.h"
#include "app/shell/KXFastUserInfoRatingContentController.h"
#include "app/shell/KXFastUserInfoSceneShotTakeContentController.h"
#include "app/shell/KXFastUserInfoTimecodeContentController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXLabelController.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/ui/KPLevelIndicator.h"
#include "quicktime/32/tests/KQOracle.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

namespace {

// The test player: a clip jump moves the selection's current version on, as the player's does
// with one clip selected, and a playhead request moves the timeline's playhead in its first item.
class KXHUDTestPlayer : public KXTestPlaybackController
{
public:
    using KXTestPlaybackController::KXTestPlaybackController;
    // The call is recorded before onJump runs, so it is counted even though the hook changes the
    // current version in the middle of the jump.
    void jumpToNextClip() override
    {
        KXTestPlaybackController::jumpToNextClip();
        if (onJump)
            onJump();
    }
    void jumpToPreviousClip() override
    {
        KXTestPlaybackController::jumpToPreviousClip();
        if (onJump)
            onJump();
    }
    // The frame counts from the start of the item, so it is converted to a timeline frame for item
    // 0 before the playhead moves. Without a timeline the request is just recorded.
    void requestPlayheadInVersion(std::int64_t frame, const std::shared_ptr<KXVideoVersion>& version) override
    {
        KXTestPlaybackController::requestPlayheadInVersion(frame, version);
        if (const auto line = timeline())
            moveTo(line->frameIndexForItemRelativeFrameIndex(std::uint32_t(frame), 0));
    }
    // As the player's controller moves it: the player shows the frame, the playhead moves at once.
    void moveTo(std::uint32_t frame)
    {
        // This needs a timeline: the request above checks for one first, and the timecode test
        // installs one before calling.
        playbackView()->requestPlayhead(frame);
        timeline()->setPlayhead(frame);
    }
    // Left empty, the jumps are only recorded; the carry-over test sets it.
    std::function<void()> onJump;
};

// Three clips with user information in a bin, the first current; a shown main window holding
// the test player's view at (50, 40, 800 × 450); the HUD command target over them.
struct KXFastUserInfoHUDTest : public ::testing::Test
{
    // The shared services and controllers are pointed at this fixture before the command target is
    // created, and the target must exist before the player's shown state is toggled.
    KXFastUserInfoHUDTest()
    {
        const KXFolderRef project = library.insertProject(QStringLiteral("Feature"));
        const KXFolderRef bin =
            XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), project, QStringLiteral("A"));
        for (const char* name : {"A001C001", "A001C002", "A001C003"}) {
            // The clips are inserted one by one so that each has a name and a user information
            // object of its own, which the contents under test edit.
            auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QString::fromLatin1(name));
            clip->setUserInfo(library.library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
            versions.append(std::dynamic_pointer_cast<KXVideoVersion>(XMManagedObjectContext::insertNewVersionWithResourceOwner(
                library.library.context.get(), clip, bin->mediaBinInfo())));
        }
        library.selection->setAllowNoCurrentVersion(true);
        library.select(bin);
        // The overrides that were in force are kept and put back by the destructor, so that this
        // library's selection does not stay behind in the shared services.
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
        window.resize(1200, 800);
        player = std::make_unique<KXHUDTestPlayer>(&window, clock);
        // Many expectations rest on these numbers: the player's centre is at x = 400 in its own
        // coordinates, and its bottom at 450, which is 490 in the window.
        player->playbackView()->setGeometry(50, 40, 800, 450);
        window.show();
        QApplication::processEvents();
        // The providers capture this and are held statically, so the destructor has to clear them.
        KXXandorackActionTarget::setMainWindowProvider([this] { return &window; });
        KXXandorackActionTarget::setPlayerProvider([this] { return player.get(); });
        KXCuePointsController::sharedController().setSelectionController(library.selection);
        KXCuePointsController::sharedController().setPlayerProvider([this] { return player.get(); });
        select({0});
        target = std::make_unique<KXActionTargetFastUserInfoHUDs>();
        // A target is not valid until it has seen the player's shown state change. Switching it
        // off and on gives the new target that change and leaves the player shown.
        player->setIsShown(false);
        player->setIsShown(true);
    }
    // The target goes first, while the player and window it works on still exist. The shared
    // content controller is then emptied, so that the next test does not meet contents made for
    // this library, and the providers and overrides follow.
    ~KXFastUserInfoHUDTest() override
    {
        target.reset();
        KXFastUserInfoHUDContentController& hud = KXFastUserInfoHUDContentController::sharedController();
        hud.showFormatSpecificViewWithFastUserInfoHUDType(KXFastUserInfoHUDTypeNone);
        hud.setCurrentFastUserInfoSpecificContentController(nullptr);
        hud.setLoadedFastUserInfoSpecificContentViewControllers({});
        KXCuePointsController::sharedController().setSelectionController(nullptr);
        KXCuePointsController::sharedController().setPlayerProvider(nullptr);
        KXXandorackActionTarget::setMainWindowProvider(nullptr);
        KXXandorackActionTarget::setPlayerProvider(nullptr);
        KXMainActionServices::setOverrides(previous);
    }
    // The versions at the positions selected, the first of them current.
    void select(const QList<int>& positions)
    {
        // The positions index the three versions, so they must lie in 0 to 2. An empty list leaves
        // no current version, because value(0) then gives a null reference.
        QList<KXVersionRef> selected;
        for (int position : positions)
            selected.append(versions[position]);
        // The selection is set before the current version, which is one of the selected ones.
        library.selection->setSelectedVersions(selected);
        library.selection->setCurrentVersion(selected.value(0));
    }
    KXVideoClip& clip(int position) const { return *versions[position]->videoClip(); }
    // Commands go in by name with no sender, the way a menu or key would send them. The result is
    // not returned, so callers judge by the HUD's state.
    void perform(const char* action) { target->tryToPerform(QString::fromLatin1(action), nullptr); }
    KXFastUserInfoHUDContentController& hud() const { return KXFastUserInfoHUDContentController::sharedController(); }
    KXFastUserInfoHUDWindowController& window_() const { return *target->fastUserInfoHUDController(); }
    KXHUDWindow& panel() const { return *window_().playbackViewHUD(); }
    // The matching command must have been performed first: the cast succeeds only when the content
    // on show is of the type asked for.
    template <class Content> Content& content() const
    {
        auto* shown = dynamic_cast<Content*>(hud().currentFastUserInfoSpecificContentController().get());
        EXPECT_TRUE(shown);
        return *shown;
    }
    // The panel's frame in the player's coordinates.
    QRect frameInPlayer() const
    {
        // The panel is placed in window coordinates, so the player's origin is subtracted: a panel
        // at (60, 50) in the window is at (10, 10) in the player.
        return panel().geometry().translated(-player->playbackView()->mapTo(&window, QPoint(0, 0)));
    }
    // Saving straight away leaves no pending changes, so a later hasChanges check speaks only of
    // what the HUD wrote.
    void write(const std::function<void()>& writes)
    {
        writes();
        library.library.context->save();
    }

    // Being the first member, the clock is in place before anything else is built and is destroyed
    // after everything that may still be fading.
    KPTestClock testClock;
    KXVolumesTestLibrary library;
    QList<KXVideoVersionRef> versions;
    KXMainActionServices::Overrides previous;
    KXMainWindow window;
    // This clock drives playback and moves only when a test advances it; the fades follow
    // testClock instead.
    std::shared_ptr<KRSteppedPlaybackClock> clock = std::make_shared<KRSteppedPlaybackClock>();
    // The player is given the window and the clock, so it is declared after both and therefore
    // destroyed before them.
    std::unique_ptr<KXHUDTestPlayer> player;
    std::unique_ptr<KXActionTargetFastUserInfoHUDs> target;
};

} // namespace

TEST_F(KXFastUserInfoHUDTest, CommandsToggleSwitchResizeAndFollowThePlayer)
{
    // Invalid until the player's first change: a new target over a shown player.
    KXActionTargetFastUserInfoHUDs fresh;
    EXPECT_FALSE(fresh.isValid());
    EXPECT_TRUE(target->isValid());

    perform("setRatingHUD:");
    ASSERT_TRUE(hud().isWindowVisible());
    EXPECT_EQ(hud().fastUserInfoHUDType(), KXFastUserInfoHUDTypeRating);
    EXPECT_EQ(hud().titleField()->text(), QStringLiteral("Rating"));
    // This frame is kept as the reference for the taller label content below.
    const QRect rating = frameInPlayer();
    EXPECT_EQ(rating.top(), 10) << "the top 10 below the player's";
    EXPECT_EQ(rating.left() + rating.width() / 2, 400) << "centred over the player";
    // Focus is checked only if some widget has it, since a window that the platform does not
    // activate leaves the application without a focus widget.
    if (QApplication::focusWidget())
        EXPECT_EQ(QApplication::focusWidget(), content<KXFastUserInfoRatingContentController>().firstResponderView());

    // The same command hides it, fading out; again it comes back with the keyboard.
    perform("setRatingHUD:");
    // The HUD counts as hidden as soon as the command runs, while the panel widget stays visible
    // until its fade has finished; advancing the clock by 0.3 seconds completes it.
    EXPECT_FALSE(hud().isWindowVisible());
    testClock.advance(0.3);
    EXPECT_FALSE(panel().isVisible());
    perform("setRatingHUD:");
    EXPECT_TRUE(hud().isWindowVisible());

    // Another content: a larger HUD with the same top edge and centre.
    perform("setLabelHUD:");
    EXPECT_TRUE(hud().isWindowVisible());
    EXPECT_EQ(hud().titleField()->text(), QStringLiteral("Label"));
    const QRect label = frameInPlayer();
    // A greater height with an equal top means the panel grew downwards.
    EXPECT_GT(label.height(), rating.height());
    EXPECT_EQ(label.top(), rating.top());
    EXPECT_EQ(label.left() + label.width() / 2, rating.left() + rating.width() / 2);

    // Low in the player, a taller content grows it down only as far as the player's bottom.
    perform("setRatingHUD:");
    // The player's bottom is at 40 + 450 = 490 in the window, so this rests the panel's lower edge
    // exactly on it and leaves no room to grow down.
    panel().move(panel().x(), 40 + 450 - panel().height());
    // Stands for the end of a drag, the moment at which the place is stored in the defaults.
    window_().mouseUpByControlHUD(nullptr);
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("actionTargetHUDPosition")).isEmpty());
    perform("setLabelHUD:");
    // With no room below, the label content keeps its lower edge at the player's bottom and its
    // top moves up instead. QRect's bottom is the last row inside, one less than the edge, hence
    // the added 1.
    EXPECT_EQ(frameInPlayer().bottom() + 1, 450);

    // Dragged past the player's left edge: the next showing starts at the initial place.
    panel().move(50 - 30, 100);
    // Window x = 20 is 30 to the left of the player. The panel is not pulled back now; the first
    // label command below hides it and the second, after the fade, shows it at the initial place.
    window_().mouseUpByControlHUD(nullptr);
    perform("setLabelHUD:");
    testClock.advance(0.3);
    perform("setLabelHUD:");
    // The initial place is centred and 10 below the top, so the left edge is 400 less half the
    // width.
    EXPECT_EQ(frameInPlayer().topLeft(), QPoint(400 - label.width() / 2, 10));

    // Full screen in or out re-centres it.
    panel().move(200, 300);
    // This stores a place inside the player, so it is the change of full screen that discards it,
    // not the check for a place outside.
    window_().mouseUpByControlHUD(nullptr);
    player->setIsFullscreen(true);
    // The test player keeps its 800 by 450 geometry in full screen, so the same numbers apply as
    // before.
    EXPECT_EQ(frameInPlayer().topLeft(), QPoint(400 - label.width() / 2, 10));

    // The close control hides it; a hidden player hides it and disables the commands.
    hud().closeHUD(nullptr);
    EXPECT_FALSE(hud().isWindowVisible());
    testClock.advance(0.3);
    perform("setCommentHUD:");
    EXPECT_TRUE(hud().isWindowVisible());
    player->setIsShown(false);
    // Hiding the player hides the HUD by the same fade, so the panel is gone only after the clock
    // has moved on.
    testClock.advance(0.3);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(target->isValid());
}

TEST_F(KXFastUserInfoHUDTest, CommentRatingAndLabelEditAllSelectedClips)
{
    // Only the first clip gets a comment, so the three selected clips differ and the field has to
    // start empty and not show one clip's text.
    write([&] { clip(0).setComment(QStringLiteral("old")); });
    select({0, 1, 2});
    perform("setCommentHUD:");
    auto& comment = content<KXFastUserInfoCommentContentController>();
    QLineEdit* field = comment.commentField();
    EXPECT_EQ(field->text(), QString());
    // Each keystroke is written into the three clips.
    const QStringList typed = {QStringLiteral("N"), QStringLiteral("Ni"), QStringLiteral("Nic")};
    for (const QString& text : typed) {
        // Each entry extends the one before by a single character, so typing its last character
        // produces the whole entry.
        QTest::keyClick(field, text.back().toLatin1());
        for (int position : {0, 1, 2})
            EXPECT_EQ(clip(position).comment(), text) << position;
        EXPECT_EQ(field->text(), text);
        // The edits are saved as they are typed; nothing waits for Return or for the HUD to close.
        EXPECT_FALSE(library.library.context->hasChanges()) << "saved with the keystroke";
    }

    write([&] { clip(0).setRating(3); });
    select({0});
    perform("setRatingHUD:");
    auto& rating = content<KXFastUserInfoRatingContentController>();
    EXPECT_EQ(rating.rating()->doubleValue(), 3);
    // The content is already open and must follow the selection. Ratings of 3 and none differ, so
    // the indicator shows 0.
    select({0, 1});
    EXPECT_EQ(rating.rating()->doubleValue(), 0);
    // The new rating goes to both selected clips; the third is not selected and keeps none.
    rating.setRatingIndex(4);
    EXPECT_EQ(clip(0).rating(), std::optional<qint64>(4));
    EXPECT_EQ(clip(1).rating(), std::optional<qint64>(4));
    EXPECT_EQ(clip(2).rating().value_or(0), 0);

    // New label names rebuild the pop-up at once, tags 0 to 7, on the current clip's label.
    write([&] { clip(0).setLabel(5); });
    select({0});
    perform("setLabelHUD:");
    auto& label = content<KXFastUserInfoLabelContentController>();
    KXLabelController& labels = KXLabelController::sharedController();
    // The label names belong to a shared controller, so they are remembered here and put back at
    // the end of the test.
    const QStringList before = labels.labelValues();
    QStringList renamed;
    for (int i = 0; i < 8; ++i)
        renamed.append(QStringLiteral("L%1").arg(i));
    labels.setLabelValues(renamed);
    // It is posted after the names are set, so a rebuild that it starts reads the new ones.
    KPNotificationCenter::defaultCenter().post(KXLabelsDidChangeNotification);
    QComboBox* popUp = label.labelPopUpButton();
    // The count is asserted because the loop below reads all eight entries. Each entry's data is
    // its label number, and the clip's label is matched by that and not by its text.
    ASSERT_EQ(popUp->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(popUp->itemText(i), renamed[i]);
        EXPECT_EQ(popUp->itemData(i).toInt(), i);
    }
    // Rebuilding a pop-up would otherwise leave it on its first entry, so the clip's label 5 has
    // to be selected again, in the buttons too.
    EXPECT_EQ(popUp->currentData().toInt(), 5);
    EXPECT_EQ(label.labelMatrix()->checkedId(), 5);
    // Picking a label with a button writes it to the clip, and the pop-up follows.
    label.labelMatrix()->button(2)->click();
    EXPECT_EQ(clip(0).label(), std::optional<qint64>(2));
    EXPECT_EQ(popUp->currentData().toInt(), 2);
    labels.setLabelValues(before);
}

TEST_F(KXFastUserInfoHUDTest, EveryShowingOfTheCuePointContentAddsOneAndASelectionChangeClosesIt)
{
    // The first command shows the content and adds a point, the second hides it and adds none, and
    // the third shows it again and adds another: two points in all.
    perform("setCuePointsHUD:");
    perform("setCuePointsHUD:");
    testClock.advance(0.3);
    perform("setCuePointsHUD:");
    EXPECT_EQ(clip(0).cuePoints().size(), 2);
    auto& cues = content<KXFastUserInfoCuePointsContentController>();
    ASSERT_TRUE(cues.currentCuePoint());
    // Typing names the point at once, without Return.
    QTest::keyClicks(cues.nameField(), QStringLiteral("Boom"));
    EXPECT_EQ(cues.currentCuePoint()->name(), QStringLiteral("Boom"));
    // The point being named belongs to the first clip, so the HUD closes when another clip is
    // selected and does not carry on with a point that is no longer in view.
    select({1});
    EXPECT_FALSE(hud().isWindowVisible());
}

TEST_F(KXFastUserInfoHUDTest, SceneShotAndTakeCarryOverToTheNextClipWithTheTakeCountedOn)
{
    // The jump commands belong to this second target; it and the HUD target meet through the
    // shared content controller and the player provider.
    KXActionTargetTransportControls transport;
    // Either direction lands on the second clip, so both commands are checked against the same
    // neighbour.
    player->onJump = [this] { select({1}); };
    // Jumping forwards counts the take up, 3 to 4, and backwards down, 3 to 2, stopping at 0. A
    // letter moves on too, B to C; 007 becomes 8 without its zeros; an empty take becomes 0. A
    // clip that already has a scene, here 9, receives nothing, and neither does any clip while the
    // comment content is showing.
    const struct
    {
        const char* action;
        qint64 hud;
        const char* take;
        const char* targetScene;             // the next clip's scene before the jump
        const char *scene, *shot, *nextTake; // the next clip's after it
    } cases[] = {
        {"jumpToNextClipAction:", KXFastUserInfoHUDTypeSceneShotTake, "3", "", "12", "A", "4"},
        {"jumpToPreviousClipAction:", KXFastUserInfoHUDTypeSceneShotTake, "3", "", "12", "A", "2"},
        {"jumpToPreviousClipAction:", KXFastUserInfoHUDTypeSceneShotTake, "0", "", "12", "A", "0"},
        {"jumpToNextClipAction:", KXFastUserInfoHUDTypeSceneShotTake, "B", "", "12", "A", "C"},
        {"jumpToNextClipAction:", KXFastUserInfoHUDTypeSceneShotTake, "007", "", "12", "A", "8"},
        {"jumpToNextClipAction:", KXFastUserInfoHUDTypeSceneShotTake, "", "", "12", "A", "0"},
        {"jumpToNextClipAction:", KXFastUserInfoHUDTypeSceneShotTake, "3", "9", "9", "", ""},
        {"jumpToNextClipAction:", KXFastUserInfoHUDTypeComment, "3", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " take '" << c.take << "' hud " << c.hud);
        // Both clips are cleared for each row, because the row before left its scene, shot and
        // take in them.
        write([&] {
            for (int position : {0, 1}) {
                clip(position).setScene(QString());
                clip(position).setShot(QString());
                clip(position).setTake(QString());
            }
            clip(1).setScene(QString::fromLatin1(c.targetScene));
        });
        // The preceding row's jump left the second clip current, so the first is selected again
        // before typing.
        select({0});
        // The HUD's commands hide a content that is already showing, so it is asked for only when
        // it is not up with this row's type.
        if (!hud().isWindowVisible() || hud().fastUserInfoHUDType() != c.hud)
            target->showFastUserInfoHUDWithType(c.hud);
        if (c.hud == KXFastUserInfoHUDTypeSceneShotTake) {
            // Typing edits the current clip at once.
            auto& fields = content<KXFastUserInfoSceneShotTakeContentController>();
            // The field is empty again, so the content has read the cleared clip and does not hold
            // on to the last row's text.
            EXPECT_EQ(fields.sceneTextField()->text(), QString());
            QTest::keyClicks(fields.sceneTextField(), QStringLiteral("12"));
            QTest::keyClicks(fields.shotTextField(), QStringLiteral("A"));
            QTest::keyClicks(fields.takeTextField(), QString::fromLatin1(c.take));
            EXPECT_EQ(clip(0).scene(), QStringLiteral("12"));
            EXPECT_EQ(clip(0).take(), QString::fromLatin1(c.take));
        }
        player->clearCalls();
        transport.tryToPerform(QString::fromLatin1(c.action), nullptr);
        // One recorded call shows that the carry-over neither swallows the jump nor repeats it.
        EXPECT_EQ(player->calls().size(), 1) << "the jump itself follows";
        EXPECT_EQ(clip(1).scene(), QString::fromLatin1(c.scene));
        EXPECT_EQ(clip(1).shot(), QString::fromLatin1(c.shot));
        EXPECT_EQ(clip(1).take(), QString::fromLatin1(c.nextTake));
        // The values written to the next clip are already saved by the time the jump returns.
        EXPECT_FALSE(library.library.context->hasChanges());
    }
}

TEST_F(KXFastUserInfoHUDTest, TheTimecodeJumpReachesEveryFrameOfTheClipAndNoOther)
{
    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg makes the test movie";
    QTemporaryDir dir;
    // Four seconds at 25 frames a second are 100 frames, and the timecode 00:00:04:00 is frame
    // 100; the range below, 100 to 199, describes the same frames.
    const QString movie =
        KQOracle::ffmpeg(dir, QStringLiteral("tc.mov"),
                         QStringLiteral("-f lavfi -i testsrc2=size=320x180:rate=25 -t 4 -timecode 00:00:04:00"));
    ASSERT_FALSE(movie.isEmpty());
    write([&] {
        auto range = library.library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(100);
        range->setEndFrameInclusive(199);
        range->setFps(25.0);
        clip(0).setTimecodeRange(range);
        clip(0).setFps(25.0);
        clip(0).setDuration(100);
    });
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->movieFilePath = movie;
    playable->frameCount = 100;
    playable->fps = 25.0;
    const auto timeline = KRTimeline::timelineWithTimelineItems({KRTimelineItem::initWithPlayable(playable)});
    player->playbackView()->setTimeline(timeline);
    // The last frame the player showed, noted on the main thread.
    const auto shownFrame = std::make_shared<std::uint32_t>(KRFrameIndexNotFound);
    // The callback holds its own reference to the number, so a frame that arrives after the test's
    // locals are gone still has somewhere to write.
    player->playbackView()->setShownFrameObserver([shownFrame](const KRPlayerFrame& frame) { *shownFrame = frame.frame; });
    // Runs the event loop until the wanted frame has been shown and returns false if it does not
    // come.
    const auto showing = [&](std::uint32_t frame) { return korvaneSpinUntil([&] { return *shownFrame == frame; }); };
    player->moveTo(50);
    ASSERT_TRUE(showing(50));

    perform("setTimecodeHUD:");
    auto& timecode = content<KXFastUserInfoTimecodeContentController>();
    QLineEdit* fields[4] = {timecode.hoursTextField(), timecode.minutesTextField(), timecode.secondsTextField(),
                            timecode.framesTextField()};
    // The playhead reaches the main thread queued, and so do the field writes.
    const auto settle = [] {
        // The first pass delivers the playhead change, the second the field writes queued by it; a
        // single pass could leave the old texts in place.
        QApplication::processEvents();
        QApplication::processEvents();
    };
    settle();
    const auto shown = [&] {
        QStringList parts;
        for (QLineEdit* field : fields)
            parts.append(field->text());
        return parts.join(QLatin1Char(':'));
    };
    const auto colours = [&] {
        QList<QColor> all;
        for (QLineEdit* field : fields)
            all.append(field->palette().color(QPalette::Text));
        return all;
    };
    const QColor green = KXColorTimecodeExtensions::greenTextColor();
    const QColor red = KXColorTimecodeExtensions::redTextColor();
    // The fields' texts are libavutil's for the same frame.
    AVTimecode tc;
    // The rate is 25, with no drop-frame flag and a start of 0, so the text for a frame number is
    // its absolute timecode; callers therefore add the clip's start of 100.
    ASSERT_EQ(av_timecode_init(&tc, AVRational{25, 1}, 0, 0, nullptr), 0);
    char buffer[AV_TIMECODE_STR_SIZE];
    const auto theirs = [&](int frame) { return QString::fromLatin1(av_timecode_make_string(&tc, buffer, frame)); };
    // The playhead stood at 50 before the HUD opened, so the fields start at frame 100 + 50, which
    // is 00:00:06:00.
    EXPECT_EQ(shown(), theirs(150));
    EXPECT_EQ(colours(), QList<QColor>(4, green));

    // 00:00:07:23 is 7 × 25 + 23 = 198, so the playhead goes to 98, and 07:24 is the clip's last
    // frame, 99. 03:24 is frame 99, one before the clip's start, and 60 is no valid minute; both
    // leave the playhead at 99, where the row before put it, so the order of the rows matters.
    const struct
    {
        const char* typed; // hours:minutes:seconds:frames
        bool accepted;
        int playhead; // item-relative after typing
    } cases[] = {
        {"00:00:04:00", true, 0},   {"00:00:07:23", true, 98},  {"00:00:07:24", true, 99},
        {"00:00:03:24", false, 99}, {"00:60:04:00", false, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList parts = QString::fromLatin1(c.typed).split(QLatin1Char(':'));
        // QLineEdit emits textEdited for keystrokes and not for setText, so the last field is
        // typed to act as real input once the other three are in place.
        for (int i = 0; i < 4; ++i)
            fields[i]->setText(parts[i]);
        // The last field typed, as the operator would.
        fields[3]->clear();
        QTest::keyClicks(fields[3], parts[3]);
        settle();
        EXPECT_EQ(int(timeline->itemRelativePlayhead()), c.playhead);
        if (c.accepted) {
            EXPECT_EQ(colours(), QList<QColor>(4, green));
            // After an accepted jump the fields must read the same as the timecode of the frame
            // reached, so the row's text has survived the round trip through the playhead.
            EXPECT_EQ(shown(), theirs(100 + c.playhead));
            // The player shows the frame on its clock thread and announces the playhead there:
            // on a loaded machine that announcement could reach the display during the next
            // case and paint its fields green again. Once the frame is shown it is in.
            EXPECT_TRUE(showing(std::uint32_t(c.playhead)));
            // Delivers what the shown frame queued, so that none of it is left to repaint the
            // fields during the next row.
            settle();
        } else {
            // A rejected entry turns at least one field red; the test does not fix which one.
            EXPECT_TRUE(colours().contains(red));
        }
    }

    // Playing, the fields follow the playhead in green.
    player->moveTo(0);
    // Playing starts from a known frame, and the red left by the last rejected row has to give way
    // to the playhead's own text.
    ASSERT_TRUE(showing(0));
    settle();
    const QString start = shown();
    player->playbackView()->play();
    // One second on the stepped clock is enough to move the playhead on; no exact frame is
    // expected, since the texts are compared below with wherever it stops.
    clock->advance(1.0);
    QElapsedTimer waited;
    waited.start();
    // The wait ends at the first changed text and gives up after five seconds, in which case the
    // comparison with the start text fails.
    while (shown() == start && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Playback stops before the comparison, so that the playhead stands still while the queued
    // field writes catch up with it.
    player->playbackView()->stop();
    settle();
    EXPECT_NE(shown(), start);
    EXPECT_EQ(shown(), theirs(100 + int(timeline->itemRelativePlayhead())));
    EXPECT_EQ(colours(), QList<QColor>(4, green));
}
