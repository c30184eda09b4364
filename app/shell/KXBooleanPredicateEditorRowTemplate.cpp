/*
 * Translates between a stored comparison with a number and the two menu strings that the base row
 * template is built with. matchForPredicate() scores whether the row can show a predicate,
 * setPredicate() swaps the number for a menu string before the base class sees it, and
 * predicateWithSubpredicates() swaps the chosen string back for 1 or 0.
 */
#include "app/shell/KXBooleanPredicateEditorRowTemplate.h"

#include "platform/store/predicates/KPExpression.h"
#include "platform/store/predicates/KPPredicate.h"

namespace {
// The constant when the expression is a constant number (a Boolean counts as one).
std::optional<double> kxConstantNumber(const KPExpressionRef& expression)
{
    if (!expression || expression->expressionType() != KPExpressionType::ConstantValue)
        return std::nullopt;
    const QVariant& value = expression->constantValue();
    // Only these types count as numbers: a string such as "1" is refused even though QVariant
    // could convert it.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}
} // namespace

KXBooleanPredicateEditorRowTemplate::KXBooleanPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions)
    : KPPredicateEditorRowTemplate(leftExpressions,
                                   {KPExpression::expressionForConstantValue(KXBooleanPredicateOnValue),
                                    KPExpression::expressionForConstantValue(KXBooleanPredicateOffValue)},
                                   KPComparisonPredicateModifier::Direct, {KPPredicateOperatorType::EqualTo}, 0u)
{
}

std::shared_ptr<KPPredicateEditorRowTemplate> KXBooleanPredicateEditorRowTemplate::copy() const
{
    // The copy constructor is protected, so std::make_shared could not reach it; a plain new
    // inside the class can.
    return std::shared_ptr<KXBooleanPredicateEditorRowTemplate>(new KXBooleanPredicateEditorRowTemplate(*this));
}

double KXBooleanPredicateEditorRowTemplate::matchForPredicate(const KPPredicateRef& predicate) const
{
    const double score = KPPredicateEditorRowTemplate::matchForPredicate(predicate);
    // A positive score from the base class stands; the checks below run only for predicates it
    // gave no score.
    if (score > 0.0)
        return score;
    const auto* comparison = dynamic_cast<const KPComparisonPredicate*>(predicate.get());
    if (!comparison)
        return 0.0;
    bool known = false;
    // The left side must equal one of this row's own left expressions, or the row would claim
    // comparisons of other key paths.
    for (const KPExpressionRef& left : leftExpressions())
        known = known || (left && comparison->leftExpression() && left->isEqual(*comparison->leftExpression()));
    if (!known || comparison->predicateOperatorType() != KPPredicateOperatorType::EqualTo)
        return 0.0;
    const std::optional<double> number = kxConstantNumber(comparison->rightExpression());
    // Only 0 and 1 themselves match: "== 2" or "== 0.5" scores 0.0.
    return number && (*number == 0.0 || *number == 1.0) ? 1.0 : 0.0;
}

void KXBooleanPredicateEditorRowTemplate::setPredicate(const KPPredicateRef& predicate)
{
    const auto* comparison = dynamic_cast<const KPComparisonPredicate*>(predicate.get());
    if (!comparison || comparison->predicateOperatorType() != KPPredicateOperatorType::EqualTo)
        return;
    const std::optional<double> number = kxConstantNumber(comparison->rightExpression());
    // Without a constant number on the right the row keeps the predicate it had.
    if (!number)
        return;
    // Here 1 becomes the on value and every other number the off value.
    KPPredicateEditorRowTemplate::setPredicate(comparison->withRightExpression(
        KPExpression::expressionForConstantValue(*number == 1.0 ? KXBooleanPredicateOnValue : KXBooleanPredicateOffValue),
        comparison->predicateOperatorType()));
}

KPPredicateRef KXBooleanPredicateEditorRowTemplate::predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const
{
    const KPPredicateRef predicate = KPPredicateEditorRowTemplate::predicateWithSubpredicates(subpredicates);
    const auto* comparison = dynamic_cast<const KPComparisonPredicate*>(predicate.get());
    if (!comparison)
        return predicate;
    const KPExpressionRef& right = comparison->rightExpression();
    const bool on = right && right->expressionType() == KPExpressionType::ConstantValue &&
                    right->constantValue().toString() == KXBooleanPredicateOnValue;
    // Anything but the on string, a missing right side included, is stored as 0.
    return comparison->withRightExpression(KPExpression::expressionForConstantValue(on ? 1 : 0),
                                           comparison->predicateOperatorType());
}
