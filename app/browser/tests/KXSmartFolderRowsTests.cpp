/*
 * Checks two row templates of the predicate editor: one offers the label names from the user
 * defaults and stores the chosen index, the other fits its text field to the editor's width. The
 * tests set a predicate, a default or a width, call templateViews() so that the row takes it in,
 * and then read the widgets or the predicate back.
 */
#include "app/browser/KXDynamicTextFieldPredicateEditorRowTemplate.h"
#include "app/browser/KXLabelPredicateEditorRowTemplate.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPExpression.h"
#include "platform/store/predicates/KPPredicate.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// A label row over "owner.userInfo.label" reading its names from a fresh defaults file.
struct KXLabelRowTest : public ::testing::Test
{
    // The row is given a pointer to the defaults, which are declared before it and so outlive it.
    // A new temporary folder per test keeps renamed labels out of the other tests.
    KXLabelRowTest()
        : defaults(QDir(KPFolders::makeTemporaryFolder(QStringLiteral("label-row"))).filePath(QStringLiteral("d.plist"))),
          row({KPExpression::expressionForKeyPath(QStringLiteral("owner.userInfo.label"))})
    {
        // The number in the key is the index a predicate stores: label3 names the label that "==
        // 3" refers to.
        for (int n = 0; n < 8; ++n)
            defaults.setString(QStringLiteral("Label %1").arg(n), QStringLiteral("label%1").arg(n));
        row.setUserDefaults(&defaults);
    }
    QStringList titles()
    {
        // Asked for first, so that defaults changed since the fixture was built show up in the
        // pop-up.
        row.templateViews();
        QStringList names;
        for (int i = 0; i < row.labelTitelPopUpButton()->count(); ++i)
            names.append(row.labelTitelPopUpButton()->itemText(i));
        return names;
    }
    KPUserDefaults defaults;
    KXLabelPredicateEditorRowTemplate row;
};

} // namespace

TEST_F(KXLabelRowTest, TheStoredIndexSelectsItsLabelAndTheChosenItemGivesItsIndex)
{
    row.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("owner.userInfo.label == 3")));
    row.templateViews();
    EXPECT_EQ(row.labelTitelPopUpButton()->currentIndex(), 3);
    EXPECT_EQ(row.labelTitelPopUpButton()->currentText(), QStringLiteral("Label 3"));
    row.labelTitelPopUpButton()->setCurrentIndex(0);
    // The predicate is built from the pop-up's current item, not from the 3 set above; 0 and 7 are
    // the two ends of the range.
    EXPECT_EQ(row.predicateWithSubpredicates({})->predicateFormat(), QStringLiteral("owner.userInfo.label == 0"));
    row.labelTitelPopUpButton()->setCurrentIndex(7);
    EXPECT_EQ(row.predicateWithSubpredicates({})->predicateFormat(), QStringLiteral("owner.userInfo.label == 7"));
    // A copy (one per row the editor shows) keeps the predicate.
    const auto copy = std::dynamic_pointer_cast<KXLabelPredicateEditorRowTemplate>(row.copy());
    copy->setUserDefaults(&defaults);
    copy->templateViews();
    // The original's pop-up stands at 7 by now, yet the copy shows 3: it carries over the
    // predicate that was set, not the item chosen since.
    EXPECT_EQ(copy->labelTitelPopUpButton()->currentIndex(), 3);
}

TEST_F(KXLabelRowTest, RenamedAndUnnamedLabelsKeepTheirPositions)
{
    defaults.setString(QStringLiteral("Hero"), QStringLiteral("label2"));
    defaults.removeObjectForKey(QStringLiteral("label5"));
    const QStringList names = titles();
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names[2], QStringLiteral("Hero"));
    // A label without a name keeps an empty item. If it were left out, Label 6 would move to
    // position 5 and a stored 6 would select Label 7.
    EXPECT_EQ(names[5], QString());
    EXPECT_EQ(names[6], QStringLiteral("Label 6"));
    EXPECT_EQ(row.labelKeys().first(), QStringLiteral("label0"));
    EXPECT_EQ(row.labelKeys().last(), QStringLiteral("label7"));
}

TEST_F(KXLabelRowTest, OnlyComparisonsOfItsKeyPathMatch)
{
    const KPPredicateRef compound =
        KPPredicate::predicateWithFormat(QStringLiteral("owner.userInfo.label == 1 && rating > 2"));
    // One half of the compound does compare the row's key path, but the row takes single
    // comparisons only.
    EXPECT_EQ(row.matchForPredicate(compound), 0.0);
    row.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("owner.userInfo.label == 4")));
    row.setPredicate(compound);
    // Setting a predicate the row can't show leaves the earlier one in place.
    EXPECT_EQ(row.comparisonPredicate()->predicateFormat(), QStringLiteral("owner.userInfo.label == 4"));
    // The match depends on the key path and not on the value: the row holds 4, and a comparison
    // with 6 still scores 1.
    EXPECT_EQ(row.matchForPredicate(KPPredicate::predicateWithFormat(QStringLiteral("owner.userInfo.label == 6"))), 1.0);
    EXPECT_EQ(row.matchForPredicate(KPPredicate::predicateWithFormat(QStringLiteral("rating == 6"))), 0.0);
}

TEST(KXDynamicTextFieldRow, TheFieldTakesTheEditorsWidthLessItsOriginAndTheButtons)
{
    KXDynamicTextFieldPredicateEditorRowTemplate row({KPExpression::expressionForKeyPath(QStringLiteral("name"))},
                                                     KPAttributeType::String, KPComparisonPredicateModifier::Direct,
                                                     {KPPredicateOperatorType::Contains}, 0u);
    QList<QWidget*> views = row.templateViews();
    ASSERT_EQ(views.size(), 3);
    QWidget* field = views[2];
    field->setGeometry(200, 4, 100, 22);
    // Read back and not taken to be 100, since Qt keeps a widget within its minimum and maximum
    // size.
    const int baseWidth = field->width();
    // No width set: the base's width.
    row.templateViews();
    EXPECT_EQ(field->width(), baseWidth);
    row.setSuperviewWidth(600);
    row.templateViews();
    // 600 less the origin of 200 leaves 400, and 80 of that stays free for the buttons, which
    // gives 320. Position and height must not change.
    EXPECT_EQ(field->width(), 320);
    EXPECT_EQ(field->x(), 200);
    EXPECT_EQ(field->height(), 22);
    const auto copy = std::dynamic_pointer_cast<KXDynamicTextFieldPredicateEditorRowTemplate>(row.copy());
    EXPECT_EQ(copy->superviewWidth(), 600.0f);
}
