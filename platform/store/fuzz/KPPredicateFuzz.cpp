// Feeds arbitrary format texts to the parser. A text that parses must print to a text that
// parses back to an equal predicate and prints the same again; binding and evaluating it against
// a small object graph must not crash, whatever the result.
#include "platform/store/predicates/KPPredicate.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdio>
#include <cstdlib>

namespace {

// The same fixed list goes with each input, so the text alone decides the outcome and a failing
// input can be replayed. It mixes scalars, a date, an invalid variant, a wildcard text, a dotted
// path, a regular expression and lists, one of them with members of different types.
const QVariantList& arguments()
{
    static const QVariantList args = {
        QStringLiteral("A*b?"),
        qlonglong(5),
        QStringList{QStringLiteral("x"), QStringLiteral("Ÿé")},
        QStringLiteral("owner.name"),
        QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()),
        QVariant(),
        2.5,
        true,
        QStringLiteral("[a-z]+"),
        QVariantList{qlonglong(1), QStringLiteral("two")},
    };
    return args;
}

// Built once and shared by the runs. It offers nested maps, a list of maps for collection paths, a
// list holding the same cue twice, and a key that is present but holds the null value.
const QVariant& object()
{
    static const QVariant value = [] {
        QVariantMap cue{{QStringLiteral("name"), QStringLiteral("Café")}};
        QVariantMap owner{{QStringLiteral("name"), QStringLiteral("A001C002")},
                          {QStringLiteral("resources"), QVariantList{QVariantMap{{QStringLiteral("shortIdentifier"), QStringLiteral("r1")}}}}};
        return QVariant(QVariantMap{
            {QStringLiteral("name"), QStringLiteral("Zoë")},
            {QStringLiteral("rating"), 3},
            {QStringLiteral("flag"), true},
            {QStringLiteral("date"), QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc())},
            {QStringLiteral("owner"), owner},
            {QStringLiteral("cuePoints"), QVariantList{cue, cue}},
            {QStringLiteral("tags"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
            {QStringLiteral("missing"), kpNull()},
        });
    }();
    return value;
}

// Aborting is what makes the fuzzer record the input as a crash; a plain return would let the run
// count as passed.
[[noreturn]] void failRoundTrip(const QString& text, const QString& printed, const char* what)
{
    fprintf(stderr, "%s\n  text:    %s\n  printed: %s\n", what, text.toUtf8().constData(), printed.toUtf8().constData());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bounds the cost of one run; longer inputs are dropped before they are parsed.
    if (size > 4096)
        return 0;
    // Invalid UTF-8 turns into replacement characters, so arbitrary bytes still give a text to
    // parse.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    KPError error;
    const KPPredicateRef predicate = KPPredicate::predicateWithFormat(text, arguments(), &error);
    if (!predicate) {
        if (!error || !error.userInfoValue(KPPredicatePositionErrorKey).isValid())
            failRoundTrip(text, QString(), "a refused text gave no error position");
        return 0;
    }
    const QString printed = predicate->predicateFormat();
    // No arguments are passed here, so the printed text has to spell out the values that the
    // placeholders took.
    const KPPredicateRef reparsed = KPPredicate::predicateWithFormat(printed, {}, &error);
    if (!reparsed)
        failRoundTrip(text, printed, "the printed text does not parse");
    if (!reparsed->isEqual(*predicate))
        failRoundTrip(text, printed, "the printed text parses to another predicate");
    // Stricter than the equality check before it, which accepts different spellings such as an AND
    // of one member and that member alone.
    if (reparsed->predicateFormat() != printed)
        failRoundTrip(text, printed + QStringLiteral("\n  again:   ") + reparsed->predicateFormat(),
                      "printing is not stable");
    // Only $x gets a value; other variables in the text stay unbound during evaluation.
    const KPBoundPredicate bound(predicate, {{QStringLiteral("x"), QStringLiteral("Zoë")}});
    KPError failure;
    bound.evaluate(object(), &failure);
    bound.evaluate(QVariant(), &failure);
    bound.evaluate(QStringLiteral("plain string"), &failure);
    return 0;
}
