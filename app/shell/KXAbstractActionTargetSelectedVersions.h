#pragma once

#include "app/shell/KXXandorackActionTarget.h"
#include "platform/core/KPKeyValueObserving.h"

// The observations that keep a target valid while versions are selected outside the centre
// browser's statistics pane: a change to the statistics pane makes the target invalid, any
// other pane or a selection change reads the selection again.
class KXSelectedVersionsValidity
{
public:
    // With initialDelivery the validity is computed at once; without, the target keeps its
    // validity until the first change of the selection or of the pane.
    KXSelectedVersionsValidity(KUActionTarget& target, bool initialDelivery);
    ~KXSelectedVersionsValidity();
    KXSelectedVersionsValidity(const KXSelectedVersionsValidity&) = delete;
    KXSelectedVersionsValidity& operator=(const KXSelectedVersionsValidity&) = delete;

    // valid = versions are selected.
    void checkValidity();
    void reset();

private:
    KUActionTarget& mTarget;
    KPKeyValueObservation mSelectionObservation;
    KPKeyValueObservation mBrowserObservation;
};

// The base of the targets that act on the selected versions; its validity is computed at
// creation. Abstract: the dispatcher never makes it.
class KXAbstractActionTargetSelectedVersions : public KXXandorackActionTarget
{
    KP_OBJECT(KXAbstractActionTargetSelectedVersions)

public:
    KXAbstractActionTargetSelectedVersions();
    ~KXAbstractActionTargetSelectedVersions() override;

    void checkValidity() { mValidity.checkValidity(); }

private:
    KXSelectedVersionsValidity mValidity;
};
