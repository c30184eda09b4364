// The hand-off through the logging thread against calling the same two appenders (a run-log
// file and standard error, sent to /dev/null) directly on the caller's thread.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPLog.h"
#include "logging/KUASLCSVAppender.h"
#include "logging/KULogger.h"
#include "logging/KUStdErrAppender.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times one log message taken two ways: built and handed to two appenders on the calling thread,
// or passed to the shared logger, to which main has subscribed a like pair. The reporter picks the
// median of each benchmark out of the library's results, and main divides them once all runs are
// over. The state folder and the error descriptor have to be redirected before any appender is
// made.
const QString Message = QStringLiteral("Copied A001C003_220101_R1AB.mov, 1.2 GB verified");
const QString Tags = QStringLiteral("info:copy");
const QString Module = QStringLiteral("KorvaneJobs");

QVariantMap callerMetaData()
{
    return {{QStringLiteral("class"), QStringLiteral("KXCopyJob")},
            {QStringLiteral("prettyFunctionOutput"), QStringLiteral("-[KXCopyJob finishFile:]")},
            {QStringLiteral("pointer"), QStringLiteral("0x55d0c0a1b2c0")}};
}

struct Pair
{
    std::shared_ptr<KUASLCSVAppender> runLog;
    std::shared_ptr<KUStdErrAppender> standardError;
    explicit Pair(const QString& name)
        : runLog(std::make_shared<KUASLCSVAppender>(3, name)),
          standardError(std::make_shared<KUStdErrAppender>(3))
    {
    }
};

void BM_DirectAppenders(benchmark::State& state)
{
    // The library calls this function many times, for its trial runs and each repetition; being
    // static, the pair is built once and outside the timed loop.
    static Pair pair(QStringLiteral("direct"));
    const QVariantMap metaData = callerMetaData();
    for (auto _ : state) {
        QVariantMap merged;
        merged.insert(metaData);
        // logEntry takes the module before the tags, logMessage the tags before the module. Both
        // are strings, so the compiler would not notice a swap.
        const KULogItemRef item = KULogItem::logEntry(Message, 1, Module, Tags, merged);
        if (pair.runLog->acceptsLogItem(*item)) pair.runLog->addLogItem(item);
        if (pair.standardError->acceptsLogItem(*item)) pair.standardError->addLogItem(item);
    }
}
// Real time is used because CPU time of the calling thread would leave out work done on the
// logging thread. The median exists only because there are repetitions.
BENCHMARK(BM_DirectAppenders)->MinTime(0.3)->Repetitions(9)->UseRealTime();

void BM_ThroughLogger(benchmark::State& state)
{
    const QVariantMap metaData = callerMetaData();
    for (auto _ : state)
        KULogger::logMessage(Message, 1, Tags, Module, metaData);
}
BENCHMARK(BM_ThroughLogger)->MinTime(0.3)->Repetitions(9)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Single repetitions and the other aggregates are skipped here but still printed. The key
        // is the bare function name, without the suffixes for minimum time and repetitions, so
        // main can look it up.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    const QString home = QDir::tempPath() + QStringLiteral("/korvane-bench-XXXXXX");
    QByteArray pattern = home.toLocal8Bit();
    if (!mkdtemp(pattern.data())) return 2;
    setenv("XDG_STATE_HOME", pattern.constData(), 1);
    kpSetStandardErrorDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));

    // Repetitions of the two runs interleave, so that a change of the machine's load falls on
    // both alike; the ratio is taken between the medians.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed ahead of the caller's arguments, so that the same flag given on the command line is
    // read later and wins.
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    Pair logged(QStringLiteral("logged"));
    KULogger::sharedLogger().subscribe(logged.runLog);
    KULogger::sharedLogger().subscribe(logged.standardError);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A filter on the command line can leave either benchmark out; then there is no ratio to
    // report.
    const auto direct = reporter.nanoseconds.find("BM_DirectAppenders");
    const auto handOff = reporter.nanoseconds.find("BM_ThroughLogger");
    if (direct != reporter.nanoseconds.end() && handOff != reporter.nanoseconds.end())
        korvaneBenchGoal("hand-off through the logging thread / the direct calls, medians",
                         handOff->second / direct->second, "<=", 2);
    QDir(QString::fromLocal8Bit(pattern)).removeRecursively();
    return 0;
}
