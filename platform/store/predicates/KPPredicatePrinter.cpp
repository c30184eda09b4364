/*
 * Writes predicate and expression trees as text in the syntax that the parser reads. Each class
 * prints itself by asking its children for their text, so the output grows from the leaves up.
 * Small helpers take care of what plain concatenation would lose: quoting, values without a
 * literal form, reserved words used as keys, and the parentheses that keep the grouping.
 * Equivalent spellings in a source text come out in one fixed form.
 */
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/predicates/KPPredicateSyntax.h"

#include "platform/core/KPValue.h"

#include <QDateTime>
#include <cmath>

namespace {

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString numberText(const QVariant& value)
{
    // Booleans go first so that they print as words; YES and NO are read back as booleans, not as
    // 1 and 0.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // Infinity and NaN have no number literal, so they are written as text inside a CAST,
        // which the parser turns back into a double: CAST("-inf", "NSNumber").
        if (!std::isfinite(d))
            return QStringLiteral("CAST(%1, \"NSNumber\")")
                .arg(quoted(std::isnan(d) ? QStringLiteral("nan") : d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf")));
    }
    return kpNumberText(value);
}

QString constantText(const QVariant& value)
{
    if (kpIsNullOrMissing(value))
        return QStringLiteral("nil");
    if (kpIsNumber(value))
        return numberText(value);
    switch (value.typeId()) {
    case QMetaType::QString:
        return quoted(value.toString());
    case QMetaType::QDateTime:
        return QStringLiteral("CAST(%1, \"NSDate\")")
            .arg(QString::number(kpReferenceIntervalFromDate(value.toDateTime()), 'g', QLocale::FloatingPointShortest));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        // Members are printed by this same function, so nested lists work, and an empty list gives
        // "{}". Read back, the braces make an aggregate expression instead of a list constant.
        for (const QVariant& member : value.toList())
            parts.append(constantText(member));
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case QMetaType::QUuid:
    case QMetaType::QUrl:
        // These have no literal of their own and are written as strings, so parsing the text gives
        // a string constant.
        return quoted(kpDescription(value));
    default:
        return kpDescription(value);
    }
}

QString keyPathText(const QString& keyPath)
{
    QStringList parts = keyPath.split(QLatin1Char('.'));
    // The parser refuses a bare reserved word as a key, so such a part gets the "#" escape. Only
    // the part concerned is marked: if "in" is reserved, "a.in" becomes "a.#in".
    for (QString& part : parts)
        if (kpIsPredicateReservedWord(part))
            part.prepend(QLatin1Char('#'));
    return parts.join(QLatin1Char('.'));
}

// One spelling for each operator. The parser also takes "=", "<>", "=<" and "=>", which therefore
// come back as "==", "!=", "<=" and ">=".
QString operatorText(KPPredicateOperatorType type)
{
    switch (type) {
    case KPPredicateOperatorType::LessThan: return QStringLiteral("<");
    case KPPredicateOperatorType::LessThanOrEqualTo: return QStringLiteral("<=");
    case KPPredicateOperatorType::GreaterThan: return QStringLiteral(">");
    case KPPredicateOperatorType::GreaterThanOrEqualTo: return QStringLiteral(">=");
    case KPPredicateOperatorType::EqualTo: return QStringLiteral("==");
    case KPPredicateOperatorType::NotEqualTo: return QStringLiteral("!=");
    case KPPredicateOperatorType::Matches: return QStringLiteral("MATCHES");
    case KPPredicateOperatorType::Like: return QStringLiteral("LIKE");
    case KPPredicateOperatorType::BeginsWith: return QStringLiteral("BEGINSWITH");
    case KPPredicateOperatorType::EndsWith: return QStringLiteral("ENDSWITH");
    case KPPredicateOperatorType::In: return QStringLiteral("IN");
    case KPPredicateOperatorType::Contains: return QStringLiteral("CONTAINS");
    case KPPredicateOperatorType::Between: return QStringLiteral("BETWEEN");
    }
    return QStringLiteral("==");
}

QString operandText(const KPExpression& e)
{
    return e.predicateFormat();
}

// A member of a compound, in parentheses when it is itself an AND or OR of several members
// (an AND or OR of one member prints as that member).
QString subpredicateText(const KPPredicate& p)
{
    const KPPredicate* inner = &p;
    // Looks through wrappers with one member, because they print as that member. An AND that holds
    // nothing but an OR of two comparisons prints as a bare OR, and without this loop it would
    // miss its parentheses.
    while (const auto* c = inner->asCompound()) {
        if (c->compoundPredicateType() == KPCompoundPredicateType::Not || c->subpredicates().size() != 1)
            break;
        inner = c->subpredicates().first().get();
    }
    const auto* c = inner->asCompound();
    // Parentheses are added even for an AND inside an OR, where precedence alone would do. An
    // empty compound prints as a single word and needs none.
    if (c && c->compoundPredicateType() != KPCompoundPredicateType::Not && c->subpredicates().size() > 1)
        return QLatin1Char('(') + inner->predicateFormat() + QLatin1Char(')');
    return inner->predicateFormat();
}

} // namespace

QString KPExpression::predicateFormat() const
{
    switch (mType) {
    case KPExpressionType::ConstantValue:
        return constantText(mConstant);
    case KPExpressionType::EvaluatedObject:
        return QStringLiteral("SELF");
    case KPExpressionType::Variable:
        return QLatin1Char('$') + mName;
    case KPExpressionType::KeyPath:
        // An operand is present when the path starts from another expression, as in "$x.name"; a
        // plain path has none.
        if (mOperand)
            return operandText(*mOperand) + QLatin1Char('.') + keyPathText(mName);
        return keyPathText(mName);
    case KPExpressionType::Function: {
        QStringList args;
        for (const auto& a : mArguments)
            args.append(a->predicateFormat());
        return mFunction + QLatin1Char('(') + args.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    case KPExpressionType::Aggregate: {
        QStringList parts;
        for (const auto& a : mArguments)
            parts.append(a->predicateFormat());
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case KPExpressionType::Subquery:
        // The three-argument arg() replaces all the markers in one pass. With chained calls, a
        // "%2" inside the collection's text would be taken for a marker.
        return QStringLiteral("SUBQUERY(%1, $%2, %3)")
            .arg(mOperand->predicateFormat(), mName, mPredicate->predicateFormat());
    }
    return {};
}

QString KPPredicate::predicateFormat() const
{
    return mBoolean ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
}

QString KPComparisonPredicate::predicateFormat() const
{
    // There is no NONE here, because the parser stores it as a negated ANY: "NONE a.b == 1" prints
    // as "NOT ANY a.b == 1", which parses to the same tree.
    QString text;
    if (mModifier == KPComparisonPredicateModifier::Any)
        text = QStringLiteral("ANY ");
    else if (mModifier == KPComparisonPredicateModifier::All)
        text = QStringLiteral("ALL ");
    text += mLeft->predicateFormat();
    text += QLatin1Char(' ');
    text += operatorText(mType);
    // Tested up front so that no empty brackets are written, which the parser would refuse. The
    // letters always come in the order c, d, n.
    if (mOptions & (KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption | KPNormalizedPredicateOption)) {
        text += QLatin1Char('[');
        if (mOptions & KPCaseInsensitivePredicateOption)
            text += QLatin1Char('c');
        if (mOptions & KPDiacriticInsensitivePredicateOption)
            text += QLatin1Char('d');
        if (mOptions & KPNormalizedPredicateOption)
            text += QLatin1Char('n');
        text += QLatin1Char(']');
    }
    text += QLatin1Char(' ');
    text += mRight->predicateFormat();
    return text;
}

QString KPCompoundPredicate::predicateFormat() const
{
    if (mType == KPCompoundPredicateType::Not)
        return QStringLiteral("NOT ") + subpredicateText(*mSubpredicates.first());
    if (mSubpredicates.isEmpty())
        return mType == KPCompoundPredicateType::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    if (mSubpredicates.size() == 1)
        return mSubpredicates.first()->predicateFormat();
    QStringList parts;
    for (const auto& s : mSubpredicates)
        parts.append(subpredicateText(*s));
    return parts.join(mType == KPCompoundPredicateType::And ? QLatin1String(" AND ") : QLatin1String(" OR "));
}
