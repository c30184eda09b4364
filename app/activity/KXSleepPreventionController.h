#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

// Follows the work-state controller's updates: while jobs are queued or running the machine
// should not sleep, while render jobs are the display should not either. The power assertions
// themselves come with the activity centre; here the wanted state is kept.
class KXSleepPreventionController : public KPObject
{
    KP_OBJECT(KXSleepPreventionController)
public:
    KXSleepPreventionController();
    ~KXSleepPreventionController() override;

    bool preventsSystemSleep() const { return mSystem; }
    bool preventsDisplaySleep() const { return mDisplay; }
    void workStateDidUpdate();

private:
    KPNotificationObservation mObservation;
    bool mSystem = false;
    bool mDisplay = false;
};
