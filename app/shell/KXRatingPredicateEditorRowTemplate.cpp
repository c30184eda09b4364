/*
 * Gives a predicate editor row a star rating control in place of the base template's last view. A
 * template starts without a control; copy() makes one for the new row and connects it to that
 * row's change reports. setPredicate carries the number from a comparison into the control, and
 * predicateWithSubpredicates turns the control's value back into a comparison.
 */
#include "app/shell/KXRatingPredicateEditorRowTemplate.h"

#include "platform/ui/KPLevelIndicator.h"
#include "ui/kit/KIIndicatorCells.h"

#include <cmath>

KXRatingPredicateEditorRowTemplate::KXRatingPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions,
                                                                       KPAttributeType attributeType,
                                                                       KPComparisonPredicateModifier modifier,
                                                                       const QList<KPPredicateOperatorType>& operators,
                                                                       unsigned options)
    : KPPredicateEditorRowTemplate(leftExpressions, attributeType, modifier, operators, options)
{
}

// The indicator is left out on purpose: two templates sharing one widget would show the same
// rating and both claim it on destruction.
KXRatingPredicateEditorRowTemplate::KXRatingPredicateEditorRowTemplate(const KXRatingPredicateEditorRowTemplate& other)
    : KPPredicateEditorRowTemplate(other)
{
}

KXRatingPredicateEditorRowTemplate::~KXRatingPredicateEditorRowTemplate()
{
    // A parent widget deletes its children itself, so only an indicator without a parent is
    // deleted here.
    if (mLevelIndicator && !mLevelIndicator->parent())
        delete mLevelIndicator.data();
}

void KXRatingPredicateEditorRowTemplate::setLevelIndicator(KPLevelIndicator* indicator)
{
    mLevelIndicator = indicator;
}

std::shared_ptr<KPPredicateEditorRowTemplate> KXRatingPredicateEditorRowTemplate::copy() const
{
    // Plain new, because std::make_shared cannot reach the protected copy constructor.
    auto copy = std::shared_ptr<KXRatingPredicateEditorRowTemplate>(new KXRatingPredicateEditorRowTemplate(*this));
    auto cell = KIHighlightedLevelIndicatorCell::editableRatingCell();
    const QList<QWidget*> views = const_cast<KXRatingPredicateEditorRowTemplate*>(this)->templateViews();
    // At least 16 high: a size hint of 12 gives 16, and one of 22 gives 22.
    const int height = views.isEmpty() ? 16 : std::max(16, views.last()->sizeHint().height());
    auto* indicator = new KPLevelIndicator(std::move(cell));
    indicator->setObjectName(QStringLiteral("ratingLevelIndicator"));
    indicator->setFixedSize(KXRatingControlWidth, height);
    // Set before the change handler is installed, so taking over the rating is not reported as an
    // edit.
    if (mLevelIndicator)
        indicator->setDoubleValue(mLevelIndicator->doubleValue());
    // A plain pointer, since a shared one inside the handler would make the copy keep itself alive
    // through its own indicator.
    KXRatingPredicateEditorRowTemplate* const target = copy.get();
    indicator->setChangeHandler([target] { target->noteChange(); });
    copy->setLevelIndicator(indicator);
    return copy;
}

QList<QWidget*> KXRatingPredicateEditorRowTemplate::templateViews()
{
    QList<QWidget*> views = KPPredicateEditorRowTemplate::templateViews();
    if (mLevelIndicator && !views.isEmpty())
        views.last() = mLevelIndicator.data();
    return views;
}

void KXRatingPredicateEditorRowTemplate::setPredicate(const KPPredicateRef& predicate)
{
    KPPredicateEditorRowTemplate::setPredicate(predicate);
    const KPComparisonPredicate* comparison = predicate ? predicate->asComparison() : nullptr;
    // A predicate that is not a comparison leaves the rating alone; a constant that is not a
    // number reads as 0.
    if (mLevelIndicator && comparison && comparison->rightExpression())
        mLevelIndicator->setDoubleValue(comparison->rightExpression()->constantValue().toDouble());
}

KPPredicateRef KXRatingPredicateEditorRowTemplate::predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const
{
    const KPPredicateRef base = KPPredicateEditorRowTemplate::predicateWithSubpredicates(subpredicates);
    const KPComparisonPredicate* comparison = base ? base->asComparison() : nullptr;
    // Without a control or a comparison, the base result is passed on unchanged.
    if (!comparison || !mLevelIndicator)
        return base;
    // Ratings are whole stars.
    const qlonglong rating = qlonglong(std::lround(mLevelIndicator->doubleValue()));
    // Only the right side is replaced, by the rounded rating (3.5 gives 4, 2.4 gives 2);
    // attribute, modifier, operator and options stay those of the base.
    return KPComparisonPredicate::create(comparison->leftExpression(), KPExpression::expressionForConstantValue(rating),
                                         comparison->comparisonPredicateModifier(), comparison->predicateOperatorType(),
                                         comparison->options());
}

KPLevelIndicator* KXRatingPredicateEditorRowTemplate::levelIndicator() const
{
    return mLevelIndicator;
}
