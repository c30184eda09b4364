#pragma once

#include <cmath>
#include <limits>

// A float rounded half away from zero into an integer type, saturating at its limits; NaN is 0.
template <typename T> T kqSaturatingRound(double value)
{
    if (std::isnan(value))
        return T(0);
    const double rounded = std::round(value);
    if (rounded <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (rounded >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(rounded);
}
