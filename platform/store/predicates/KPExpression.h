#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class KPExpression;
class KPPredicate;
using KPExpressionRef = std::shared_ptr<const KPExpression>;
using KPPredicateRef = std::shared_ptr<const KPPredicate>;

// Expression kinds with the platform's numbers.
enum class KPExpressionType : int {
    ConstantValue = 0,
    EvaluatedObject = 1,
    Variable = 2,
    KeyPath = 3,
    Function = 4,
    Subquery = 13,
    Aggregate = 14,
};

// One side of a comparison. Immutable once built; shared freely between predicates and threads.
class KPExpression : public KPObject
{
    KP_OBJECT(KPExpression)

public:
    static KPExpressionRef expressionForConstantValue(const QVariant& value);
    // SELF: the object the predicate is evaluated against.
    static KPExpressionRef expressionForEvaluatedObject();
    // A dotted key path from the evaluated object ("owner.name", "versions.@count").
    static KPExpressionRef expressionForKeyPath(const QString& keyPath);
    // A key path from another expression ("$clip.name": operand is the variable "clip").
    static KPExpressionRef expressionForKeyPath(const KPExpressionRef& operand, const QString& keyPath);
    static KPExpressionRef expressionForVariable(const QString& name);
    // "{a, b}": a list of expressions (BETWEEN bounds, IN lists).
    static KPExpressionRef expressionForAggregate(const QList<KPExpressionRef>& members);
    // SUBQUERY(collection, $variable, predicate): the members of the collection that match.
    static KPExpressionRef expressionForSubquery(const KPExpressionRef& collection, const QString& variable,
                                                 const KPPredicateRef& predicate);
    // The functions the language knows: now(), lowercase(x), uppercase(x), count(x), sum(x),
    // average(x), min(x), max(x), abs(x).
    static KPExpressionRef expressionForFunction(const QString& name, const QList<KPExpressionRef>& arguments);

    KPExpressionType expressionType() const { return mType; }
    // The value of a constant expression (a QVariantList of values for a constant list).
    const QVariant& constantValue() const { return mConstant; }
    // The key path of a key-path expression, without its operand.
    const QString& keyPath() const { return mName; }
    // The variable name (without "$") of a variable or subquery expression.
    const QString& variable() const { return mName; }
    // The function name of a function expression.
    const QString& function() const { return mFunction; }
    // Key path: the expression it starts from (null: the evaluated object).
    // Subquery: the collection.
    const KPExpressionRef& operand() const { return mOperand; }
    // Aggregate members, function arguments.
    const QList<KPExpressionRef>& arguments() const { return mArguments; }
    const QList<KPExpressionRef>& collection() const { return mArguments; }
    // The predicate of a subquery.
    const KPPredicateRef& predicate() const { return mPredicate; }

    // True for a constant, or an aggregate of constants.
    bool isConstant() const;
    // A key path from the evaluated object (no operand, or SELF as operand).
    bool isKeyPathFromObject() const;

    // The value for an object; failures (a bad function argument) go to error and give a
    // missing value. Variables come from the bindings.
    QVariant expressionValueWithObject(const QVariant& object, const QVariantMap& bindings = {},
                                       KPError* error = nullptr) const;
    // The expression with its variables replaced by constants; unknown variables stay.
    KPExpressionRef expressionWithSubstitutionVariables(const QVariantMap& variables) const;

    // The text of the expression in the predicate language.
    QString predicateFormat() const;
    QString description() const override { return predicateFormat(); }

    bool isEqual(const KPExpression& other) const;
    bool operator==(const KPExpression& other) const { return isEqual(other); }

    // Internal: use the factory functions.
    explicit KPExpression(KPExpressionType type);

private:
    KPExpressionType mType;
    QVariant mConstant;
    QString mName;
    QString mFunction;
    KPExpressionRef mOperand;
    QList<KPExpressionRef> mArguments;
    KPPredicateRef mPredicate;
};
