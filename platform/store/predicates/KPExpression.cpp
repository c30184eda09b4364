/*
 * Builds the expression trees that predicates compare, tests them for equality and replaces their
 * variables. The factories fill a new node and hand it out as a pointer to const, so a finished
 * node can be shared and substitution has to build new nodes instead of editing old ones. Key
 * paths are brought to one form while they are built, and equality relies on that. Subqueries tie
 * expressions to predicates: equality and substitution cross into the predicate and come back
 * through its own expressions.
 */
#include "platform/store/predicates/KPExpression.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/core/KPValue.h"

KP_REGISTER_ABSTRACT_CLASS(KPExpression, KPObject);

KPExpression::KPExpression(KPExpressionType type) : mType(type) {}

KPExpressionRef KPExpression::expressionForConstantValue(const QVariant& value)
{
    auto e = std::make_shared<KPExpression>(KPExpressionType::ConstantValue);
    e->mConstant = value;
    return e;
}

KPExpressionRef KPExpression::expressionForEvaluatedObject()
{
    // The node carries no data, so one instance serves all callers, and isEqual settles two uses
    // of it by address.
    static const KPExpressionRef self = std::make_shared<KPExpression>(KPExpressionType::EvaluatedObject);
    return self;
}

KPExpressionRef KPExpression::expressionForKeyPath(const QString& keyPath)
{
    auto e = std::make_shared<KPExpression>(KPExpressionType::KeyPath);
    e->mName = keyPath;
    return e;
}

KPExpressionRef KPExpression::expressionForKeyPath(const KPExpressionRef& operand, const QString& keyPath)
{
    // A path from SELF is stored without an operand, so "SELF.name" and "name" give equal
    // expressions. isKeyPathFromObject depends on this, as it only tests for a missing operand.
    if (!operand || operand->expressionType() == KPExpressionType::EvaluatedObject)
        return expressionForKeyPath(keyPath);
    // "a.b" then ".c" is the one key path "a.b.c", from whatever "a.b" starts from, so that a
    // printed path parses back to the same expression.
    if (operand->expressionType() == KPExpressionType::KeyPath)
        return expressionForKeyPath(operand->operand(), operand->keyPath() + QLatin1Char('.') + keyPath);
    // The operand left here is neither SELF nor another key path, for example a variable:
    // "$clip.name" keeps the variable as operand and "name" as path.
    auto e = std::make_shared<KPExpression>(KPExpressionType::KeyPath);
    e->mName = keyPath;
    e->mOperand = operand;
    return e;
}

KPExpressionRef KPExpression::expressionForVariable(const QString& name)
{
    auto e = std::make_shared<KPExpression>(KPExpressionType::Variable);
    e->mName = name;
    return e;
}

KPExpressionRef KPExpression::expressionForAggregate(const QList<KPExpressionRef>& members)
{
    auto e = std::make_shared<KPExpression>(KPExpressionType::Aggregate);
    e->mArguments = members;
    return e;
}

KPExpressionRef KPExpression::expressionForSubquery(const KPExpressionRef& collection, const QString& variable,
                                                    const KPPredicateRef& predicate)
{
    // Collection and predicate must not be null: substitution dereferences both without a test.
    auto e = std::make_shared<KPExpression>(KPExpressionType::Subquery);
    e->mOperand = collection;
    e->mName = variable;
    e->mPredicate = predicate;
    return e;
}

KPExpressionRef KPExpression::expressionForFunction(const QString& name, const QList<KPExpressionRef>& arguments)
{
    auto e = std::make_shared<KPExpression>(KPExpressionType::Function);
    e->mFunction = name;
    e->mArguments = arguments;
    return e;
}

// An empty aggregate counts as constant. A function does not, even when its arguments are all
// constants.
bool KPExpression::isConstant() const
{
    if (mType == KPExpressionType::ConstantValue)
        return true;
    if (mType != KPExpressionType::Aggregate)
        return false;
    for (const auto& m : mArguments)
        if (!m->isConstant())
            return false;
    return true;
}

bool KPExpression::isKeyPathFromObject() const
{
    return mType == KPExpressionType::KeyPath && !mOperand;
}

namespace {

// Lists compare member by member in order, whichever of the two list types holds them, so a string
// list ("a", "b") equals a variant list of the same texts. A list never equals a single value:
// ("a") differs from "a".
bool sameConstant(const QVariant& a, const QVariant& b)
{
    const bool aList = a.typeId() == QMetaType::QVariantList || a.typeId() == QMetaType::QStringList;
    const bool bList = b.typeId() == QMetaType::QVariantList || b.typeId() == QMetaType::QStringList;
    if (aList != bList)
        return false;
    if (aList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameConstant(la[i], lb[i]))
                return false;
        return true;
    }
    // Null and missing count as the same constant, and neither equals a real value. Settling this
    // first keeps both out of kpCompareValues.
    if (kpIsNullOrMissing(a) || kpIsNullOrMissing(b))
        return kpIsNullOrMissing(a) && kpIsNullOrMissing(b);
    return kpCompareValues(a, b) == 0;
}

// The values of a constant list or of an aggregate of constants.
bool constantList(const KPExpression& e, QVariantList& out)
{
    if (e.expressionType() == KPExpressionType::ConstantValue) {
        const QVariant& v = e.constantValue();
        if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
            return false;
        out = v.toList();
        return true;
    }
    // Requiring the whole aggregate to be constant means the loop below meets only constants and
    // constant aggregates, which is why the result of the recursive call needs no test.
    if (e.expressionType() != KPExpressionType::Aggregate || !e.isConstant())
        return false;
    out.clear();
    for (const auto& m : e.arguments()) {
        if (m->expressionType() == KPExpressionType::ConstantValue) {
            out.append(m->constantValue());
            continue;
        }
        QVariantList inner;
        constantList(*m, inner);
        // The explicit QVariant keeps the inner list as one member. Appending the list itself
        // would add its members one by one, and {1, {2, 3}} would become {1, 2, 3}.
        out.append(QVariant(inner));
    }
    return true;
}

bool sameExpressions(const QList<KPExpressionRef>& a, const QList<KPExpressionRef>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!a[i]->isEqual(*b[i]))
            return false;
    return true;
}

} // namespace

bool KPExpression::isEqual(const KPExpression& other) const
{
    if (this == &other)
        return true;
    // Different kinds can be equal in one case only: a constant list against an aggregate of
    // constants. The constant list (1, 2) equals the aggregate {1, 2}, while {1, $x} equals no
    // constant because of its variable.
    if (mType != other.mType) {
        QVariantList mine, theirs;
        return constantList(*this, mine) && constantList(other, theirs) && sameConstant(mine, theirs);
    }
    if ( mName != other.mName || mFunction != other.mFunction)
        return false;
    // Presence is compared before content, so a path from the evaluated object differs from the
    // same path with an operand, and a null operand is not dereferenced.
    if (bool(mOperand) != bool(other.mOperand) || (mOperand && !mOperand->isEqual(*other.mOperand)))
        return false;
    if (bool(mPredicate) != bool(other.mPredicate) || (mPredicate && !mPredicate->isEqual(*other.mPredicate)))
        return false;
    if (!sameExpressions(mArguments, other.mArguments))
        return false;
    // The constant is set for this kind alone, so for other kinds the checks above have already
    // decided.
    return mType != KPExpressionType::ConstantValue || sameConstant(mConstant, other.mConstant);
}

KPExpressionRef KPExpression::expressionWithSubstitutionVariables(const QVariantMap& variables) const
{
    switch (mType) {
    case KPExpressionType::Variable: {
        const auto it = variables.constFind(mName);
        // A variable without a value stays in place, so substitution can be done in several
        // passes. A name bound to a null value is still replaced, by a null constant.
        if (it == variables.cend())
            break;
        return expressionForConstantValue(*it);
    }
    case KPExpressionType::KeyPath:
        if (mOperand)
            return expressionForKeyPath(mOperand->expressionWithSubstitutionVariables(variables), mName);
        break;
    case KPExpressionType::Aggregate:
    case KPExpressionType::Function: {
        QList<KPExpressionRef> args;
        for (const auto& a : mArguments)
            args.append(a->expressionWithSubstitutionVariables(variables));
        return mType == KPExpressionType::Aggregate ? expressionForAggregate(args) : expressionForFunction(mFunction, args);
    }
    case KPExpressionType::Subquery: {
        // The subquery's own variable hides an outer one of the same name. With c and n given,
        // SUBQUERY(cues, $c, $c.name == $n) has only $n replaced, and $c keeps standing for the
        // member under test. The collection lies outside that scope and gets all the variables.
        QVariantMap inner = variables;
        inner.remove(mName);
        return expressionForSubquery(mOperand->expressionWithSubstitutionVariables(variables), mName,
                                     mPredicate->predicateWithSubstitutionVariables(inner));
    }
    default:
        break;
    }
    // Nothing to replace at this node, so the node itself is shared. This needs an expression
    // already owned by a shared_ptr, as those from the factories are.
    return std::static_pointer_cast<const KPExpression>(shared_from_this());
}
