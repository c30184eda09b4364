/*
 * Fans one repeating entry on the current KPClock out to the registered callbacks: the first
 * listener schedules the entry, and removing the last one cancels it.
 */
#include "platform/ui/KPAnimationClock.h"

#include "platform/core/KPClock.h"

#include <algorithm>

KPAnimationClock& KPAnimationClock::shared()
{
    static KPAnimationClock* clock = new KPAnimationClock;
    return *clock;
}

double KPAnimationClock::now() const
{
    return KPClock::current().now();
}

int KPAnimationClock::addListener(FrameCallback callback)
{
    const int listener = ++mNextListener;
    mListeners.insert(listener, std::move(callback));
    // A clock installed since the ticks began (a test's) takes them over.
    if (!mTicking || mTicking != &KPClock::current() || mTickingSerial != KPClock::current().serial()) {
        stopTicking();
        startTicking();
    }
    return listener;
}

void KPAnimationClock::removeListener(int listener)
{
    mListeners.remove(listener);
    if (mListeners.isEmpty())
        stopTicking();
}

void KPAnimationClock::startTicking()
{
    mTicking = &KPClock::current();
    // The serial is kept beside the address, since a new clock may be allocated where an old one
    // stood.
    mTickingSerial = mTicking->serial();
    mTicket = mTicking->schedule(kFrameInterval, true, [this]() { tick(); });
}

void KPAnimationClock::stopTicking()
{
    if (mTicking)
        KPClock::cancel(mTicking, mTicket);
    mTicking = nullptr;
    mTickingSerial = 0;
    mTicket = 0;
}

void KPAnimationClock::tick()
{
    const double time = now();
    // Ids rise with each registration, so sorting them runs listeners in the order they were
    // added; one added during the tick waits for the next.
    QList<int> listeners = mListeners.keys();
    std::sort(listeners.begin(), listeners.end());
    for (int listener : listeners) {
        // A listener may remove others (or itself) on the way.
        const auto found = mListeners.constFind(listener);
        if (found == mListeners.constEnd())
            continue;
        // A copy, so a callback that removes its own listener does not destroy the function it is
        // running in.
        const FrameCallback callback = found.value();
        callback(time);
    }
}
