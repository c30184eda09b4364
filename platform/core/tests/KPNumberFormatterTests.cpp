/*
 * Checks number formatting and parsing in both directions: digits, grouping, prefixes and special
 * symbols on the way out, strict or lenient reading on the way in. Values travel as QVariant,
 * where an invalid one stands for no value. The return value of getObjectValue tells whether the
 * text was understood, which is separate from whether it yielded a value. The last test runs dates
 * through the same base interface.
 */
#include "platform/core/KPNumberFormatter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace {

// Shared setup for the formatting and the parsing test, so both work on the same shape of text,
// such as "f/5,600.0 K". Only the positive prefix and suffix are set.
KPNumberFormatter twoDigitsGrouped()
{
    KPNumberFormatter formatter;
    formatter.setMinimumFractionDigits(1);
    formatter.setMaximumFractionDigits(2);
    formatter.setUsesGroupingSeparator(true);
    formatter.setPositivePrefix(QStringLiteral("f/"));
    formatter.setPositiveSuffix(QStringLiteral(" K"));
    return formatter;
}

} // namespace

TEST(KPNumberFormatter, FormatsInTheCLocaleWithDigitsGroupingPrefixAndSuffix)
{
    const KPNumberFormatter formatter = twoDigitsGrouped();
    // 1234567.125 lies exactly half way and goes to the even digit, .12. -1.5 gets neither prefix
    // nor suffix, as those belong to positive numbers. -0.001 rounds to zero, loses its sign and
    // is then dressed as a positive number. A numeric string is formatted like a number, while
    // "abc" and an invalid value give empty text.
    const struct
    {
        QVariant value;
        const char* text;
    } cases[] = {
        {5600.0, "f/5,600.0 K"},
        {1234567.125, "f/1,234,567.12 K"},
        {2.346, "f/2.35 K"},
        {0.0, "f/0.0 K"},
        {-1.5, "-1.5"},
        {-0.001, "f/0.0 K"},
        {qlonglong(12), "f/12.0 K"},
        {QStringLiteral("3.25"), "f/3.25 K"},
        {QStringLiteral("abc"), ""},
        {QVariant(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter.stringForObjectValue(c.value), QString::fromUtf8(c.text)) << c.value.toString().toStdString();
}

TEST(KPNumberFormatter, NilAndZeroSymbolsAndSeparators)
{
    KPNumberFormatter formatter;
    formatter.setNilSymbol(QStringLiteral("—"));
    formatter.setZeroSymbol(QStringLiteral("none"));
    formatter.setDecimalSeparator(QStringLiteral(","));
    formatter.setMaximumFractionDigits(3);
    EXPECT_EQ(formatter.stringForObjectValue(QVariant()), QStringLiteral("—"));
    EXPECT_EQ(formatter.stringForObjectValue(0.0), QStringLiteral("none"));
    EXPECT_EQ(formatter.stringForObjectValue(1.5), QStringLiteral("1,5"));
    // Starts as 7 so that each successful read visibly replaces it.
    QVariant value = 7;
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("none")));
    EXPECT_EQ(value.toDouble(), 0.0);
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("—")));
    // Reading the nil symbol succeeds but leaves an invalid QVariant, which is how no value
    // differs from the 0 that the zero symbol gives.
    EXPECT_FALSE(value.isValid());
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("2,25")));
    EXPECT_DOUBLE_EQ(value.toDouble(), 2.25);
    // An empty zero symbol shows 0 as no text; a null one shows the number.
    formatter.setZeroSymbol(QStringLiteral(""));
    EXPECT_EQ(formatter.stringForObjectValue(0.0), QString());
    formatter.setZeroSymbol(QString());
    EXPECT_EQ(formatter.stringForObjectValue(0.0), QStringLiteral("0"));
}

TEST(KPNumberFormatter, ReadsStrictlyOrLeniently)
{
    KPNumberFormatter strict = twoDigitsGrouped();
    strict.setMinimum(0.0);
    // Copied after the minimum is set, so the two formatters differ in leniency alone.
    KPNumberFormatter lenient = strict;
    lenient.setLenient(true);
    // Lenient reading forgives a missing prefix and suffix and surrounding spaces. It does not
    // forgive two decimal points, text without digits or a leading grouping separator. The minimum
    // of 0 holds in both modes, so -3 is refused even by the lenient one.
    const struct
    {
        const char* text;
        std::optional<double> strictValue;
        std::optional<double> lenientValue;
    } cases[] = {
        {"f/5,600.0 K", 5600.0, 5600.0},         {"5600", std::nullopt, 5600.0},
        {" f/2.5 K ", std::nullopt, 2.5},        {"f/1.2.3 K", std::nullopt, std::nullopt},
        {"f/abc K", std::nullopt, std::nullopt}, {"-3", std::nullopt, std::nullopt}, // below the minimum
        {"f/ K", std::nullopt, std::nullopt},    {",5", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strict.numberFromString(QString::fromUtf8(c.text)), c.strictValue) << c.text;
        EXPECT_EQ(lenient.numberFromString(QString::fromUtf8(c.text)), c.lenientValue) << c.text;
    }
    QVariant value = 1;
    EXPECT_FALSE(strict.getObjectValue(&value, QStringLiteral("x")));
    // A failed read leaves the caller's value as it was.
    EXPECT_EQ(value.toInt(), 1);
    // Empty text is a successful read of no value, not a failure: the result is true and the 1 is
    // replaced by an invalid QVariant.
    EXPECT_TRUE(strict.getObjectValue(&value, QString()));
    EXPECT_FALSE(value.isValid());
}

TEST(KPNumberFormatter, FractionDigitLimitsKeepEachOther)
{
    KPNumberFormatter formatter;
    formatter.setMaximumFractionDigits(1);
    formatter.setMinimumFractionDigits(3);
    // The limit set last wins and pulls the other along. A minimum of 3 raises the maximum from 1
    // to 3; a maximum of 2 then lowers the minimum from 3 to 2, so 1.0 shows two digits.
    EXPECT_EQ(formatter.maximumFractionDigits(), 3);
    formatter.setMaximumFractionDigits(2);
    EXPECT_EQ(formatter.minimumFractionDigits(), 2);
    EXPECT_EQ(formatter.stringForObjectValue(1.0), QStringLiteral("1.00"));
}

TEST(KPDateValueFormatter, DatesThroughTheFormatterInterface)
{
    // A fixed UTC zone keeps the expected text the same on machines set to other time zones.
    const KPDateValueFormatter formatter(KPDateFormatter(QStringLiteral("yyyy-MM-dd HH:mm"), QString(), QTimeZone::utc()));
    // Called through the base class so that the test covers the virtual functions generic callers
    // use.
    const KPFormatter& any = formatter;
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6), QTimeZone::utc());
    EXPECT_EQ(any.stringForObjectValue(date), QStringLiteral("2026-03-04 05:06"));
    // A value that is not a date gives empty text; the number is not read as a timestamp.
    EXPECT_EQ(any.stringForObjectValue(42), QString());
    QVariant value;
    ASSERT_TRUE(any.getObjectValue(&value, QStringLiteral("2026-03-04 05:06")));
    EXPECT_EQ(value.toDateTime(), date);
    EXPECT_FALSE(any.getObjectValue(&value, QStringLiteral("March")));
}
