#pragma once

#include <QString>

// The platform's string-comparison option bits.
enum KPStringCompareOption : unsigned {
    KPCaseInsensitiveSearch = 1,
    KPLiteralSearch = 2,
    KPBackwardsSearch = 4,
    KPAnchoredSearch = 8,
    KPNumericSearch = 64,
    KPDiacriticInsensitiveSearch = 128,
    KPWidthInsensitiveSearch = 256,
    KPForcedOrderingSearch = 512,
};

enum KPComparisonResult : int {
    KPOrderedAscending = -1,
    KPOrderedSame = 0,
    KPOrderedDescending = 1,
};

// Ordering of names as a person reads them (frames of a sequence, clips, folders):
// case-insensitive, width-insensitive, digit runs by value, remaining ties by code units.
inline constexpr unsigned KPSequenceCompareOptions =
    KPCaseInsensitiveSearch | KPNumericSearch | KPWidthInsensitiveSearch | KPForcedOrderingSearch; // 833
// Case-insensitive with digit runs by value; strings differing only in case are the same.
inline constexpr unsigned KPCaseInsensitiveNumericCompareOptions = KPCaseInsensitiveSearch | KPNumericSearch; // 65
// Digit runs by value, case-sensitive, every remaining tie broken by code units (file sequences).
inline constexpr unsigned KPNumericForcedOrderingCompareOptions = KPNumericSearch | KPForcedOrderingSearch; // 576

// Compares two strings under the option bits. Without the literal bit, canonically equivalent
// forms (composed and decomposed accents) compare alike. Digit runs under the numeric bit are
// compared by value (Clip 9 before Clip 10); with forced ordering, strings that compare the same
// otherwise are ordered by their UTF-16 code units, so only identical strings are the same.
KPComparisonResult kpCompareStrings(const QString& a, const QString& b, unsigned options);

// The number of leading code units of a that match b under the case and width bits.
qsizetype kpCommonPrefixLength(const QString& a, const QString& b, unsigned options);

// True when the two code units match under the case and width bits.
bool kpUnitsMatch(QChar a, QChar b, unsigned options);
