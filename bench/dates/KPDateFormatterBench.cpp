// Formatting a log-line time in the local zone: the per-thread formatter cache against Qt's
// own formatting of a local time (the baseline) and against a new ICU formatter for every
// call (what the cache saves). The formatter gets UTC dates, as a hot path should give it.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPDateFormatter.h"

#include <QDateTime>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unicode/smpdtfmt.h>

namespace {

const QString kPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS");

void QtToString(benchmark::State& state)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(now.toString(kPattern));
}
BENCHMARK(QtToString);

void CachedFormatter(benchmark::State& state)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(KPDateFormatter::stringWithPattern(now, kPattern));
}
BENCHMARK(CachedFormatter);

void NewIcuFormatterPerCall(benchmark::State& state)
{
    const UDate now = UDate(QDateTime::currentMSecsSinceEpoch());
    const icu::UnicodeString pattern(reinterpret_cast<const UChar*>(kPattern.utf16()), int32_t(kPattern.size()));
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat format(pattern, icu::Locale("en_US_POSIX"), status);
        icu::UnicodeString out;
        format.format(now, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(NewIcuFormatterPerCall);

// Prints every benchmark's time as a ratio to the baseline's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto baseline = reporter.times.find("QtToString");
    if (baseline != reporter.times.end() && baseline->second > 0)
        for (const auto& [name, time] : reporter.times)
            std::printf("%-24s %.2f x QtToString\n", name.c_str(), time / baseline->second);
    const auto cached = reporter.times.find("CachedFormatter");
    const auto fresh = reporter.times.find("NewIcuFormatterPerCall");
    if (cached != reporter.times.end() && fresh != reporter.times.end() && fresh->second > 0)
        korvaneBenchGoal("cached formatter / a new ICU formatter per call", cached->second / fresh->second, "<=", 0.5);
    benchmark::Shutdown();
    return 0;
}
