// Predicate evaluation against hand-written filters making the same comparisons through the
// same accessors, and parsing a smart-folder rule against filtering with it. Ratios are printed
// at the end from the times of this run.
#include "bench/KorvaneBenchGoal.h"
#include "platform/store/predicates/KPPredicate.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <cstdio>
#include <map>
#include <string>

namespace {

// An object whose properties sit in a hash; a key it lacks gives an invalid QVariant. Predicates
// and hand-written filters read the same objects, so the lookup costs both the same.
class BenchObject : public KPObject
{
public:
    QHash<QString, QVariant> values;
    QVariant valueForKey(const QString& key) const override { return values.value(key); }
};

// Builds one object from key and value pairs. Calls nest, since the result is itself a QVariant
// that can be a value, which is how paths such as videoClip.timecodeRange.reelName get their
// levels.
QVariant object(std::initializer_list<std::pair<const char*, QVariant>> pairs)
{
    auto o = std::make_shared<BenchObject>();
    for (const auto& [k, v] : pairs)
        o->values.insert(QString::fromLatin1(k), v);
    return kpObjectValue(o);
}

// Local midnight, fixed at the first call. The fixtures' dates and the rule's bounds both come
// from it, so they still agree when the run passes midnight.
const QDateTime& today()
{
    static const QDateTime t = QDateTime(QDate::currentDate(), QTime(0, 0), QTimeZone::systemTimeZone());
    return t;
}

// Everything follows from the index and today(), with no random numbers, so match counts can be
// compared between cases. The remainders set how often a value occurs: the comment "hero", for
// example, is on every eleventh version and missing on the others.
QVariantList makeVersions(int count)
{
    QVariantList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        QVariantList properties, cues;
        for (int p = 0; p < 3; ++p)
            properties.append(object({{"value", QStringLiteral("Property %1-%2").arg(n).arg(p)}}));
        for (int c = 0; c < 2; ++c)
            cues.append(object({{"name", QStringLiteral("Cue %1").arg(c)}}));
        // creationDate falls into three groups by i % 3: 0 gives 40,000 s before midnight, so
        // yesterday; 1 gives midnight itself; 2 gives 11:06:40 today.
        const QVariant clip = object({
            {"scene", QStringLiteral("Scene %1").arg(i % 97)},
            {"take", QString::number(i % 9)},
            {"shot", QStringLiteral("Shot %1").arg(i % 31)},
            {"timecodeRange", object({{"reelName", QStringLiteral("A%1").arg(i % 500, 3, 10, QLatin1Char('0'))}})},
            {"colorSpaceString", i % 3 ? QStringLiteral("Rec. 709") : QStringLiteral("Log-C Wide Gamut")},
            {"lens", i % 7 ? QStringLiteral("Zeiss 50mm") : QString::fromUtf8("Cooke Panchro/i Classic Ø")},
            {"lookName", QStringLiteral("Look %1").arg(i % 13)},
            {"wideResolutionString", QStringLiteral("3840 x 2160")},
            {"shortResolutionString", QStringLiteral("UHD")},
            {"searchableProperties", properties},
            {"cuePoints", cues},
            {"creationDate", today().addSecs((i % 3 - 1) * 40000)},
        });
        // Version 1234 gets the owner name A234C1234, the rating 4 and no flag, as 1234 % 4 is 2.
        out.append(object({
            {"caption", i % 5 ? QStringLiteral("Caption %1").arg(n) : QString::fromUtf8("Plan séquence %1").arg(n)},
            {"videoClip", clip},
            {"owner", object({{"name", QStringLiteral("A%1C%2").arg(i % 500, 3, 10, QLatin1Char('0')).arg(n)},
                              {"userInfo", object({{"comment", i % 11 ? QVariant() : QVariant(QStringLiteral("hero"))}})}})},
            {"rating", i % 6},
            {"flag", i % 4 == 0},
        }));
    }
    return out;
}

// Built at the first call and kept for the rest of the run. main() calls it before the benchmarks
// so that none of them pays for it.
const QVariantList& versions100k()
{
    static const QVariantList v = makeVersions(100000);
    return v;
}

const QVariantList& versions10k()
{
    static const QVariantList v = versions100k().mid(0, 10000);
    return v;
}

// The twelve plain paths of the search, used by the predicate and by the hand-written filter. With
// the two collection tests they make 14 conditions; adding a path also means raising the argument
// count in searchPredicate().
const char* const searchKeyPaths[] = {
    "caption", "videoClip.scene", "videoClip.take", "videoClip.shot", "videoClip.timecodeRange.reelName",
    "owner.userInfo.comment", "owner.name", "videoClip.colorSpaceString", "videoClip.lens", "videoClip.lookName",
    "videoClip.wideResolutionString", "videoClip.shortResolutionString",
};

// Chains one "contains" test per path with OR. Only %1 is filled in here; each %@ stays in the
// text for predicateWithFormat to bind.
KPPredicateRef searchPredicate(const QString& text)
{
    QString format;
    for (const char* path : searchKeyPaths)
        format += QStringLiteral("%1 contains[cd] %@ OR ").arg(QLatin1StringView(path));
    // Ends the chain, so it has no OR after it. A collection passes when at least one of its
    // members contains the text.
    format += QStringLiteral("SUBQUERY(videoClip.searchableProperties, $prop, $prop.value contains[cd] %@).@count > 0 OR "
                             "SUBQUERY(videoClip.cuePoints, $cuep, $cuep.name contains[cd] %@).@count > 0");
    // One copy of the text for each %@: 12 paths and 2 subqueries.
    return KPPredicate::predicateWithFormat(format, QVariantList(14, text));
}

// The search text: matches a handful of versions, so nearly every version runs all 14 tests.
const QString searchText = QStringLiteral("99999");
constexpr unsigned cd = KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption;

// The needle must already be folded with the same options, as only the value is folded here, on
// each call. A value that is not a string, such as a missing comment, does not match.
bool containsFolded(const QVariant& value, const QString& needle)
{
    return value.typeId() == QMetaType::QString && kpFoldedString(value.toString(), cd).contains(needle);
}

// Runs the bound predicate over all objects in each iteration. The match count goes into the
// report, where it can be checked against the hand-written filter's: a ratio means little unless
// both find the same versions.
void countMatches(benchmark::State& state, const KPBoundPredicate& bound, const QVariantList& objects)
{
    for (auto _ : state) {
        int matches = 0;
        for (const QVariant& o : objects)
            matches += bound.evaluate(o);
        benchmark::DoNotOptimize(matches);
        state.counters["matches"] = matches;
    }
}

void BM_Search14_Predicate(benchmark::State& state)
{
    const QVariantList& objects = versions100k();
    // Parsing and binding happen once, before the timed loop.
    countMatches(state, KPBoundPredicate(searchPredicate(searchText)), objects);
}

void BM_Search14_HandWritten(benchmark::State& state)
{
    const QVariantList& objects = versions100k();
    const QString needle = kpFoldedString(searchText, cd);
    QStringList paths;
    for (const char* p : searchKeyPaths)
        paths.append(QString::fromLatin1(p));
    // The counterpart of the SUBQUERY tests: true as soon as one member's key contains the needle.
    const auto anyMember = [&](const QVariant& version, const QString& collection, const QString& key) {
        const QVariant members = kpValueForKeyPath(version, collection);
        for (const QVariant& m : members.toList())
            if (containsFolded(kpValueForKey(m, key), needle))
                return true;
        return false;
    };
    // Key strings are made outside the timed loop, so it pays for the lookups and not for building
    // them.
    const QString properties = QStringLiteral("videoClip.searchableProperties"), cues = QStringLiteral("videoClip.cuePoints");
    const QString value = QStringLiteral("value"), name = QStringLiteral("name");
    for (auto _ : state) {
        int matches = 0;
        for (const QVariant& o : objects) {
            bool match = false;
            // The assignment inside the condition is meant: it keeps the result and leaves at the
            // first path that matches, as an OR would.
            for (const QString& p : paths)
                if ((match = containsFolded(kpValueForKeyPath(o, p), needle)))
                    break;
            // The collections are read only when none of the twelve paths matched.
            match = match || anyMember(o, properties, value) || anyMember(o, cues, name);
            matches += match;
        }
        benchmark::DoNotOptimize(matches);
        state.counters["matches"] = matches;
    }
}

// Version 16 passes: its rating is 16 % 6 = 4, its flag is set as 16 % 4 is 0, and its owner is
// A016C16. Version 12 fails at once with rating 0.
const char* const andFormat = "rating >= 3 AND flag == YES AND owner.name BEGINSWITH[c] 'a01'";

void BM_And3_Predicate(benchmark::State& state)
{
    const QVariantList& objects = versions100k();
    countMatches(state, KPBoundPredicate(KPPredicate::predicateWithFormat(QString::fromLatin1(andFormat))), objects);
}

void BM_And3_HandWritten(benchmark::State& state)
{
    const QVariantList& objects = versions100k();
    const QString rating = QStringLiteral("rating"), flag = QStringLiteral("flag"), owner = QStringLiteral("owner.name");
    // Folded once here; the names are folded in the loop with the same option.
    const QString prefix = kpFoldedString(QStringLiteral("a01"), KPCaseInsensitivePredicateOption);
    for (auto _ : state) {
        int matches = 0;
        for (const QVariant& o : objects) {
            const QVariant r = kpValueForKeyPath(o, rating);
            // The tests come in the order of andFormat and leave at the first failure, so the
            // costlier folding of the name is done only for versions that pass the two number
            // tests. A value that is not a number fails.
            if (!kpIsNumber(r) || r.toLongLong() < 3)
                continue;
            const QVariant f = kpValueForKeyPath(o, flag);
            if (!kpIsNumber(f) || !f.toBool())
                continue;
            const QVariant n = kpValueForKeyPath(o, owner);
            matches += n.typeId() == QMetaType::QString &&
                       kpFoldedString(n.toString(), KPCaseInsensitivePredicateOption).startsWith(prefix);
        }
        benchmark::DoNotOptimize(matches);
        state.counters["matches"] = matches;
    }
}

// Must be spelled exactly as the constant in defaultRule, or replaceRelativeDates() leaves the
// comparison as it is.
const QString todayIdentifier = QStringLiteral("com.korvane.simpleDatePicker.value.today");

// The smart folder's relative-date replacement: MATCHES today becomes BETWEEN the day's bounds.
KPPredicateRef replaceRelativeDates(const KPPredicateRef& p)
{
    // A compound is rebuilt with its own type and with each part replaced in turn, so dates nested
    // at any depth are reached.
    if (const auto* compound = p->asCompound()) {
        QList<KPPredicateRef> subs;
        for (const auto& s : compound->subpredicates())
            subs.append(replaceRelativeDates(s));
        return KPCompoundPredicate::create(compound->compoundPredicateType(), subs);
    }
    // Any other predicate is handed back unchanged. The null test must come first, since the later
    // ones use c.
    const auto* c = p->asComparison();
    if (!c || c->predicateOperatorType() != KPPredicateOperatorType::Matches ||
        c->rightExpression()->constantValue() != QVariant(todayIdentifier))
        return p;
    // 86,399 s after midnight is 23:59:59 on an ordinary day. Of the fixtures' dates, 40,000 s
    // lies between the bounds, midnight is the lower bound itself, and -40,000 s lies before it.
    const QDateTime start = today();
    return c->withRightExpression(KPExpression::expressionForAggregate({KPExpression::expressionForConstantValue(start),
                                                                        KPExpression::expressionForConstantValue(start.addSecs(86399))}),
                                  KPPredicateOperatorType::Between);
}

const QString defaultRule = QStringLiteral("videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\"");

// Times parsing together with the date replacement, since a rule needs both before it can filter.
void BM_SmartFolderRule_Parse(benchmark::State& state)
{
    for (auto _ : state) {
        KPPredicateRef p = replaceRelativeDates(KPPredicate::predicateWithFormat(defaultRule));
        benchmark::DoNotOptimize(p);
    }
}

void BM_SmartFolderRule_Filter10k(benchmark::State& state)
{
    const QVariantList& objects = versions10k();
    // Prepared outside the loop, so only the filtering is timed.
    const KPPredicateRef rule = replaceRelativeDates(KPPredicate::predicateWithFormat(defaultRule));
    for (auto _ : state) {
        QVariantList kept = rule->filteredArray(objects);
        state.counters["matches"] = double(kept.size());
        benchmark::DoNotOptimize(kept);
    }
}

// Medians of three runs: the ratios must hold on a busy machine too.
BENCHMARK(BM_Search14_HandWritten)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Search14_Predicate)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_And3_HandWritten)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_And3_Predicate)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
// Reported in microseconds while the filter is in milliseconds. The reporter converts both to
// seconds before they are divided.
BENCHMARK(BM_SmartFolderRule_Parse)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SmartFolderRule_Filter10k)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Prints the usual table and keeps one CPU time per benchmark for the ratios in main().
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    // Keyed by the bare function name, which is what main() looks up. Only medians and plain runs
    // are stored; a mean or deviation row would overwrite the median under the same key. A time of
    // 5 in milliseconds is divided by 1,000 and stored as 0.005.
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // CPU time: on a shared machine wall time mostly measures the other processes.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                seconds[r.run_name.function_name] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        // The base class prints the table; without this call the run would show only the goals.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// The exit status is 0 whatever the goals report; the results are in the printed lines.
int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv before anything runs.
    benchmark::Initialize(&argc, argv);
    // Build the fixtures before timing.
    versions100k();
    versions10k();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Gives -1 when either benchmark has no figure, for instance because a filter on the command
    // line left it out, or when the divisor is 0.
    const auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.seconds.find(a), y = reporter.seconds.find(b);
        return x == reporter.seconds.end() || y == reporter.seconds.end() || y->second == 0 ? -1.0 : x->second / y->second;
    };
    printf("\n");
    korvaneBenchGoal("14-condition search, predicate / hand-written filter",
                     ratio("BM_Search14_Predicate", "BM_Search14_HandWritten"), "<=", 3);
    korvaneBenchGoal("three-part AND, predicate / hand-written filter", ratio("BM_And3_Predicate", "BM_And3_HandWritten"),
                     "<=", 3);
    // In per cent: a parse of 20 µs against a filter run of 4 ms is 0.5, within the bound of 1.
    korvaneBenchGoal("parse default smart-folder rule / filter 10,000",
                     100.0 * ratio("BM_SmartFolderRule_Parse", "BM_SmartFolderRule_Filter10k"), "<=", 1, "%");
    return 0;
}
