#pragma once

#include <QDateTime>
#include <functional>

// "Now" for the running jobs' figures (elapsed and remaining times): the system clock in UTC,
// or the function a test puts in its place. Any thread.
namespace KXClock {
QDateTime currentDateTimeUtc();
// An empty function restores the system clock.
void setCurrentDateTimeFunction(std::function<QDateTime()> function);
} // namespace KXClock
