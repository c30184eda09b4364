#pragma once

#include "platform/core/KPTimer.h"

// NSTimer(KUExtensions): a timer on the main event loop, whichever thread calls; the loop
// holds it (see KPTimer). The callback stands in for the target and selector.
namespace KUTimerExtensions {

std::shared_ptr<KPTimer> scheduledTimerOnMainLoopWithTimeInterval(double seconds, KPTimer::Callback callback,
                                                                  const QVariant& userInfo, bool repeats);

} // namespace KUTimerExtensions
