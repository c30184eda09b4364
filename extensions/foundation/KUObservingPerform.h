#pragma once

#include "platform/core/KPPerform.h"

// Cancelling delayed performs without letting the cancel release the target or the argument in
// the middle of the caller's work: both stay alive until the current thread's event loop next
// turns, so a target may cancel its own requests from inside one of its methods even when only
// a pending request kept it alive.
namespace KUPerformExtensions {

void cancelAndAutoreleasePreviousPerformRequestsWithTarget(KPObject* target);
void cancelAndAutoreleasePreviousPerformRequestsWithTarget(KPObject* target, const QString& selector,
                                                           const QVariant& argument);

} // namespace KUPerformExtensions
