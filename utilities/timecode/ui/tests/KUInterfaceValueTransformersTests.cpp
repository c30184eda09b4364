/*
 * Checks the colour and image transformers the way their users reach them: only through
 * valueTransformerForName, so the header that declares them is not included. The colour test runs
 * a table of states through each transformer; the image test registers a picture under a name,
 * looks it up through the transformer and takes it away again.
 */
#include "extensions/appkit/KUImageExtensions.h"
#include "utilities/timecode/KUValueTransformer.h"

#include <QColor>
#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

TEST(KUInterfaceValueTransformers, StatesToColoursByClassName)
{
    const QColor black = QColor::fromRgbF(0, 0, 0);
    const QColor grey = QColor::fromRgbF(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0);
    const QColor red = QColor::fromRgbF(0.800000011920929, 0, 0);
    struct Case
    {
        const char* name;
        QVariant value;
        QColor colour;
    };
    // Besides plain booleans the rows hold the integers 1 and 0, which count as states, and an
    // empty variant and a date, which have no boolean value and so must give the "anything else"
    // colour.
    const Case cases[] = {
        {"KXEnabledStateToTextColorValueTransformer", true, black},
        {"KXEnabledStateToTextColorValueTransformer", false, grey},
        {"KXEnabledStateToTextColorValueTransformer", QVariant(), grey},
        {"KXDisabledStateToTextColorValueTransformer", 1, grey},
        {"KXDisabledStateToTextColorValueTransformer", 0, black},
        {"KXDisabledStateToTextColorValueTransformer", QVariant::fromValue(QDateTime()), black},
        {"KXEnabledStateToRedTextColorValueTransformer", true, red},
        {"KXEnabledStateToRedTextColorValueTransformer", false, black},
    };
    for (const Case& c : cases) {
        const auto transformer = KUValueTransformer::valueTransformerForName(QString::fromLatin1(c.name));
        ASSERT_TRUE(transformer) << c.name;
        EXPECT_FALSE(transformer->allowsReverseTransformation());
        EXPECT_EQ(transformer->transformedValueClass(), QMetaType::fromType<QColor>());
        const QVariant result = transformer->transformedValue(c.value);
        // Checked before the conversion below, since value<QColor>() on another type would quietly
        // give a default colour.
        ASSERT_EQ(result.metaType(), QMetaType::fromType<QColor>()) << c.name;
        EXPECT_EQ(result.value<QColor>(), c.colour) << c.name << " " << c.value.toString().toStdString();
    }
}

TEST(KUInterfaceValueTransformers, ImageNames)
{
    const auto transformer =
        KUValueTransformer::valueTransformerForName(QStringLiteral("KUImageNameToImageValueTransformer"));
    ASSERT_TRUE(transformer);
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::green);
    KUImageExtensions::setRegisteredImage(QStringLiteral("transformerTestImage"), image);
    EXPECT_EQ(transformer->transformedValue(QStringLiteral("transformerTestImage")).value<QImage>(), image);
    EXPECT_FALSE(transformer->transformedValue(QStringLiteral("noSuchImage")).isValid());
    EXPECT_FALSE(transformer->transformedValue(42).isValid());
    // Registered images outlive the test, so a null image takes the place of the green one.
    KUImageExtensions::setRegisteredImage(QStringLiteral("transformerTestImage"), QImage());
}
