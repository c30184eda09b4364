#pragma once

#include "platform/core/KPCharacterSet.h"
#include "platform/core/KPRange.h"

#include <QString>

// NSString(KXRanges). Ranges count UTF-16 code units; misuse raises the range exception.
namespace KUStringRanges {

// (0, location), or not found when the range starts at 0.
KPRange rangeBeforeRange(const QString& string, KPRange range);
// (end, length - end), or not found when the range ends at the end of the string.
KPRange rangeAfterRange(const QString& string, KPRange range);

// The first run of members of the set inside the range; options: backwards (4), anchored (8).
KPRange rangeOfCharactersFromSet(const QString& string, const KPCharacterSet& set, unsigned options, KPRange range);
KPRange rangeOfCharactersFromSet(const QString& string, const KPCharacterSet& set, unsigned options);
KPRange rangeOfCharactersFromSet(const QString& string, const KPCharacterSet& set);

} // namespace KUStringRanges
