/*
 * Converts time values between scales through a 128-bit product, so the multiplication cannot
 * overflow before the division brings the result back into range.
 */
#include "platform/media/KPTime.h"

#include <limits>

qint64 kpRescaleTimeValue(qint64 value, qint64 fromScale, qint64 toScale)
{
    if (fromScale <= 0)
        return 0;
    const __int128 product = __int128(value) * toScale;
    __int128 quotient = product / fromScale;
    // C++ division truncates toward zero, which leaves an inexact negative quotient one too high:
    // -1 from scale 2 to scale 1 gives 0, then -1.
    if ((product % fromScale) != 0 && product < 0)
        --quotient;
    if (quotient > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (quotient < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(quotient);
}

KPTime kpMakeTimeScaled(const KPTime& time, qint32 scale)
{
    return KPTime{kpRescaleTimeValue(time.timeValue, time.timeScale, scale), scale, time.flags};
}
