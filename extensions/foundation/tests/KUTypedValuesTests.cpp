/*
 * Pins down how typed getters read a loosely typed settings map, and how the matching setters
 * store their values. The first test feeds values of mixed types to the number, flag and text
 * getters and checks each fallback. The second writes sizes, points, index sets and scalars, looks
 * at the stored form where it matters, and reads them back, all in one map, so later checks depend
 * on keys set earlier.
 */
#include "extensions/foundation/KUTypedValues.h"

#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QVariantList>
#include <gtest/gtest.h>
#include <limits>

using namespace KUTypedValues;

namespace {

TEST(KUTypedValues, IntegerAndFlagFallbacks)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    const QVariantMap settings{
        {"digits", QStringLiteral("12")},
        {"letters", QStringLiteral("abc")},
        {"date", QDateTime::currentDateTime()},
        {"number", 5},
        {"real", 2.75},
        {"one", QStringLiteral("1")},
        {"flag", true},
        {"null", kpNull()},
    };
    // Two fallbacks are kept apart. A missing key, a null or a date gives the largest 64-bit
    // integer, while text without a number gives 0. A real is cut, not rounded, so 2.75 reads as
    // 2.
    const std::pair<const char*, qint64> integers[] = {
        {"missing", largest}, {"digits", 12}, {"letters", 0}, {"date", largest},
        {"number", 5},        {"real", 2},    {"null", largest},
    };
    for (const auto& [key, value] : integers) {
        EXPECT_EQ(integerForKey(settings, key), value) << key;
        EXPECT_EQ(longForKey(settings, key), value) << key;
    }
    EXPECT_TRUE(boolForKey(settings, "one"));
    EXPECT_TRUE(boolForKey(settings, "flag"));
    EXPECT_FALSE(boolForKey(settings, "missing"));
    EXPECT_FALSE(boolForKey(settings, "letters"));

    EXPECT_EQ(numberForKey(settings, "digits"), QVariant(12.0));
    // An unconvertible value gives an invalid QVariant here, not the large integer that
    // integerForKey returns for the same date.
    EXPECT_FALSE(numberForKey(settings, "date").isValid());
    EXPECT_EQ(stringForKey(settings, "number"), "5");
    EXPECT_EQ(stringForKey(settings, "letters"), "abc");
    EXPECT_EQ(stringForKey(settings, "missing"), std::nullopt);
}

TEST(KUTypedValues, RoundTrips)
{
    QVariantMap settings;
    setNSSize(settings, QSizeF(640, 480), "size");
    EXPECT_EQ(settings.value("size"), QStringLiteral("{640, 480}"));
    EXPECT_EQ(NSSizeForKey(settings, "size"), QSizeF(640, 480));
    EXPECT_EQ(NSSizeForKey(settings, "missing"), QSizeF(0, 0));
    setCGSize(settings, QSizeF(0.5, -2), "cg");
    EXPECT_EQ(settings.value("cg"), QStringLiteral("{0.5, -2}"));
    EXPECT_EQ(CGSizeForKey(settings, "cg"), QSizeF(0.5, -2));
    setNSPoint(settings, QPointF(10, 20.25), "point");
    EXPECT_EQ(NSPointForKey(settings, "point"), QPointF(10, 20.25));
    settings.insert("broken", QStringLiteral("{wide}"));
    // Text that does not parse as a point reads the same as a missing one would for a size: zero
    // in both coordinates.
    EXPECT_EQ(NSPointForKey(settings, "broken"), QPointF(0, 0));

    setIndexSet(settings, {9, 2, 5}, "rows");
    EXPECT_EQ(settings.value("rows").toList().size(), 3);
    // The set was given as 9, 2, 5, but the stored list is ascending, so 2 comes first.
    EXPECT_EQ(settings.value("rows").toList().first().toULongLong(), 2u);
    EXPECT_EQ(indexSetForKey(settings, "rows"), KUIndexSet({2, 5, 9}));
    EXPECT_EQ(indexSetForKey(settings, "size"), std::nullopt);
    settings.insert("mixed", QVariantList{3, QStringLiteral("x"), -1, 7});
    // Entries that cannot be an index, here the text and the negative number, are dropped one by
    // one without rejecting the whole list.
    EXPECT_EQ(indexSetForKey(settings, "mixed"), KUIndexSet({3, 7}));

    setBOOL(settings, true, "flag");
    setInteger(settings, -4, "integer");
    EXPECT_TRUE(boolForKey(settings, "flag"));
    EXPECT_EQ(integerForKey(settings, "integer"), -4);

    QVariantMap other{{"source", 1}};
    setObjectFromDictionary(settings, other, "source", "integer");
    // The source has no "absent" key, so the copy must leave the existing "flag" as it was and not
    // remove it.
    setObjectFromDictionary(settings, other, "absent", "flag");
    EXPECT_EQ(integerForKey(settings, "integer"), 1);
    EXPECT_TRUE(boolForKey(settings, "flag"));
}

} // namespace
