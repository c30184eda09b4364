/*
 * Builds predicate trees, compares them, rewrites their variables and starts their evaluation. The
 * create functions tidy their input, so the other methods can follow child pointers without
 * testing for null. Equality first reduces both sides to what they stand for, then goes down
 * through comparisons, compounds and expressions, reducing again at each nested predicate.
 * Evaluation is left to a KPBoundPredicate: the one kept by the predicate when there are no
 * bindings, a new one when there are.
 */
#include "platform/store/predicates/KPPredicate.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KPPredicate, KPObject);
KP_REGISTER_ABSTRACT_CLASS(KPComparisonPredicate, KPPredicate);
KP_REGISTER_ABSTRACT_CLASS(KPCompoundPredicate, KPPredicate);

KPPredicateRef KPPredicate::predicateWithValue(bool value)
{
    // The two shared instances live until the program ends. normalized depends on that, since it
    // returns a reference to one of them after its temporary pointer is gone.
    static const KPPredicateRef yes = std::make_shared<KPPredicate>(Kind::Boolean, true);
    static const KPPredicateRef no = std::make_shared<KPPredicate>(Kind::Boolean, false);
    return value ? yes : no;
}

const KPComparisonPredicate* KPPredicate::asComparison() const
{
    // The cast is sound only while the kind matches the class. The constructor of
    // KPComparisonPredicate passes Kind::Comparison itself, so code that builds a plain
    // KPPredicate must not use that kind.
    return mKind == Kind::Comparison ? static_cast<const KPComparisonPredicate*>(this) : nullptr;
}

const KPCompoundPredicate* KPPredicate::asCompound() const
{
    return mKind == Kind::Compound ? static_cast<const KPCompoundPredicate*>(this) : nullptr;
}

namespace {

// The predicate that a compound stands for when its text is printed and parsed back: an AND or
// OR of one subpredicate is that subpredicate, an empty AND is TRUEPREDICATE, an empty OR
// FALSEPREDICATE.
const KPPredicate& normalized(const KPPredicate& p)
{
    // Walks down through nested wrappers: an AND holding an OR holding only x gives x. It stops at
    // a NOT or at a compound with two or more members. Members deeper down are reduced when
    // sameCompound calls isEqual on them.
    const KPPredicate* current = &p;
    while (const auto* c = current->asCompound()) {
        if (c->compoundPredicateType() == KPCompoundPredicateType::Not || c->subpredicates().size() > 1)
            break;
        if (c->subpredicates().isEmpty())
            return *KPPredicate::predicateWithValue(c->compoundPredicateType() == KPCompoundPredicateType::And);
        current = c->subpredicates().first().get();
    }
    return *current;
}

} // namespace

bool KPPredicate::isEqual(const KPPredicate& other) const
{
    const KPPredicate& a = normalized(*this);
    const KPPredicate& b = normalized(other);
    if (&a == &b)
        return true;
    // Kinds are compared after the reduction, so an AND of one comparison can equal the bare
    // comparison although the two objects differ in kind.
    if (a.mKind != b.mKind)
        return false;
    switch (a.mKind) {
    case Kind::Boolean:
        return a.mBoolean == b.mBoolean;
    case Kind::Comparison:
        return a.asComparison()->sameComparison(*b.asComparison());
    case Kind::Compound:
        return a.asCompound()->sameCompound(*b.asCompound());
    }
    return false;
}

QVariantList KPPredicate::filteredArray(const QVariantList& objects, KPError* error) const
{
    // One bound form serves the whole list, so constants and key paths are not prepared again for
    // each object.
    const KPBoundPredicate& bound = this->bound();
    QVariantList out;
    for (const QVariant& object : objects) {
        // A fresh error for each object keeps one object's failure from being taken for the next
        // one's. Only the first failure reaches the caller, and an error that was already set on
        // entry is left as it is.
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
    // Without bindings the kept bound form is reused. With bindings a new one is made on each
    // call, so a caller testing many objects with the same bindings does better to hold its own
    // KPBoundPredicate.
    if (bindings.isEmpty())
        return bound().evaluate(object, error);
    const KPBoundPredicate withBindings(std::static_pointer_cast<const KPPredicate>(shared_from_this()), bindings);
    return withBindings.evaluate(object, error);
}

// Comparisons and compounds are rebuilt even when no variable occurs in them, so the result may be
// a new object that is equal to this one. TRUEPREDICATE and FALSEPREDICATE return themselves.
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
    // A null side becomes a constant without a value, so sameComparison and substitution can
    // dereference both sides. The constructor makes no such replacement, so build through create.
    return std::make_shared<KPComparisonPredicate>(left ? left : KPExpression::expressionForConstantValue({}),
                                                   right ? right : KPExpression::expressionForConstantValue({}),
                                                   modifier, type, options);
}

std::shared_ptr<const KPComparisonPredicate>
KPComparisonPredicate::withRightExpression(const KPExpressionRef& right, KPPredicateOperatorType type) const
{
    return create(mLeft, right, mModifier, type, mOptions);
}

// Sides are compared in place and operators are not mirrored: "a == b" differs from "b == a", and
// "a < b" from "b > a".
bool KPComparisonPredicate::sameComparison(const KPComparisonPredicate& other) const
{
    const auto* c = &other;
    return c->mModifier == mModifier && c->mType == mType && c->mOptions == mOptions &&
           c->mLeft->isEqual(*mLeft) && c->mRight->isEqual(*mRight);
}

KPCompoundPredicate::KPCompoundPredicate(KPCompoundPredicateType type, const QList<KPPredicateRef>& subpredicates)
    : KPPredicate(Kind::Compound, false), mType(type), mSubpredicates(subpredicates)
{
}

std::shared_ptr<const KPCompoundPredicate> KPCompoundPredicate::create(KPCompoundPredicateType type,
                                                                       const QList<KPPredicateRef>& subpredicates)
{
    // Null entries go before members are counted, so a NOT given null and p is a plain NOT of p.
    // An AND given only nulls ends up empty and matches everything, an OR nothing.
    QList<KPPredicateRef> subs;
    for (const auto& s : subpredicates)
        if (s)
            subs.append(s);
    // NOT takes exactly one subpredicate: several stand for their AND, none for TRUEPREDICATE.
    if (type == KPCompoundPredicateType::Not && subs.size() != 1)
        subs = {subs.isEmpty() ? predicateWithValue(true) : andPredicateWithSubpredicates(subs)};
    // By now a NOT has exactly one member. From a and b it became NOT of (a AND b), and from no
    // members NOT of TRUEPREDICATE, which matches nothing. The helper that joins them calls create
    // with And, so the recursion ends after one step.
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
    // A null subpredicate is dropped by create, which leaves NOT TRUEPREDICATE.
    return create(KPCompoundPredicateType::Not, {subpredicate});
}

// Order and nesting count: "a AND b" differs from "b AND a", and (a AND b) AND c, with two
// members, differs from one AND of three.
bool KPCompoundPredicate::sameCompound(const KPCompoundPredicate& other) const
{
    const auto* c = &other;
    if ( c->mType != mType || c->mSubpredicates.size() != mSubpredicates.size())
        return false;
    for (qsizetype i = 0; i < mSubpredicates.size(); ++i)
        if (!mSubpredicates[i]->isEqual(*c->mSubpredicates[i]))
            return false;
    return true;
}
