// The hand-off through the logging thread against calling the same two appenders (a run-log
// file and standard error, sent to /dev/null) directly on the caller's thread.
#include "KPFolders.h"
#include "KPLog.h"
#include "KUASLCSVAppender.h"
#include "KULogger.h"
#include "KUStdErrAppender.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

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
        : runLog(std::make_shared<KUASLCSVAppender>(3, name)), standardError(std::make_shared<KUStdErrAppender>(3))
    {
    }
};

void BM_DirectAppenders(benchmark::State& state)
{
    static Pair pair(QStringLiteral("direct"));
    const QVariantMap metaData = callerMetaData();
    for (auto _ : state) {
        QVariantMap merged;
        merged.insert(metaData);
        const KULogItemRef item = KULogItem::logEntry(Message, 1, Module, Tags, merged);
        if (pair.runLog->acceptsLogItem(*item))
            pair.runLog->addLogItem(item);
        if (pair.standardError->acceptsLogItem(*item))
            pair.standardError->addLogItem(item);
    }
}
BENCHMARK(BM_DirectAppenders)->MinTime(1.0)->UseRealTime();

void BM_ThroughLogger(benchmark::State& state)
{
    const QVariantMap metaData = callerMetaData();
    for (auto _ : state)
        KULogger::logMessage(Message, 1, Tags, Module, metaData);
}
BENCHMARK(BM_ThroughLogger)->MinTime(1.0)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    const QString home = QDir::tempPath() + QStringLiteral("/korvane-bench-XXXXXX");
    QByteArray pattern = home.toLocal8Bit();
    if (!mkdtemp(pattern.data()))
        return 2;
    setenv("XDG_STATE_HOME", pattern.constData(), 1);
    kpSetStandardErrorDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));

    benchmark::Initialize(&argc, argv);
    Pair logged(QStringLiteral("logged"));
    KULogger::sharedLogger().subscribe(logged.runLog);
    KULogger::sharedLogger().subscribe(logged.standardError);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto direct = reporter.nanoseconds.find("BM_DirectAppenders/min_time:1.000/real_time");
    const auto handOff = reporter.nanoseconds.find("BM_ThroughLogger/min_time:1.000/real_time");
    if (direct != reporter.nanoseconds.end() && handOff != reporter.nanoseconds.end())
        std::printf("hand-off through the logging thread: %.2f x the direct calls (goal: at most 2)\n",
                    handOff->second / direct->second);
    QDir(QString::fromLocal8Bit(pattern)).removeRecursively();
    return 0;
}
