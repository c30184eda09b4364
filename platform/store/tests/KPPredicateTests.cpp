/*
 * Checks predicates by parsing a text, evaluating the result and, in many tests, printing it and
 * parsing the print again. parse() turns text into a predicate and records a test failure if it
 * cannot, and evaluateOverFixture() runs a predicate over the shared records. The two table tests
 * drive the rows of KPPredicateCases.h along that path, while the others build their own input for
 * parse errors, nesting, the object model, substitution, key-value coding and threads. Apart from
 * the constant tables no test depends on state left by another, so they can run in any order.
 */
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/tests/KPPredicateCases.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>

namespace {

QString uidOf(const QVariant& record)
{
    return record.toMap().value(QStringLiteral("uid")).toString();
}

// Evaluates a predicate over every fixture record: the uids that match and those that fail.
std::pair<QStringList, QStringList> evaluateOverFixture(const KPPredicateRef& predicate)
{
    QStringList matching, failing;
    // Bound once outside the loop, so the same bound predicate serves all the records.
    const KPBoundPredicate bound(predicate);
    for (const QVariant& record : kpPredicateFixtureRecords()) {
        // A fresh error for each record, so that one failure cannot be counted against the records
        // after it.
        KPError error;
        const bool match = bound.evaluate(record, &error);
        if (error) {
            // A failed evaluation has to answer false as well as set the error, so a caller that
            // ignores the error does not take the record for a match.
            EXPECT_FALSE(match);
            failing.append(uidOf(record));
        } else if (match) {
            matching.append(uidOf(record));
        }
    }
    return {matching, failing};
}

// Returns a null reference when the text does not parse, after recording the failure, so a test
// that goes on to use the result stops itself with ASSERT_TRUE.
KPPredicateRef parse(const QString& text, QVariantList args = {})
{
    KPError error;
    const KPPredicateRef p = KPPredicate::predicateWithFormat(text, args, &error);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(p) << text.toStdString() << ": " << error.localizedDescription().toStdString();
    return p;
}

} // namespace

TEST(KPPredicate, TableOfCasesEvaluatesAndRoundTrips)
{
    for (const KPPredicateCase& c : kpPredicateCases()) {
        SCOPED_TRACE(c.format);
        const KPPredicateRef p = parse(QString::fromUtf8(c.format), c.arguments);
        ASSERT_TRUE(p);
        const auto [matching, failing] = evaluateOverFixture(p);
        // List equality depends on order; both sides follow the order of the fixture records.
        EXPECT_EQ(matching, c.matchingUids);
        EXPECT_EQ(failing, c.failingUids);

        // The printed text holds the substituted arguments as constants, so it is parsed again
        // below without any arguments.
        const QString printed = p->predicateFormat();
        SCOPED_TRACE(printed.toStdString());
        const KPPredicateRef reparsed = parse(printed);
        ASSERT_TRUE(reparsed);
        EXPECT_TRUE(reparsed->isEqual(*p));
        // Printing has to be stable: the second print must equal the first character for
        // character, which is stricter than the structural check above.
        EXPECT_EQ(reparsed->predicateFormat(), printed);
        // Failures must survive the round trip as well as matches, so both lists are compared.
        EXPECT_EQ(evaluateOverFixture(reparsed), std::make_pair(matching, failing));
    }
}

TEST(KPPredicate, ValueCasesEvaluateAndRoundTrip)
{
    for (const KPPredicateValueCase& c : kpPredicateValueCases()) {
        SCOPED_TRACE(c.format);
        const KPPredicateRef p = parse(QString::fromUtf8(c.format), c.arguments);
        ASSERT_TRUE(p);
        KPError error;
        // The empty braces are the substitution variables, of which these rows use none.
        EXPECT_EQ(p->evaluateWithObject(c.value, {}, &error), c.matches) << kpDescription(c.value).toStdString();
        EXPECT_FALSE(error) << error.localizedDescription().toStdString();
        const KPPredicateRef reparsed = parse(p->predicateFormat());
        ASSERT_TRUE(reparsed);
        EXPECT_TRUE(reparsed->isEqual(*p)) << p->predicateFormat().toStdString();
        EXPECT_EQ(reparsed->evaluateWithObject(c.value), c.matches);
    }
}

// Each text must be refused with a null predicate and an error that carries a position and a hint.
// For "a == 1 b == 2" the parser has a complete comparison and then meets b at index 7, where only
// a connective could follow. Where the text simply ends too early, the position equals its length,
// as with "a ==" and 4.
TEST(KPPredicate, TextsThatDoNotParseGiveThePositionAndWhatWasExpected)
{
    struct Case
    {
        QString text;
        QVariantList args;
        // Zero-based index into the text where the offending item begins. For an unclosed string
        // that is the opening quote, index 5 in "a == 'open", and not the end of the text.
        qlonglong position;
        // Only a part of the reported expectation, since the message may list more alternatives;
        // it is checked with contains().
        const char* expected;
    };
    // Arguments are checked as well as syntax: %K refuses the number 5, and also a string that is
    // no key path, such as one holding a whole condition, so a key argument cannot add clauses to
    // the predicate.
    const QList<Case> cases = {
        {QStringLiteral("a =="), {}, 4, "an expression"},
        {QStringLiteral("(a == 1"), {}, 7, "\")\""},
        {QStringLiteral("a == 1 b == 2"), {}, 7, "\"AND\", \"OR\""},
        {QStringLiteral("a == 'open"), {}, 5, "a closing quote"},
        {QStringLiteral("a == %@"), {}, 5, "an argument"},
        {QStringLiteral("a %@ 1"), {1}, 2, "a comparison operator"},
        {QStringLiteral("%K == 1"), {5}, 0, "a key path string"},
        {QStringLiteral("%K == 1"), {QStringLiteral("name == 1 OR TRUEPREDICATE")}, 0, "a key path string"},
        {QStringLiteral("a ==[x] 1"), {}, 5, "options"},
        {QStringLiteral("SUBQUERY(items, x, x == 1).@count > 0"), {}, 16, "a $variable"},
        {QStringLiteral("a == %Q"), {}, 5, "a conversion"},
        {QStringLiteral("a == CAST('x', \"NSDate\")"), {}, 5, "a number of seconds"},
        {QStringLiteral("a == nosuchfunction(1)"), {}, 5, "a known function"},
        {QStringLiteral("AND == 1"), {}, 0, "an expression"},
        {QStringLiteral(""), {}, 0, "an expression"},
        {QStringLiteral("a == 1 ^"), {}, 7, "an expression, an operator"},
        {QStringLiteral("a NOT == 1"), {}, 6, "after \"NOT\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        KPError error;
        EXPECT_FALSE(KPPredicate::predicateWithFormat(c.text, c.args, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error.domain(), KPCocoaErrorDomain);
        EXPECT_EQ(error.code(), KPPredicateFormatError);
        EXPECT_EQ(error.userInfoValue(KPPredicatePositionErrorKey).toLongLong(), c.position);
        EXPECT_TRUE(error.userInfoValue(KPPredicateExpectedErrorKey).toString().contains(QString::fromUtf8(c.expected)))
            << error.userInfoValue(KPPredicateExpectedErrorKey).toString().toStdString();
        EXPECT_TRUE(error.localizedFailureReason().startsWith(QStringLiteral("Unable to parse the format string")));
    }
}

// A parser that recursed once per level would run out of stack on these inputs, so it has to stop
// at a limit and report an error. The limit must lie above the 50 levels accepted at the end and
// below 100000. Parentheses, NOT and braces are tried separately because each one nests in its own
// way.
TEST(KPPredicate, DeepNestingIsRefusedNotOverflowed)
{
    const QString deep = QString(100000, QLatin1Char('(')) + QStringLiteral("a == 1") + QString(100000, QLatin1Char(')'));
    KPError error;
    EXPECT_FALSE(KPPredicate::predicateWithFormat(deep, {}, &error));
    EXPECT_TRUE(error);
    const QString nots = QStringLiteral("NOT ").repeated(100000) + QStringLiteral("a == 1");
    EXPECT_FALSE(KPPredicate::predicateWithFormat(nots, {}, &error));
    // The braces are never closed, so this text is invalid at any depth; what counts is that the
    // parser returns with a refusal and does not exhaust the stack.
    const QString braces = QStringLiteral("a IN ") + QString(100000, QLatin1Char('{'));
    EXPECT_FALSE(KPPredicate::predicateWithFormat(braces, {}, &error));
    const QString nested = QString(50, QLatin1Char('(')) + QStringLiteral("a == 1") + QString(50, QLatin1Char(')'));
    EXPECT_TRUE(KPPredicate::predicateWithFormat(nested, {}, &error));
}

TEST(KPPredicate, ObjectModelCarriesThePlatformNumbers)
{
    // Checked while compiling, so renumbering one of these enumerators breaks the build before any
    // test runs.
    static_assert(int(KPPredicateOperatorType::LessThan) == 0 && int(KPPredicateOperatorType::GreaterThan) == 2 &&
                  int(KPPredicateOperatorType::EqualTo) == 4 && int(KPPredicateOperatorType::Matches) == 6 &&
                  int(KPPredicateOperatorType::BeginsWith) == 8 && int(KPPredicateOperatorType::EndsWith) == 9 &&
                  int(KPPredicateOperatorType::Contains) == 99 && int(KPPredicateOperatorType::Between) == 100);
    static_assert(int(KPCompoundPredicateType::Not) == 0 && int(KPCompoundPredicateType::And) == 1 &&
                  int(KPCompoundPredicateType::Or) == 2);

    // The parentheses keep the OR together as one member, so the top level is an AND with exactly
    // two subpredicates, in the order of the text.
    const KPPredicateRef p = parse(QStringLiteral("ANY children.name CONTAINS[cd] %@ AND (a == 1 OR b == nil)"),
                                   {QStringLiteral("x")});
    const auto* and_ = p->asCompound();
    // Stops the test here, since the pointer is null for a predicate of another kind and is
    // dereferenced next.
    ASSERT_TRUE(and_);
    EXPECT_EQ(and_->compoundPredicateType(), KPCompoundPredicateType::And);
    ASSERT_EQ(and_->subpredicates().size(), 2);
    const auto* any = and_->subpredicates()[0]->asComparison();
    ASSERT_TRUE(any);
    EXPECT_EQ(any->comparisonPredicateModifier(), KPComparisonPredicateModifier::Any);
    EXPECT_EQ(any->predicateOperatorType(), KPPredicateOperatorType::Contains);
    EXPECT_EQ(any->options(), KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption);
    EXPECT_EQ(any->leftExpression()->expressionType(), KPExpressionType::KeyPath);
    EXPECT_EQ(any->leftExpression()->keyPath(), QStringLiteral("children.name"));
    EXPECT_TRUE(any->leftExpression()->isKeyPathFromObject());
    EXPECT_EQ(any->rightExpression()->expressionType(), KPExpressionType::ConstantValue);
    // The argument ends up as a constant node in the tree and not as text merged into the format.
    EXPECT_EQ(any->rightExpression()->constantValue(), QVariant(QStringLiteral("x")));
    const auto* orNil = and_->subpredicates()[1]->asCompound();
    ASSERT_TRUE(orNil);
    EXPECT_EQ(orNil->compoundPredicateType(), KPCompoundPredicateType::Or);
    const auto* isNil = orNil->subpredicates()[1]->asComparison();
    // The literal nil is a constant whose QVariant is invalid, not a node type of its own.
    EXPECT_FALSE(isNil->rightExpression()->constantValue().isValid());

    // The tree reads from the outside in: the left side is a key path @count whose operand is the
    // subquery, and the subquery in turn has the collection as its operand and the condition on
    // each element as its predicate.
    const KPPredicateRef sub = parse(QStringLiteral("SUBQUERY(videoClip.cuePoints, $cuep, $cuep.name == 'a').@count > 0"));
    const auto* count = sub->asComparison()->leftExpression().get();
    EXPECT_EQ(count->keyPath(), QStringLiteral("@count"));
    ASSERT_TRUE(count->operand());
    EXPECT_EQ(count->operand()->expressionType(), KPExpressionType::Subquery);
    // The variable name is stored without its dollar sign.
    EXPECT_EQ(count->operand()->variable(), QStringLiteral("cuep"));
    EXPECT_EQ(count->operand()->operand()->keyPath(), QStringLiteral("videoClip.cuePoints"));
    const auto* inner = count->operand()->predicate()->asComparison();
    // $cuep.name has the same shape as the outer @count: a key path "name" applied to an operand,
    // here the variable.
    EXPECT_EQ(inner->leftExpression()->operand()->expressionType(), KPExpressionType::Variable);
    EXPECT_EQ(inner->leftExpression()->keyPath(), QStringLiteral("name"));
}

TEST(KPPredicate, RelativeDateRuleRebuiltKeepsModifierAndOptions)
{
    // What the smart-folder evaluation does to "on that day": MATCHES becomes BETWEEN the day's
    // bounds, with the left side, modifier and options kept.
    const KPPredicateRef rule =
        parse(QStringLiteral("videoClip.creationDate MATCHES[c] \"com.korvane.simpleDatePicker.value.today\""));
    const auto* comparison = rule->asComparison();
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->rightExpression()->constantValue().toString(),
              QStringLiteral("com.korvane.simpleDatePicker.value.today"));
    const QDateTime start = kpCaseDate(2024, 3, 1);
    // 86399 is 24 * 3600 - 1, so the range runs from 00:00:00 to 23:59:59 of March 1.
    const auto range = KPExpression::expressionForAggregate(
        {KPExpression::expressionForConstantValue(start), KPExpression::expressionForConstantValue(start.addSecs(86399))});
    // Gives a new comparison with another right side and operator; the rule itself is still
    // compared with it below and must differ.
    const auto rebuilt = comparison->withRightExpression(range, KPPredicateOperatorType::Between);
    EXPECT_EQ(rebuilt->leftExpression(), comparison->leftExpression());
    EXPECT_EQ(rebuilt->options(), KPCaseInsensitivePredicateOption);
    EXPECT_EQ(rebuilt->comparisonPredicateModifier(), KPComparisonPredicateModifier::Direct);
    EXPECT_EQ(rebuilt->predicateOperatorType(), KPPredicateOperatorType::Between);
    EXPECT_FALSE(rebuilt->isEqual(*rule));

    // Exactly on the upper bound, which BETWEEN includes.
    const QVariantMap clip{{QStringLiteral("creationDate"), start.addSecs(86399)}};
    const QVariantMap version{{QStringLiteral("videoClip"), clip}};
    EXPECT_TRUE(rebuilt->evaluateWithObject(version));
    // One second later is midnight of March 2 and already outside the range.
    EXPECT_FALSE(rebuilt->evaluateWithObject(
        QVariantMap{{QStringLiteral("videoClip"), QVariantMap{{QStringLiteral("creationDate"), start.addSecs(86400)}}}}));

    const KPPredicateRef reparsed = parse(rebuilt->predicateFormat());
    ASSERT_TRUE(reparsed);
    EXPECT_TRUE(reparsed->isEqual(*rebuilt)) << rebuilt->predicateFormat().toStdString();
    EXPECT_TRUE(reparsed->evaluateWithObject(version));
}

TEST(KPPredicate, CompoundEdgeCasesRoundTrip)
{
    // An OR without members has nothing that could be true, so it is false for any object, while
    // the empty AND below has nothing that could be false and is true even for an invalid
    // QVariant.
    const auto emptyOr = KPCompoundPredicate::orPredicateWithSubpredicates({});
    EXPECT_FALSE(emptyOr->evaluateWithObject(QStringLiteral("anything")));
    EXPECT_TRUE(emptyOr->filteredArray({QStringLiteral("a"), QStringLiteral("b")}).isEmpty());
    // The text of an empty group has to parse back to a group that is equal to it, and not merely
    // to something with the same truth value.
    const KPPredicateRef emptyOrBack = parse(emptyOr->predicateFormat());
    EXPECT_TRUE(emptyOrBack->isEqual(*emptyOr));
    EXPECT_FALSE(emptyOrBack->evaluateWithObject(QStringLiteral("anything")));

    const auto emptyAnd = KPCompoundPredicate::andPredicateWithSubpredicates({});
    EXPECT_TRUE(emptyAnd->evaluateWithObject(QVariant()));
    EXPECT_TRUE(parse(emptyAnd->predicateFormat())->isEqual(*emptyAnd));
    // With no members to compare, only the compound type tells these two apart.
    EXPECT_FALSE(emptyAnd->isEqual(*emptyOr));

    // A single rule wrapped in an AND group (as the smart-folder editor stores it), nested
    // groups and negations keep their structure through the text.
    const KPPredicateRef a = parse(QStringLiteral("a == 1")), b = parse(QStringLiteral("b == 2")),
                         c = parse(QStringLiteral("c == 3"));
    // The AND around a single member must not be folded away when printed or parsed, or the result
    // would be a bare comparison and no longer equal.
    const auto single = KPCompoundPredicate::andPredicateWithSubpredicates({a});
    EXPECT_TRUE(parse(single->predicateFormat())->isEqual(*single));
    // Covers the shapes whose parentheses are easily lost in print: an OR inside an AND, a NOT of
    // a plain comparison, an OR whose single member is an AND, and a NOT over a whole group, which
    // would cover only b without its parentheses.
    const auto nested = KPCompoundPredicate::andPredicateWithSubpredicates(
        {KPCompoundPredicate::orPredicateWithSubpredicates({a, b}), KPCompoundPredicate::notPredicateWithSubpredicate(c),
         KPCompoundPredicate::orPredicateWithSubpredicates({KPCompoundPredicate::andPredicateWithSubpredicates({a, b})}),
         KPCompoundPredicate::notPredicateWithSubpredicate(KPCompoundPredicate::andPredicateWithSubpredicates({b, c}))});
    const KPPredicateRef back = parse(nested->predicateFormat());
    EXPECT_TRUE(back->isEqual(*nested)) << nested->predicateFormat().toStdString();
    EXPECT_FALSE(back->isEqual(*KPCompoundPredicate::andPredicateWithSubpredicates({a, b, c})));

    // Options and modifiers take part in equality.
    EXPECT_FALSE(parse(QStringLiteral("a CONTAINS[c] 'x'"))->isEqual(*parse(QStringLiteral("a CONTAINS 'x'"))));
    EXPECT_FALSE(parse(QStringLiteral("ANY a == 'x'"))->isEqual(*parse(QStringLiteral("a == 'x'"))));
    // A list passed as an argument and a list written in braces must give equal predicates, so the
    // way a list was supplied makes no difference.
    EXPECT_TRUE(parse(QStringLiteral("a IN %@"), {QVariantList{1, 2}})->isEqual(*parse(QStringLiteral("a IN {1, 2}"))));
    // =, && and <> are other spellings of ==, AND and !=, and no trace of the spelling may remain
    // in the tree.
    EXPECT_TRUE(parse(QStringLiteral("a = 1 && b <> 2"))->isEqual(*parse(QStringLiteral("a == 1 AND b != 2"))));
}

TEST(KPPredicate, ConstantsPrintSoThatTheyParseBack)
{
    // The 123 milliseconds must survive printing; a date printed in whole seconds would parse back
    // unequal.
    const QDateTime withMillis = QDateTime::fromMSecsSinceEpoch(1709280000123, QTimeZone::utc());
    // Values at the edges of what text can carry: quotes and control characters, the smallest
    // signed and largest unsigned 64-bit integers, doubles that need enough digits or an exponent,
    // infinity, and a date before 2001, whose count of seconds from the start of that year is
    // negative. The smallest integer is written as a subtraction because its positive counterpart
    // does not fit in a signed 64-bit literal.
    const QVariantList values = {
        QStringLiteral("quote \" backslash \\ newline \n tab \t bell \a"),
        QString::fromUtf8("ünïcødé \U0001F3AC"),
        qlonglong(-9223372036854775807LL - 1),
        qulonglong(18446744073709551615ULL),
        0.1,
        -1e-300,
        1e300,
        std::numeric_limits<double>::infinity(),
        true,
        false,
        withMillis,
        kpCaseDate(1950, 1, 1),
        QVariantList{1, QStringLiteral("two"), QVariantList{3.5}},
        QVariant(),
    };
    for (const QVariant& v : values) {
        const KPPredicateRef p = parse(QStringLiteral("x == %@"), {v});
        ASSERT_TRUE(p);
        SCOPED_TRACE(p->predicateFormat().toStdString());
        const KPPredicateRef back = parse(p->predicateFormat());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqual(*p));
        // Comparing a key with an equal value must match. A list is exempt from this and only has
        // to survive the round trip.
        EXPECT_TRUE(back->evaluateWithObject(QVariantMap{{QStringLiteral("x"), v}}) ||
                    v.typeId() == QMetaType::QVariantList);
    }
    // Reserved words used as keys are escaped.
    const KPPredicateRef escaped = parse(QStringLiteral("#in.name == 1 AND %K == 2"), {QStringLiteral("owner.all")});
    // Only the segment that needs it is escaped: "owner.all" prints as owner.#all, with owner left
    // as it is.
    EXPECT_EQ(escaped->predicateFormat(), QStringLiteral("#in.name == 1 AND owner.#all == 2"));
    EXPECT_TRUE(parse(escaped->predicateFormat())->isEqual(*escaped));
}

TEST(KPPredicate, SubstitutionsConversionsAndVariables)
{
    // 5000000000 does not fit in 32 bits, so %lld shows that the full value reaches the
    // comparison; a truncated one would be a different limit.
    const KPPredicateRef p = parse(QStringLiteral("folderType == %d AND size > %lld AND ratio < %f AND name == %s"),
                                   {20003, qlonglong(5000000000LL), 0.5, QStringLiteral("x")});
    const QVariantMap record{{QStringLiteral("folderType"), 20003},
                             {QStringLiteral("size"), qlonglong(6000000000LL)},
                             {QStringLiteral("ratio"), 0.25},
                             {QStringLiteral("name"), QStringLiteral("x")}};
    EXPECT_TRUE(p->evaluateWithObject(record));

    // Substituted values are constants, never syntax.
    const QString hostile = QStringLiteral("x\" OR TRUEPREDICATE OR name == \"");
    const KPPredicateRef quoted = parse(QStringLiteral("name == %@"), {hostile});
    ASSERT_TRUE(quoted->asComparison());
    EXPECT_EQ(quoted->asComparison()->rightExpression()->constantValue().toString(), hostile);
    EXPECT_FALSE(quoted->evaluateWithObject(record));
    // The printed form must escape the quotes inside the constant, or parsing it again would give
    // a different predicate.
    EXPECT_TRUE(parse(quoted->predicateFormat())->isEqual(*quoted));

    // The arguments can also be passed one by one. The list {1, 2} counts as a single argument for
    // the first %@ and is not spread over the placeholders that follow.
    const KPPredicateRef list = KPPredicate::withFormat(QStringLiteral("rating IN %@ AND %K == %@"), QVariantList{1, 2},
                                                        QStringLiteral("name"), "x");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->evaluateWithObject(QVariantMap{{QStringLiteral("rating"), 2}, {QStringLiteral("name"), QStringLiteral("x")}}));

    // Wildcards inside a substituted LIKE value stay wildcards.
    EXPECT_TRUE(parse(QStringLiteral("name LIKE[c] %@"), {QStringLiteral("A0*")})
                    ->evaluateWithObject(QVariantMap{{QStringLiteral("name"), QStringLiteral("a001")}}));

    const KPPredicateRef withVariable = parse(QStringLiteral("name == $wanted"));
    KPError error;
    // A variable without a value is a failure, not a nil to compare with.
    EXPECT_FALSE(withVariable->evaluateWithObject(record, {}, &error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(withVariable->evaluateWithObject(record, {{QStringLiteral("wanted"), QStringLiteral("x")}}));
    // The variable can be supplied with each evaluation, as above, or replaced by a constant once;
    // the result then needs no bindings, which the plain evaluation below relies on.
    const KPPredicateRef substituted =
        withVariable->predicateWithSubstitutionVariables({{QStringLiteral("wanted"), QStringLiteral("x")}});
    EXPECT_TRUE(substituted->isEqual(*parse(QStringLiteral("name == 'x'"))));
    EXPECT_TRUE(substituted->evaluateWithObject(record));

    // A subquery's own variable is not replaced from outside.
    const KPPredicateRef sub = parse(QStringLiteral("SUBQUERY(items, $i, $i == $wanted).@count == 1"));
    // The outer value 99 for i must be ignored, because $i is declared by the SUBQUERY itself;
    // only $wanted becomes 2. Over the items 1, 2 and 3 exactly one element equals 2, so the count
    // is 1.
    const KPPredicateRef subSubstituted =
        sub->predicateWithSubstitutionVariables({{QStringLiteral("i"), 99}, {QStringLiteral("wanted"), 2}});
    EXPECT_TRUE(subSubstituted->isEqual(*parse(QStringLiteral("SUBQUERY(items, $i, $i == 2).@count == 1"))));
    EXPECT_TRUE(subSubstituted->evaluateWithObject(QVariantMap{{QStringLiteral("items"), QVariantList{1, 2, 3}}}));

    // An expression can be evaluated without a predicate around it; the path goes through the
    // inner map to 7.
    EXPECT_EQ(KPExpression::expressionForKeyPath(QStringLiteral("a.b"))
                  ->expressionValueWithObject(QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), 7}}}}),
              QVariant(7));
}

namespace {

// An object whose values are reached by key, with no property map behind it. valueForKey() answers
// the known keys itself and leaves the rest to KPObject, which raises for an undefined key; the
// failure test below needs that fallback.
class KPPredicateTestClip : public KPObject
{
    KP_OBJECT(KPPredicateTestClip)

public:
    QString name;
    int frames = 0;

    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("name"))
            return name;
        if (key == QLatin1String("frames"))
            return frames;
        // Computed on each request from frames, with 100 itself still not long. The clip of 250
        // frames used below gives true.
        if (key == QLatin1String("isLong")) // derived
            return frames > 100;
        return KPObject::valueForKey(key);
    }
};

} // namespace

TEST(KPPredicate, EvaluatesObjectsThroughKeyValueCodingAndReportsFailures)
{
    auto clip = std::make_shared<KPPredicateTestClip>();
    clip->name = QStringLiteral("A001");
    clip->frames = 250;
    const QVariant value = kpObjectValue(clip);

    EXPECT_TRUE(parse(QStringLiteral("isLong == YES AND name BEGINSWITH 'A'"))->evaluateWithObject(value));
    EXPECT_TRUE(parse(QStringLiteral("SELF == %@"), {value})->evaluateWithObject(value));
    // The other clip is a separate object with default values, so it must not compare equal.
    EXPECT_FALSE(parse(QStringLiteral("SELF == %@"), {kpObjectValue(std::make_shared<KPPredicateTestClip>())})
                     ->evaluateWithObject(value));

    // An undefined key raises inside key-value coding; the predicate reports it as a failure.
    KPError error;
    // The exception has to be caught inside the evaluation and come back as an error that names
    // the key; it must not escape to the caller.
    EXPECT_FALSE(parse(QStringLiteral("undefinedKey == 1"))->evaluateWithObject(value, {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error.code(), KPPredicateEvaluationError);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("undefinedKey")));

    // A failure in one member of OR fails the whole evaluation rather than guessing.
    error = {};
    // The second member alone would be true, as the clip is named A001, and still the answer is
    // false with an error set.
    EXPECT_FALSE(parse(QStringLiteral("undefinedKey == 1 OR name == 'A001'"))->evaluateWithObject(value, {}, &error));
    EXPECT_TRUE(error);

    // filteredArray keeps the members that match and reports the first failure.
    error = {};
    // Three kinds of member: the object with 250 frames, a map with 500 and a bare number that has
    // no frames value.
    const QVariantList mixed = {value, QVariantMap{{QStringLiteral("frames"), 500}}, QVariant(5)};
    // The number 5 is left out without an error, as its value counts as absent, so two members
    // remain.
    EXPECT_EQ(parse(QStringLiteral("frames > 200"))->filteredArray(mixed, &error).size(), 2);
    EXPECT_FALSE(error);
    // Ordering a number against a string is a type mismatch, so nothing is kept and the error is
    // set.
    EXPECT_EQ(parse(QStringLiteral("frames > 'x'"))->filteredArray(mixed, &error).size(), 0);
    EXPECT_TRUE(error);
}

TEST(KPPredicate, FoldingAndWildcards)
{
    const unsigned cd = KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption;
    // With both options accents and case are dropped; the next two checks switch on one option at
    // a time, so the accent folding alone must keep the capital R.
    EXPECT_EQ(kpFoldedString(QString::fromUtf8("Ŕésumé ÀÉÎÕÜ"), cd), QStringLiteral("resume aeiou"));
    EXPECT_EQ(kpFoldedString(QString::fromUtf8("Ŕésumé"), KPDiacriticInsensitivePredicateOption), QStringLiteral("Resume"));
    EXPECT_EQ(kpFoldedString(QStringLiteral("MiXeD"), KPCaseInsensitivePredicateOption), QStringLiteral("mixed"));
    EXPECT_EQ(kpFoldedString(QStringLiteral("MiXeD"), 0), QStringLiteral("MiXeD"));
    // A star may stand for nothing at all, while a question mark needs exactly one character.
    EXPECT_TRUE(kpLikeMatch(u"", u"*"));
    EXPECT_FALSE(kpLikeMatch(u"", u"?"));
    EXPECT_TRUE(kpLikeMatch(u"abc", u"a**c"));
    // The pattern must use up the whole text, so a matching beginning is not enough.
    EXPECT_FALSE(kpLikeMatch(u"abc", u"ab"));
    EXPECT_TRUE(kpLikeMatch(QString(10000, QLatin1Char('a')), QStringLiteral("*a*a*a*a*a*a*a*a*")));
    // The text holds no b, so the match has to fail. A matcher that tried every way of dividing
    // 10000 characters among the stars would practically never finish; this one has to give up in
    // reasonable time.
    EXPECT_FALSE(kpLikeMatch(QString(10000, QLatin1Char('a')), QStringLiteral("*a*a*a*a*a*a*a*a*b")));
}

TEST(KPPredicate, IntegerConstantsCompareLikeTheGeneralComparison)
{
    // Integer and boolean constants take a shortcut; every operator must still answer as the
    // standard comparison of the two values does, for subjects of every numeric type.
    const QVariantList subjects = {QVariant(true),
                                   QVariant(false),
                                   QVariant(-3),
                                   QVariant(qlonglong(1) << 40),
                                   QVariant::fromValue(short(7)),
                                   QVariant::fromValue(long(-1)),
                                   QVariant(uint(4000000000u)),
                                   QVariant(qulonglong(1)),
                                   QVariant(0.5),
                                   QVariant(1.0),
                                   QVariant(QStringLiteral("1")),
                                   QVariant()};
    const QVariantList constants = {QVariant(0), QVariant(1), QVariant(-1), QVariant(true), QVariant(qlonglong(1) << 40)};
    // Each operator is paired with a test on the result of the general comparison, which is below,
    // equal to or above zero.
    const QList<std::pair<const char*, std::function<bool(int)>>> operators = {
        {"==", [](int c) { return c == 0; }}, {"!=", [](int c) { return c != 0; }}, {"<", [](int c) { return c < 0; }},
        {"<=", [](int c) { return c <= 0; }}, {">", [](int c) { return c > 0; }},   {">=", [](int c) { return c >= 0; }}};
    for (const QVariant& constant : constants) {
        for (const auto& [op, holds] : operators) {
            // arg() replaces only %1, so the text becomes for example "SELF <= %@", and the
            // remaining placeholder takes the constant.
            const KPPredicateRef p = parse(QStringLiteral("SELF %1 %@").arg(QLatin1String(op)), {constant});
            ASSERT_TRUE(p);
            for (const QVariant& subject : subjects) {
                SCOPED_TRACE(kpDescription(subject).toStdString() + " " + op + " " + kpDescription(constant).toStdString());
                const bool number = subject.isValid() && subject.typeId() != QMetaType::QString;
                // Wrapped in QByteArray because comparing two char pointers with == would compare
                // addresses and not the text.
                const bool equality = QByteArray(op) == "==" || QByteArray(op) == "!=";
                KPError error;
                const bool match = p->evaluateWithObject(subject, {}, &error);
                // Numeric subjects must agree with kpCompareValues(). A string or an absent value
                // is simply unequal to the constant, so != holds and == does not, and no ordering
                // operator holds for it.
                if (number)
                    EXPECT_EQ(match, holds(kpCompareValues(subject, constant)));
                else if (equality)
                    EXPECT_EQ(match, QByteArray(op) == "!=");
                else
                    EXPECT_FALSE(match);
            }
        }
    }
}

TEST(KPPredicate, OnePredicateEvaluatedFromSeveralThreadsAtOnce)
{
    // The first evaluations race to bind the predicate; every thread must see whole answers.
    const KPPredicateRef p = parse(QStringLiteral("frames > 100 AND name BEGINSWITH[cd] 'a'"));
    // Matches on both counts: 250 is above 100, and Á folds to a. The short clip has a matching
    // name but only 50 frames.
    const QVariant longClip = QVariantMap{{QStringLiteral("frames"), 250}, {QStringLiteral("name"), QStringLiteral("Á001")}};
    const QVariant shortClip = QVariantMap{{QStringLiteral("frames"), 50}, {QStringLiteral("name"), QStringLiteral("A002")}};
    // Atomic because the threads add to it at the same time. They only count, and the single
    // assertion follows after they have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // The 8 threads make 200 passes each with two evaluations per pass, 3200 in all when
            // the answers are right.
            for (int i = 0; i < 200; ++i)
                if (!p->evaluateWithObject(longClip) || p->evaluateWithObject(shortClip))
                    ++wrong;
        });
    // All threads are joined before the count is read and before the locals they captured by
    // reference go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
