#pragma once

#include "platform/core/KPOperation.h"

#include <QList>
#include <QString>
#include <memory>

// Runs operations strictly one after another, in the order of adding, on a worker thread of its
// own; it offers the members of an operation queue that its users need. Only the first pending
// operation is looked at: a later one that is ready waits behind it. Exactly one operation is
// started at a time; a concurrent operation goes on after its start() has returned.
//
// The worker is made with the first operation and ends once the queue has been idle for
// KPOperationQueueThread::idleTimeout, at once when idle and let go by its owner; later work
// makes a new one. A first operation that can never become ready (KPOperation::canBecomeReady,
// for example one whose KUOperation dependency failed) is dropped: cancelled without being
// started or finished, so its successors stay unready and are dropped when their turn comes.
// A queue with pending operations lives on after its owner lets it go, until they are done; a
// queue let go while suspended drops them, since nothing can resume it.
class KUSingleThreadOperationQueue : public KPObject
{
    KP_OBJECT(KUSingleThreadOperationQueue)

public:
    KUSingleThreadOperationQueue();
    ~KUSingleThreadOperationQueue() override;
    KUSingleThreadOperationQueue(const KUSingleThreadOperationQueue&) = delete;
    KUSingleThreadOperationQueue& operator=(const KUSingleThreadOperationQueue&) = delete;

    // With wait, returns once each of the operations has finished or was dropped, in order. Not
    // from the queue's own worker.
    void addOperations(const QList<KPOperationRef>& operations, bool waitUntilFinished);
    // A null operation is ignored, and so is one added here before; one that another queue has
    // taken raises the invalid-argument exception.
    void addOperation(const KPOperationRef& operation);
    // Not supported: raises the invalid-argument exception "Method not implemented yet".
    void removeOperation(const KPOperationRef& operation);

    // While suspended the worker takes no new operation; a running one goes on.
    bool isSuspended() const;
    void setSuspended(bool suspended);
    // Always 1; setting is ignored.
    qint64 maxConcurrentOperationCount() const { return 1; }
    void setMaxConcurrentOperationCount(qint64) {}

    // The pending operations, oldest first; an operation leaves the list when the worker takes it.
    QList<KPOperationRef> operations() const;
    // The operation that the worker is starting or running, null between operations.
    KPOperationRef currentOperation() const;
    bool hasWorkerThread() const;

    QString name() const;
    void setName(const QString& name);

    QVariant valueForKey(const QString& key) const override;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

using KUSingleThreadOperationQueueRef = std::shared_ptr<KUSingleThreadOperationQueue>;
