/*
 * Keeps two power assertions in step with the job counts. Each work-state notification runs
 * updateSleepPrevention(), which compares the counts with the stored identifiers and acts only
 * when a count has moved between zero and non-zero. Identifier 0 means that no assertion is held.
 */
#include "app/activity/KXSleepPreventionController.h"

#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "platform/desktop/KPPowerAssertion.h"

KXSleepPreventionController::KXSleepPreventionController()
    : KXSleepPreventionController(Assertions{&KPPowerAssertion::create, &KPPowerAssertion::release})
{
}

KXSleepPreventionController::KXSleepPreventionController(Assertions assertions)
    : mAssertions(std::move(assertions)), mObservation(KXWorkStateControllerDidUpdateNotification, nullptr,
                                                       [this](const KPNotification&) { updateSleepPrevention(); })
{
}

// The assertions end with the application; released here as well so that none outlives us.
KXSleepPreventionController::~KXSleepPreventionController()
{
    // Stopped first, so no update can create an assertion while the held ones are released.
    mObservation.reset();
    if (mAssertionID != 0)
        mAssertions.release(mAssertionID);
    if (mDisplayAssertionID != 0)
        mAssertions.release(mDisplayAssertionID);
}

void KXSleepPreventionController::updateSleepPrevention()
{
    const KXWorkStateController& state = KXWorkStateController::sharedController();
    const quint64 jobs = state.queuedAndRunningJobsCount();
    const quint64 renderJobs = state.queuedAndRunningRenderJobsCount();
    // With counts of 0, 3, 1, 0 the assertion is created at 3, kept at 1 and released at the last
    // 0.
    if (jobs > 0 && mAssertionID == 0)
        mAssertionID = mAssertions.create(QStringLiteral("PreventSystemSleep"), KXSystemSleepAssertionName);
    else if (jobs == 0 && mAssertionID != 0) {
        mAssertions.release(mAssertionID);
        mAssertionID = 0;
    }
    // Judged separately: when render jobs end while others run, only this one is released.
    if (renderJobs > 0 && mDisplayAssertionID == 0)
        mDisplayAssertionID = mAssertions.create(QStringLiteral("PreventUserIdleDisplaySleep"), KXDisplaySleepAssertionName);
    else if (renderJobs == 0 && mDisplayAssertionID != 0) {
        mAssertions.release(mDisplayAssertionID);
        mDisplayAssertionID = 0;
    }
}
