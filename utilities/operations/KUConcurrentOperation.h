#pragma once

#include "utilities/operations/KUOperation.h"

// The base of operations that run asynchronously and end themselves, on any thread, with
// finish() or fail(). "finished" and "executing" are observable; every change of them is also
// a change of "isFinished" or "isExecuting", which the queues observe.
class KUConcurrentOperation : public KUOperation
{
    KP_OBJECT(KUConcurrentOperation)

public:
    KUConcurrentOperation() = default;

    bool isConcurrent() const override { return true; }
    bool isFinished() const override { return finished(); }
    bool isExecuting() const override { return executing(); }

    // Fails as KUOperation does, then finishes: a failing concurrent operation ends at once.
    void fail(const KPError& error) override;
    // willFinish(), then executing false, then finished true. May be called more than once.
    virtual void finish();
    // Abstract: runs or launches the work (setting executing where observers need it) and ends
    // the operation with finish() or fail(). The base raises the invalid-argument exception.
    void start() override;
    // Called at the start of finish(); empty in the base.
    virtual void willFinish();

    bool finished() const { return mFinishedFlag.load(std::memory_order_acquire); }
    void setFinished(bool finished);
    bool executing() const { return mExecutingFlag.load(std::memory_order_acquire); }
    void setExecuting(bool executing);

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    std::atomic<bool> mFinishedFlag{false};
    std::atomic<bool> mExecutingFlag{false};
};
