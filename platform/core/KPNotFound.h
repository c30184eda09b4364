#pragma once

#include <QtGlobal>
#include <limits>

// The platform's not-found value: no range, no index and no frame number alike.
inline constexpr qint64 KPNotFound = std::numeric_limits<qint64>::max();

// A range of UTF-16 code units (or of any indexes): location and length.
struct KPRange
{
    quint64 location = quint64(KPNotFound);
    quint64 length = 0;

    quint64 end() const { return location + length; }
    bool isNotFound() const { return location == quint64(KPNotFound); }
    bool operator==(const KPRange&) const = default;
};

// The range that stands for "not found": location KPNotFound, length 0.
inline constexpr KPRange kpNotFoundRange() { return KPRange{}; }
inline constexpr KPRange kpMakeRange(quint64 location, quint64 length) { return KPRange{location, length}; }
