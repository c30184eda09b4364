/*
 * Hands extra references to the event loop before cancelling; in the opposite order the cancel
 * could drop the last one.
 */
#include "extensions/foundation/KUObservingPerform.h"

namespace KUPerformExtensions {

namespace {

void keepAlive(KPObject* target)
{
    // Locking the weak reference yields shared ownership from the raw pointer, and null if no
    // shared owner is left.
    if (target)
        KPPerform::releaseLater(kpObjectValue(target->weak_from_this().lock()));
}

} // namespace

void cancelAndAutoreleasePreviousPerformRequestsWithTarget(KPObject* target)
{
    keepAlive(target);
    KPPerform::cancelPreviousPerformRequests(target);
}

void cancelAndAutoreleasePreviousPerformRequestsWithTarget(KPObject* target, const QString& selector,
                                                           const QVariant& argument)
{
    keepAlive(target);
    KPPerform::releaseLater(argument);
    KPPerform::cancelPreviousPerformRequests(target, selector, argument);
}

} // namespace KUPerformExtensions
