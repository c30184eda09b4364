#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPOperation.h"

#include <atomic>
#include <mutex>

class KUOperation;
using KUOperationRef = std::shared_ptr<KUOperation>;

// An operation that can fail with an error and that is not ready while an operation it depends
// on has failed. "error" and "isFailed" are observable; their setters announce every call.
class KUOperation : public KPOperation
{
    KP_OBJECT(KUOperation)

public:
    KUOperation() = default;

    // Stores the error, then sets isFailed, so that an observer of "isFailed" finds the error in
    // place. Neither ends nor cancels the operation: a non-concurrent operation fails inside its
    // work and then returns.
    virtual void fail(const KPError& error);

    KPError error() const;
    void setError(const KPError& error);
    bool isFailed() const;
    void setIsFailed(bool failed);

    // False as well while a dependency that is a KUOperation has failed; other dependencies count
    // only through the platform's readiness.
    bool isReady() const override;
    // A failed KUOperation dependency keeps the operation from ever becoming ready.
    bool canBecomeReady() const override;
    // An exception that escaped the work is logged and fails the operation with an error in
    // KVErrorDomainKorvaneUtilities (code KUErrorCodeOperationRaisedException).
    void handleUncaughtException(std::exception_ptr exception) override;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    bool hasFailedDependency() const;

    mutable std::mutex mErrorMutex;
    KPError mError;
    std::atomic<bool> mFailed{false};
};
