/*
 * Runs a queue worker's body on a detached thread and handles the two ways it can fail: an
 * exception from the body is printed on that thread, and a refused thread gives the caller false.
 */
#include "platform/core/KPOperationQueueThread.h"

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPThreadExit.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <system_error>
#include <thread>

bool KPOperationQueueThread::start(const QString& name, std::function<void()> body)
{
    try {
        std::thread thread([name, body = std::move(body)] {
            // The kernel keeps 15 bytes of a thread's name.
            pthread_setname_np(pthread_self(), name.toUtf8().left(15).constData());
            // Posts the thread-will-exit notification once, on this thread, when it ends.
            KPThreadExit::watchCurrentThread();
            // An exception that left the thread's function would terminate the whole process.
            try {
                body();
                endPass();
            } catch (...) {
                std::fprintf(stderr, "A worker thread of %s ended by an exception: %s\n", qPrintable(name),
                             qPrintable(KPOperation::exceptionText(std::current_exception())));
            }
        });
        // A std::thread destroyed while still joinable terminates the process, and nobody joins
        // this one.
        thread.detach();
        return true;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "No worker thread for %s: %s\n", qPrintable(name), e.what());
        return false;
    }
}

void KPOperationQueueThread::endPass()
{
    // A null receiver takes in the events posted to any object of this thread, so queued
    // invocations run without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, 0);
}
