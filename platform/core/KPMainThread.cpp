/*
 * Passes work from any thread to the thread of the Qt application object. perform() puts the work
 * in a shared queue and posts one event for it; each event makes runNext() take one item from the
 * front, so work runs in the order it was queued. performAndWait() builds on perform() and blocks
 * its caller until the wrapped work reports that it is done. In both ways the work runs inside
 * runGuarded().
 */
#include "platform/core/KPMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void runGuarded(const std::function<void()>& work)
{
    // Caught here so that an exception neither unwinds through Qt's event loop nor keeps
    // performAndWait() from setting its done flag.
    try {
        work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "An exception escaped work on the main thread: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "An exception escaped work on the main thread.\n");
    }
}

// The work waits in a queue of our own, and Qt's event only wakes the main thread to take the
// next item: the hand-over then goes through our lock, which thread checkers see.
struct WorkQueue
{
    std::mutex mutex;
    std::deque<std::function<void()>> items;  // guarded by mutex
};

WorkQueue& queue()
{
    static WorkQueue* q = new WorkQueue;
    return *q;
}

void runNext()
{
    std::function<void()> work;
    {
        // The lock covers just the taking of the item. Work may call perform() itself, which would
        // deadlock on this mutex if it were still held.
        std::lock_guard<std::mutex> lock(queue().mutex);
        if (queue().items.empty()) return;
        work = std::move(queue().items.front());
        queue().items.pop_front();
    }
    runGuarded(work);
}

} // namespace

namespace KPMainThread {

bool isMainThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    // On Linux the first thread's id equals the process id.
    return ::syscall(SYS_gettid) == ::getpid();
}

bool perform(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return false;
    {
        std::lock_guard<std::mutex> lock(queue().mutex);
        // Queued before the event is posted, so that the event cannot arrive ahead of its item.
        queue().items.push_back(std::move(work));
    }
    return QMetaObject::invokeMethod(app, &runNext, Qt::QueuedConnection);
}

bool performAndWait(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return false;
    // Queueing from the main thread and then waiting would block the very loop that has to run the
    // work.
    if (QThread::currentThread() == app->thread()) {
        runGuarded(work);
        return true;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    const bool queued = perform([&]() {
        runGuarded(work);
        // Notified under the lock because mutex and finished live on the waiting caller's stack:
        // after an unlock the caller could return and destroy finished before notify_one() reached
        // it.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_one();
    });
    if (!queued) return false;
    std::unique_lock<std::mutex> lock(mutex);
    // The condition on done covers work that ended before the wait began, as well as spurious
    // wake-ups.
    finished.wait(lock, [&]() { return done; });
    return true;
}

} // namespace KPMainThread
