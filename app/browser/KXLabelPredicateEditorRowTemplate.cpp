/*
 * Turns a comparison predicate into a pop-up choice and back, the item's position being the
 * compared number. setPredicate keeps a comparison, templateViews refills the pop-up and selects
 * the kept number, and predicateWithSubpredicates writes the current position into a new
 * predicate. Until templateViews has run there is no pop-up, and the result holds 0 whatever
 * predicate was kept.
 */
#include "app/browser/KXLabelPredicateEditorRowTemplate.h"

#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPExpression.h"
#include "platform/store/predicates/KPPredicate.h"

#include <QComboBox>

namespace {
constexpr int kxLabelCount = 8;

QList<KPExpressionRef> kxLabelIndexes()
{
    QList<KPExpressionRef> indexes;
    for (int index = 0; index < kxLabelCount; ++index)
        indexes.append(KPExpression::expressionForConstantValue(index));
    return indexes;
}
} // namespace

KXLabelPredicateEditorRowTemplate::KXLabelPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions)
    : KPPredicateEditorRowTemplate(leftExpressions, kxLabelIndexes(), KPComparisonPredicateModifier::Direct,
                                   {KPPredicateOperatorType::EqualTo}, 0u)
{
}

// The original's pop-up and keys are not carried over; templateViews sets both for the copy. The
// defaults are a plain pointer, so they must outlive the copies too.
KXLabelPredicateEditorRowTemplate::KXLabelPredicateEditorRowTemplate(const KXLabelPredicateEditorRowTemplate& other)
    : KPPredicateEditorRowTemplate(other), mComparisonPredicate(other.mComparisonPredicate), mDefaults(other.mDefaults)
{
}

std::shared_ptr<KPPredicateEditorRowTemplate> KXLabelPredicateEditorRowTemplate::copy() const
{
    return std::shared_ptr<KPPredicateEditorRowTemplate>(new KXLabelPredicateEditorRowTemplate(*this));
}

QList<QWidget*> KXLabelPredicateEditorRowTemplate::templateViews()
{
    QList<QWidget*> views = KPPredicateEditorRowTemplate::templateViews();
    // Null if the base returns fewer than three views or the third is no combo box; the pop-up
    // steps are then skipped.
    mPopUp = qobject_cast<QComboBox*>(views.value(2));
    // The order matters: titles are read through the keys, and refilling loses the current item,
    // so the selection is made last.
    updateLabelKeys();
    updatePopUpButtonItemTitles();
    int selected = 0;
    if (const auto* comparison = mComparisonPredicate ? mComparisonPredicate->asComparison() : nullptr) {
        const KPExpressionRef& right = comparison->rightExpression();
        if (right && right->expressionType() == KPExpressionType::ConstantValue)
            selected = right->constantValue().toInt();
    }
    if (mPopUp && selected >= 0 && selected < mPopUp->count())
        mPopUp->setCurrentIndex(selected);
    return views;
}

void KXLabelPredicateEditorRowTemplate::updateLabelKeys()
{
    mLabelKeys.clear();
    for (int index = 0; index < kxLabelCount; ++index)
        mLabelKeys.append(QStringLiteral("label%1").arg(index));
}

void KXLabelPredicateEditorRowTemplate::updatePopUpButtonItemTitles()
{
    if (!mPopUp)
        return;
    const KPUserDefaults& defaults = mDefaults ? *mDefaults : KPUserDefaults::standardUserDefaults();
    // Keeps listeners from taking the clearing and refilling for a choice of label.
    const QSignalBlocker blocker(mPopUp);
    mPopUp->clear();
    // An empty name still gets its item, as skipping one would shift the index of every later
    // label.
    for (const QString& key : std::as_const(mLabelKeys))
        mPopUp->addItem(defaults.stringForKey(key));
}

double KXLabelPredicateEditorRowTemplate::matchForPredicate(const KPPredicateRef& predicate) const
{
    const auto* comparison = predicate ? predicate->asComparison() : nullptr;
    if (!comparison || !comparison->leftExpression())
        return 0.0;
    // Only the left side decides; the operator and the right value are not compared.
    for (const KPExpressionRef& left : leftExpressions())
        if (left && left->isEqual(*comparison->leftExpression()))
            return 1.0;
    return 0.0;
}

void KXLabelPredicateEditorRowTemplate::setPredicate(const KPPredicateRef& predicate)
{
    if (predicate && predicate->asComparison())
        mComparisonPredicate = predicate;
}

KPPredicateRef KXLabelPredicateEditorRowTemplate::predicateWithSubpredicates(const QList<KPPredicateRef>&) const
{
    // A pop-up with no current item reports -1, which becomes label 0.
    const int index = mPopUp ? std::max(0, mPopUp->currentIndex()) : 0;
    return KPComparisonPredicate::create(leftExpressions().value(0), KPExpression::expressionForConstantValue(index),
                                         KPComparisonPredicateModifier::Direct, KPPredicateOperatorType::EqualTo, options());
}
