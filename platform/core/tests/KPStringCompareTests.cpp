/*
 * Checks string comparison under sets of options that decide whether case, digit runs, character
 * width and composed accents matter. Single pairs fix the result for each set, then a sort uses
 * the sequence options as its ordering, and the last test measures common prefixes with and
 * without case.
 */
#include "platform/core/KPStringCompare.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct CompareCase
{
    QString a;
    QString b;
    unsigned options;
    KPComparisonResult expected;
};

TEST(KPStringCompare, OptionSets)
{
    const QString fullA = QString(QChar(0xFF21)); // FULLWIDTH LATIN CAPITAL LETTER A
    // The same word with a precomposed é and with e plus a combining accent. The case-insensitive
    // row calls them equal, the literal row compares the code units and does not.
    const QString nfc = QStringLiteral("Caf\u00E9");
    const QString nfd = QStringLiteral("Cafe\u0301");
    // Numeric sets compare digit runs by value, so "a2" comes before "A10", while options 0 put
    // "10" before "9". The sequence set still orders strings that differ just in case or leading
    // zeros, where the case-insensitive numeric set calls them the same. The longest digit runs
    // exceed 64 bits, so they cannot be compared through a qint64.
    const CompareCase cases[] = {
        {"a2", "A10", KPSequenceCompareOptions, KPOrderedAscending},
        {"Clip 9", "Clip 10", KPSequenceCompareOptions, KPOrderedAscending},
        {"A", "a", KPSequenceCompareOptions, KPOrderedAscending},
        {"a", "A", KPSequenceCompareOptions, KPOrderedDescending},
        {"a", "a", KPSequenceCompareOptions, KPOrderedSame},
        {"a01", "a1", KPSequenceCompareOptions, KPOrderedAscending},
        {"frame_0009.dpx", "frame_0010.dpx", KPSequenceCompareOptions, KPOrderedAscending},
        {"x" + fullA, "xb", KPSequenceCompareOptions, KPOrderedAscending},
        {fullA, "A", KPCaseInsensitiveNumericCompareOptions | KPWidthInsensitiveSearch, KPOrderedSame},
        {"a", "A", KPCaseInsensitiveNumericCompareOptions, KPOrderedSame},
        {"a01", "a1", KPCaseInsensitiveNumericCompareOptions, KPOrderedSame},
        {"abc", "ab", KPCaseInsensitiveNumericCompareOptions, KPOrderedDescending},
        {"B", "a", KPNumericForcedOrderingCompareOptions, KPOrderedAscending},
        {"A100", "A20", KPNumericForcedOrderingCompareOptions, KPOrderedDescending},
        {"99999999999999999999999", "100000000000000000000000", KPNumericSearch, KPOrderedAscending},
        {nfc, nfd, KPCaseInsensitiveSearch, KPOrderedSame},
        {nfc, nfd, KPLiteralSearch, KPOrderedDescending},
        {"10", "9", 0, KPOrderedAscending},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(kpCompareStrings(c.a, c.b, c.options), c.expected) << qPrintable(c.a) << " vs " << qPrintable(c.b);
}

TEST(KPStringCompare, SequenceSortIsTotal)
{
    QStringList names{"Clip 10", "clip 2", "Clip 2", "Clip 1", "clip 02", "Clip"};
    // std::sort needs a strict ordering, so equal strings must give false in both directions.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return kpCompareStrings(a, b, KPSequenceCompareOptions) == KPOrderedAscending;
    });
    // The three spellings of clip 2 have one fixed order, which makes the result independent of
    // the input order.
    EXPECT_EQ(names, QStringList({"Clip", "Clip 1", "Clip 2", "clip 02", "clip 2", "Clip 10"}));
}

TEST(KPStringCompare, CommonPrefix)
{
    EXPECT_EQ(kpCommonPrefixLength("ClipA", "clipB", KPCaseInsensitiveSearch), 4);
    EXPECT_EQ(kpCommonPrefixLength("ClipA", "clipB", 0), 0);
    EXPECT_EQ(kpCommonPrefixLength("ab", "abc", 0), 2);
}

} // namespace
