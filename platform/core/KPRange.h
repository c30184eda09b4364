#pragma once

#include "platform/core/KPNotFound.h"

#include <QtGlobal>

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
