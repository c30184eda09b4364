#pragma once

#include "platform/store/predicates/KPExpression.h"
#include "platform/core/KPFormat.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <memory>

class KPBoundPredicate;
class KPComparisonPredicate;
class KPCompoundPredicate;

// Operator types with the platform's numbers.
enum class KPPredicateOperatorType : int {
    LessThan = 0,
    LessThanOrEqualTo = 1,
    GreaterThan = 2,
    GreaterThanOrEqualTo = 3,
    EqualTo = 4,
    NotEqualTo = 5,
    Matches = 6,
    Like = 7,
    BeginsWith = 8,
    EndsWith = 9,
    In = 10,
    Contains = 99,
    Between = 100,
};

// How the left side is applied: to the value itself, or to every/any member of a collection.
enum class KPComparisonPredicateModifier : int {
    Direct = 0,
    All = 1,
    Any = 2,
};

// Comparison options, combined as flags: [c], [d], [n].
enum KPComparisonPredicateOptions : unsigned {
    KPCaseInsensitivePredicateOption = 0x01,
    KPDiacriticInsensitivePredicateOption = 0x02,
    KPNormalizedPredicateOption = 0x04,
};

enum class KPCompoundPredicateType : int {
    Not = 0,
    And = 1,
    Or = 2,
};

// The domain-independent error of a format text that does not parse (the platform's formatting
// error); userInfo holds the reason, the position (in UTF-16 units of the format) and what was
// expected there.
inline constexpr qint64 KPPredicateFormatError = 2048;
inline const QString KPPredicatePositionErrorKey = QStringLiteral("KPPredicatePosition");
inline const QString KPPredicateExpectedErrorKey = QStringLiteral("KPPredicateExpected");
// An evaluation that could not be carried out (a type mismatch, a regular expression that does
// not compile, an undefined key).
inline constexpr qint64 KPPredicateEvaluationError = 2049;

// A predicate: TRUEPREDICATE/FALSEPREDICATE, a comparison or a compound. Immutable; build with
// the factories and share as KPPredicateRef.
class KPPredicate : public KPObject
{
    KP_OBJECT(KPPredicate)

public:
    enum class Kind { Boolean, Comparison, Compound };

    // Parses a format text with its arguments for %@, %K, %d, %i, %u, %ld, %lld, %qi, %lu, %f,
    // %g and %s. Returns null and fills error when the text does not parse; never throws.
    // The arguments are taken by value so that {list} passes one list argument, not the list's
    // members.
    static KPPredicateRef predicateWithFormat(const QString& format, QVariantList arguments = {},
                                              KPError* error = nullptr);
    template <typename... Args> static KPPredicateRef withFormat(const QString& format, const Args&... args)
    {
        return predicateWithFormat(format, QVariantList{kpFormatArg(args)...});
    }
    static KPPredicateRef predicateWithValue(bool value);

    Kind kind() const { return mKind; }
    // For TRUEPREDICATE/FALSEPREDICATE.
    bool booleanValue() const { return mBoolean; }
    const KPComparisonPredicate* asComparison() const;
    const KPCompoundPredicate* asCompound() const;

    // Evaluates against an object with the bindings for $variables. Returns false for no match
    // and for a failure; a failure also fills error.
    bool evaluateWithObject(const QVariant& object, const QVariantMap& bindings = {}, KPError* error = nullptr) const;
    // The members of an array that match; evaluation failures count as no match and fill error.
    QVariantList filteredArray(const QVariantList& objects, KPError* error = nullptr) const;

    // The predicate with its $variables replaced by constants.
    KPPredicateRef predicateWithSubstitutionVariables(const QVariantMap& variables) const;

    // The text of the predicate; it parses back to an equal predicate.
    virtual QString predicateFormat() const;
    QString description() const override { return predicateFormat(); }

    // Structural equality of what the predicates' texts stand for (an AND or OR of one member
    // equals that member, an empty AND equals TRUEPREDICATE, an empty OR FALSEPREDICATE); a
    // constant list equals an aggregate of the same constants.
    bool isEqual(const KPPredicate& other) const;
    bool operator==(const KPPredicate& other) const { return isEqual(other); }

    // Internal: use the factories.
    KPPredicate(Kind kind, bool value) : mKind(kind), mBoolean(value) {}
    ~KPPredicate() override;

private:
    // The predicate bound without variables, made on the first evaluation that needs it and kept:
    // evaluating again splits no key path and prepares no constant again.
    const KPBoundPredicate& bound() const;

    Kind mKind;
    bool mBoolean = false;
    mutable std::atomic<const KPBoundPredicate*> mBound{nullptr};
};

class KPComparisonPredicate : public KPPredicate
{
    KP_OBJECT(KPComparisonPredicate)

public:
    static std::shared_ptr<const KPComparisonPredicate>
    create(const KPExpressionRef& left, const KPExpressionRef& right,
           KPComparisonPredicateModifier modifier, KPPredicateOperatorType type, unsigned options = 0);

    const KPExpressionRef& leftExpression() const { return mLeft; }
    const KPExpressionRef& rightExpression() const { return mRight; }
    KPComparisonPredicateModifier comparisonPredicateModifier() const { return mModifier; }
    KPPredicateOperatorType predicateOperatorType() const { return mType; }
    unsigned options() const { return mOptions; }

    // The same left side, modifier and options with a new right side and operator.
    std::shared_ptr<const KPComparisonPredicate> withRightExpression(const KPExpressionRef& right,
                                                                    KPPredicateOperatorType type) const;

    QString predicateFormat() const override;
    bool sameComparison(const KPComparisonPredicate& other) const;

    KPComparisonPredicate(const KPExpressionRef& left, const KPExpressionRef& right,
                          KPComparisonPredicateModifier modifier, KPPredicateOperatorType type, unsigned options);

private:
    KPExpressionRef mLeft;
    KPExpressionRef mRight;
    KPComparisonPredicateModifier mModifier;
    KPPredicateOperatorType mType;
    unsigned mOptions;
};

class KPCompoundPredicate : public KPPredicate
{
    KP_OBJECT(KPCompoundPredicate)

public:
    static std::shared_ptr<const KPCompoundPredicate> create(KPCompoundPredicateType type,
                                                             const QList<KPPredicateRef>& subpredicates);
    // An empty AND matches everything, an empty OR nothing.
    static std::shared_ptr<const KPCompoundPredicate> andPredicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates);
    static std::shared_ptr<const KPCompoundPredicate> orPredicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates);
    static std::shared_ptr<const KPCompoundPredicate> notPredicateWithSubpredicate(const KPPredicateRef& subpredicate);

    KPCompoundPredicateType compoundPredicateType() const { return mType; }
    const QList<KPPredicateRef>& subpredicates() const { return mSubpredicates; }

    QString predicateFormat() const override;
    bool sameCompound(const KPCompoundPredicate& other) const;

    KPCompoundPredicate(KPCompoundPredicateType type, const QList<KPPredicateRef>& subpredicates);

private:
    KPCompoundPredicateType mType;
    QList<KPPredicateRef> mSubpredicates;
};

// Predicates travel in values (attributes of type predicate, user defaults) as KPPredicateRef.
Q_DECLARE_METATYPE(KPPredicateRef)

// A predicate bound for repeated evaluation: variables substituted, constants folded, case and
// diacritics removed, regular expressions compiled once. Evaluation changes nothing in it, so
// one bound predicate may serve several threads at once.
class KPBoundPredicate
{
public:
    explicit KPBoundPredicate(const KPPredicateRef& predicate, const QVariantMap& bindings = {});
    ~KPBoundPredicate();
    KPBoundPredicate(KPBoundPredicate&&) noexcept;
    KPBoundPredicate& operator=(KPBoundPredicate&&) noexcept;

    // False for no match and for a failure; the failure also fills error.
    bool evaluate(const QVariant& object, KPError* error = nullptr) const;
    const KPPredicateRef& predicate() const;

    struct Node;

private:
    friend class KPPredicate;
    // Bound for the predicate's own cache: it keeps no reference to the predicate, which owns it.
    explicit KPBoundPredicate(const KPPredicate& predicate);

    std::unique_ptr<Node> mRoot;
    KPPredicateRef mPredicate;
    QVariantMap mBindings;
};

// The text as the [c] and [d] options compare it: case folded, and without diacritics after
// canonical decomposition. ASCII text takes a fast path.
QString kpFoldedString(const QString& text, unsigned options);
// LIKE matching: "*" any run of characters, "?" one character; everything else literal.
bool kpLikeMatch(QStringView text, QStringView pattern);
