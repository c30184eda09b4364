/*
 * Builds trees of predicate nodes and judges them against objects in memory. Trees come from the
 * factory functions, or from fromPredicate, which translates a predicate-language tree with
 * convert and then hangs the bound original on the root. Evaluating such a root asks that
 * evaluator and does not walk the translated children. A tree built directly is walked recursively
 * down to its comparisons, which read their key path and end in compareOne. The text form prefers
 * the text stored in a node over one built from its parts.
 */
#include "platform/store/KPFetchRequest.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObject.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/core/KPValue.h"

#include <QDateTime>

std::shared_ptr<KPStorePredicate> KPStorePredicate::comparison(const QString& keyPath, KPComparisonOperator op,
                                                               const QVariant& value, int options)
{
    auto p = std::make_shared<KPStorePredicate>();
    p->mKind = Kind::Comparison;
    p->mKeyPath = keyPath;
    p->mOperator = op;
    p->mValue = value;
    p->mOptions = options;
    return p;
}

std::shared_ptr<KPStorePredicate> KPStorePredicate::andPredicate(std::vector<std::shared_ptr<KPStorePredicate>> children)
{
    auto p = std::make_shared<KPStorePredicate>();
    p->mKind = Kind::And;
    p->mChildren = std::move(children);
    return p;
}

std::shared_ptr<KPStorePredicate> KPStorePredicate::orPredicate(std::vector<std::shared_ptr<KPStorePredicate>> children)
{
    auto p = std::make_shared<KPStorePredicate>();
    p->mKind = Kind::Or;
    p->mChildren = std::move(children);
    return p;
}

// A Not node holds exactly one child. Evaluation and formatting dereference it directly, so child
// must not be null.
std::shared_ptr<KPStorePredicate> KPStorePredicate::notPredicate(std::shared_ptr<KPStorePredicate> child)
{
    auto p = std::make_shared<KPStorePredicate>();
    p->mKind = Kind::Not;
    p->mChildren.push_back(std::move(child));
    return p;
}

std::shared_ptr<KPStorePredicate> KPStorePredicate::constant(bool value)
{
    auto p = std::make_shared<KPStorePredicate>();
    p->mKind = value ? Kind::True : Kind::False;
    return p;
}

// The evaluator may be empty, as convert leaves it; such a node then evaluates to false when it is
// asked itself.
std::shared_ptr<KPStorePredicate> KPStorePredicate::custom(Evaluator evaluator, QString text)
{
    auto p = std::make_shared<KPStorePredicate>();
    p->mKind = Kind::Custom;
    p->mEvaluator = std::move(evaluator);
    p->mText = std::move(text);
    return p;
}

static bool isMissing(const QVariant& v)
{
    return kpIsNullOrMissing(v);
}


// Form D splits an accented letter into its base letter and combining marks, and dropping the
// marks leaves the base: "Été" becomes "Ete", and "ete" with both options. The result is only fit
// for comparison with a string folded with the same options.
static QString folded(const QString& s, int options)
{
    QString out = s;
    if (options & KPStorePredicate::DiacriticInsensitive) {
        const QString d = out.normalized(QString::NormalizationForm_D);
        out.clear();
        for (QChar c : d)
            if (c.category() != QChar::Mark_NonSpacing)
                out.append(c);
    }
    if (options & KPStorePredicate::CaseInsensitive)
        out = out.toCaseFolded();
    return out;
}

static bool equalValues(const QVariant& a, const QVariant& b, int options)
{
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return folded(a.toString(), options) == folded(b.toString(), options);
    if (a.metaType() == QMetaType::fromType<KPObjectRef>() || b.metaType() == QMetaType::fromType<KPObjectRef>()) {
        // Objects of the graph are equal when they name one row, whichever context holds them.
        auto ma = kpObjectFromValue<KPManagedObject>(a), mb = kpObjectFromValue<KPManagedObject>(b);
        // A temporary identifier is not trusted to name a row, so an object that has one is equal
        // only to itself, by the pointer test below.
        if (ma && mb && !ma->objectID().isTemporaryID())
            return ma->objectID() == mb->objectID();
        // Two null pointers alone do not make the values equal: both values must also be missing.
        return kpObjectFromValue(a) == kpObjectFromValue(b) && (kpObjectFromValue(a) || (isMissing(a) && isMissing(b)));
    }
    if (a.metaType() == QMetaType::fromType<KPManagedObjectID>() && b.metaType() == QMetaType::fromType<KPManagedObjectID>())
        return a.value<KPManagedObjectID>() == b.value<KPManagedObjectID>();
    // A missing value equals another missing value and nothing else. This is settled before
    // kpCompareValues, which is left with two present values.
    if (isMissing(a) || isMissing(b))
        return isMissing(a) && isMissing(b);
    return kpCompareValues(a, b) == 0;
}

static bool compareOne(const QVariant& left, KPComparisonOperator op, const QVariant& right, int options)
{
    switch (op) {
    case KPComparisonOperator::EqualTo:
        return equalValues(left, right, options);
    case KPComparisonOperator::NotEqualTo:
        return !equalValues(left, right, options);
    case KPComparisonOperator::LessThan:
    case KPComparisonOperator::LessThanOrEqualTo:
    case KPComparisonOperator::GreaterThan:
    case KPComparisonOperator::GreaterThanOrEqualTo: {
        // Ordering against a missing value is false in both directions: missing < 5 and missing >=
        // 5 both fail, while missing != 5 holds through equalValues. The options play no part in
        // ordering.
        if (isMissing(left) || isMissing(right))
            return false;
        const int c = kpCompareValues(left, right);
        switch (op) {
        case KPComparisonOperator::LessThan:
            return c < 0;
        case KPComparisonOperator::LessThanOrEqualTo:
            return c <= 0;
        case KPComparisonOperator::GreaterThan:
            return c > 0;
        default:
            return c >= 0;
        }
    }
    case KPComparisonOperator::BeginsWith:
    case KPComparisonOperator::EndsWith:
    case KPComparisonOperator::Contains: {
        // No conversion to text takes place: the number 12 does not contain "1".
        if (left.typeId() != QMetaType::QString || right.typeId() != QMetaType::QString)
            return false;
        const QString l = folded(left.toString(), options), r = folded(right.toString(), options);
        if (op == KPComparisonOperator::BeginsWith)
            return l.startsWith(r);
        if (op == KPComparisonOperator::EndsWith)
            return l.endsWith(r);
        return l.contains(r);
    }
    case KPComparisonOperator::In: {
        // Membership is equality with one of the members, so the options apply to strings and a
        // missing left side matches a missing member. An empty list gives false.
        for (const QVariant& member : right.toList())
            if (equalValues(left, member, options))
                return true;
        return false;
    }
    case KPComparisonOperator::Between: {
        // Both bounds are included and the lower comes first: 5 lies in {5, 9}, but no number lies
        // in {9, 5}.
        const QVariantList bounds = right.toList();
        if (bounds.size() != 2 || isMissing(left))
            return false;
        return kpCompareValues(left, bounds[0]) >= 0 && kpCompareValues(left, bounds[1]) <= 0;
    }
    default:
        return false;
    }
}

// compareOne has no case for these two operators and would answer false, so convert must not turn
// them into plain comparisons.
static bool translatable(KPPredicateOperatorType type)
{
    switch (type) {
    case KPPredicateOperatorType::Matches:
    case KPPredicateOperatorType::Like:
        return false;
    default:
        return true;
    }
}

static std::shared_ptr<KPStorePredicate> convert(const KPPredicate& p)
{
    switch (p.kind()) {
    case KPPredicate::Kind::Boolean:
        return KPStorePredicate::constant(p.booleanValue());
    case KPPredicate::Kind::Compound: {
        const KPCompoundPredicate* c = p.asCompound();
        std::vector<std::shared_ptr<KPStorePredicate>> children;
        for (const KPPredicateRef& sub : c->subpredicates())
            children.push_back(convert(*sub));
        // A Not without a subpredicate is false, the negation of an empty And, which is true. This
        // also keeps notPredicate from being called without a child.
        if (c->compoundPredicateType() == KPCompoundPredicateType::Not)
            return children.empty() ? KPStorePredicate::constant(false) : KPStorePredicate::notPredicate(children.front());
        return c->compoundPredicateType() == KPCompoundPredicateType::And ? KPStorePredicate::andPredicate(std::move(children))
                                                                          : KPStorePredicate::orPredicate(std::move(children));
    }
    case KPPredicate::Kind::Comparison:
        break;
    }
    const KPComparisonPredicate* c = p.asComparison();
    const unsigned known = KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption;
    // A comparison is translated only in the plain form: direct modifier, known operator and
    // options, the object's key path on the left and a constant on the right. One unknown option
    // bit is enough to leave it to memory.
    if (c->comparisonPredicateModifier() == KPComparisonPredicateModifier::Direct && translatable(c->predicateOperatorType()) &&
        !(c->options() & ~known) && c->leftExpression()->expressionType() == KPExpressionType::KeyPath &&
        c->leftExpression()->isKeyPathFromObject() && c->rightExpression()->isConstant()) {
        int options = 0;
        if (c->options() & KPCaseInsensitivePredicateOption)
            options |= KPStorePredicate::CaseInsensitive;
        if (c->options() & KPDiacriticInsensitivePredicateOption)
            options |= KPStorePredicate::DiacriticInsensitive;
        return KPStorePredicate::comparison(c->leftExpression()->keyPath(), KPComparisonOperator(int(c->predicateOperatorType())),
                                            c->rightExpression()->constantValue(), options);
    }
    // Memory judges it; the root's evaluator below covers it.
    return KPStorePredicate::custom({}, p.predicateFormat());
}

std::shared_ptr<KPStorePredicate> KPStorePredicate::fromPredicate(const KPPredicateRef& predicate)
{
    if (!predicate)
        return nullptr;
    std::shared_ptr<KPStorePredicate> root = convert(*predicate);
    auto bound = std::make_shared<KPBoundPredicate>(predicate);
    // Only the root gets the evaluator. Custom nodes further down have none and would answer
    // false, so such a tree must be evaluated from its root.
    root->mEvaluator = [bound](const QVariant& object) { return bound->evaluate(object); };
    root->mText = predicate->predicateFormat();
    return root;
}

bool KPStorePredicate::evaluateWithObject(const QVariant& object) const
{
    // The evaluator goes before the kind, so a translated And or Comparison is also judged by the
    // predicate it came from.
    if (mEvaluator)
        return mEvaluator(object);
    switch (mKind) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    // The walk stops at the first false child; without children the answer is true. Or mirrors
    // this and is false without children.
    case Kind::And:
        for (const auto& c : mChildren)
            if (!c->evaluateWithObject(object))
                return false;
        return true;
    case Kind::Or:
        for (const auto& c : mChildren)
            if (c->evaluateWithObject(object))
                return true;
        return false;
    case Kind::Not:
        return !mChildren.front()->evaluateWithObject(object);
    case Kind::Custom:
        return false;
    case Kind::Comparison:
        break;
    }
    QVariant left;
    try {
        // A key path that throws when read makes the comparison false for any operator, NotEqualTo
        // included; a Not node around it therefore gives true.
        left = mKeyPath == QLatin1String("SELF") ? object : kpValueForKeyPath(object, mKeyPath);
    } catch (const std::exception&) {
        return false;
    }
    return compareOne(left, mOperator, mValue, mOptions);
}

QString KPStorePredicate::predicateFormat() const
{
    if (!mText.isEmpty())
        return mText;
    switch (mKind) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Custom:
        return mText;
    case Kind::Not:
        return QStringLiteral("NOT (%1)").arg(mChildren.front()->predicateFormat());
    case Kind::And:
    case Kind::Or: {
        QStringList parts;
        // The parentheses keep nesting readable without precedence rules: an Or of the two
        // constants reads "(TRUEPREDICATE) OR (FALSEPREDICATE)".
        for (const auto& c : mChildren)
            parts.append(QStringLiteral("(%1)").arg(c->predicateFormat()));
        return parts.join(mKind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
    case Kind::Comparison:
        break;
    }
    // Indexed by the operator's number, so the order must follow the enum. A number above 10 that
    // is not Contains is written as BETWEEN.
    static const char* names[] = {"<", "<=", ">", ">=", "==", "!=", "MATCHES", "LIKE", "BEGINSWITH", "ENDSWITH", "IN"};
    const int op = int(mOperator);
    const QString name = op <= 10 ? QString::fromLatin1(names[op])
                                  : (mOperator == KPComparisonOperator::Contains ? QStringLiteral("CONTAINS")
                                                                                 : QStringLiteral("BETWEEN"));
    // The three texts are filled in by one arg call, so a "%1" inside the key path is not taken
    // for a placeholder.
    return QStringLiteral("%1 %2 %3").arg(mKeyPath, name, kpDescription(mValue));
}
