#pragma once

#include "app/shell/KXXandorackActionTarget.h"
#include "platform/core/KPKeyValueObserving.h"

#include <memory>

class KXLibraryActionsController;

// Reveals the current video version in the project tree and duplicates the selected video
// versions into the first one's bin; invalid until the current video version first changes,
// then valid while there is one.
class KXActionTargetVideoVersion : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetVideoVersion)

public:
    KXActionTargetVideoVersion();
    ~KXActionTargetVideoVersion() override;

    KXLibraryActionsController& libraryActionsController() const { return *mActions; }

private:
    std::unique_ptr<KXLibraryActionsController> mActions;
    KPKeyValueObservation mVersionObservation;
};
