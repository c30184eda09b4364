/*
 * Scores predicate formats against a row prototype for one boolean key path, then drives a copy of
 * that row in both directions: a predicate moves its combo box, and a combo choice becomes a
 * predicate.
 */
#include "app/shell/KXBooleanPredicateEditorRowTemplate.h"
#include "platform/store/predicates/KPExpression.h"
#include "platform/store/predicates/KPPredicate.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {
KPPredicateRef kxFlagRule(const char* format)
{
    return KPPredicate::predicateWithFormat(QString::fromLatin1(format));
}
} // namespace

TEST(KXBooleanRowTemplate, MatchesShowsAndStoresTheNumbers)
{
    KXBooleanPredicateEditorRowTemplate prototype(
        {KPExpression::expressionForKeyPath(QStringLiteral("owner.userInfo.flag"))});
    // Each zero-scoring entry departs from flag == 1 in one respect: the value 2, the operator,
    // the key path, or a string constant in place of the number.
    const struct
    {
        const char* format;
        double score;
    } cases[] = {{"owner.userInfo.flag == 1", 1.0},   {"owner.userInfo.flag == 0", 1.0},
                 {"owner.userInfo.flag == 2", 0.0},   {"owner.userInfo.flag != 1", 0.0},
                 {"owner.userInfo.rating == 1", 0.0}, {"owner.userInfo.flag == \"1\"", 0.0}};
    for (const auto& entry : cases)
        EXPECT_EQ(prototype.matchForPredicate(kxFlagRule(entry.format)), entry.score) << entry.format;

    auto row = prototype.copy();
    const QList<QWidget*> views = row->templateViews();
    // value(2) gives null for a shorter list, so the assertion below stops the test before the box
    // is used.
    auto* value = qobject_cast<QComboBox*>(views.value(2));
    ASSERT_TRUE(value);
    row->setPredicate(kxFlagRule("owner.userInfo.flag == 1"));
    EXPECT_EQ(value->currentIndex(), 0);
    EXPECT_EQ(row->predicateWithSubpredicates({})->predicateFormat(), QStringLiteral("owner.userInfo.flag == 1"));
    row->setPredicate(kxFlagRule("owner.userInfo.flag == 0"));
    EXPECT_EQ(value->currentIndex(), 1);
    // Choosing off stores the number 0, not the menu value.
    value->setCurrentIndex(0);
    // Index 1 was already current, and a combo box reports no change for an equal index; passing
    // through 0 makes this a real choice.
    value->setCurrentIndex(1);
    const auto* stored = dynamic_cast<const KPComparisonPredicate*>(row->predicateWithSubpredicates({}).get());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rightExpression()->constantValue().typeId(), QMetaType::Int);
    EXPECT_EQ(stored->rightExpression()->constantValue().toInt(), 0);
    // A predicate of another kind leaves the row as it was.
    row->setPredicate(kxFlagRule("owner.userInfo.flag != 1"));
    EXPECT_EQ(value->currentIndex(), 1);
}
