/*
 * Exercises a scanner that moves through a string from left to right, and free functions that read
 * a number from the front of a string. A successful scan moves the location on and a failed one
 * leaves it, so the order of the calls within a test matters.
 */
#include "platform/core/KPScanner.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(KPScanner, StringsSkipWhitespaceAndIgnoreCase)
{
    KPScanner scanner("  clip 3 rest");
    QString read;
    EXPECT_TRUE(scanner.scanString("Clip", &read));
    // The text handed back is the source's spelling, not the "Clip" that was searched for.
    EXPECT_EQ(read, "clip");
    qint64 n = 0;
    EXPECT_TRUE(scanner.scanLongLong(&n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(scanner.scanString("x"));
    // Two spaces, "clip", a space and the digit make 8. The failed scan for "x" has not even moved
    // past the next space.
    EXPECT_EQ(scanner.scanLocation(), 8);
    // A stop string that never comes is no failure: the scan takes the rest.
    EXPECT_TRUE(scanner.scanUpToString("zz", &read));
    EXPECT_EQ(read, "rest");
    EXPECT_TRUE(scanner.isAtEnd());

    KPScanner sensitive("Clip");
    sensitive.setCaseSensitive(true);
    EXPECT_FALSE(sensitive.scanString("clip"));
}

TEST(KPScanner, UpToStopsAndSets)
{
    KPScanner scanner("(a b) c");
    scanner.setCharactersToBeSkipped(std::nullopt);
    QString read;
    // The location is already at the stop string, and reading nothing counts as failure.
    EXPECT_FALSE(scanner.scanUpToString("("));
    EXPECT_TRUE(scanner.scanString("("));
    EXPECT_TRUE(scanner.scanUpToString(")", &read));
    EXPECT_EQ(read, "a b");
    EXPECT_TRUE(scanner.scanCharactersFromSet(KPCharacterSet::characterSetWithCharactersInString(") "), &read));
    EXPECT_EQ(read, ") ");
    EXPECT_TRUE(scanner.scanUpToCharactersFromSet(KPCharacterSet::whitespaceCharacterSet(), &read));
    EXPECT_EQ(read, "c");
}

struct NumberCase
{
    const char* text;
    qint64 longValue;
    int intValue;
    double doubleValue;
};

TEST(KPScanner, LeadingNumbers)
{
    // Integer reads stop at the first character that cannot continue them, so "2.5e2x" is 2 as an
    // integer but 250 as a double. Values out of range clamp to the nearest limit of the type
    // asked for.
    const NumberCase cases[] = {
        {"12", 12, 12, 12.0},
        {"  -7abc", -7, -7, -7.0},
        {"+3", 3, 3, 3.0},
        {"abc", 0, 0, 0.0},
        {"", 0, 0, 0.0},
        {"2.5e2x", 2, 2, 250.0},
        {".5", 0, 0, 0.5},
        {"99999999999999999999", std::numeric_limits<qint64>::max(), std::numeric_limits<int>::max(), 1e20},
        {"-99999999999999999999", std::numeric_limits<qint64>::min(), std::numeric_limits<int>::min(), -1e20},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), std::numeric_limits<int>::min(),
         -9223372036854775808.0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(kpLongLongValue(c.text), c.longValue) << c.text;
        EXPECT_EQ(kpIntValue(c.text), c.intValue) << c.text;
        EXPECT_DOUBLE_EQ(kpDoubleValue(c.text), c.doubleValue) << c.text;
    }
    EXPECT_EQ(kpSaturatingInteger(2.9), 2);
    EXPECT_EQ(kpSaturatingInteger(-2.9), -2);
    EXPECT_EQ(kpSaturatingInteger(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(kpSaturatingInteger(std::nan("")), 0);
    // A sign must touch its digits, and the failure leaves the location before the sign.
    KPScanner failing("- 5");
    EXPECT_FALSE(failing.scanLongLong());
    EXPECT_EQ(failing.scanLocation(), 0);
}

} // namespace
