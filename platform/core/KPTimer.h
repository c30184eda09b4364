#pragma once

#include "platform/core/KPClock.h"

#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

// A timer on the main event loop, whatever thread schedules it, scheduled through the clock
// current when it starts (KPClock): at once when scheduled on the main thread, else at the main
// loop's next turn. The loop holds the timer until it is invalidated or, when it does not
// repeat, until it has fired; the caller's reference does not keep it scheduled. The callback
// runs on the main thread. Qt has no run-loop modes: the timer fires whenever the main event
// loop turns, nested modal loops included, as the platform's common modes would.
class KPTimer : public std::enable_shared_from_this<KPTimer>
{
public:
    using Callback = std::function<void(KPTimer& timer)>;

    // An invalid timer when there is no application object.
    static std::shared_ptr<KPTimer> scheduledTimerOnMainLoop(double seconds, Callback callback,
                                                             const QVariant& userInfo = QVariant(),
                                                             bool repeats = false);
    ~KPTimer();
    KPTimer(const KPTimer&) = delete;
    KPTimer& operator=(const KPTimer&) = delete;

    double timeInterval() const { return mInterval; }
    bool repeats() const { return mRepeats; }
    QVariant userInfo() const { return mUserInfo; }
    bool isValid() const { return mValid.load(); }

    // Stops the timer from any thread. Called on the main thread, the callback never runs
    // afterwards; from another thread, a callback already under way may still finish.
    void invalidate();
    // Runs the callback now on the calling thread; a timer that does not repeat is then invalid.
    void fire();

private:
    KPTimer(double seconds, Callback callback, const QVariant& userInfo, bool repeats);
    void start();
    void release();

    const double mInterval;
    const Callback mCallback;
    const QVariant mUserInfo;
    const bool mRepeats;
    std::atomic<bool> mValid{true};
    // Touched on the main thread only.
    KPClock* mClock = nullptr;
    KPClock::Ticket mTicket = 0;
};
