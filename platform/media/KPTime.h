#pragma once

#include <QtGlobal>

// A movie time: a count of units and the units per second.
struct KPTime
{
    qint64 timeValue = 0;
    qint32 timeScale = 0;
    qint32 flags = 0;

    bool operator==(const KPTime&) const = default;
};

struct KPTimeRange
{
    KPTime time;
    KPTime duration;

    bool operator==(const KPTimeRange&) const = default;
};

inline KPTime kpMakeTime(qint64 value, qint32 scale)
{
    return KPTime{value, scale, 0};
}

// value × toScale ÷ fromScale rounded toward minus infinity, saturated to the 64-bit range;
// 0 when fromScale is not positive.
qint64 kpRescaleTimeValue(qint64 value, qint64 fromScale, qint64 toScale);
// The time expressed in another scale.
KPTime kpMakeTimeScaled(const KPTime& time, qint32 scale);
