#pragma once

#include <QtGlobal>
#include <limits>

// The platform's not-found value: no range, no index and no frame number alike.
inline constexpr qint64 KPNotFound = std::numeric_limits<qint64>::max();
