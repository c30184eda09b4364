#pragma once

#include <QHash>
#include <functional>

class KPClock;

// The frame ticks of running animations: while anyone listens, a repeating entry on the current
// clock (KPClock) calls every listener about sixty times a second with the clock's time, so a
// test clock drives animations as it drives timers. Main thread only.
class KPAnimationClock
{
public:
    using FrameCallback = std::function<void(double now)>;
    static constexpr double kFrameInterval = 1.0 / 60.0;

    static KPAnimationClock& shared();

    double now() const;
    int addListener(FrameCallback callback);
    void removeListener(int listener);
    int listenerCount() const { return int(mListeners.size()); }

private:
    void tick();
    void startTicking();
    void stopTicking();

    QHash<int, FrameCallback> mListeners;
    int mNextListener = 0;
    KPClock* mTicking = nullptr;
    quint64 mTickingSerial = 0;
    quint64 mTicket = 0;
};
