/*
 * Checks the helpers for counting fraction digits and for storing byte counts, then that number
 * texts keep their decimal point under a German locale. The last check needs a process of its own,
 * since the locale comes from the environment: the test starts the child function and compares
 * what it prints.
 */
#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

TEST(KUNumberExtensions, NumberOfFractionDigits)
{
    // Digits are counted in the short decimal text of the number: 23.976 has 3, and the float 0.1f
    // has 1 in spite of its inexact binary value.
    const std::pair<QVariant, quint64> cases[] = {
        {2.5, 1},   {23.976, 3}, {24.0, 0}, {qlonglong(24), 0}, {1e-05, 5}, {1.5e-07, 5},     {0.1, 1},
        {100.0, 0}, {-0.25, 2},  {0.1f, 1}, {true, 0},          {1e+16, 0}, {29.97002997, 8},
    };
    for (const auto& [number, digits] : cases)
        EXPECT_EQ(KUNumberExtensions::numberOfFractionDigits(number), digits)
            << kpDescription(number).toStdString();
}

TEST(KUNumberExtensions, ByteCounts)
{
    // 2^63 + 1 is too large for a signed 64-bit integer. It is carried as a negative LongLong with
    // the same bits and comes back unchanged.
    const quint64 big = (quint64(1) << 63) + 1;
    const QVariant number = KUNumberExtensions::numberWithByteCount(big);
    EXPECT_EQ(number.typeId(), QMetaType::LongLong);
    EXPECT_LT(number.toLongLong(), 0);
    EXPECT_EQ(KUNumberExtensions::byteCountValue(number), big);
    EXPECT_EQ(KUNumberExtensions::byteCountValue(KUNumberExtensions::numberWithByteCount(4096)), 4096u);
}

KORVANE_TEST_CHILD(NumberTextsInTheUserLocale)
{
    // The decimal point of the C library shows that the user's locale is in force.
    std::printf("%s|%s|%s|%llu|%s", std::localeconv()->decimal_point,
                qPrintable(kpFormat("%.1f %@", 1.54, "MB")), qPrintable(kpNumberText(1.5)),
                KUNumberExtensions::numberOfFractionDigits(2.5), qPrintable(kpFormat("%@ %g", 0.25, 1e-5)));
    return 0;
}

TEST(KUNumberExtensions, NumberTextsIgnoreAGermanLocale)
{
    // Without the locale the child would print a point first and fail for a reason that has
    // nothing to do with the helpers.
    if (!korvaneLocaleAvailable("de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (locale-gen de_DE.UTF-8)";
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    // The name has to match the one given to KORVANE_TEST_CHILD.
    const KorvaneChildResult result = korvaneRunTestChild("NumberTextsInTheUserLocale", {}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    // The comma in front proves that the German locale is active; the other fields still use a
    // point.
    EXPECT_EQ(result.output, QByteArray(",|1.5 MB|1.5|1|0.25 1e-05"));
}

} // namespace
