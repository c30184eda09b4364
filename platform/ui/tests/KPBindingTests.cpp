/*
 * Binds widget properties to key paths of model objects and checks that values travel both ways:
 * through a value transformer, through the selection of an array controller with its placeholders,
 * and through a controller on the user defaults. Binding shows the model's value at once; from
 * then on a change on either side reaches the other until the property is unbound or bound anew.
 */
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "platform/ui/tests/KPTestObjects.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Shows upper case and writes back lower case. A round trip returns the same text just for
// lower-case values: "clip" survives it, "Clip" would come back as "clip".
class UpperCase : public KPValueTransformer
{
public:
    explicit UpperCase(bool reversible) : mReversible(reversible) {}
    QVariant transformedValue(const QVariant& value) const override { return value.toString().toUpper(); }
    bool allowsReverseTransformation() const override { return mReversible; }
    QVariant reverseTransformedValue(const QVariant& value) const override { return value.toString().toLower(); }

private:
    bool mReversible;
};
} // namespace

TEST(KPBinding, ValueFollowsTheModelBothWaysThroughTheTransformer)
{
    auto item = std::make_shared<KPTestItem>(QStringLiteral("clip"));
    // Registered before binding, since the options refer to the transformer by its name.
    KPValueTransformer::setValueTransformerForName(std::make_shared<UpperCase>(true), QStringLiteral("KPTestUpper"));
    QLineEdit field;
    KPBindingOptions options;
    options.valueTransformerName = QStringLiteral("KPTestUpper");
    ASSERT_TRUE(KPBinding::bind(&field, QStringLiteral("value"), item.get(), QStringLiteral("name"), options));
    EXPECT_EQ(field.text(), QStringLiteral("CLIP"));

    item->setKey(QStringLiteral("name"), QStringLiteral("reel"));
    EXPECT_EQ(field.text(), QStringLiteral("REEL"));

    // Selecting everything makes the typed text replace REEL instead of adding to it.
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("TAKE"));
    EXPECT_EQ(item->name(), QStringLiteral("take"));

    const auto info = KPBinding::infoForBinding(&field, QStringLiteral("value"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->observedObject, item.get());
    EXPECT_EQ(info->observedKeyPath, QStringLiteral("name"));
    EXPECT_EQ(KPBinding::exposedBindings(&field).mid(0, 2), (QStringList{QStringLiteral("value"), QStringLiteral("enabled")}));
    // A property can be exposed without being bound; it then has no binding information.
    EXPECT_FALSE(KPBinding::infoForBinding(&field, QStringLiteral("enabled")));
    EXPECT_FALSE(KPBinding::bind(&field, QStringLiteral("noSuchProperty"), item.get(), QStringLiteral("name")));

    KPBinding::unbind(&field, QStringLiteral("value"));
    item->setKey(QStringLiteral("name"), QStringLiteral("after"));
    // Unbinding leaves the widget with what it last showed.
    EXPECT_EQ(field.text(), QStringLiteral("TAKE"));
    EXPECT_FALSE(KPBinding::infoForBinding(&field, QStringLiteral("value")));
}

TEST(KPBinding, PlaceholdersStandForNullNoSelectionAndMultipleValues)
{
    KPArrayController controller;
    controller.setContent({kpTestItem(QStringLiteral("A"), 1), kpTestItem(QStringLiteral("B"), 1),
                           kpTestItem(QStringLiteral("B"), 2)});
    QLineEdit field;
    QSpinBox spin;
    KPBindingOptions options;
    options.noSelectionPlaceholder = QStringLiteral("No Selection");
    options.multipleValuesPlaceholder = QStringLiteral("Multiple Values");
    options.nullPlaceholder = QStringLiteral("None");
    ASSERT_TRUE(KPBinding::bind(&field, QStringLiteral("value"), &controller, QStringLiteral("selection.name"), options));
    // Bound without options, so the spin box has no placeholder to fall back on.
    ASSERT_TRUE(KPBinding::bind(&spin, QStringLiteral("value"), &controller, QStringLiteral("selection.age")));

    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(field.placeholderText(), QStringLiteral("No Selection"));
    // The names A and B differ, but both ages are 1, so the field shows its placeholder and the
    // spin box the common value.
    controller.setSelectionIndexes({0, 1});
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Multiple Values"));
    EXPECT_EQ(spin.value(), 1);
    // Now the other way round: both names are B, while the ages are 1 and 2.
    controller.setSelectionIndexes({1, 2});
    EXPECT_EQ(field.text(), QStringLiteral("B"));
    EXPECT_EQ(spin.value(), 0); // differing ages, no placeholder: the cleared value

    // Editing with several objects selected writes every one of them.
    spin.setValue(9);
    for (const QVariant& object : controller.selectedObjects())
        EXPECT_EQ(kpValueForKey(object, QStringLiteral("age")).toInt(), 9);

    // A change of a selected object shows at once.
    controller.setSelectionIndexes({0});
    EXPECT_EQ(field.text(), QStringLiteral("A"));
    kpObjectFromValue<KPTestItem>(controller.selectedObjects().front())->setKey(QStringLiteral("name"), QStringLiteral("A2"));
    EXPECT_EQ(field.text(), QStringLiteral("A2"));

    auto item = std::make_shared<KPTestItem>(QStringLiteral("x"));
    // The field is still bound to the selection; binding the same property again replaces that.
    // The item's parent is null, which brings up the null placeholder.
    ASSERT_TRUE(KPBinding::bind(&field, QStringLiteral("value"), item.get(), QStringLiteral("parent"), options));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("None"));
}

TEST(KPUserDefaultsController, ValuesKeyReadsWritesAndHearsTheDefaults)
{
    QTemporaryDir folder;
    // The defaults live in a temporary folder, so the test leaves the user's own settings alone.
    // Each object here is declared after the one it relies on and so is destroyed before it.
    KPUserDefaults defaults(folder.filePath(QStringLiteral("com.korvane.test.plist")));
    KPUserDefaultsController controller(defaults);
    QCheckBox box;
    // What follows "values." is the key in the defaults. A key that was never written reads as
    // unchecked.
    ASSERT_TRUE(KPBinding::bind(&box, QStringLiteral("value"), &controller, QStringLiteral("values.suppressed")));
    EXPECT_FALSE(box.isChecked());

    box.click();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("suppressed")));
    // The value is stored as a real boolean, not as a number or a check state.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("suppressed")).typeId(), QMetaType::Bool);

    // A write that did not come through the controller still reaches the box.
    defaults.setBool(false, QStringLiteral("suppressed"));
    EXPECT_FALSE(box.isChecked());
}
