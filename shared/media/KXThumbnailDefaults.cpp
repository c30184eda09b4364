/*
 * Supplies the poster position as a number that callers can multiply by without checking it.
 */
#include "shared/media/KXThumbnailDefaults.h"

#include "platform/core/KPUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <mutex>

void kxRegisterThumbnailFrameIndexDefault()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KPUserDefaults::standardUserDefaults().registerDefaults(
            {{KXDefaultsThumbnailFrameIndex, KXDefaultsDefaultThumbnailFrameIndex}});
    });
}

double kxThumbnailFrameIndex()
{
    kxRegisterThumbnailFrameIndexDefault();
    const double value = KPUserDefaults::standardUserDefaults().doubleForKey(KXDefaultsThumbnailFrameIndex);
    // std::clamp gives no usable result for NaN, so NaN becomes 0 before it; 1.7 gives 1 and -0.2
    // gives 0.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}
