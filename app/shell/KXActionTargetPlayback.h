#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVideoVersions.h"
#include "platform/core/KPKeyValueObserving.h"

// In and out points and cue points of the player; valid while the player is shown, from the
// first change of its "isShown".
class KXActionTargetTimecodePoints : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetTimecodePoints)

public:
    KXActionTargetTimecodePoints();
    ~KXActionTargetTimecodePoints() override;

    // deleteCuePoint: follows the timeline's current cue point, without the key-window rule.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;

private:
    KPKeyValueObservation mShownObservation;
};

// Transport, clip and cue-point jumps and the loop toggle of the player; valid while the player
// is shown, from the first change of its "isShown".
class KXActionTargetTransportControls : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetTransportControls)

public:
    KXActionTargetTransportControls();
    ~KXActionTargetTransportControls() override;

    // jumpToNextCuePointAction: needs a cue point of the current clip, without the key-window rule.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;

private:
    // With the scene, shot and take HUD up, its entries are handed over before the jump.
    static void handOverSceneShotTake(qint64 direction);

    KPKeyValueObservation mShownObservation;
};

// Opens the selected video versions in the player and plays them.
class KXActionTargetPlay : public KXAbstractActionTargetSelectedVideoVersions
{
    KP_OBJECT(KXActionTargetPlay)

public:
    KXActionTargetPlay();
};
