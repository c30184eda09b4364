#pragma once

#include "quicktime/64/KQFrameRate.h"

// KQFrameRate(KUQuicktime)
namespace KUQuicktime {
// The type for a timecode time scale (23976, 24, 25, 30000, 30, 5994, 60; anything else type
// 0), then the drop flag, then the table values, which overwrite rate and drop flag.
KQFrameRateRef initWithTimeScale(qint32 timeScale, bool drop);
qint32 quickTimeTimeScale(const KQFrameRate& rate);
qint64 quickTimeFrameDuration(const KQFrameRate& rate);
} // namespace KUQuicktime
