/*
 * Binds menu and button actions to the player, in three targets. Two of them follow the player's
 * shown state through an observation that sets their validity, and pass their actions to the
 * player or to the shared cue points controller; the third brings the player up through the centre
 * browser and starts it. The player is looked up again at each action and not stored, so a missing
 * player is simply passed over. Two cue-point commands are validated by their own state and not by
 * the target's validity.
 */
#include "app/shell/KXActionTargetPlayback.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/playback/KXCuePointsController.h"
#include "app/shell/KXFastUserInfoHUDContentController.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPViewController.h"
#include "shared/shell/KXAbstractTimelineViewController.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

KP_REGISTER_CLASS(KXActionTargetTimecodePoints, KXXandorackActionTarget);
KP_REGISTER_CLASS(KXActionTargetTransportControls, KXXandorackActionTarget);
KP_REGISTER_CLASS(KXActionTargetPlay, KXAbstractActionTargetSelectedVideoVersions);

namespace {
// Follows the player's "isShown" from its first change (the target starts invalid).
KPKeyValueObservation kxObservePlayerShown(KXXandorackActionTarget* target)
{
    // Observation works on KPObject, hence the cast from the playback protocol. Without a player
    // the result is an empty observation, which will not change the target's validity later.
    auto* shown = dynamic_cast<KPObject*>(KXXandorackActionTarget::player());
    if (!shown)
        return {};
    return kpObserve(shown, QStringLiteral("isShown"), KPKeyValueObservingOptions{},
                     [target](const QString&, KPObject*, const KPKeyValueChange&) {
                         // The state is read afresh and not taken from the change. The lambda
                         // holds a bare pointer to the target, so the observation must end before
                         // the target does; the destructors see to that.
                         target->setValid(KXXandorackActionTarget::isPlayerShown());
                     });
}

// Registers the handler of each action, the action calling the player operation.
void kxForwardToPlayer(KXXandorackActionTarget* target, const QString& action, void (KXPlaybackViewProtocol::*operation)())
{
    // The member pointer is captured by value and the player is fetched when the action runs, so a
    // player created or replaced later is still the one called.
    target->setActionHandler(action, [operation](QObject*) {
        if (KXPlaybackViewProtocol* shown = KXXandorackActionTarget::player())
            (shown->*operation)();
    });
}
} // namespace

KXActionTargetTimecodePoints::KXActionTargetTimecodePoints()
{
    mShownObservation = kxObservePlayerShown(this);
    setSelectors({QStringLiteral("setInPoint:"), QStringLiteral("setOutPoint:"), QStringLiteral("addCuePoint:"),
                  QStringLiteral("closeCuePoint:")});
    kxForwardToPlayer(this, QStringLiteral("setInPoint:"), &KXPlaybackViewProtocol::setInPointAtPlayhead);
    kxForwardToPlayer(this, QStringLiteral("setOutPoint:"), &KXPlaybackViewProtocol::setOutPointAtPlayhead);
    setActionHandler(QStringLiteral("addCuePoint:"),
                     [](QObject*) { KXCuePointsController::sharedController().createCuePointAtCurrentFrameIndex(); });
    setActionHandler(QStringLiteral("closeCuePoint:"), [](QObject*) {
        KXCuePointsController::sharedController().closePreviousCuePointWithCurrentFrameIndex();
    });
    setActionHandler(QStringLiteral("deleteCuePoint:"),
                     [](QObject* sender) { KXCuePointsController::sharedController().removeCuePoint(sender); });
}

KXActionTargetTimecodePoints::~KXActionTargetTimecodePoints()
{
    // Ended before the base class is torn down, as the callback calls setValid() on this object.
    mShownObservation.reset();
}

std::optional<bool> KXActionTargetTimecodePoints::validateMenuItem(const KPValidatedItem& item)
{
    if (item.action == QLatin1String("deleteCuePoint:")) {
        KXPlaybackViewProtocol* shown = player();
        // Each link may be absent: no player, no timeline controller or one of another type gives
        // a null timeline, and the command is off.
        auto* timeline = dynamic_cast<KXTimelineViewProtocol*>(shown ? shown->timelineViewController() : nullptr);
        return timeline && timeline->currentCuePoint() != nullptr;
    }
    return KXXandorackActionTarget::validateMenuItem(item);
}

KXActionTargetTransportControls::KXActionTargetTransportControls()
{
    mShownObservation = kxObservePlayerShown(this);
    setSelectors({QStringLiteral("startPlaybackAction:"), QStringLiteral("stopPlaybackAction:"),
                  QStringLiteral("togglePlaybackAction:"), QStringLiteral("stepForwardAction:"),
                  QStringLiteral("stepBackwardAction:"), QStringLiteral("jumpToNextClipAction:"),
                  QStringLiteral("jumpToPreviousClipAction:"), QStringLiteral("jumpToMiddleOfCurrentClipAction:"),
                  QStringLiteral("jumpToNextCuePointAction:"), QStringLiteral("togglePlaybackLoopingAction:")});
    kxForwardToPlayer(this, QStringLiteral("startPlaybackAction:"), &KXPlaybackViewProtocol::startPlayback);
    kxForwardToPlayer(this, QStringLiteral("stopPlaybackAction:"), &KXPlaybackViewProtocol::stopPlayback);
    kxForwardToPlayer(this, QStringLiteral("stepForwardAction:"), &KXPlaybackViewProtocol::stepForward);
    kxForwardToPlayer(this, QStringLiteral("stepBackwardAction:"), &KXPlaybackViewProtocol::stepBackward);
    kxForwardToPlayer(this, QStringLiteral("jumpToMiddleOfCurrentClipAction:"),
                      &KXPlaybackViewProtocol::jumpToMiddleOfCurrentClip);
    // Play and stop share one command: the player's state at the moment of the call decides, so no
    // flag is kept here that could drift from it.
    setActionHandler(QStringLiteral("togglePlaybackAction:"), [](QObject*) {
        if (KXPlaybackViewProtocol* shown = player())
            shown->isPlaying() ? shown->stopPlayback() : shown->startPlayback();
    });
    setActionHandler(QStringLiteral("jumpToNextClipAction:"), [](QObject*) {
        // Called before the jump, while the player is still on the old clip; the argument tells
        // the HUD which way the jump will go.
        handOverSceneShotTake(KXFastUserInfoJumpToNextClip);
        if (KXPlaybackViewProtocol* shown = player())
            shown->jumpToNextClip();
    });
    setActionHandler(QStringLiteral("jumpToPreviousClipAction:"), [](QObject*) {
        handOverSceneShotTake(KXFastUserInfoJumpToPreviousClip);
        if (KXPlaybackViewProtocol* shown = player())
            shown->jumpToPreviousClip();
    });
    setActionHandler(QStringLiteral("jumpToNextCuePointAction:"),
                     [](QObject*) { KXCuePointsController::sharedController().jumpToNextCuePoint(); });
    // The player's own looping state is toggled, so that a second toggle turns looping off; the
    // "loopPlayback" preference stays the playback options'.
    setActionHandler(QStringLiteral("togglePlaybackLoopingAction:"), [](QObject*) {
        if (KXPlaybackViewProtocol* shown = player())
            shown->setTimelineLooping(!shown->isTimelineLooping());
    });
}

KXActionTargetTransportControls::~KXActionTargetTransportControls()
{
    mShownObservation.reset();
}

std::optional<bool> KXActionTargetTransportControls::validateMenuItem(const KPValidatedItem& item)
{
    // Answered from the cue points alone: with none arranged the command is off, with one or more
    // it is on, whatever the target's validity.
    if (item.action == QLatin1String("jumpToNextCuePointAction:"))
        return !KXCuePointsController::sharedController().cuePointsArrayController()->arrangedObjects().isEmpty();
    return KXXandorackActionTarget::validateMenuItem(item);
}

void KXActionTargetTransportControls::handOverSceneShotTake(qint64 direction)
{
    KXFastUserInfoHUDContentController& hud = KXFastUserInfoHUDContentController::sharedController();
    // Both tests are needed: a hidden HUD, or one showing another type of content, has no entries
    // to hand over, and the jump goes on without it.
    if (!hud.isWindowVisible() || hud.fastUserInfoHUDType() != KXFastUserInfoHUDTypeSceneShotTake)
        return;
    if (const auto content = hud.currentFastUserInfoSpecificContentController())
        content->savePreviousEntriesAndJumpedToClip(direction);
}

KXActionTargetPlay::KXActionTargetPlay()
{
    setSelectors({QStringLiteral("openInPlayer:")});
    setActionHandler(QStringLiteral("openInPlayer:"), [](QObject* sender) {
        KPObject* browser = centreBrowser();
        // The main browser controller is called directly; another responder is asked by selector
        // name, and a browser that is neither is passed over.
        if (auto* shared = dynamic_cast<KXMainBrowserViewController*>(browser))
            shared->showPlayer(QVariant::fromValue(static_cast<QObject*>(sender)));
        else if (auto* responder = dynamic_cast<KPResponder*>(browser))
            responder->tryToPerform(QStringLiteral("showPlayer:"), sender);
        // Looked up after the browser was asked to show the player, so that playback starts on
        // what was just opened.
        if (KXPlaybackViewProtocol* shown = player())
            shown->startPlayback();
    });
}
