#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVideoVersions.h"

// Steps scene, shot and take of the clips behind the selected video versions and marks their
// takes as pick-ups.
class KXActionTargetSceneShotTake : public KXAbstractActionTargetSelectedVideoVersions
{
    KP_OBJECT(KXActionTargetSceneShotTake)

public:
    KXActionTargetSceneShotTake();

    // key: "scene", "shot" or "take". An absent value becomes "0" in both directions.
    void increaseValueForKey(const QString& key);
    void decreaseValueForKey(const QString& key);
    // Prefixes "PU" to every take not already beginning with it; a clip without a take gets "PU".
    void markAsPickUp();
};
