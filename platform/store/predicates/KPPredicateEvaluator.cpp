/*
 * Binds a predicate tree to its variables, then evaluates the result against objects. Binder turns
 * predicates and expressions into Node and BoundExpression trees, replaces bound variables by
 * their values and folds what is already constant, so that an evaluation does only the work that
 * depends on the object. Each evaluation carries a Context with the object, the enclosing subquery
 * variables, the first key steps already read and the first failure. A failed step records its
 * reason there and returns a placeholder, so callers must test ctx.failed before trusting a
 * result; the public entry points turn the failure into a KPError.
 */
#include "platform/store/predicates/KPPredicate.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/store/predicates/KPStoredAttributeReads.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <optional>
#include <vector>

// Gives the form of text in which two strings that differ only in the ignored respects are equal,
// so both sides must be folded with the same options. With both options "Été" becomes "ete": the
// accents are split off and dropped, then the case is folded.
QString kpFoldedString(const QString& text, unsigned options)
{
    const bool caseless = options & KPCaseInsensitivePredicateOption;
    const bool diacriticless = options & KPDiacriticInsensitivePredicateOption;
    if (!caseless && !diacriticless)
        return text;
    bool ascii = true;
    bool upper = false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        upper = upper || (c.unicode() >= 'A' && c.unicode() <= 'Z');
    }
    // ASCII text has no marks to drop, and lowercasing is its whole case folding, so text is
    // returned as it stands unless a capital was seen. The early break above may leave upper
    // incomplete, but upper is read only when ascii is true.
    if (ascii)
        return caseless && upper ? text.toLower() : text;
    // Decomposition splits an accented letter into its base letter and combining marks; without it
    // the filter below would find no separate mark to remove.
    QString folded = diacriticless ? text.normalized(QString::NormalizationForm_D) : text;
    if (diacriticless)
        folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    if (caseless)
        folded = folded.toCaseFolded();
    return folded;
}

// Matches the whole text against a pattern where '*' stands for any run, even an empty one, and
// '?' for one character. Only the last star is kept for backtracking. For "abcbd" and "a*bd" the
// star first takes nothing, "b" matches but "d" meets "c"; the star is then widened until "bd"
// lines up with the end.
bool kpLikeMatch(QStringView text, QStringView pattern)
{
    qsizetype t = 0, p = 0, star = -1, resume = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a '*' in the pattern acts as a
        // wildcard even when the text has a '*' at this place.
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            resume = t;
            continue;
        }
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            // A character outside the basic plane takes two UTF-16 units; '?' skips both, so that
            // it counts as one character.
            if (pattern[p] == QLatin1Char('?') && text[t].isHighSurrogate() && t + 1 < text.size() &&
                text[t + 1].isLowSurrogate())
                ++t;
            ++p;
            ++t;
            continue;
        }
        if (star < 0)
            return false;
        // On a mismatch the last star takes one more unit of text and the rest of the pattern is
        // tried again from there. Earlier stars need no second try, as the last one can absorb
        // whatever they would have taken.
        p = star + 1;
        t = ++resume;
    }
    // The text is used up, so what is left of the pattern can match only if it is all stars. Empty
    // text therefore matches "" and "**" but not "?".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

namespace {

bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

bool isString(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

// The string a string value holds, read in place rather than copied out.
const QString& stringOf(const QVariant& v)
{
    // Call this only after isString(v): constData() is untyped, so the cast is wrong for other
    // types. The reference is good only while v lives and is unchanged.
    return *static_cast<const QString*>(v.constData());
}

// The value of a signed integer or boolean, read in place; false for every other type (unsigned
// and real numbers take the general comparison).
bool signedIntegerOf(const QVariant& v, qlonglong& out)
{
    // Each cast has to name exactly the type stored under that id, since the bytes are read
    // without conversion. When the result is false, out is left as it was.
    switch (v.typeId()) {
    case QMetaType::Bool:
        out = *static_cast<const bool*>(v.constData());
        return true;
    case QMetaType::Int:
        out = *static_cast<const int*>(v.constData());
        return true;
    case QMetaType::LongLong:
        out = *static_cast<const qlonglong*>(v.constData());
        return true;
    case QMetaType::Long:
        out = *static_cast<const long*>(v.constData());
        return true;
    case QMetaType::Short:
        out = *static_cast<const short*>(v.constData());
        return true;
    default:
        return false;
    }
}

// Compares instead of subtracting, because a difference of two 64-bit values can overflow.
int orderIntegers(qlonglong x, qlonglong y)
{
    return x < y ? -1 : x > y ? 1 : 0;
}

bool isDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime;
}

// Tells whole numbers from real ones only. It is true for a string or a list too, so the value
// must already be known to be a number.
bool isIntegral(const QVariant& v)
{
    return v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// One subquery variable in force, linked to the enclosing ones. It holds references, so the name
// and the member must outlive it; it lives on the stack of the subquery loop.
struct Scope
{
    const QString& name;
    const QVariant& value;
    const Scope* parent;
};

// The mutable state of a single evaluation. The bound tree itself is const while it is evaluated,
// so whatever changes on the way is kept here. object has to be set before use, as it is
// dereferenced without a test.
struct Context
{
    const QVariant* object = nullptr;
    const Scope* scope = nullptr;
    bool failed = false;
    QString reason;
    // The first steps of the evaluated object's key paths read so far in this evaluation: a
    // compound of conditions on "videoClip.…" reaches the clip once.
    std::vector<std::pair<QString, QVariant>> firstSteps;

    void fail(const QString& why)
    {
        // The first failure wins, so the reason names the original cause and not a later
        // consequence of it.
        if (!failed) {
            failed = true;
            reason = why;
        }
    }
};

// A right-hand side made ready for comparison: folded once when it is a constant.
struct Operand
{
    QVariant value;
    // Filled for string values even when no folding option is set; it then equals the string
    // itself.
    QString folded;
    QVariantList list;
    // Runs parallel to list: a member that is not a string gets an empty placeholder so that the
    // indexes agree. Test the member's type before using its entry.
    QStringList foldedList;
    std::optional<QRegularExpression> regex;
    QString regexError;
    // A signed integer or boolean constant, compared without converting it at every evaluation.
    bool isInteger = false;
    qlonglong integer = 0;

    // Must be given the same operator and options as the later comparison, since they decide how
    // the text is folded and whether a regular expression is built. It expects a fresh Operand:
    // fields that do not apply to v are not reset.
    void prepare(const QVariant& v, KPPredicateOperatorType type, unsigned options)
    {
        value = v;
        isInteger = signedIntegerOf(v, integer);
        if (isString(v)) {
            folded = kpFoldedString(v.toString(), options);
            if (type == KPPredicateOperatorType::Matches) {
                QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
                if (options & KPCaseInsensitivePredicateOption)
                    flags |= QRegularExpression::CaseInsensitiveOption;
                // Only diacritics are folded in the pattern. Case is left to the regex flag,
                // because lowercasing the pattern would change its meaning, for example turning \D
                // into \d.
                const QString pattern = options & KPDiacriticInsensitivePredicateOption
                                            ? kpFoldedString(v.toString(), KPDiacriticInsensitivePredicateOption)
                                            : v.toString();
                // Anchoring makes the expression cover the whole subject: "b" does not match
                // "abc", while ".*b.*" does.
                regex.emplace(QRegularExpression::anchoredPattern(pattern), flags);
                // A bad pattern does not fail here, where there is no Context; the message is kept
                // and reported by compare() when a string subject reaches it.
                if (!regex->isValid())
                    regexError = kpFormat("Can't do regex matching: the pattern %@ does not compile (%@)",
                                          v.toString(), regex->errorString());
                else
                    regex->optimize();
            }
        } else if (isList(v)) {
            list = v.toList();
            foldedList.reserve(list.size());
            for (const QVariant& m : list)
                foldedList.append(isString(m) ? kpFoldedString(m.toString(), options) : QString());
        }
    }
};

// Equality across the value kinds, tried in an order that matters: missing values first, then
// strings, numbers, dates and objects, and only then the type test. Numbers of different types can
// thus still be equal. Without bFolded strings are compared exactly, whatever the options say.
bool sameValue(const QVariant& a, const QVariant& b, const QString* bFolded, unsigned options)
{
    const bool aMissing = kpIsNullOrMissing(a), bMissing = kpIsNullOrMissing(b);
    // Two missing values are equal to each other, and a missing value differs from everything
    // else.
    if (aMissing || bMissing)
        return aMissing && bMissing;
    if (isString(a) && isString(b))
        return bFolded ? kpFoldedString(stringOf(a), options) == *bFolded : stringOf(a) == stringOf(b);
    if (kpIsNumber(a) && kpIsNumber(b))
        return kpCompareValues(a, b) == 0;
    if (isDate(a) && isDate(b))
        return a.toDateTime() == b.toDateTime();
    const KPObjectRef ao = kpObjectFromValue(a), bo = kpObjectFromValue(b);
    if (ao || bo)
        return ao == bo;
    // Different types are unequal, except that a string list and a variant list may still hold the
    // same members.
    if (a.typeId() != b.typeId() && !(isList(a) && isList(b)))
        return false;
    if (isList(a)) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        // Members of nested lists are compared without folding, so {"A"} and {"a"} differ even
        // under a case-insensitive option.
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameValue(la[i], lb[i], nullptr, 0))
                return false;
        return true;
    }
    return a == b;
}

// Order of two values of the same kind; no value for values that do not compare.
std::optional<int> orderValues(const QVariant& a, const QVariant& b, const QString* bFolded, unsigned options)
{
    if (kpIsNumber(a) && kpIsNumber(b))
        return kpCompareValues(a, b);
    if (isString(a) && isString(b)) {
        // QString::compare promises only the sign of its result, so the next line reduces it to
        // -1, 0 or 1.
        const int c = bFolded ? kpFoldedString(stringOf(a), options).compare(*bFolded) : stringOf(a).compare(stringOf(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (isDate(a) && isDate(b)) {
        // Dates are ordered by their instant in milliseconds, so the same moment expressed in two
        // time zones compares as equal.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return std::nullopt;
}

bool asciiOnly(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// A string operator between a subject and a right side already folded with the options. ASCII
// subjects are compared in place, without building a folded copy.
bool stringOperator(KPPredicateOperatorType type, const QString& subject, const QString& folded, unsigned options)
{
    const bool folding = options & (KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption);
    // Folding an ASCII subject could change only its case, which the case-insensitive search
    // covers, so the copy can be skipped. LIKE has no such search and leaves the switch through
    // default.
    if (!folding || asciiOnly(subject)) {
        const auto cs = options & KPCaseInsensitivePredicateOption ? Qt::CaseInsensitive : Qt::CaseSensitive;
        switch (type) {
        case KPPredicateOperatorType::Contains: return subject.contains(folded, cs);
        case KPPredicateOperatorType::BeginsWith: return subject.startsWith(folded, cs);
        case KPPredicateOperatorType::EndsWith: return subject.endsWith(folded, cs);
        default: break;
        }
    }
    const QString s = kpFoldedString(subject, options);
    switch (type) {
    case KPPredicateOperatorType::Contains: return s.contains(folded);
    case KPPredicateOperatorType::BeginsWith: return s.startsWith(folded);
    case KPPredicateOperatorType::EndsWith: return s.endsWith(folded);
    // Whatever is not one of the three operators above is matched as LIKE; compare() passes only
    // these four.
    default: return kpLikeMatch(s, folded);
    }
}

// Names a value's type for failure messages: the class for objects, "nil" for a missing value and
// the Qt type name otherwise.
QString typeName(const QVariant& v)
{
    if (kpIsNullOrMissing(v))
        return QStringLiteral("nil");
    if (kpObjectFromValue(v))
        return kpObjectFromValue(v)->className();
    return QString::fromLatin1(v.metaType().name());
}

} // namespace

// An expression ready to evaluate; type decides which of the other fields carry meaning. It owns
// its subexpressions and can be moved but not copied.
struct BoundExpression
{
    KPExpressionType type = KPExpressionType::ConstantValue;
    QVariant constant;
    QStringList keys;
    QStringList rests; // the key path from each key on, for collection operators
    // The variable's name for a variable or a subquery, the function's name for a function.
    QString name;
    // The value a key path starts from, or the collection a subquery runs over. Null for a key
    // path that starts at the evaluated object.
    std::unique_ptr<BoundExpression> operand;
    std::vector<BoundExpression> members;
    std::unique_ptr<KPBoundPredicate::Node> predicate;

    BoundExpression() = default;
    BoundExpression(BoundExpression&&) noexcept = default;
    BoundExpression& operator=(BoundExpression&&) noexcept = default;
    // Defined below, after Node: destroying the predicate pointer needs the complete type, which
    // is only declared at this point.
    ~BoundExpression();

    bool isConstant() const { return type == KPExpressionType::ConstantValue; }
    QVariant value(Context& ctx) const;
    // A single key of the evaluated object: a stored attribute may be read where it is kept.
    bool isObjectKey() const
    {
        return type == KPExpressionType::KeyPath && !operand && keys.size() == 1 && !keys.front().startsWith(QLatin1Char('@'));
    }
};

// One step of the bound predicate. Constant uses only the flag, Not has one child, and And and Or
// have at least two once bound; the remaining fields belong to Compare.
struct KPBoundPredicate::Node
{
    enum class Kind { Constant, Not, And, Or, Compare } kind = Kind::Constant;
    bool constant = false;
    std::vector<std::unique_ptr<Node>> children;

    BoundExpression left, right;
    KPComparisonPredicateModifier modifier = KPComparisonPredicateModifier::Direct;
    KPPredicateOperatorType type = KPPredicateOperatorType::EqualTo;
    unsigned options = 0;
    // Whether options ask for any folding, worked out once when binding. compare() uses the folded
    // texts for equality, ordering and membership only when this is set.
    bool foldingOptions = false;
    bool leftIsObjectKey = false;
    Operand prepared; // the right side when it is a constant

    bool evaluate(Context& ctx) const;
    // The comparison of the left value with a right side, through the modifier (ANY, ALL).
    bool compareModified(const QVariant& l, const Operand& r, Context& ctx) const;
    // The same with the right side computed for this evaluation.
    bool compareComputed(const QVariant& l, Context& ctx) const;
    bool compare(const QVariant& l, const Operand& r, Context& ctx) const;
};

BoundExpression::~BoundExpression() = default;

namespace {

// The value at the expression's keys from start. The start is read where it is, not copied: for
// the evaluated object that spares taking and dropping a reference on every evaluation.
QVariant valueAtKeys(const QVariant& start, const BoundExpression& e, Context& ctx, bool fromObject)
{
    try {
        QVariant current;
        const QVariant* from = &start;
        qsizetype i = 0;
        // Only paths of several keys from the evaluated object share their first step. A path that
        // starts from an operand has a different start, so its first key must not be looked up in
        // this cache.
        if (fromObject && e.keys.size() > 1 && !e.keys[0].startsWith(QLatin1Char('@'))) {
            const QString& first = e.keys[0];
            const auto known = std::find_if(ctx.firstSteps.begin(), ctx.firstSteps.end(),
                                            [&](const std::pair<QString, QVariant>& step) { return step.first == first; });
            if (known != ctx.firstSteps.end()) {
                current = known->second;
            } else {
                current = kpValueForKey(start, first);
                ctx.firstSteps.emplace_back(first, current);
            }
            // A missing step ends the path with an invalid value, which is not a failure: the
            // comparison then sees a missing value. The miss is cached like any other step.
            if (!current.isValid())
                return current;
            from = &current;
            i = 1;
        }
        const qsizetype last = e.keys.size() - 1;
        for (; i <= last; ++i) {
            const QString& key = e.keys[i];
            if (key.startsWith(QLatin1Char('@')) && isList(*from))
                return kpValueForKeyPath(*from, e.rests[i]);
            // The last key's value is the answer itself, not copied out of a step.
            if (i == last)
                return kpValueForKey(*from, key);
            // From the second step on, from points at current itself. The new value is complete
            // before the assignment replaces the old one, so the read is finished by then.
            current = kpValueForKey(*from, key);
            from = &current;
            if (!current.isValid())
                return {};
        }
        return *from;
    } catch (const KPException& exception) {
        ctx.fail(exception.reason());
        return {};
    } catch (const std::exception& exception) {
        ctx.fail(QString::fromUtf8(exception.what()));
        return {};
    }
}

QVariant functionValue(const QString& name, const QVariantList& args, Context& ctx)
{
    if (name == QLatin1String("now"))
        return QDateTime::currentDateTimeUtc();
    // value(0) gives an invalid variant when there are no arguments, so the type tests below deal
    // with that case as well.
    const QVariant& a = args.value(0);
    if (name == QLatin1String("lowercase") || name == QLatin1String("uppercase")) {
        // A missing string stays missing, whereas a value of another type is a failure.
        if (kpIsNullOrMissing(a))
            return {};
        if (!isString(a)) {
            ctx.fail(kpFormat("%@ of a value that is not a string (%@)", name, typeName(a)));
            return {};
        }
        return name == QLatin1String("lowercase") ? a.toString().toLower() : a.toString().toUpper();
    }
    if (name == QLatin1String("abs")) {
        if (!kpIsNumber(a)) {
            ctx.fail(kpFormat("abs of a value that is not a number (%@)", typeName(a)));
            return {};
        }
        // Whole numbers go through 64-bit integers and not through double, which would lose digits
        // above 2^53.
        return isIntegral(a) ? QVariant(qAbs(a.toLongLong())) : QVariant(std::fabs(a.toDouble()));
    }
    if (!isList(a)) {
        ctx.fail(kpFormat("%@ of a value that is not a collection (%@)", name, typeName(a)));
        return {};
    }
    const QVariantList list = a.toList();
    // Counts missing members too, unlike the functions below, which skip them: {2, nil, 4} has a
    // count of 3, a sum of 6 and an average of 3.
    if (name == QLatin1String("count"))
        return qlonglong(list.size());
    QVariant best;
    double sum = 0;
    qsizetype n = 0;
    for (const QVariant& v : list) {
        if (kpIsNullOrMissing(v))
            continue;
        // Dates can be ordered but not added, so they are accepted for min and max only.
        if (!kpIsNumber(v) && !(isDate(v) && (name == QLatin1String("min") || name == QLatin1String("max")))) {
            ctx.fail(kpFormat("%@ over a value that is not a number (%@)", name, typeName(v)));
            return {};
        }
        sum += v.toDouble();
        ++n;
        // One loop serves the sum, the average and the extremes; best is kept as the original
        // variant, so min and max return the member with its own type.
        if (!best.isValid() || (name == QLatin1String("min") ? kpCompareValues(v, best) < 0 : kpCompareValues(v, best) > 0))
            best = v;
    }
    if (name == QLatin1String("sum"))
        return sum;
    // With no member to count the average is missing, which also avoids dividing by zero; the sum
    // of nothing is 0, and min and max are missing too.
    if (name == QLatin1String("average"))
        return n ? QVariant(sum / double(n)) : QVariant();
    return best;
}

} // namespace

QVariant BoundExpression::value(Context& ctx) const
{
    switch (type) {
    case KPExpressionType::ConstantValue:
        return constant;
    case KPExpressionType::EvaluatedObject:
        return *ctx.object;
    case KPExpressionType::Variable:
        // Goes from the innermost subquery outwards, so an inner variable hides an outer one of
        // the same name. Variables with a given binding were replaced by Binder and do not get
        // here.
        for (const Scope* s = ctx.scope; s; s = s->parent)
            if (s->name == name)
                return s->value;
        ctx.fail(kpFormat("Can't get value for variable $%@: no substitution given", name));
        return {};
    case KPExpressionType::KeyPath:
        // The flag tells valueAtKeys whether the start is the evaluated object, the one case in
        // which the cached first steps apply.
        return operand ? valueAtKeys(operand->value(ctx), *this, ctx, false) : valueAtKeys(*ctx.object, *this, ctx, true);
    case KPExpressionType::Aggregate: {
        QVariantList out;
        out.reserve(qsizetype(members.size()));
        for (const auto& m : members)
            out.append(m.value(ctx));
        return out;
    }
    case KPExpressionType::Function: {
        QVariantList args;
        for (const auto& m : members)
            args.append(m.value(ctx));
        // An argument that failed has left only a placeholder in args, so the function must not be
        // run on it.
        return ctx.failed ? QVariant() : functionValue(name, args, ctx);
    }
    case KPExpressionType::Subquery: {
        const QVariant collection = operand->value(ctx);
        QVariantList members;
        if (isList(collection))
            members = collection.toList();
        else if (collection.typeId() == QMetaType::QVariantMap)
            members = collection.toMap().values();
        else if (!kpIsNullOrMissing(collection)) {
            ctx.fail(kpFormat("SUBQUERY over a value that is not a collection (%@)", typeName(collection)));
            return {};
        }
        QVariantList out;
        for (const QVariant& member : members) {
            // The member is reached only through the variable. ctx.object stays the same, so a
            // plain key path inside the subquery still reads the object being evaluated, and its
            // cached first steps stay valid.
            const Scope scope{name, member, ctx.scope};
            const Scope* outer = ctx.scope;
            ctx.scope = &scope;
            const bool match = predicate->evaluate(ctx);
            // Unlink the scope before anything else can return: it dies with this pass of the
            // loop, and ctx would be left pointing at it.
            ctx.scope = outer;
            if (ctx.failed)
                return {};
            if (match)
                out.append(member);
        }
        return out;
    }
    }
    return {};
}

// Compares one left value with a prepared right side, without looking at the modifier. A missing
// operand generally makes an ordering or string operator false, while kinds that cannot be ordered
// are a failure.
bool KPBoundPredicate::Node::compare(const QVariant& l, const Operand& r, Context& ctx) const
{
    const QString* folded = foldingOptions && isString(r.value) ? &r.folded : nullptr;
    switch (type) {
    case KPPredicateOperatorType::EqualTo:
    case KPPredicateOperatorType::NotEqualTo: {
        qlonglong subject = 0;
        // Equality is computed once and then matched against the operator: for 5 != 5 the values
        // are equal but the operator is not EqualTo, so true == false gives false.
        if (r.isInteger && signedIntegerOf(l, subject))
            return (subject == r.integer) == (type == KPPredicateOperatorType::EqualTo);
        return sameValue(l, r.value, folded, options) == (type == KPPredicateOperatorType::EqualTo);
    }
    case KPPredicateOperatorType::LessThan:
    case KPPredicateOperatorType::LessThanOrEqualTo:
    case KPPredicateOperatorType::GreaterThan:
    case KPPredicateOperatorType::GreaterThanOrEqualTo: {
        qlonglong subject = 0;
        const bool integers = r.isInteger && signedIntegerOf(l, subject);
        // Ordering against a missing value is false in both directions, so "x < 3" and "x >= 3"
        // can both be false. Negating the one does not give the other.
        if (!integers && (kpIsNullOrMissing(l) || kpIsNullOrMissing(r.value)))
            return false;
        const auto order =
            integers ? std::optional<int>(orderIntegers(subject, r.integer)) : orderValues(l, r.value, folded, options);
        if (!order) {
            ctx.fail(kpFormat("Can't compare %@ with %@", typeName(l), typeName(r.value)));
            return false;
        }
        switch (type) {
        case KPPredicateOperatorType::LessThan: return *order < 0;
        case KPPredicateOperatorType::LessThanOrEqualTo: return *order <= 0;
        case KPPredicateOperatorType::GreaterThan: return *order > 0;
        default: return *order >= 0;
        }
    }
    case KPPredicateOperatorType::Between: {
        if (kpIsNullOrMissing(l) || kpIsNullOrMissing(r.value))
            return false;
        if (r.list.size() != 2) {
            ctx.fail(QStringLiteral("BETWEEN needs a collection of two bounds"));
            return false;
        }
        const bool foldBounds = foldingOptions && isString(r.list[0]);
        const auto low = orderValues(l, r.list[0], foldBounds ? &r.foldedList[0] : nullptr, options);
        const auto high = orderValues(l, r.list[1], foldingOptions && isString(r.list[1]) ? &r.foldedList[1] : nullptr, options);
        // Has to come before the next test: a missing bound makes the result false, but having no
        // order it would otherwise be reported as a failure.
        if (kpIsNullOrMissing(r.list[0]) || kpIsNullOrMissing(r.list[1]))
            return false;
        if (!low || !high) {
            ctx.fail(kpFormat("Can't compare %@ with the bounds of BETWEEN", typeName(l)));
            return false;
        }
        // Both bounds belong to the range: BETWEEN {1, 3} accepts 1 and 3. With the bounds swapped
        // no number matches.
        return *low >= 0 && *high <= 0;
    }
    case KPPredicateOperatorType::In:
        if (kpIsNullOrMissing(r.value))
            return false;
        if (isList(r.value)) {
            // Uses the equality rules, so a missing left value is found in a list that holds a
            // missing member.
            for (qsizetype i = 0; i < r.list.size(); ++i)
                if (sameValue(l, r.list[i], foldingOptions && isString(r.list[i]) ? &r.foldedList[i] : nullptr, options))
                    return true;
            return false;
        }
        // IN between two strings is a substring test with the right side as the text searched:
        // "ab" IN "cabd" is true.
        if (isString(r.value))
            return isString(l) && r.folded.contains(kpFoldedString(stringOf(l), options));
        if (r.value.typeId() == QMetaType::QVariantMap) {
            // A map is searched by its values, not its keys, and the folding options are not
            // applied.
            for (const QVariant& v : r.value.toMap())
                if (sameValue(l, v, nullptr, 0))
                    return true;
            return false;
        }
        ctx.fail(kpFormat("Can't look for a value IN a %@", typeName(r.value)));
        return false;
    case KPPredicateOperatorType::Contains:
        // On a list CONTAINS looks for an equal member; on a string it falls through to the
        // substring search.
        if (isList(l)) {
            for (const QVariant& m : l.toList())
                if (sameValue(m, r.value, folded, options))
                    return true;
            return false;
        }
        [[fallthrough]];
    case KPPredicateOperatorType::BeginsWith:
    case KPPredicateOperatorType::EndsWith:
    case KPPredicateOperatorType::Like:
        return isString(l) && isString(r.value) && stringOperator(type, stringOf(l), r.folded, options);
    case KPPredicateOperatorType::Matches:
        if (!isString(l) || !isString(r.value))
            return false;
        if (!r.regex || !r.regexError.isEmpty()) {
            ctx.fail(r.regexError.isEmpty() ? QStringLiteral("Can't do regex matching") : r.regexError);
            return false;
        }
        // The subject loses its diacritics just as the pattern did in prepare(); case is handled
        // by the regex's own flag.
        return r.regex
            ->match(options & KPDiacriticInsensitivePredicateOption
                        ? kpFoldedString(stringOf(l), KPDiacriticInsensitivePredicateOption)
                        : stringOf(l))
            .hasMatch();
    }
    return false;
}

namespace {

// Applies ANY (all is false) or ALL (all is true) by stopping at the first member whose result
// differs from all, as that one decides the outcome. For ANY this is the first match, for ALL the
// first mismatch. An empty list gives all itself: true for ALL, false for ANY. Nested lists are
// judged by the same rule, each as one member.
bool anyMember(const KPBoundPredicate::Node& node, const QVariant& l, const Operand& r, Context& ctx, bool all)
{
    const QVariantList members = l.toList();
    for (const QVariant& m : members) {
        const bool match = isList(m) ? anyMember(node, m, r, ctx, all) : node.compare(m, r, ctx);
        if (ctx.failed)
            return false;
        if (match != all)
            return match;
    }
    return all;
}

} // namespace

bool KPBoundPredicate::Node::evaluate(Context& ctx) const
{
    switch (kind) {
    case Kind::Constant:
        return constant;
    case Kind::Not:
        // A failed child returns false, which the negation would turn into a match; the second
        // test prevents that.
        return !children.front()->evaluate(ctx) && !ctx.failed;
    case Kind::And:
        // Children run in order and stop at the first false, so a later condition that would fail
        // is not reached when an earlier one has already settled the result.
        for (const auto& c : children)
            if (!c->evaluate(ctx) || ctx.failed)
                return false;
        return true;
    case Kind::Or:
        for (const auto& c : children) {
            const bool match = c->evaluate(ctx);
            // Tested before going on, since the false of a failed child would otherwise look like
            // an ordinary mismatch and a later child could still match.
            if (ctx.failed)
                return false;
            if (match)
                return true;
        }
        return false;
    case Kind::Compare:
        break;
    }
    // A stored attribute is compared where the object keeps it; anything else is read.
    const QVariant* stored = leftIsObjectKey ? kpStoredAttributeInPlace(*ctx.object, left.keys.front()) : nullptr;
    // Declared outside the block because l below may refer to it until the comparison is done.
    QVariant read;
    if (!stored) {
        read = left.value(ctx);
        if (ctx.failed)
            return false;
    }
    const QVariant& l = stored ? *stored : read;
    // A constant right side was prepared when binding; only a computed one needs an operand made
    // here (apart, so that the common case sets up no operand at all).
    return right.isConstant() ? compareModified(l, prepared, ctx) : compareComputed(l, ctx);
}

// Prepares the right side anew for each evaluation, which for MATCHES includes building the
// regular expression; a constant pattern avoids that cost.
bool KPBoundPredicate::Node::compareComputed(const QVariant& l, Context& ctx) const
{
    Operand computed;
    computed.prepare(right.value(ctx), type, options);
    if (ctx.failed)
        return false;
    return compareModified(l, computed, ctx);
}

bool KPBoundPredicate::Node::compareModified(const QVariant& l, const Operand& r, Context& ctx) const
{
    if (modifier == KPComparisonPredicateModifier::Direct)
        return compare(l, r, ctx);
    // A missing collection is false even for ALL, although ALL over an empty list is true.
    if (kpIsNullOrMissing(l))
        return false;
    if (!isList(l)) {
        // A single value under ANY or ALL is compared directly, as if it were a list of one; a map
        // is taken by its values.
        if (l.typeId() != QMetaType::QVariantMap)
            return compare(l, r, ctx);
        return anyMember(*this, QVariant(l.toMap().values()), r, ctx, modifier == KPComparisonPredicateModifier::All);
    }
    return anyMember(*this, l, r, ctx, modifier == KPComparisonPredicateModifier::All);
}

namespace {

// Builds the bound tree. It keeps only a reference to the bindings, so they must outlive the
// Binder; the tree takes copies of the values it needs.
struct Binder
{
    const QVariantMap& bindings;
    // The variables of the subqueries now being bound, used as a stack.
    QStringList subqueryVariables;

    BoundExpression constant(const QVariant& v)
    {
        BoundExpression b;
        b.constant = v;
        return b;
    }

    // Evaluates a subexpression that needs no object once, when it can be done without failure.
    void fold(BoundExpression& b)
    {
        const QVariant none;
        Context ctx;
        // The evaluation needs some object to point at; an invalid one will do because nothing
        // folded here reads it.
        ctx.object = &none;
        const QVariant v = b.value(ctx);
        // When the attempt fails, b stays as it is and the failure is reported by the evaluation
        // that reaches it, not while binding.
        if (!ctx.failed)
            b = constant(v);
    }

    BoundExpression expression(const KPExpression& e)
    {
        BoundExpression b;
        b.type = e.expressionType();
        switch (e.expressionType()) {
        case KPExpressionType::ConstantValue:
            b.constant = e.constantValue();
            break;
        case KPExpressionType::EvaluatedObject:
            break;
        case KPExpressionType::Variable:
            b.name = e.variable();
            // A subquery's own variable takes precedence over a binding of the same name, since
            // its value changes with each member. A name found in neither stays a variable and
            // fails when it is evaluated.
            if (!subqueryVariables.contains(b.name) && bindings.contains(b.name))
                return constant(bindings.value(b.name));
            break;
        case KPExpressionType::KeyPath: {
            b.keys = e.keyPath().split(QLatin1Char('.'));
            // Collects the remainder of the path at each key: "a.b.c" gives "a.b.c", "b.c" and
            // "c". The 1 skips the dot.
            QString rest = e.keyPath();
            for (const QString& key : b.keys) {
                b.rests.append(rest);
                rest = rest.mid(key.size() + 1);
            }
            if (e.operand()) {
                b.operand = std::make_unique<BoundExpression>(expression(*e.operand()));
                if (b.operand->isConstant())
                    fold(b);
            }
            break;
        }
        case KPExpressionType::Aggregate:
        case KPExpressionType::Function: {
            bool constantMembers = true;
            for (const auto& m : e.arguments()) {
                b.members.push_back(expression(*m));
                constantMembers = constantMembers && b.members.back().isConstant();
            }
            b.name = e.function();
            // now is left out because folding would freeze the time at the moment of binding. An
            // aggregate or function without members counts as constant.
            if (constantMembers && b.name != QLatin1String("now"))
                fold(b);
            break;
        }
        case KPExpressionType::Subquery: {
            b.name = e.variable();
            // Bound before the variable is pushed, so the collection does not see the subquery's
            // own variable; the same name there means an outer variable or a binding.
            b.operand = std::make_unique<BoundExpression>(expression(*e.operand()));
            subqueryVariables.append(b.name);
            b.predicate = predicate(*e.predicate());
            subqueryVariables.removeLast();
            break;
        }
        }
        return b;
    }

    std::unique_ptr<KPBoundPredicate::Node> constantNode(bool value)
    {
        auto n = std::make_unique<KPBoundPredicate::Node>();
        n->constant = value;
        return n;
    }

    // Binds a predicate and simplifies it from the leaves up, so a constant found deep inside can
    // remove whole compounds above it. The result may therefore have another shape than p, and is
    // never null.
    std::unique_ptr<KPBoundPredicate::Node> predicate(const KPPredicate& p)
    {
        using Kind = KPBoundPredicate::Node::Kind;
        if (p.kind() == KPPredicate::Kind::Boolean)
            return constantNode(p.booleanValue());
        if (const auto* c = p.asCompound()) {
            auto n = std::make_unique<KPBoundPredicate::Node>();
            if (c->compoundPredicateType() == KPCompoundPredicateType::Not) {
                auto child = predicate(*c->subpredicates().front());
                if (child->kind == Kind::Constant)
                    return constantNode(!child->constant);
                n->kind = Kind::Not;
                n->children.push_back(std::move(child));
                return n;
            }
            const bool isAnd = c->compoundPredicateType() == KPCompoundPredicateType::And;
            n->kind = isAnd ? Kind::And : Kind::Or;
            for (const auto& s : c->subpredicates()) {
                auto child = predicate(*s);
                if (child->kind == Kind::Constant) {
                    // A false child settles an AND and a true one an OR, whatever the others are.
                    // The opposite constant changes nothing and is dropped: TRUE AND x becomes x,
                    // FALSE AND x becomes FALSE.
                    if (child->constant != isAnd)
                        return constantNode(!isAnd);
                    continue;
                }
                n->children.push_back(std::move(child));
            }
            // With no children left, an AND is true and an OR is false; this also covers a
            // compound that was empty from the start.
            if (n->children.empty())
                return constantNode(isAnd);
            if (n->children.size() == 1)
                return std::move(n->children.front());
            return n;
        }
        const auto* c = p.asComparison();
        auto n = std::make_unique<KPBoundPredicate::Node>();
        n->kind = Kind::Compare;
        n->left = expression(*c->leftExpression());
        n->leftIsObjectKey = n->left.isObjectKey();
        n->right = expression(*c->rightExpression());
        n->modifier = c->comparisonPredicateModifier();
        n->type = c->predicateOperatorType();
        n->options = c->options();
        n->foldingOptions = n->options & (KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption);
        // Has to follow the assignments of type and options, which decide how the operand is
        // prepared.
        if (n->right.isConstant())
            n->prepared.prepare(n->right.constant, n->type, n->options);
        // Two constants always compare alike, so the node is replaced by its result. If the
        // comparison fails the node is kept, and the failure appears at evaluation.
        if (n->left.isConstant() && n->right.isConstant()) {
            const QVariant none;
            Context ctx;
            ctx.object = &none;
            const bool result = n->evaluate(ctx);
            if (!ctx.failed)
                return constantNode(result);
        }
        return n;
    }
};

KPError evaluationError(const QString& reason)
{
    return KPError(KPCocoaErrorDomain, KPPredicateEvaluationError,
                   {{KPLocalizedFailureReasonErrorKey, reason}, {KPLocalizedDescriptionKey, reason}});
}

} // namespace

KPBoundPredicate::KPBoundPredicate(const KPPredicateRef& predicate, const QVariantMap& bindings)
    : mPredicate(predicate ? predicate : KPPredicate::predicateWithValue(false)), mBindings(bindings)
{
    Binder binder{mBindings, {}};
    mRoot = binder.predicate(*mPredicate);
}

KPBoundPredicate::KPBoundPredicate(const KPPredicate& predicate)
{
    // No bindings are given here, so a variable that no subquery defines makes the evaluation fail
    // when it is reached. mPredicate is not set by this constructor.
    Binder binder{mBindings, {}};
    mRoot = binder.predicate(predicate);
}

KPBoundPredicate::~KPBoundPredicate() = default;
KPBoundPredicate::KPBoundPredicate(KPBoundPredicate&&) noexcept = default;
KPBoundPredicate& KPBoundPredicate::operator=(KPBoundPredicate&&) noexcept = default;

KPPredicate::~KPPredicate()
{
    // The cached bound form belongs to the predicate; the pointer may be null if bound() was not
    // called, which delete accepts.
    delete mBound.load(std::memory_order_acquire);
}

// Binds the predicate on first use and keeps the result, without a lock. Threads that arrive
// together may each build a tree, but one is installed and all of them return that one. The
// reference is good for as long as the predicate lives.
const KPBoundPredicate& KPPredicate::bound() const
{
    if (const KPBoundPredicate* known = mBound.load(std::memory_order_acquire))
        return *known;
    auto* made = new KPBoundPredicate(*this);
    const KPBoundPredicate* expected = nullptr;
    // The release half publishes the finished tree to the acquiring load above. When the exchange
    // fails, it writes the pointer already installed into expected, which is what gets returned.
    if (mBound.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return *made;
    // Another thread bound it first.
    delete made;
    return *expected;
}

const KPPredicateRef& KPBoundPredicate::predicate() const
{
    return mPredicate;
}

// False means either no match or a failure; only error tells them apart. The Context is new for
// every call, so key steps read for one object are not reused for the next.
bool KPBoundPredicate::evaluate(const QVariant& object, KPError* error) const
{
    Context ctx;
    ctx.object = &object;
    bool result = false;
    try {
        result = mRoot->evaluate(ctx);
    } catch (const KPException& exception) {
        ctx.fail(exception.reason());
    } catch (const std::exception& exception) {
        ctx.fail(QString::fromUtf8(exception.what()));
    }
    if (ctx.failed) {
        kpSetError(error, evaluationError(ctx.reason));
        return false;
    }
    return result;
}

// Binds the expression afresh on every call, as the bindings can differ, and keeps nothing
// afterwards. An invalid result can be a genuine missing value, so look at error to recognise a
// failure.
QVariant KPExpression::expressionValueWithObject(const QVariant& object, const QVariantMap& bindings, KPError* error) const
{
    Binder binder{bindings, {}};
    Context ctx;
    ctx.object = &object;
    QVariant value;
    try {
        value = binder.expression(*this).value(ctx);
    } catch (const std::exception& exception) {
        ctx.fail(QString::fromUtf8(exception.what()));
    }
    if (ctx.failed) {
        kpSetError(error, evaluationError(ctx.reason));
        return {};
    }
    return value;
}
