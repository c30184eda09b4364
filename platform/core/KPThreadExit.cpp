#include "platform/core/KPThreadExit.h"

#include "platform/core/KPNotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <memory>

namespace {
// Qt threads are waited for once they emit finished(), before their thread_local objects go:
// they post from finished(), other threads from the guard; the first post wins.
struct ThreadExitGuard
{
    std::shared_ptr<std::atomic<bool>> posted;
    ~ThreadExitGuard()
    {
        if (posted && !posted->exchange(true))
            KPThreadExit::postWillExitForCurrentThread();
    }
};
thread_local ThreadExitGuard tGuard;
} // namespace

void KPThreadExit::watchCurrentThread()
{
    if (tGuard.posted)
        return;
    tGuard.posted = std::make_shared<std::atomic<bool>>(false);
    QThread* thread = QThread::currentThread();
    if (thread && (!QCoreApplication::instance() || thread != QCoreApplication::instance()->thread())) {
        auto posted = tGuard.posted;
        QObject::connect(thread, &QThread::finished, thread, [posted] {
            if (!posted->exchange(true))
                KPThreadExit::postWillExitForCurrentThread();
        }, Qt::DirectConnection);
    }
}

void KPThreadExit::postWillExitForCurrentThread()
{
    KPNotificationCenter::defaultCenter().post(KPThreadWillExitNotification);
}
