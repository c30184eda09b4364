/*
 * Gives asynchronous operations their finished and executing state and the way to end themselves.
 * finish() and fail() go through the setters, which wrap each store in a change notice, so
 * observers hear of it from whichever thread ends the work. The flags are atomics and need no
 * lock.
 */
#include "utilities/operations/KUConcurrentOperation.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"

KP_REGISTER_CLASS(KUConcurrentOperation, KUOperation);

namespace {
const QString kFinished = QStringLiteral("finished");
const QString kExecuting = QStringLiteral("executing");
} // namespace

// The error and the failed flag are set before finishing, so an observer woken by "finished"
// already sees the failure.
void KUConcurrentOperation::fail(const KPError& error)
{
    KUOperation::fail(error);
    finish();
}

void KUConcurrentOperation::finish()
{
    willFinish();
    // Cleared before finished is set, so that finish() does not announce an operation as finished
    // while it still counts as executing.
    setExecuting(false);
    setFinished(true);
}

void KUConcurrentOperation::start()
{
    // Subclasses must override start() and not call this one.
    KPException::raise(KPInvalidArgumentException, QStringLiteral("Called Abstract Medod"));
}

void KUConcurrentOperation::willFinish() {}

void KUConcurrentOperation::setFinished(bool finished)
{
    changeValueForKey(kFinished, [&] { mFinishedFlag.store(finished, std::memory_order_release); });
}

void KUConcurrentOperation::setExecuting(bool executing)
{
    changeValueForKey(kExecuting, [&] { mExecutingFlag.store(executing, std::memory_order_release); });
}

QStringList KUConcurrentOperation::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Ties the "is" keys to the stored ones, so a change of "finished" also reaches observers of
    // "isFinished".
    if (key == QLatin1String("isFinished"))
        return {kFinished};
    if (key == QLatin1String("isExecuting"))
        return {kExecuting};
    return {};
}

QVariant KUConcurrentOperation::valueForKey(const QString& key) const
{
    if (key == kFinished)
        return finished();
    if (key == kExecuting)
        return executing();
    return KUOperation::valueForKey(key);
}

void KUConcurrentOperation::setValueForKey(const QVariant& value, const QString& key)
{
    // Goes through the setter so that a write by key is announced like a direct one.
    if (key == kFinished)
        setFinished(value.toBool());
    else if (key == kExecuting)
        setExecuting(value.toBool());
    else
        KUOperation::setValueForKey(value, key);
}
