/*
 * Checks that a binding finds a utilities transformer by name and uses it in both directions
 * between a dictionary value and a text field.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPBinding.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(KUValueTransformerLookup, BindingsFindTheRegistrysTransformersByName)
{
    KPMutableDictionary grade(QVariantMap{{QStringLiteral("gain"), 0.5}});
    QLineEdit field;
    KPBindingOptions options;
    options.valueTransformerName = QStringLiteral("KUThreeDigitsFloat");
    ASSERT_TRUE(KPBinding::bind(&field, QStringLiteral("value"), &grade, QStringLiteral("gain"), options));
    EXPECT_EQ(field.text(), QStringLiteral("0.500"));
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("1.25"));
    EXPECT_DOUBLE_EQ(grade.objectForKey(QStringLiteral("gain")).toDouble(), 1.25);
    // While typing, the model follows but the text stays as typed; it is formatted to 1.250 only
    // on Return.
    EXPECT_EQ(field.text(), QStringLiteral("1.25"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.text(), QStringLiteral("1.250"));
    EXPECT_EQ(KPValueTransformer::valueTransformerForName(QStringLiteral("KUNoSuchTransformer")), nullptr);
}
