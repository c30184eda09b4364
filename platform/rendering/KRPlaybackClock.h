#pragma once

#include <functional>
#include <memory>

// The time of the player's clock thread. The steady clock is the monotonic clock of the system;
// a stepped clock (KRSteppedPlaybackClock) moves only when a test advances it. Playback waits on
// the clock for each frame's due time; whoever changes what the player does wakes the waiter.
class KRPlaybackClock
{
public:
    virtual ~KRPlaybackClock();

    // Seconds on a monotonic scale with an arbitrary origin.
    virtual double now() const = 0;
    // Blocks until now() reaches deadline or interrupted() answers true after a wake().
    virtual void waitUntil(double deadline, const std::function<bool()>& interrupted) = 0;
    // Has a waiter check interrupted() again.
    virtual void wake() = 0;
    // A stepped clock never outruns the frames it is to show: the player waits for a late frame
    // instead of dropping it.
    virtual bool isStepped() const { return false; }
    // The player is playing (between begin and end it waits on the clock for its frames).
    virtual void beginActivity() {}
    virtual void endActivity() {}

    static std::shared_ptr<KRPlaybackClock> steady();
};

// A clock that tests move by hand. advance() returns once every frame due up to the new time has
// been handled: it hands the time over to a waiting player one due time after the other and
// waits for it to come back to the clock (or to stop playing).
class KRSteppedPlaybackClock final : public KRPlaybackClock
{
public:
    KRSteppedPlaybackClock();
    ~KRSteppedPlaybackClock() override;

    double now() const override;
    void waitUntil(double deadline, const std::function<bool()>& interrupted) override;
    void wake() override;
    bool isStepped() const override { return true; }
    void beginActivity() override;
    void endActivity() override;

    void advance(double seconds);

private:
    struct State;
    std::unique_ptr<State> d;
};
