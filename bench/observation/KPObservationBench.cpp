// Cost of an observed property change (through a setter, and through the property store)
// against a std::function call under a mutex, and of a change of one object while 0 or 10,000
// other objects are observed; ratios are printed at the end, from figures of the same run, and
// the program exits 1 when one is over its goal. The figures are CPU time: every case runs on
// one thread and waits for nothing, so time the thread spent descheduled on a loaded machine is
// no part of its cost.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPKeyValueObserving.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

class Clip : public KPObject
{
public:
    void setValue(int value)
    {
        static const QString key = QStringLiteral("value");
        changeValueForKey(key, [&] { mValue = value; });
    }
    QVariant valueForKey(const QString& key) const override
    {
        return key == QLatin1String("value") ? QVariant(mValue) : KPObject::valueForKey(key);
    }
    void setStored(int value)
    {
        static const QString key = QStringLiteral("stored");
        setStoredValue(key, value);
    }

private:
    int mValue = 0;
};

class Observer : public KPObject
{
public:
    void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) override { ++calls; }
    long calls = 0;
};

void BM_FunctionUnderMutex(benchmark::State& state)
{
    std::mutex mutex;
    long calls = 0;
    std::function<void(int)> f = [&](int v) { calls += v; };
    benchmark::DoNotOptimize(f);
    int i = 0;
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        f(++i);
    }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_FunctionUnderMutex);

void BM_ObservedChange(benchmark::State& state)
{
    auto clip = std::make_shared<Clip>();
    auto observer = std::make_shared<Observer>();
    clip->addObserver(observer.get(), QStringLiteral("value"));
    int i = 0;
    for (auto _ : state)
        clip->setValue(++i);
    clip->removeObserver(observer.get(), QStringLiteral("value"));
    benchmark::DoNotOptimize(observer->calls);
}
BENCHMARK(BM_ObservedChange);

void BM_ObservedStoredChange(benchmark::State& state)
{
    auto clip = std::make_shared<Clip>();
    auto observer = std::make_shared<Observer>();
    clip->addObserver(observer.get(), QStringLiteral("stored"));
    int i = 0;
    for (auto _ : state)
        clip->setStored(++i);
    clip->removeObserver(observer.get(), QStringLiteral("stored"));
}
BENCHMARK(BM_ObservedStoredChange);

// One observed object changing while `others` other objects are observed too.
void BM_ChangeAmongObserved(benchmark::State& state)
{
    const int others = int(state.range(0));
    auto observer = std::make_shared<Observer>();
    std::vector<std::shared_ptr<Clip>> clips;
    for (int n = 0; n <= others; ++n) {
        clips.push_back(std::make_shared<Clip>());
        clips.back()->addObserver(observer.get(), QStringLiteral("value"));
    }
    Clip& clip = *clips[clips.size() / 2];
    int i = 0;
    for (auto _ : state)
        clip.setValue(++i);
    for (auto& c : clips)
        c->removeObserver(observer.get(), QStringLiteral("value"));
}
BENCHMARK(BM_ChangeAmongObserved)->Arg(0)->Arg(10000);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the medians stand for their benchmarks.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate || !times.count(name) || !medians.count(name))
                times[name] = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate)
                medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char** argv)
{
    // Five repetitions unless asked otherwise: their medians stand for the cases.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strstr(a, "--benchmark_repetitions") == a; }))
        args.insert(args.begin() + 1, repetitions);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    bool ok = true;
    auto ratio = [&](const char* a, const char* b, double bound) {
        if (t.count(a) && t.count(b) && t[b] > 0)
            ok &= korvaneBenchGoal((std::string(a) + " / " + b).c_str(), t[a] / t[b], "<=", bound);
    };
    std::printf("\n");
    ratio("BM_ObservedChange", "BM_FunctionUnderMutex", 5);
    ratio("BM_ObservedStoredChange", "BM_FunctionUnderMutex", 5);
    ratio("BM_ChangeAmongObserved/10000", "BM_ChangeAmongObserved/0", 1.5);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
