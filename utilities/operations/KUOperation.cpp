/*
 * Adds failure to the platform's operation: an error, a failed flag, and a readiness that depends
 * on the failures of other operations. fail() is the common path, used by
 * handleUncaughtException() too, and changes both values through setters that notify observers.
 * Dependents do not store the failure; they look it up each time their readiness is asked for.
 */
#include "utilities/operations/KUOperation.h"

#include "extensions/foundation/KUErrorInitializers.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "utilities/KUUtilitiesErrors.h"
#include "utilities/operations/KUOperationKeys.h"

KP_REGISTER_CLASS(KUOperation, KPOperation);

void KUOperation::fail(const KPError& error)
{
    setError(error);
    setIsFailed(true);
}

KPError KUOperation::error() const
{
    std::lock_guard lock(mErrorMutex);
    return mError;
}

void KUOperation::setError(const KPError& error)
{
    // The lock covers just the assignment. Holding it around the whole change would deadlock an
    // observer that calls error() from its notice, since the mutex is not recursive.
    changeValueForKey(KUOperationErrorKey, [&] {
        std::lock_guard lock(mErrorMutex);
        mError = error;
    });
}

bool KUOperation::isFailed() const
{
    return mFailed.load(std::memory_order_acquire);
}

void KUOperation::setIsFailed(bool failed)
{
    // The release store pairs with the acquire load in isFailed(): a thread that sees true also
    // sees the error stored before it by fail().
    changeValueForKey(KUOperationIsFailedKey, [&] { mFailed.store(failed, std::memory_order_release); });
}

bool KUOperation::hasFailedDependency() const
{
    // An ordering dependency's failure holds nothing back.
    return anyDependency([](const KPOperation& dependency, bool ordering) {
        // Ordering dependencies and operations that are not a KUOperation both end up as null here
        // and count as not failed.
        const auto* operation = ordering ? nullptr : dynamic_cast<const KUOperation*>(&dependency);
        return operation && operation->isFailed();
    });
}

bool KUOperation::isReady() const
{
    // Worked out anew on each call, so clearing a dependency's failed flag lifts the hold.
    return KPOperation::isReady() && !hasFailedDependency();
}

bool KUOperation::canBecomeReady() const
{
    return KPOperation::canBecomeReady() && !hasFailedDependency();
}

void KUOperation::handleUncaughtException(std::exception_ptr exception)
{
    const QString reason = kpFormat("%@ raised an exception: %@", className(), exceptionText(exception));
    KU_LOG(0, "error", QStringLiteral("KorvaneUtilities"), reason);
    fail(KUErrorInitializers::errorWithDomain(KVErrorDomainKorvaneUtilities, KUErrorCodeOperationRaisedException,
                                              reason));
}

QVariant KUOperation::valueForKey(const QString& key) const
{
    if (key == KUOperationErrorKey) {
        const KPError e = error();
        // No error reads as an invalid QVariant rather than as a wrapped empty KPError.
        return e ? QVariant::fromValue(e) : QVariant();
    }
    if (key == KUOperationIsFailedKey)
        return isFailed();
    return KPOperation::valueForKey(key);
}

void KUOperation::setValueForKey(const QVariant& value, const QString& key)
{
    // An invalid value gives a default-constructed KPError, so writing one by key resets the
    // error.
    if (key == KUOperationErrorKey)
        setError(value.value<KPError>());
    else if (key == KUOperationIsFailedKey)
        setIsFailed(value.toBool());
    else
        KPOperation::setValueForKey(value, key);
}
