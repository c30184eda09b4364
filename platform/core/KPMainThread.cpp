#include "KPMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <exception>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void runGuarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "An exception escaped work on the main thread: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "An exception escaped work on the main thread.\n");
    }
}

} // namespace

namespace KPMainThread {

bool isMainThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return ::syscall(SYS_gettid) == ::getpid();
}

bool perform(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return false;
    return QMetaObject::invokeMethod(
        app, [work = std::move(work)]() { runGuarded(work); }, Qt::QueuedConnection);
}

bool performAndWait(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return false;
    if (QThread::currentThread() == app->thread()) {
        runGuarded(work);
        return true;
    }
    return QMetaObject::invokeMethod(
        app, [&work]() { runGuarded(work); }, Qt::BlockingQueuedConnection);
}

} // namespace KPMainThread
