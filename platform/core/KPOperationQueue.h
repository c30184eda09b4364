#pragma once

#include "platform/core/KPOperation.h"

#include <QList>
#include <QString>
#include <memory>

// Runs operations on worker threads of its own: each operation once it is ready, in the order
// of adding among those ready, at most maxConcurrentOperationCount() at a time. A concurrent
// operation keeps its place until it reports finished, after its start() has returned.
// Workers are made as work arrives and end after idleTimeout without work; each pass of a
// worker ends the scope of its operation's work (KPOperationQueueThread::endPass).
//
// An operation that can never become ready (KPOperation::canBecomeReady) is dropped: taken out
// and cancelled without being started or finished, so that neither waiters nor workers hang on
// it and its dependents stay unready (and are dropped in turn).
//
// A queue with operations lives on after its owner lets it go, until they are done; one let go
// while suspended drops those it has not started, since nothing can resume it.
// "isSuspended", "maxConcurrentOperationCount" and "name" are observable; the lists are not.
class KPOperationQueue : public KPObject
{
    KP_OBJECT(KPOperationQueue)

public:
    // As many operations at a time as the machine has cores.
    static constexpr qint64 KPOperationQueueDefaultMaxConcurrentOperationCount = -1;

    KPOperationQueue();
    ~KPOperationQueue() override;
    KPOperationQueue(const KPOperationQueue&) = delete;
    KPOperationQueue& operator=(const KPOperationQueue&) = delete;

    // A null operation, or one that a queue has taken before, raises the invalid-argument
    // exception.
    void addOperation(const KPOperationRef& operation);
    // With wait, returns once each operation has finished or was dropped.
    void addOperations(const QList<KPOperationRef>& operations, bool waitUntilFinished);

    // The operations not yet finished (started or not), in the order of adding.
    QList<KPOperationRef> operations() const;
    qsizetype operationCount() const;

    // 0 holds every new start back; -1 is the default; other negative counts raise the
    // invalid-argument exception.
    qint64 maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(qint64 count);
    // While suspended no operation is started; running ones go on.
    bool isSuspended() const;
    void setSuspended(bool suspended);

    QString name() const;
    void setName(const QString& name);

    void cancelAllOperations();
    // Not from inside an operation of this queue.
    void waitUntilAllOperationsAreFinished();

    // Worker threads alive at this moment (diagnostics and tests).
    int workerThreadCount() const;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

using KPOperationQueueRef = std::shared_ptr<KPOperationQueue>;
