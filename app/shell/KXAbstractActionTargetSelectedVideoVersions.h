#pragma once

#include "app/shell/KXXandorackActionTarget.h"
#include "platform/core/KPKeyValueObserving.h"

// The base of the targets that act on the selected video versions: valid while there are any,
// computed at creation. Abstract: the dispatcher never makes it.
class KXAbstractActionTargetSelectedVideoVersions : public KXXandorackActionTarget
{
    KP_OBJECT(KXAbstractActionTargetSelectedVideoVersions)

public:
    KXAbstractActionTargetSelectedVideoVersions();
    ~KXAbstractActionTargetSelectedVideoVersions() override;

    void checkValidity();

private:
    KPKeyValueObservation mSelectionObservation;
};
