#include "KPThreadExit.h"

#include "KPNotificationCenter.h"

namespace {
struct ThreadExitGuard
{
    bool armed = false;
    ~ThreadExitGuard()
    {
        if (armed)
            KPThreadExit::postWillExitForCurrentThread();
    }
};
thread_local ThreadExitGuard tGuard;
} // namespace

void KPThreadExit::watchCurrentThread()
{
    tGuard.armed = true;
}

void KPThreadExit::postWillExitForCurrentThread()
{
    KPNotificationCenter::defaultCenter().post(KPThreadWillExitNotification);
}
