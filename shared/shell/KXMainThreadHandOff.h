#pragma once

#include <functional>
#include <memory>

// Hands reports of another thread (the player's playhead and state) to the main thread without
// waiting, coalesced: at most one hand-off is pending, and it applies the state current when it
// runs, so a burst of reports costs one update. The owner outliving the queued hand-off is not
// needed: a hand-off that runs after the owner is gone does nothing.
class KXMainThreadHandOff
{
public:
    explicit KXMainThreadHandOff(std::function<void()> apply);
    ~KXMainThreadHandOff();
    KXMainThreadHandOff(const KXMainThreadHandOff&) = delete;
    KXMainThreadHandOff& operator=(const KXMainThreadHandOff&) = delete;

    // Any thread; queues the hand-off unless one is pending.
    void schedule();
    bool isPending() const;
    // Hand-offs applied so far.
    int appliedCount() const;

private:
    struct State;
    std::shared_ptr<State> mState;
};
