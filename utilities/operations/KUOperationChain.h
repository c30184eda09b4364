#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPOperation.h"

#include <QList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class KPOperationQueue;
class KUOperation;
class KUSingleThreadOperationQueue;

// An ordered list of operations in which every operation depends on the one added before it.
// The chain records, as observable flags, that its last operation finished ("isFinished", which
// never returns to false), that some operation is cancelled ("isCancelled") or has failed
// ("isFailed", with "error" and "failedOperation" set before it). A failed operation keeps its
// successors unready, so nothing after it starts; reacting to the failure is the owner's
// business. The flags change on the thread that changed an operation (usually a worker), and
// their setters announce every call. The chain owns its operations.
class KUOperationChain : public KPObject
{
    KP_OBJECT(KUOperationChain)

public:
    KUOperationChain();
    ~KUOperationChain() override;
    KUOperationChain(const KUOperationChain&) = delete;
    KUOperationChain& operator=(const KUOperationChain&) = delete;

    // Appends an operation that depends on the current last one; an operation already in the
    // chain is not added again.
    void addOperation(const KPOperationRef& operation);
    void addOperationFromArray(const QList<KPOperationRef>& operations);
    // Stops observing the operations and empties the list; the flags, the error and the
    // dependencies between the operations stay as they are.
    void removeAllOperations();

    // Adds every operation, first to last; the dependencies give the order of execution.
    void enqueueOperationsToOperationQueue(KPOperationQueue& queue);
    void enqueueOperationsToOperationQueue(KUSingleThreadOperationQueue& queue);
    // Cancels every operation, the last first.
    void cancel();

    KPOperationRef firstOperation() const;
    KPOperationRef lastOperation() const;
    QList<KPOperationRef> allOperations() const;

    bool isFinished() const { return mFinished.load(std::memory_order_acquire); }
    void setIsFinished(bool finished);
    bool isCancelled() const { return mCancelled.load(std::memory_order_acquire); }
    void setIsCancelled(bool cancelled);
    bool isFailed() const { return mFailed.load(std::memory_order_acquire); }
    void setIsFailed(bool failed);
    KPError error() const;
    void setError(const KPError& error);
    // The first failed operation found.
    std::shared_ptr<KUOperation> failedOperation() const;
    void setFailedOperation(const std::shared_ptr<KUOperation>& operation);

    QVariant valueForKey(const QString& key) const override;

private:
    struct Member;
    void operationChanged(const QString& keyPath, KPObject* operation);
    void observeFinishedOfLast(const KPOperationRef& operation);

    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<Member>> mMembers;
    // Observes "isFinished" of the last operation only.
    KPKeyValueObservation mLastFinished;
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mFailed{false};
    KPError mError;
    std::shared_ptr<KUOperation> mFailedOperation;
};

using KUOperationChainRef = std::shared_ptr<KUOperationChain>;
