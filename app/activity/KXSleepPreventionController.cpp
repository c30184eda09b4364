#include "app/activity/KXSleepPreventionController.h"

#include "jobs/engine/dispatch/KXWorkStateController.h"

KXSleepPreventionController::KXSleepPreventionController()
    : mObservation(KXWorkStateControllerDidUpdateNotification, nullptr,
                   [this](const KPNotification&) { workStateDidUpdate(); })
{
}

KXSleepPreventionController::~KXSleepPreventionController() = default;

void KXSleepPreventionController::workStateDidUpdate()
{
    const KXWorkStateController& state = KXWorkStateController::sharedController();
    mSystem = state.queuedAndRunningJobsCount() > 0;
    mDisplay = state.queuedAndRunningRenderJobsCount() > 0;
}
