/*
 * Turns the finish of a modal operation into a delayed refresh of the project overview. Nothing is
 * refreshed before awakeFromNib() has started the listening; from then on a notification that
 * finds the statistics tab showing schedules a timer, and the timer's block updates the overview.
 */
#include "app/browser/KXMainBrowserStatisticsUpdater.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"

namespace {
constexpr int kUpdaterStatisticsTab = 0;
} // namespace

KXMainBrowserStatisticsUpdater::KXMainBrowserStatisticsUpdater(KXMainBrowserViewProtocol* browser) : mBrowser(browser) {}

KXMainBrowserStatisticsUpdater::~KXMainBrowserStatisticsUpdater()
{
    if (mTimer)
        mTimer->invalidate();
}

void KXMainBrowserStatisticsUpdater::awakeFromNib()
{
    mObservation = KPNotificationObservation(KXModalOperationFinished, nullptr, [this](const KPNotification& notification) {
        modalOperationFinished(notification);
    });
}

void KXMainBrowserStatisticsUpdater::modalOperationFinished(const KPNotification&)
{
    KXMainBrowserViewProtocol* browser = mBrowser ? mBrowser : &KXMainBrowserViewController::sharedController();
    // The tab is checked when the notification arrives, not again when the timer fires.
    if (browser->tabViewIndex() != kUpdaterStatisticsTab)
        return;
    // The timer is scheduled on the main loop from whatever thread posted.
    mTimer = KPTimer::scheduledTimerOnMainLoop(kRefreshDelay, [this](KPTimer&) {
        // Read at firing time, so an overview set during the delay is the one updated.
        if (mOverview)
            mOverview->updateView();
    });
}
