// The player's commands: validity following the player, transport and loop toggling, the scene,
// shot and take hand-over before clip jumps, cue points and opening clips in the player.
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/playback/KXCuePointsController.h"
#include "app/shell/KXActionTargetPlayback.h"
#include "app/shell/KXFastUserInfoHUDContentController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUndoManager.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPResponder.h"
#include "platform/ui/KPViewController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXAbstractTimelineViewController.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The centre browser, its showPlayer: counted.
class KXPlaybackCommandsFakeBrowser : public KPResponder, public KXMainBrowserViewProtocol
{
public:
    KXPlaybackCommandsFakeBrowser()
    {
        // The command arrives by its name through the responder, so the count goes up only if the
        // target asks for exactly this action.
        setActionHandler(QStringLiteral("showPlayer:"), [this](QObject*) { ++shown; });
    }
    int tabViewIndex() const override { return 1; }
    void setTabViewIndex(int) override {}
    int shown = 0;
};

// A timeline controller that only holds the current cue point.
class KXPlaybackCommandsFakeTimeline : public KPViewController, public KXTimelineViewProtocol
{
public:
    KXTimelineNavigatorHUDWindowController* timelineNavigatorHUDController() const override { return nullptr; }
    void setTimelineNavigatorHUDController(KXTimelineNavigatorHUDWindowController*) override {}
    KXVideoVersionRef currentHoveredVideoVersion() const override { return nullptr; }
    void setCurrentHoveredVideoVersion(const KXVideoVersionRef&) override {}
    KXCuePointRef currentCuePoint() const override { return cuePoint; }
    void setCurrentCuePoint(const KXCuePointRef& point) override { cuePoint = point; }
    KXCuePointRef cuePoint;
};

// Gives the test player a timeline controller whose current cue point a test can set directly.
class KXPlaybackCommandsPlayer : public KXTestPlaybackController
{
public:
    KPViewController* timelineViewController() const override { return &timelineController; }
    // Mutable because the const accessor hands out a pointer through which the controller can be
    // changed.
    mutable KXPlaybackCommandsFakeTimeline timelineController;
};

// The scene, shot and take content: each hand-over noted with the player's calls made before it.
class KXPlaybackCommandsSceneContent : public KXFastUserInfoSpecificContentController
{
public:
    // Neither pointer is owned: the player and the log have to outlive every call made on this
    // content.
    KXPlaybackCommandsSceneContent(const KXTestPlaybackController* player, QStringList* log) : mPlayer(player), mLog(log) {}
    void savePreviousEntriesAndJumpedToClip(qint64 direction) override
    {
        // Writes the direction and then the calls the player has had so far. "1567 after []"
        // therefore means that the hand-over came before the jump, while a late one would read
        // "1567 after [jumpToNextClip]".
        mLog->append(QStringLiteral("%1 after [%2]").arg(direction).arg(mPlayer->calls().join(QLatin1Char(','))));
    }

private:
    const KXTestPlaybackController* mPlayer;
    QStringList* mLog;
};

// A project with a bin of two clips, the first current; the test player (hidden) and a library
// window; the cue points controller on the same selection and player.
struct KXPlaybackCommandsTest : public ::testing::Test
{
    // The clips have to be in the bin before it is selected, because the versions are read from
    // the selection afterwards. The providers capture this fixture, which is why the destructor
    // has to clear each of them.
    KXPlaybackCommandsTest()
    {
        project = library.insertProject(QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), project, QStringLiteral("A"));
        library.insertClip(bin);
        library.insertClip(bin);
        library.selection->setAllowNoCurrentVersion(true);
        library.select(bin);
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
        KXXandorackActionTarget::setCentreBrowserProvider([this] { return &browser; });
        KXXandorackActionTarget::setMainWindowProvider([this] { return &window; });
        KXXandorackActionTarget::setPlayerProvider([this] { return &player; });
        KXCuePointsController::sharedController().setSelectionController(library.selection);
        KXCuePointsController::sharedController().setPlayerProvider([this] { return &player; });
        auto* layout = new QVBoxLayout(&window);
        // Gives the window a widget that can hold the keyboard focus, which focusMain() needs.
        field = new QLineEdit(&window);
        layout->addWidget(field);
        versions = library.selection->versions().value_or(QList<KXVersionRef>());
        // Indexing is valid because of the two clips inserted above. The first version is both
        // selected and current, the starting point for every test here.
        library.selection->setSelectedVersions(QList<KXVersionRef>{versions[0]});
        library.selection->setCurrentVersion(versions[0]);
        // A known starting value, so that the looping test can tell whether the toggle wrote to
        // the preference.
        KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("loopPlayback"));
    }
    // Everything reset here is static or shared and would otherwise still point to this fixture's
    // player, browser, window and selection in the next test. The body runs before the members are
    // destroyed, so they are all still alive while they are detached.
    ~KXPlaybackCommandsTest() override
    {
        KXFastUserInfoHUDContentController::sharedController().setFastUserInfoHUDType(KXFastUserInfoHUDTypeNone);
        KXFastUserInfoHUDContentController::sharedController().setCurrentFastUserInfoSpecificContentController(nullptr);
        KXCuePointsController::sharedController().setSelectionController(nullptr);
        KXCuePointsController::sharedController().setPlayerProvider(nullptr);
        KXXandorackActionTarget::setCentreBrowserProvider(nullptr);
        KXXandorackActionTarget::setMainWindowProvider(nullptr);
        KXXandorackActionTarget::setPlayerProvider(nullptr);
        KXMainActionServices::setOverrides(previous);
    }
    // Returns false where the platform doesn't activate the window, which lets the caller skip its
    // check instead of failing.
    bool focusMain()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QApplication::processEvents();
        return QApplication::focusWidget() == field;
    }
    // Passes on the optional unchanged, so a test can tell a refusal from no answer.
    static std::optional<bool> check(KXXandorackActionTarget& target, const char* action)
    {
        return target.validateMenuItem({QString::fromLatin1(action)});
    }
    // Needs a current video version; there is no check for null.
    KXVideoClipRef currentClip() const { return library.selection->currentVideoVersion()->videoClip(); }

    KXVolumesTestLibrary library;
    KXPlaybackCommandsPlayer player;
    KXPlaybackCommandsFakeBrowser browser;
    QWidget window;
    QLineEdit* field = nullptr;
    KXMainActionServices::Overrides previous;
    KXFolderRef project, bin;
    QList<KXVersionRef> versions;
};

} // namespace

TEST_F(KXPlaybackCommandsTest, PointAndTransportTargetsFollowThePlayerBeingShown)
{
    player.setIsShown(true);
    KXActionTargetTimecodePoints points;
    KXActionTargetTransportControls transport;
    // Invalid until the player's first change, whatever it shows now.
    EXPECT_FALSE(points.isValid());
    EXPECT_FALSE(transport.isValid());
    // Hiding and then showing gives the targets the change they wait for. Setting true again would
    // leave the shown state as it was.
    player.setIsShown(false);
    EXPECT_FALSE(points.isValid());
    player.setIsShown(true);
    EXPECT_TRUE(points.isValid());
    EXPECT_TRUE(transport.isValid());
    // Leaves the test here, so the menu checks and the final hiding below run only where the
    // window gets the focus.
    if (!focusMain())
        GTEST_SKIP() << "the platform gives no window the focus";
    EXPECT_EQ(check(points, "setInPoint:"), std::optional<bool>(true));
    EXPECT_EQ(check(transport, "togglePlaybackAction:"), std::optional<bool>(true));
    // No event pass follows, so both targets have to become invalid within this call.
    player.setIsShown(false);
    EXPECT_FALSE(points.isValid());
    EXPECT_FALSE(transport.isValid());
}

TEST_F(KXPlaybackCommandsTest, TransportActionsForwardToThePlayerAndLoopingTogglesBothWays)
{
    KXActionTargetTransportControls transport;
    player.setIsShown(true);
    // The playing state is set by hand before each toggle and selects the branch: stopped must
    // lead to startPlayback, playing to stopPlayback.
    player.setPlayingState(false);
    EXPECT_TRUE(transport.tryToPerform(QStringLiteral("togglePlaybackAction:"), nullptr));
    player.setPlayingState(true);
    transport.tryToPerform(QStringLiteral("togglePlaybackAction:"), nullptr);
    transport.tryToPerform(QStringLiteral("stepForwardAction:"), nullptr);
    transport.tryToPerform(QStringLiteral("jumpToMiddleOfCurrentClipAction:"), nullptr);
    // The whole list is compared, so an additional, missing or misplaced call fails too.
    EXPECT_EQ(player.calls(), (QStringList{QStringLiteral("startPlayback"), QStringLiteral("stopPlayback"),
                                           QStringLiteral("stepForward"), QStringLiteral("jumpToMiddleOfCurrentClip")}));
    // The toggle follows the player's looping, not the stored preference, which stays false.
    player.clearCalls();
    transport.tryToPerform(QStringLiteral("togglePlaybackLoopingAction:"), nullptr);
    // The second toggle can only ask for 0 if the target reads the looping state that the first
    // one left in the player.
    transport.tryToPerform(QStringLiteral("togglePlaybackLoopingAction:"), nullptr);
    EXPECT_EQ(player.calls(), (QStringList{QStringLiteral("setTimelineLooping:1"), QStringLiteral("setTimelineLooping:0")}));
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("loopPlayback")));
}

TEST_F(KXPlaybackCommandsTest, ClipJumpsHandSceneShotAndTakeOverOnlyWhileThatHUDIsUp)
{
    KXActionTargetTransportControls transport;
    player.setIsShown(true);
    KXFastUserInfoHUDContentController& hud = KXFastUserInfoHUDContentController::sharedController();
    // The HUD's content shown in a panel of the window, up or not.
    window.show();
    KXHUDWindow panel(&window);
    // The panel becomes the window of the HUD's view, so showing or hiding it decides whether the
    // HUD counts as up.
    hud.view()->setParent(&panel);
    const struct
    {
        qint64 type;
        bool visible;
        const char* action;
        // The number is the direction handed over, 1567 for the next clip and 1568 for the
        // previous one; the brackets must be empty because the player has not jumped yet.
        const char* handOver; // null: none
        const char* jump;
    } cases[] = {
        {KXFastUserInfoHUDTypeSceneShotTake, true, "jumpToNextClipAction:", "1567 after []", "jumpToNextClip"},
        {KXFastUserInfoHUDTypeSceneShotTake, true, "jumpToPreviousClipAction:", "1568 after []", "jumpToPreviousClip"},
        {KXFastUserInfoHUDTypeSceneShotTake, false, "jumpToNextClipAction:", nullptr, "jumpToNextClip"},
        {KXFastUserInfoHUDTypeComment, true, "jumpToNextClipAction:", nullptr, "jumpToNextClip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.visible << " " << c.action);
        // Cleared in each round, because both the hand-over text and the last check read the calls
        // from the beginning.
        player.clearCalls();
        QStringList handOvers;
        hud.setFastUserInfoHUDType(c.type);
        // The comment case gets the same content as the others, so only the HUD type can keep its
        // hand-over from happening.
        hud.setCurrentFastUserInfoSpecificContentController(
            std::make_shared<KXPlaybackCommandsSceneContent>(&player, &handOvers));
        c.visible ? panel.orderFront() : panel.orderOut();
        transport.tryToPerform(QString::fromLatin1(c.action), nullptr);
        EXPECT_EQ(handOvers, c.handOver ? QStringList{QString::fromLatin1(c.handOver)} : QStringList());
        // The jump itself is expected in every case, with or without a hand-over.
        EXPECT_EQ(player.calls(), QStringList{QString::fromLatin1(c.jump)});
    }
    // The panel is local and would delete its child on leaving this function, but the view belongs
    // to the shared controller.
    hud.view()->setParent(nullptr);
}

TEST_F(KXPlaybackCommandsTest, CuePointCommandsWorkOnTheCurrentClip)
{
    KXActionTargetTimecodePoints points;
    KXActionTargetTransportControls transport;
    player.setIsShown(true);
    KXCuePointsController& cues = KXCuePointsController::sharedController();
    // A clip without cue points: no next cue point even with the player shown.
    EXPECT_EQ(check(transport, "jumpToNextCuePointAction:"), std::optional<bool>(false));
    EXPECT_TRUE(points.tryToPerform(QStringLiteral("addCuePoint:"), nullptr));
    // The count has to hold before first() is called on the list.
    ASSERT_EQ(currentClip()->cuePoints().size(), 1);
    const KXCuePointRef added = currentClip()->cuePoints().first();
    EXPECT_EQ(added->framePosition(), std::optional<qint64>(0));
    // Neither the player nor the selection has changed since the first check, so the answer
    // follows the clip's cue points.
    EXPECT_EQ(check(transport, "jumpToNextCuePointAction:"), std::optional<bool>(true));

    // Deleting follows the timeline's current cue point; it removes what the list selects.
    EXPECT_EQ(check(points, "deleteCuePoint:"), std::optional<bool>(false));
    player.timelineController.setCurrentCuePoint(added);
    EXPECT_EQ(check(points, "deleteCuePoint:"), std::optional<bool>(true));
    points.tryToPerform(QStringLiteral("deleteCuePoint:"), nullptr);
    // Nothing has been selected in the list yet, so the command is enabled and still leaves the
    // single point in place. It goes only after the selection below.
    EXPECT_EQ(currentClip()->cuePoints().size(), 1);
    cues.cuePointsArrayController()->setSelectedObjects({kpObjectValue(added)});
    points.tryToPerform(QStringLiteral("deleteCuePoint:"), nullptr);
    EXPECT_TRUE(currentClip()->cuePoints().isEmpty());
    const std::shared_ptr<KPUndoManager>& undo = currentClip()->managedObjectContext()->undoManager();
    // A context may come without an undo manager; the action name is checked only where there is
    // one.
    if (undo)
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Remove Cue Point"));
}

TEST_F(KXPlaybackCommandsTest, OpenInPlayerShowsThePlayerPaneThenPlays)
{
    KXActionTargetPlay play;
    // The player has not been set as shown here, so this target, unlike the points and transport
    // ones, doesn't wait for it.
    EXPECT_TRUE(play.isValid());
    EXPECT_TRUE(play.tryToPerform(QStringLiteral("openInPlayer:"), nullptr));
    // The browser and the player record separately: one request for the pane, and one call to
    // start playback.
    EXPECT_EQ(browser.shown, 1);
    EXPECT_EQ(player.calls(), QStringList{QStringLiteral("startPlayback")});
    // The test empties only the selected versions, and that alone has to make the target invalid.
    library.selection->setSelectedVersions(QList<KXVersionRef>());
    EXPECT_FALSE(play.isValid());
}
