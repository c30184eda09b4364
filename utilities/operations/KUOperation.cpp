#include "utilities/operations/KUOperation.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "utilities/operations/KUErrors.h"
#include "logging/KULogger.h"

KP_REGISTER_CLASS(KUOperation, KPOperation);

namespace {
const QString kError = QStringLiteral("error");
const QString kIsFailed = QStringLiteral("isFailed");
} // namespace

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
    changeValueForKey(kError, [&] {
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
    changeValueForKey(kIsFailed, [&] { mFailed.store(failed, std::memory_order_release); });
}

bool KUOperation::hasFailedDependency() const
{
    return anyDependency([](const KPOperation& dependency) {
        const auto* operation = dynamic_cast<const KUOperation*>(&dependency);
        return operation && operation->isFailed();
    });
}

bool KUOperation::isReady() const
{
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
    if (key == kError) {
        const KPError e = error();
        return e ? QVariant::fromValue(e) : QVariant();
    }
    if (key == kIsFailed)
        return isFailed();
    return KPOperation::valueForKey(key);
}

void KUOperation::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kError)
        setError(value.value<KPError>());
    else if (key == kIsFailed)
        setIsFailed(value.toBool());
    else
        KPOperation::setValueForKey(value, key);
}
