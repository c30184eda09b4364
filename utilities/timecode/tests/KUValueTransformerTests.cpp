/*
 * Covers the formatting and parsing of byte sizes and speeds, and the value transformers looked up
 * by class name. A lookup gives a shared transformer object, whose forward and, where allowed,
 * reverse conversions are run over tables of inputs. An unsuitable input mostly gives an invalid
 * variant, but the port check answers false and the date transformer throws. The last test also
 * checks the ordered set that one of the transformers converts to and from a list.
 */
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPOrderedSet.h"
#include "platform/core/KPValue.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "utilities/text/KUStringFileSize.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "utilities/timecode/KUValueTransformers.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(KUStringFileSize, SizeAndSpeedTexts)
{
    struct Case
    {
        quint64 bytes;
        const char* text;
    };
    // Units go up by 1000 and KB is the smallest, so 500 bytes read as 0.5 KB. The unit is picked
    // before rounding: 999999 bytes are 999.999 KB, which one decimal turns into 1000.0 KB.
    const Case cases[] = {
        {0, "0.0 KB"},
        {500, "0.5 KB"},
        {1000, "1.0 KB"},
        {999999, "1000.0 KB"}, // rounded by the formatter, not moved to the next unit
        {1500000, "1.5 MB"},
        {std::numeric_limits<quint64>::max(), "18.4 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUStringFileSize::humanReadableFileSizeStringFromByteCount(c.bytes), QString::fromUtf8(c.text));
    EXPECT_EQ(KUStringFileSize::humanReadableCopySpeedStringFromBytesPerSecond(52428800), QStringLiteral("52.4 MB/s"));
}

TEST(KUStringFileSize, ReadingSpeedTexts)
{
    struct Case
    {
        const char* text;
        // The expected count. 0 stands both for a speed of zero and for a text that cannot be read
        // as a speed.
        quint64 bytes;
    };
    // The number is rounded to three decimals before it is multiplied: 1.2346 KB becomes 1.235,
    // thus 1235 bytes. A product too large for 64 bits stops at the maximum.
    const Case cases[] = {
        {"12.5 MB/s", 12500000},
        {"12.5 mb/s", 12500000}, // the unit is upper-cased
        {"1.5 GB/s", 1500000000},
        {"500 B/s", 500},
        {"1.2346 KB/s", 1235}, // three decimals of the unit
        {"52.4 MB/s ", 52400000},
        {"1.5 GB", 0}, // a size, not a speed
        {"3 XB/s", 0},
        {"1,5 MB/s", 1000000}, // a comma ends the number
        {"", 0},
        {"999999 YB/s", std::numeric_limits<quint64>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUStringFileSize::byteCountFromHumanReadableFileSizeString(QString::fromUtf8(c.text)), c.bytes)
            << c.text;
}

// Looks up the transformer and applies it. A name that is not found is recorded as a failure
// without ending the test, so the remaining cases still run. The fatal macros could not be used
// here, because they need a function that returns void.
QVariant transform(const char* name, const QVariant& value)
{
    const auto transformer = KUValueTransformer::valueTransformerForName(QString::fromLatin1(name));
    if (!transformer)
        ADD_FAILURE() << name << " not found";
    return transformer ? transformer->transformedValue(value) : QVariant();
}

TEST(KUValueTransformers, FoundByClassName)
{
    const QStringList names = {
        "KUByteCountToHumanReadableStringValueTransformer",
        "KUBytesPerSecondToHumanReadableStringValueTransformer",
        "KUTimeIntervalToHumanReadableStringValueTransformer",
        "KUDateToHumanReadableStringValueTransformer",
        "KUGreaterThanZeroValueTransformer",
        "KUGreaterThanOneValueTransformer",
        "KUGreaterThanTwoValueTransformer",
        "KULessThanZeroValueTransformer",
        "KULessThanOneValueTransformer",
        "KULessThanTwoValueTransformer",
        "KUIsValidPortNumberValueTransformer",
        "KUOrderedSetToArrayValueTransformer",
        "KUPlusMinusThreeDigitsFloat",
        "KUThreeDigitsFloat",
        "KUInteger",
        "KUPlusMinusInteger",
    };
    for (const QString& name : names) {
        const auto transformer = KUValueTransformer::valueTransformerForName(name);
        ASSERT_TRUE(transformer) << name.toStdString();
        EXPECT_EQ(transformer->className(), name);
        // A second lookup must give the same object, not a new one.
        EXPECT_EQ(KUValueTransformer::valueTransformerForName(name), transformer);
    }
    // A name is refused if its class is no transformer, if it is the transformer base itself, or
    // if it is unknown.
    EXPECT_FALSE(KUValueTransformer::valueTransformerForName(QStringLiteral("KUTimecode")));
    EXPECT_FALSE(KUValueTransformer::valueTransformerForName(QStringLiteral("KUValueTransformer")));
    EXPECT_FALSE(KUValueTransformer::valueTransformerForName(QStringLiteral("NoSuchTransformer")));
}

TEST(KUValueTransformers, Transforms)
{
    struct Case
    {
        const char* name;
        QVariant value;
        QVariant expected;
    };
    // An invalid variant, the expected answer when a transformer cannot use the input.
    const QVariant none;
    // The comparisons cut fractions toward zero first: -0.5 becomes 0 and is not below zero, and
    // 1.9 becomes 1 and is not above one. KUInteger rounds instead, so 2.6 gives 3. The port check
    // must look at all 64 bits: 65536 × 65536 + 2000 cut to 32 bits would be 2000, a number in
    // range.
    const Case cases[] = {
        {"KUByteCountToHumanReadableStringValueTransformer", qlonglong(1500000), QStringLiteral("1.5 MB")},
        {"KUByteCountToHumanReadableStringValueTransformer", QStringLiteral("1500000"), none},
        {"KUBytesPerSecondToHumanReadableStringValueTransformer", 52428800, QStringLiteral("52.4 MB/s")},
        {"KUTimeIntervalToHumanReadableStringValueTransformer", 0, QStringLiteral("0 sec")},
        {"KUTimeIntervalToHumanReadableStringValueTransformer", 2.26, QStringLiteral("2.3 sec")},
        {"KUTimeIntervalToHumanReadableStringValueTransformer", qlonglong(75), QStringLiteral("1:15 min")},
        {"KUTimeIntervalToHumanReadableStringValueTransformer", 3600.0f, QStringLiteral("1:00:00 h")},
        {"KUTimeIntervalToHumanReadableStringValueTransformer", QStringLiteral("75"), none},
        {"KUDateToHumanReadableStringValueTransformer", none, none},
        {"KUGreaterThanZeroValueTransformer", 1, true},
        {"KUGreaterThanZeroValueTransformer", 0.9, false},
        {"KUGreaterThanOneValueTransformer", 1.9, false}, // fractions are cut off
        {"KUGreaterThanOneValueTransformer", 2, true},
        {"KUGreaterThanTwoValueTransformer", 3, true},
        {"KUGreaterThanTwoValueTransformer", QStringLiteral("3"), none},
        {"KULessThanZeroValueTransformer", -1, true},
        {"KULessThanZeroValueTransformer", -0.5, false},
        {"KULessThanOneValueTransformer", 0.5, true},
        {"KULessThanOneValueTransformer", QStringLiteral("x"), none},
        {"KULessThanTwoValueTransformer", 1, true},
        {"KULessThanTwoValueTransformer", true, true},
        {"KUIsValidPortNumberValueTransformer", 1023, false},
        {"KUIsValidPortNumberValueTransformer", 1024, true},
        {"KUIsValidPortNumberValueTransformer", 65535, true},
        {"KUIsValidPortNumberValueTransformer", 65536, false},
        {"KUIsValidPortNumberValueTransformer", qlonglong(65536) * 65536 + 2000, false}, // the full value
        {"KUIsValidPortNumberValueTransformer", QStringLiteral("8080"), false},
        {"KUPlusMinusThreeDigitsFloat", 1.5, QStringLiteral("+1.500")},
        {"KUPlusMinusThreeDigitsFloat", -0.25, QStringLiteral("-0.250")},
        {"KUThreeDigitsFloat", 2, QStringLiteral("2.000")},
        {"KUInteger", 2.6, QStringLiteral("3")},
        {"KUPlusMinusInteger", 0, QStringLiteral("+0")},
        {"KUPlusMinusInteger", QStringLiteral("1"), none},
    };
    for (const auto& c : cases) {
        const QVariant result = transform(c.name, c.value);
        EXPECT_EQ(result, c.expected) << c.name << " of " << c.value.toString().toStdString();
        // Validity is compared on its own, so a missing result where one is due, or the reverse,
        // is reported as such.
        EXPECT_EQ(result.isValid(), c.expected.isValid()) << c.name;
    }
}

TEST(KUValueTransformers, ReverseTransformations)
{
    const auto plusMinus = KUValueTransformer::valueTransformerForName(QStringLiteral("KUPlusMinusThreeDigitsFloat"));
    ASSERT_TRUE(plusMinus);
    EXPECT_TRUE(plusMinus->allowsReverseTransformation());
    EXPECT_EQ(plusMinus->reverseTransformedValue(QStringLiteral("2.5")).toDouble(), 2.5);
    // The text is read at float precision, so the result is the float nearest to 0.1 widened to
    // double, which differs from the double 0.1. The 2.5 above is exact in both types.
    EXPECT_EQ(plusMinus->reverseTransformedValue(QStringLiteral("+0.1")).toDouble(), double(0.1f));
    // The reverse direction takes text only, and a number gives an invalid variant.
    EXPECT_FALSE(plusMinus->reverseTransformedValue(2.5).isValid());

    const auto bytes = KUValueTransformer::valueTransformerForName(
        QStringLiteral("KUByteCountToHumanReadableStringValueTransformer"));
    ASSERT_TRUE(bytes);
    // For a one-way transformer the flag is false and a reverse call throws instead of returning
    // an invalid variant.
    EXPECT_FALSE(bytes->allowsReverseTransformation());
    EXPECT_EQ(bytes->transformedValueClass(), QMetaType::fromType<QString>());
    EXPECT_THROW(bytes->reverseTransformedValue(QStringLiteral("1.5 MB")), KPException);
}

TEST(KUValueTransformers, DatesToTheirHumanReadableText)
{
    const auto dates = KUValueTransformer::valueTransformerForName(
        QStringLiteral("KUDateToHumanReadableStringValueTransformer"));
    ASSERT_TRUE(dates);
    EXPECT_FALSE(dates->allowsReverseTransformation());
    // The time is taken before the call, so the transformer may already see the next day.
    const QDateTime now = QDateTime::currentDateTime();
    const QString today = dates->transformedValue(now).toString();
    EXPECT_TRUE(today.startsWith(QStringLiteral("Today ")) || today.startsWith(QStringLiteral("Tomorrow ")))
        << today.toStdString(); // "Tomorrow" when midnight passes in between
    const QDateTime old(QDate(2013, 5, 8), QTime(10, 0));
    // The expected text comes from the date extension itself, so the test pins the delegation and
    // not the wording for old dates.
    EXPECT_EQ(dates->transformedValue(old), KUDateExtensions::humanReadableString(old));
    // A value of the wrong kind throws, and the null object counts as one. An invalid variant does
    // not: the table in the test above expects it to give an invalid variant back.
    for (const QVariant& wrong : {QVariant(QStringLiteral("2013-05-08")), QVariant(1.0), kpNull()}) {
        try {
            dates->transformedValue(wrong);
            // Records the failure and goes on with the next value.
            ADD_FAILURE() << "no exception for " << wrong.typeName();
        } catch (const KPException& e) {
            EXPECT_EQ(e.name(), KPInvalidArgumentException);
            EXPECT_EQ(e.reason(), QStringLiteral("Value is not of kind NSDate"));
        }
    }
}

} // namespace

TEST(KUValueTransformers, OrderedSetsAndArrays)
{
    const auto transformer = KUValueTransformer::valueTransformerForName("KUOrderedSetToArrayValueTransformer");
    ASSERT_TRUE(transformer);
    EXPECT_TRUE(transformer->allowsReverseTransformation());
    EXPECT_EQ(transformer->transformedValueClass(), QMetaType::fromType<QVariantList>());

    // Back from an array: order kept, later duplicates dropped.
    const QVariant set = transformer->reverseTransformedValue(QVariantList{"b", "a", "b", 3, "a"});
    ASSERT_EQ(set.metaType(), QMetaType::fromType<KPOrderedSet>());
    EXPECT_EQ(set.value<KPOrderedSet>().array(), (QVariantList{"b", "a", 3}));
    EXPECT_EQ(transformer->transformedValue(set), QVariant(QVariantList{"b", "a", 3}));
    // Each direction accepts only its own input type: forward needs an ordered set, so even a list
    // is refused, and reverse needs a list.
    EXPECT_FALSE(transformer->transformedValue(QVariantList{"a"}).isValid());
    EXPECT_FALSE(transformer->reverseTransformedValue(QStringLiteral("a")).isValid());

    // Used as a list of keys in the order of use: a hit moves the key to the end.
    KPOrderedSet keys(QVariantList{"x", "y", "z"});
    // append refuses a member that is already there, so moving a key to the end takes a remove and
    // then an append: x y z becomes x z, then x z y.
    EXPECT_FALSE(keys.append("y"));
    EXPECT_TRUE(keys.remove("y"));
    // The second remove finds nothing and returns false.
    EXPECT_FALSE(keys.remove("y"));
    EXPECT_TRUE(keys.append("y"));
    EXPECT_EQ(keys.array(), (QVariantList{"x", "z", "y"}));
    EXPECT_EQ(keys.indexOf("z"), 1);
}
