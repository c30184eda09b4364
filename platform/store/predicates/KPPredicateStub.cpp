/*
 * Parses no predicate text: building from a format yields null with KPPredicateFormatError passed
 * to kpSetError, and a bound predicate keeps its predicate and bindings but evaluates to false.
 */
#include "KPPredicate.h"

KPPredicateRef KPPredicate::predicateWithFormat(const QString&, const QVariantList&, KPError* error)
{
    kpSetError(error, KPError(KPCocoaErrorDomain, KPPredicateFormatError));
    return nullptr;
}

QString KPPredicate::predicateFormat() const { return mBoolean ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE"); }
QString KPComparisonPredicate::predicateFormat() const { return {}; }
QString KPCompoundPredicate::predicateFormat() const { return {}; }
QString KPExpression::predicateFormat() const { return {}; }
QVariant KPExpression::expressionValueWithObject(const QVariant&, const QVariantMap&, KPError*) const { return {}; }

struct KPBoundPredicate::Node
{
};

KPBoundPredicate::KPBoundPredicate(const KPPredicateRef& predicate, const QVariantMap& bindings)
    : mPredicate(predicate), mBindings(bindings)
{
}
// Defaulted below the definition of Node, so that Node is a complete type where these members are
// generated.
KPBoundPredicate::~KPBoundPredicate() = default;
KPBoundPredicate::KPBoundPredicate(KPBoundPredicate&&) noexcept = default;
KPBoundPredicate& KPBoundPredicate::operator=(KPBoundPredicate&&) noexcept = default;
// Leaves the error argument untouched, so false arrives without a reason.
bool KPBoundPredicate::evaluate(const QVariant&, KPError*) const { return false; }
const KPPredicateRef& KPBoundPredicate::predicate() const { return mPredicate; }
