/*
 * Counts the program's running time and hands the collected usage counters to an update check. A
 * repeating timer logs one use of the uptime key every 60 seconds, so a run of 150 seconds logs
 * two. The constructor only registers defaults; counting begins with awakeFromNib(), which
 * startSharedHelper() calls for the shared instance.
 */
#include "app/shell/KXUpdriftHelper.h"

#include "logging/KLUsageLogger.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"

void KXUpdriftHelper::registerDefaults()
{
    // The static's initializer runs once, however many helpers are made.
    static const bool registered = [] {
        KPUserDefaults::standardUserDefaults().registerDefaults(
            {{KXUpdateSendsSystemProfileKey, true}, {KXUpdateChecksAutomaticallyKey, true}, {KXSendUsageStatisticsKey, true}});
        return true;
    }();
    (void)registered;
}

KXUpdriftHelper& KXUpdriftHelper::startSharedHelper()
{
    static auto* helper = [] {
        auto* made = new KXUpdriftHelper;
        made->awakeFromNib();
        return made;
    }();
    return *helper;
}

KXUpdriftHelper::KXUpdriftHelper()
{
    registerDefaults();
}

KXUpdriftHelper::~KXUpdriftHelper()
{
    if (mUsageLogTimer)
        mUsageLogTimer->invalidate();
}

void KXUpdriftHelper::awakeFromNib()
{
    // A second call replaces the running timer; with two of them each minute would count twice.
    if (mUsageLogTimer)
        mUsageLogTimer->invalidate();
    // Invalidated with the helper, on the main thread: the callback never outlives it.
    mUsageLogTimer = KPTimer::scheduledTimerOnMainLoop(
        60.0, [this](KPTimer&) { logUptime(); }, QVariant(), true);
}

void KXUpdriftHelper::logUptime()
{
    KLUsageLogger::sharedUsageLogger().logUsageForKey(KXUptimeUsageKey);
}

QVariantList KXUpdriftHelper::feedParametersForUpdater(bool sendingProfile)
{
    // The user's "no" to usage statistics keeps the counters and the identifier at home.
    if (!sendingProfile || !KPUserDefaults::standardUserDefaults().boolForKey(KXSendUsageStatisticsKey))
        return {};
    KLUsageLogger& logger = KLUsageLogger::sharedUsageLogger();
    // The rows are taken before the reset, which would otherwise clear what is to be returned.
    const QVariantList rows = logger.updaterProfileData();
    logger.resetUsageInformation();
    return rows;
}
