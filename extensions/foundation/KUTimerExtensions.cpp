/*
 * Passes its arguments on to KPTimer's main-loop scheduling, moving the callback so that its
 * captured state is not copied again.
 */
#include "extensions/foundation/KUTimerExtensions.h"

namespace KUTimerExtensions {

std::shared_ptr<KPTimer> scheduledTimerOnMainLoopWithTimeInterval(double seconds, KPTimer::Callback callback,
                                                                  const QVariant& userInfo, bool repeats)
{
    return KPTimer::scheduledTimerOnMainLoop(seconds, std::move(callback), userInfo, repeats);
}

} // namespace KUTimerExtensions
