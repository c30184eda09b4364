/*
 * Drives a predicate editor through its rows: whole predicates set and read back, predicates that
 * no row can show, and rows added or removed by call and by button. The tests build their own
 * KPEditorWithRows, whose three templates decide which predicates fit. Its action counter rises
 * with edits of the rows, while setting a value from code leaves it alone.
 */
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPPredicateEditor.h"
#include "platform/ui/KPPredicateEditorRowTemplate.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// An editor with a compound row, a text row on name and title ([c]) and a number row on size.
struct KPEditorWithRows
{
    KPEditorWithRows()
    {
        editor.setRowTemplates(
            {std::make_shared<KPPredicateEditorRowTemplate>(QList<KPCompoundPredicateType>{
                 KPCompoundPredicateType::And, KPCompoundPredicateType::Or, KPCompoundPredicateType::Not}),
             std::make_shared<KPPredicateEditorRowTemplate>(
                 QList<KPExpressionRef>{KPExpression::expressionForKeyPath(QStringLiteral("name")),
                                        KPExpression::expressionForKeyPath(QStringLiteral("title"))},
                 KPAttributeType::String, KPComparisonPredicateModifier::Direct,
                 QList<KPPredicateOperatorType>{KPPredicateOperatorType::Contains, KPPredicateOperatorType::EqualTo},
                 KPCaseInsensitivePredicateOption),
             std::make_shared<KPPredicateEditorRowTemplate>(
                 QList<KPExpressionRef>{KPExpression::expressionForKeyPath(QStringLiteral("size"))},
                 KPAttributeType::Integer64, KPComparisonPredicateModifier::Direct,
                 QList<KPPredicateOperatorType>{KPPredicateOperatorType::EqualTo, KPPredicateOperatorType::LessThan}, 0u)});
        // The action captures this, so the struct must stay where it was built and may not be
        // copied or moved.
        editor.setAction([this] { ++actions; });
        editor.resize(600, 200);
    }
    KPPredicateEditor editor;
    int actions = 0;
};

KPPredicateRef kpFormat(const char* text)
{
    return KPPredicate::predicateWithFormat(QString::fromLatin1(text));
}

} // namespace

TEST(KPPredicateEditor, NestedPredicatesRoundTripThroughTheRows)
{
    KPEditorWithRows rows;
    const KPPredicateRef nested =
        kpFormat("name CONTAINS[c] \"A\" AND (size < 3 OR title ==[c] \"B\") AND NOT (size == 9 OR size == 7)");
    KPError error;
    ASSERT_TRUE(rows.editor.setObjectValue(nested, &error));
    EXPECT_EQ(rows.editor.numberOfRows(), 8);
    // Depth first: the AND at 0, name, the OR with two rows, then the NOT with two rows. The NOT
    // shows the operands of its inner OR as its own rows, so reading the value must put that OR
    // back for isEqual to hold.
    const QList<int> depths = {0, 1, 1, 2, 2, 1, 2, 2};
    for (int row = 0; row < depths.size(); ++row)
        EXPECT_EQ(rows.editor.depthOfRow(row), depths.at(row)) << row;
    EXPECT_TRUE(rows.editor.objectValue()->isEqual(*nested)) << rows.editor.objectValue()->predicateFormat().toStdString();
    EXPECT_EQ(rows.actions, 0);
    EXPECT_EQ(rows.editor.rowViewAtIndex(3)->geometry().top(), 3 * int(rows.editor.rowHeight()));

    // Controls edited by the user change the value and send the action.
    auto* field = rows.editor.rowViewAtIndex(1)->findChild<QLineEdit*>();
    // One typed key is one edit: the field goes from A to AZ and the action is sent once.
    QTest::keyClicks(field, QStringLiteral("Z"));
    EXPECT_EQ(rows.actions, 1);
    EXPECT_EQ(rows.editor.objectValue()->asCompound()->subpredicates().first()->predicateFormat(),
              QStringLiteral("name CONTAINS[c] \"AZ\""));
}

TEST(KPPredicateEditor, APredicateNoTemplateShowsIsRefusedAndNothingChanges)
{
    KPEditorWithRows rows;
    ASSERT_TRUE(rows.editor.setObjectValue(kpFormat("size == 4")));
    // Four different misfits: a key path without a template, a comparison lacking the [c] option,
    // a number where the name row takes a string, and an operator the size row does not offer.
    for (const char* text : {"codec == \"ProRes\"", "name CONTAINS \"A\"", "name CONTAINS[c] 4", "size > 4"}) {
        SCOPED_TRACE(text);
        KPError error;
        // The left half alone would fit, so a refusal has to come before the rows are touched, or
        // size == 1 would replace size == 4.
        EXPECT_FALSE(rows.editor.setObjectValue(kpFormat("size == 1 AND " + QByteArray(text)), &error));
        EXPECT_EQ(error.domain(), KPPredicateEditorErrorDomain);
        EXPECT_TRUE(error.localizedFailureReason().contains(QString::fromLatin1(text).left(4)));
        EXPECT_EQ(rows.editor.objectValue()->predicateFormat(), QStringLiteral("size == 4"));
    }
}

TEST(KPPredicateEditor, RowsAreAddedAndRemovedWithTheirGroups)
{
    KPEditorWithRows rows;
    rows.editor.addRow();
    // The first row brings its enclosing group with it. With a single row inside, the value is
    // that row's comparison and not a compound.
    EXPECT_EQ(rows.editor.numberOfRows(), 2);
    EXPECT_EQ(rows.editor.objectValue()->predicateFormat(), QStringLiteral("name CONTAINS[c] \"\""));
    rows.editor.rowViewAtIndex(1)->findChild<QToolButton*>(QStringLiteral("addRowButton"))->click();
    rows.editor.insertRowAfter(2, true);
    // The button gave row 2; the insertion then added a group at row 3 and its first row at 4, so
    // 2 + 1 + 2 = 5.
    EXPECT_EQ(rows.editor.numberOfRows(), 5);
    EXPECT_EQ(rows.editor.depthOfRow(4), 2);
    // A group inserted with its first row counts as one edit, hence three actions for four new
    // rows since addRow.
    EXPECT_EQ(rows.actions, 3);
    // The nested group goes with its only row; the last row takes the outer group along.
    rows.editor.removeRowAtIndex(4);
    EXPECT_EQ(rows.editor.numberOfRows(), 3);
    rows.editor.rowViewAtIndex(2)->findChild<QToolButton*>(QStringLiteral("removeRowButton"))->click();
    rows.editor.removeRowAtIndex(1);
    EXPECT_EQ(rows.editor.numberOfRows(), 0);
    // An editor without rows has a null value, not an empty compound.
    EXPECT_FALSE(rows.editor.objectValue());
    EXPECT_EQ(rows.actions, 6);
}
