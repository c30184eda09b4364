/*
 * Runs the shutter time formatter and the ASA transformer in both directions over small tables of
 * values and texts. Reading and writing are checked separately and then, for a third of a second,
 * as a round trip. Both conversions must tell a missing or unreadable value from a real number, so
 * the refused inputs matter as much as the accepted ones.
 */
#include "app/info/KXAsaToStringTransformer.h"
#include "app/info/KXShutterNumberFormatter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KXShutterNumberFormatter, TextsOfShutterTimes)
{
    const KXShutterNumberFormatter formatter;
    // A half and two seconds are written in seconds with one decimal, a third and shorter as one
    // over a whole number: 1 / 0.0166 is about 60.24, which rounds to 60.
    const struct
    {
        QVariant seconds;
        const char* text;
    } cases[] = {
        {0.02, "1/50"}, {1.0 / 3.0, "1/3"}, {0.5, "0.5 s"},   {2, "2.0 s"},
        {0.0, ""},      {QVariant(), ""},   {0.0166, "1/60"}, // the nearest whole denominator
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter.stringForObjectValue(c.seconds), QString::fromLatin1(c.text)) << c.text;
}

TEST(KXShutterNumberFormatter, ReadsFractionsAndSecondsRefusesTheRest)
{
    const KXShutterNumberFormatter formatter;
    const struct
    {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1/50", 0.02},        {"1/3", 1.0 / 3.0},    {"0.5 s", 0.5},     {"2.0 s", 2.0},        {"2", 2.0},
        {"1/x", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"1/0", std::nullopt}, {"-1/50", std::nullopt},
    };
    for (const auto& c : cases) {
        // A text that does not convert to a number, so an accepted input that left it unset would
        // read as 0 and miss the expected value.
        QVariant value = QStringLiteral("untouched");
        const bool accepted = formatter.getObjectValue(&value, QString::fromLatin1(c.text));
        EXPECT_EQ(accepted, c.seconds.has_value()) << c.text;
        if (c.seconds) {
            EXPECT_NEAR(value.toDouble(), *c.seconds, 1e-9) << c.text;
        }
    }
    // Round trip of a third of a second.
    QVariant third;
    ASSERT_TRUE(formatter.getObjectValue(&third, QStringLiteral("1/3")));
    EXPECT_EQ(formatter.stringForObjectValue(third), QStringLiteral("1/3"));
    // Partial validation cannot be turned on.
    KXShutterNumberFormatter changed;
    changed.setPartialStringValidationEnabled(true);
    EXPECT_FALSE(changed.isPartialStringValidationEnabled());
}

TEST(KXAsaToStringTransformer, BothWaysAndByName)
{
    // Looked up by name rather than constructed, which also proves that the transformer is
    // registered.
    const auto transformer = KUValueTransformer::valueTransformerForName(QStringLiteral("KXAsaToStringTransformer"));
    ASSERT_TRUE(transformer);
    EXPECT_TRUE(transformer->allowsReverseTransformation());
    EXPECT_EQ(transformer->transformedValue(QVariant()).toString(), QStringLiteral("No Value"));
    EXPECT_EQ(transformer->transformedValue(qlonglong(800)).toString(), QStringLiteral("800"));
    EXPECT_FALSE(transformer->reverseTransformedValue(QStringLiteral("No Value")).isValid());
    EXPECT_EQ(transformer->reverseTransformedValue(QStringLiteral("400")).toLongLong(), 400);
    // The leading number is read and the text after it ignored.
    EXPECT_EQ(transformer->reverseTransformedValue(QStringLiteral("400 ISO")).toLongLong(), 400);
    const QVariant notText = transformer->reverseTransformedValue(3.5);
    EXPECT_TRUE(notText.isValid());
    // Input that is not text gives a valid 0, unlike "No Value", which gives an invalid variant.
    EXPECT_EQ(notText.toLongLong(), 0);
}
