#include "KPPredicate.h"

#include "KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KPPredicate, KPObject);
KP_REGISTER_ABSTRACT_CLASS(KPComparisonPredicate, KPPredicate);
KP_REGISTER_ABSTRACT_CLASS(KPCompoundPredicate, KPPredicate);

KPPredicateRef KPPredicate::predicateWithValue(bool value)
{
    static const KPPredicateRef yes = std::make_shared<KPPredicate>(Kind::Boolean, true);
    static const KPPredicateRef no = std::make_shared<KPPredicate>(Kind::Boolean, false);
    return value ? yes : no;
}

const KPComparisonPredicate* KPPredicate::asComparison() const
{
    return mKind == Kind::Comparison ? static_cast<const KPComparisonPredicate*>(this) : nullptr;
}

const KPCompoundPredicate* KPPredicate::asCompound() const
{
    return mKind == Kind::Compound ? static_cast<const KPCompoundPredicate*>(this) : nullptr;
}

bool KPPredicate::isEqual(const KPPredicate& other) const
{
    return other.mKind == Kind::Boolean && mKind == Kind::Boolean && other.mBoolean == mBoolean;
}

QVariantList KPPredicate::filteredArray(const QVariantList& objects, KPError* error) const
{
    const KPBoundPredicate bound(std::static_pointer_cast<const KPPredicate>(shared_from_this()));
    QVariantList out;
    for (const QVariant& object : objects) {
        KPError failure;
        if (bound.evaluate(object, &failure))
            out.append(object);
        else if (failure && error && !*error)
            *error = failure;
    }
    return out;
}

bool KPPredicate::evaluateWithObject(const QVariant& object, const QVariantMap& bindings, KPError* error) const
{
    const KPBoundPredicate bound(std::static_pointer_cast<const KPPredicate>(shared_from_this()), bindings);
    return bound.evaluate(object, error);
}

KPPredicateRef KPPredicate::predicateWithSubstitutionVariables(const QVariantMap& variables) const
{
    if (const auto* c = asComparison())
        return KPComparisonPredicate::create(c->leftExpression()->expressionWithSubstitutionVariables(variables),
                                             c->rightExpression()->expressionWithSubstitutionVariables(variables),
                                             c->comparisonPredicateModifier(), c->predicateOperatorType(), c->options());
    if (const auto* c = asCompound()) {
        QList<KPPredicateRef> subs;
        for (const auto& s : c->subpredicates())
            subs.append(s->predicateWithSubstitutionVariables(variables));
        return KPCompoundPredicate::create(c->compoundPredicateType(), subs);
    }
    return std::static_pointer_cast<const KPPredicate>(shared_from_this());
}

KPComparisonPredicate::KPComparisonPredicate(const KPExpressionRef& left, const KPExpressionRef& right,
                                             KPComparisonPredicateModifier modifier, KPPredicateOperatorType type,
                                             unsigned options)
    : KPPredicate(Kind::Comparison, false), mLeft(left), mRight(right), mModifier(modifier), mType(type),
      mOptions(options)
{
}

std::shared_ptr<const KPComparisonPredicate>
KPComparisonPredicate::create(const KPExpressionRef& left, const KPExpressionRef& right,
                              KPComparisonPredicateModifier modifier, KPPredicateOperatorType type, unsigned options)
{
    return std::make_shared<KPComparisonPredicate>(left ? left : KPExpression::expressionForConstantValue({}),
                                                   right ? right : KPExpression::expressionForConstantValue({}),
                                                   modifier, type, options);
}

std::shared_ptr<const KPComparisonPredicate>
KPComparisonPredicate::withRightExpression(const KPExpressionRef& right, KPPredicateOperatorType type) const
{
    return create(mLeft, right, mModifier, type, mOptions);
}

bool KPComparisonPredicate::isEqual(const KPPredicate& other) const
{
    const auto* c = other.asComparison();
    return c && c->mModifier == mModifier && c->mType == mType && c->mOptions == mOptions &&
           c->mLeft->isEqual(*mLeft) && c->mRight->isEqual(*mRight);
}

KPCompoundPredicate::KPCompoundPredicate(KPCompoundPredicateType type, const QList<KPPredicateRef>& subpredicates)
    : KPPredicate(Kind::Compound, false), mType(type), mSubpredicates(subpredicates)
{
}

std::shared_ptr<const KPCompoundPredicate> KPCompoundPredicate::create(KPCompoundPredicateType type,
                                                                       const QList<KPPredicateRef>& subpredicates)
{
    QList<KPPredicateRef> subs;
    for (const auto& s : subpredicates)
        if (s)
            subs.append(s);
    return std::make_shared<KPCompoundPredicate>(type, subs);
}

std::shared_ptr<const KPCompoundPredicate>
KPCompoundPredicate::andPredicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates)
{
    return create(KPCompoundPredicateType::And, subpredicates);
}

std::shared_ptr<const KPCompoundPredicate>
KPCompoundPredicate::orPredicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates)
{
    return create(KPCompoundPredicateType::Or, subpredicates);
}

std::shared_ptr<const KPCompoundPredicate> KPCompoundPredicate::notPredicateWithSubpredicate(const KPPredicateRef& subpredicate)
{
    return create(KPCompoundPredicateType::Not, {subpredicate});
}

bool KPCompoundPredicate::isEqual(const KPPredicate& other) const
{
    const auto* c = other.asCompound();
    if (!c || c->mType != mType || c->mSubpredicates.size() != mSubpredicates.size())
        return false;
    for (qsizetype i = 0; i < mSubpredicates.size(); ++i)
        if (!mSubpredicates[i]->isEqual(*c->mSubpredicates[i]))
            return false;
    return true;
}
