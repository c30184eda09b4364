#pragma once

// The status area tests' wait for work handed to the main thread (the job view's background
// queue, queued view changes): events are processed until the condition holds, within a
// generous limit; no time is asserted.

#include <QApplication>
#include <QDeadlineTimer>
#include <functional>

inline bool kxStatusWaitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
