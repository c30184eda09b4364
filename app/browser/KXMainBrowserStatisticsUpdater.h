#pragma once

#include "platform/core/KPNotificationCenter.h"

#include <memory>

class KPTimer;
class KXMainBrowserViewProtocol;
class KXMainProjectOverviewController;

// Refreshes the statistics tab one second after a registration operation finished, while that
// tab shows; other tabs refresh nothing.
class KXMainBrowserStatisticsUpdater
{
public:
    static constexpr double kRefreshDelay = 1.0;

    // Over the shared centre browser, or a test's.
    explicit KXMainBrowserStatisticsUpdater(KXMainBrowserViewProtocol* browser = nullptr);
    ~KXMainBrowserStatisticsUpdater();

    KXMainProjectOverviewController* projectOverviewController() const { return mOverview; }
    void setProjectOverviewController(KXMainProjectOverviewController* controller) { mOverview = controller; }

    void awakeFromNib();
    void modalOperationFinished(const KPNotification& notification);

private:
    KXMainBrowserViewProtocol* mBrowser = nullptr;
    KXMainProjectOverviewController* mOverview = nullptr;
    KPNotificationObservation mObservation;
    std::shared_ptr<KPTimer> mTimer;
};
