#pragma once

#include "platform/core/KPClock.h"

#include <map>
#include <utility>

// A clock that tests move by hand: installed while it lives, it runs what falls due only inside
// advance(), in due order (entries due at the same time in the order they were scheduled), with
// now() reading each entry's due time while it runs.
class KPTestClock final : public KPClock
{
public:
    KPTestClock();
    ~KPTestClock() override;

    double now() const override { return mNow; }
    Ticket schedule(double seconds, bool repeats, Callback callback) override;
    void cancel(Ticket ticket) override;

    void advance(double seconds);
    int pendingCount() const { return int(mEntries.size()); }

private:
    struct Entry
    {
        double interval;
        bool repeats;
        Callback callback;
    };
    using Key = std::pair<double, Ticket>; // due time, then scheduling order

    double mNow = 1000.0;
    std::map<Key, Entry> mEntries;
    std::map<Ticket, double> mDue;
    KPClock* mPrevious = nullptr;
};
