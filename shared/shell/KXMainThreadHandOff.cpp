/*
 * Queues a callback on the application's thread, one call at a time. The callback and flags sit in
 * a state shared with the queued call, which can thus outlast the owner and find alive cleared.
 */
#include "shared/shell/KXMainThreadHandOff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

struct KXMainThreadHandOff::State
{
    std::function<void()> apply;
    std::atomic<bool> pending{false};
    std::atomic<bool> alive{true};
    std::atomic<int> applied{0};
};

KXMainThreadHandOff::KXMainThreadHandOff(std::function<void()> apply) : mState(std::make_shared<State>())
{
    mState->apply = std::move(apply);
}

KXMainThreadHandOff::~KXMainThreadHandOff()
{
    mState->alive = false;
}

void KXMainThreadHandOff::schedule()
{
    // The exchange reads and sets the flag in one step, so of two threads reporting together one
    // queues.
    if (mState->pending.exchange(true))
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // No call was queued to clear the flag, and leaving it set would block later reports.
        mState->pending = false;
        return;
    }
    std::shared_ptr<State> state = mState;
    QMetaObject::invokeMethod(
        application,
        [state] {
            // Cleared first: a report during the update queues the next hand-off.
            state->pending = false;
            if (!state->alive)
                return;
            ++state->applied;
            state->apply();
        },
        Qt::QueuedConnection);
}

bool KXMainThreadHandOff::isPending() const
{
    return mState->pending;
}

int KXMainThreadHandOff::appliedCount() const
{
    return mState->applied;
}
