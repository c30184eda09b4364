// The tape views' transformers as tables of inputs and answers, LTO-6 to LTO-8 included.
#include "app/wizards/KXTapeValueTransformers.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(KXTapeValueTransformers, TypeTextsBothWaysAndTheRegisteredNames)
{
    // Looked up by its registered name instead of being constructed, so a missing registration
    // fails here before the tables are run.
    const KPValueTransformerRef transformer =
        KPValueTransformer::valueTransformerForName(QStringLiteral("KXTapeSetTypeValueTransformer"));
    ASSERT_TRUE(transformer);
    ASSERT_TRUE(transformer->allowsReverseTransformation());
    // Whole numbers are accepted as int and as qint64. A type beyond 8 and a text, even one made
    // of digits such as "3", both give an invalid variant, not "Unknown".
    const struct
    {
        QVariant type;
        QVariant text;
    } forward[] = {{0, QStringLiteral("Unknown")},       {1, QStringLiteral("LTO 1")}, {5, QStringLiteral("LTO 5")},
                   {qint64(6), QStringLiteral("LTO 6")}, {8, QStringLiteral("LTO 8")}, {9, QVariant()},
                   {QStringLiteral("3"), QVariant()}};
    for (const auto& test : forward)
        EXPECT_EQ(transformer->transformedValue(test.type), test.text) << qPrintable(test.type.toString());
    // Text that names no known type, such as "LTO 9" or "abc", goes back to 0, whose forward text
    // is "Unknown". A value that is not text gives an invalid variant instead, so the two kinds of
    // bad input stay distinguishable.
    const struct
    {
        QVariant text;
        QVariant type;
    } reverse[] = {{QStringLiteral("LTO 3"), qint64(3)},
                   {QStringLiteral("LTO 7"), qint64(7)},
                   {QStringLiteral("LTO 9"), qint64(0)},
                   {QStringLiteral("abc"), qint64(0)},
                   {3, QVariant()}};
    for (const auto& test : reverse)
        EXPECT_EQ(transformer->reverseTransformedValue(test.text), test.type) << qPrintable(test.text.toString());
    for (const char* name : {"KXTapeSetTypeImageValueTransformer", "KXTapeTypeImageValueTransformer",
                             "KXTapeImageValueTransformer", "KXFillLevelValueTransformer"})
        EXPECT_TRUE(KPValueTransformer::valueTransformerForName(QString::fromLatin1(name))) << name;
}

TEST(KXTapeValueTransformers, ImagesOfTypesTapesAndSets)
{
    // The answers differ by what is asked. For types 0, 6 and 8 the two type transformers name no
    // image, while a tape or set object of that type falls back to LTOunknown.png. For types 1, 2
    // and 9 even the object gets an empty name.
    const struct
    {
        qint64 type;
        const char* setImage;
        const char* tapeImage;
        const char* objectTapeImage;
        const char* objectSetImage;
    } cases[] = {
        {0, "", "", "LTOunknown.png", "LTOunknown.png"},
        {1, "", "", "", ""},
        {2, "", "", "", ""},
        {3, "LTO3set.png", "LTO3.png", "LTO3.png", "LTO3set.png"},
        {5, "LTO5set.png", "LTO5.png", "LTO5.png", "LTO5set.png"},
        {6, "", "", "LTOunknown.png", "LTOunknown.png"},
        {8, "", "", "LTOunknown.png", "LTOunknown.png"},
        {9, "", "", "", ""},
    };
    KXLibraryFixture library;
    for (const auto& test : cases) {
        EXPECT_EQ(KXTapeSetTypeImageValueTransformer::imageNameForValue(test.type), QString::fromLatin1(test.setImage));
        EXPECT_EQ(KXTapeTypeImageValueTransformer::imageNameForValue(test.type), QString::fromLatin1(test.tapeImage));
        auto tape = library.insert<KXTape>(QStringLiteral("Tape"));
        tape->setType(test.type);
        EXPECT_EQ(KXTapeImageValueTransformer::imageNameForValue(kpObjectValue(tape)), QString::fromLatin1(test.objectTapeImage))
            << test.type;
        // The set is given no type of its own; it takes it from the tape just added. A tape of
        // type 5 alone therefore makes the set answer LTO5set.png.
        auto set = library.insert<KXTapeSet>(QStringLiteral("TapeSet"));
        set->addTapesObject(tape);
        EXPECT_EQ(KXTapeImageValueTransformer::imageNameForValue(kpObjectValue(set)), QString::fromLatin1(test.objectSetImage))
            << test.type;
    }
    // A set without tapes has no type.
    auto empty = library.insert<KXTapeSet>(QStringLiteral("TapeSet"));
    EXPECT_EQ(KXTapeImageValueTransformer::imageNameForValue(kpObjectValue(empty)), QStringLiteral("LTOunknown.png"));
    // Goes past the name to the picture itself, so it also fails when LTOunknown.png cannot be
    // loaded. The two lines below expect an invalid variant for a value that is no tape or set and
    // for a type without an image.
    EXPECT_FALSE(KXTapeImageValueTransformer().transformedValue(kpObjectValue(empty)).value<QImage>().isNull());
    EXPECT_FALSE(KXTapeImageValueTransformer().transformedValue(QStringLiteral("tape")).isValid());
    EXPECT_FALSE(KXTapeTypeImageValueTransformer().transformedValue(1).isValid());
}

TEST(KXTapeValueTransformers, FillLevelsInTenthsAndTheNewGenerationsCapacities)
{
    // Levels are cut down to whole tenths, so 0.15 gives 1 and 0.99 gives 9, but a small level
    // above zero still counts as one tenth: 0.05 gives 1, not 0. There is no cap at full either,
    // as 1.2 gives 12.
    const struct
    {
        double level;
        quint64 tenths;
    } cases[] = {{0, 0}, {0.05, 1}, {0.15, 1}, {0.99, 9}, {1.0, 10}, {1.2, 12}};
    const KXFillLevelValueTransformer transformer;
    for (const auto& test : cases)
        EXPECT_EQ(transformer.transformedValue(test.level), QVariant(test.tenths)) << test.level;
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("full")).isValid());
    EXPECT_EQ(KXTape::capacityByteCountForType(5), 1'500'000'000'000LL);
    EXPECT_EQ(KXTape::capacityByteCountForType(6), 2'500'000'000'000LL);
    EXPECT_EQ(KXTape::capacityByteCountForType(7), 6'000'000'000'000LL);
    EXPECT_EQ(KXTape::capacityByteCountForType(8), 12'000'000'000'000LL);
    // A type outside the known range has a capacity of 0, so code that divides by the capacity has
    // to allow for it.
    EXPECT_EQ(KXTape::capacityByteCountForType(9), 0);
}
