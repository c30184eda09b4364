#include "platform/core/tests/main/KPTestClock.h"

#include <algorithm>

namespace {
// Sums of decimal steps (0.1 + 0.2) land a hair past their total.
constexpr double kDueTolerance = 1e-9;
// A repeating entry without an interval still lets time move.
constexpr double kShortestRepeat = 0.001;
} // namespace

KPTestClock::KPTestClock()
{
    mPrevious = KPClock::install(this);
}

KPTestClock::~KPTestClock()
{
    KPClock::install(mPrevious);
}

KPClock::Ticket KPTestClock::schedule(double seconds, bool repeats, Callback callback)
{
    const Ticket ticket = newTicket();
    const double delay = seconds > 0 ? seconds : 0;
    const double due = mNow + (repeats ? std::max(delay, kShortestRepeat) : delay);
    mEntries.emplace(Key(due, ticket), Entry{delay, repeats, std::move(callback)});
    mDue.emplace(ticket, due);
    return ticket;
}

void KPTestClock::cancel(Ticket ticket)
{
    const auto due = mDue.find(ticket);
    if (due == mDue.end())
        return;
    mEntries.erase(Key(due->second, ticket));
    mDue.erase(due);
}

void KPTestClock::advance(double seconds)
{
    const double target = mNow + std::max(seconds, 0.0);
    while (!mEntries.empty()) {
        auto first = mEntries.begin();
        const auto [due, ticket] = first->first;
        if (due > target + kDueTolerance)
            break;
        mNow = std::max(mNow, due);
        Callback callback = first->second.callback;
        if (first->second.repeats) {
            Entry entry = std::move(first->second);
            mEntries.erase(first);
            const double next = due + std::max(entry.interval, kShortestRepeat);
            mEntries.emplace(Key(next, ticket), std::move(entry));
            mDue[ticket] = next;
        } else {
            mEntries.erase(first);
            mDue.erase(ticket);
        }
        callback();
    }
    mNow = std::max(mNow, target);
}
