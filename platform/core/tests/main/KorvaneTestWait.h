#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

// Polls for a condition with a wide bound: workers end on their own schedule. False when the
// bound passed first.
inline bool korvaneEventually(const std::function<bool()>& condition,
                              std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs the calling thread's event loop until a condition holds. False when the bound passed first.
// QCoreApplication::processEvents(flags, ms) drops WaitForMoreEvents and so keeps a core busy;
// the dispatcher sleeps until the next event instead, and a short timer ends each sleep, since
// other threads change what the condition reads without posting an event here.
inline bool korvaneSpinUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    if (dispatcher)
        tick.start(2);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        if (dispatcher)
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
