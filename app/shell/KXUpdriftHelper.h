#pragma once

#include "platform/core/KPObject.h"

#include <QVariantList>
#include <memory>

class KPTimer;

inline const QString KXSendUsageStatisticsKey = QStringLiteral("sendUsageStatistics");
inline const QString KXUpdateSendsSystemProfileKey = QStringLiteral("updateSendsSystemProfile");
inline const QString KXUpdateChecksAutomaticallyKey = QStringLiteral("updateChecksAutomatically");
inline const QString KXUptimeUsageKey = QStringLiteral("uptime");

// The software updater's delegate: its registered defaults, the running time counted in whole
// minutes under the usage counter "uptime", and the usage counters handed over as extra feed
// parameters of an update check. Linux has no software updater (the system's packages bring
// updates): the feed-parameter call is kept for a future one. Main thread.
class KXUpdriftHelper : public KPObject
{
    KP_OBJECT(KXUpdriftHelper)
public:
    // Registers the defaults (once per process).
    KXUpdriftHelper();
    ~KXUpdriftHelper() override;

    static void registerDefaults();
    // The program's one helper, made and started on the first call (main thread); it counts until
    // the process ends.
    static KXUpdriftHelper& startSharedHelper();
    // Starts the repeating 60-second count, on the current clock.
    void awakeFromNib();
    void logUptime();
    // The updater's call: with the system profile on its way and "sendUsageStatistics" on, the
    // counters' rows (then cleared); else nothing, and the counters stay.
    QVariantList feedParametersForUpdater(bool sendingProfile);

    const std::shared_ptr<KPTimer>& usageLogTimer() const { return mUsageLogTimer; }

private:
    std::shared_ptr<KPTimer> mUsageLogTimer;
};
