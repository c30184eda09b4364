/*
 * Answers the current time from one replaceable function shared by all threads.
 */
#include "model/KXClock.h"

#include <mutex>

namespace {
std::mutex& kxClockMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<QDateTime()>& kxClockFunction()
{
    static std::function<QDateTime()> function;
    return function;
}
} // namespace

QDateTime KXClock::currentDateTimeUtc()
{
    std::function<QDateTime()> function;
    {
        // The function is copied under the lock and called outside it, so it may itself call
        // KXClock without a deadlock.
        std::lock_guard lock(kxClockMutex());
        function = kxClockFunction();
    }
    return function ? function() : QDateTime::currentDateTimeUtc();
}

void KXClock::setCurrentDateTimeFunction(std::function<QDateTime()> function)
{
    std::lock_guard lock(kxClockMutex());
    kxClockFunction() = std::move(function);
}
