#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <functional>

// Holds two power assertions while the work-state controller reports jobs: against system
// sleep while any job is scheduled or started, against idle display sleep while a render job
// is. Re-evaluated at each work-state update, nothing before the first; a failed creation
// leaves the identifier 0 and is tried again at the next update. Main thread.
class KXSleepPreventionController : public KPObject
{
    KP_OBJECT(KXSleepPreventionController)
public:
    // The assertion layer (the desktop's power assertions; tests give a fake).
    struct Assertions
    {
        std::function<quint32(const QString& type, const QString& name)> create;
        std::function<bool(quint32 identifier)> release;
    };
    inline static const QString KXSystemSleepAssertionName = QStringLiteral("Jobs are still running");
    inline static const QString KXDisplaySleepAssertionName = QStringLiteral("Render jobs are still running");

    KXSleepPreventionController();
    explicit KXSleepPreventionController(Assertions assertions);
    ~KXSleepPreventionController() override;

    bool preventsSystemSleep() const { return mAssertionID != 0; }
    bool preventsDisplaySleep() const { return mDisplayAssertionID != 0; }
    void updateSleepPrevention();

private:
    Assertions mAssertions;
    KPNotificationObservation mObservation;
    quint32 mAssertionID = 0;
    quint32 mDisplayAssertionID = 0;
};
