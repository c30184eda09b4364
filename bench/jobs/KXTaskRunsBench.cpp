// Reading a tool's output through the task wrapper and the copy controller's parser, against a
// bare read-and-memchr loop over the same pipe in the same run; and the run record's memory.
#include "bench/KorvaneBenchGoal.h"
#include "jobs/engine/tools/KXKvnCopyTaskController.h"
#include "jobs/engine/tools/KXTaskWrapper.h"
#include "platform/ipc/KPTask.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Starts a shell script with a line count of one million and times three ways of taking in its
// output: a plain read loop, the wrapper without a delegate, and the wrapper feeding a copy
// controller. Each way returns the lines it counted, and main accepts the times only if every
// count is exact. The three take turns in each of three rounds and keep their best time, so a slow
// spell on the machine does not burden one of them alone.
constexpr int kTaskRunsBenchLines = 1000000;

QStringList taskRunsBenchArguments()
{
    return {QStringLiteral(KORVANE_JOBS_FIXTURES_DIR "/taskruns-lines.sh"), QString::number(kTaskRunsBenchLines)};
}

// The baseline: read() into a buffer and count the lines with memchr.
long taskRunsBareLoop()
{
    KPTask task(QStringLiteral("/bin/sh"), taskRunsBenchArguments());
    if (!task.launch())
        return -1;
    long lines = 0;
    char buffer[65536];
    for (;;) {
        pollfd fd{task.outputDescriptor(), POLLIN, 0};
        ::poll(&fd, 1, -1);
        const ssize_t got = ::read(task.outputDescriptor(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0)
            continue;
        // Only newlines count, so a line split between two reads counts once. For "ab\ncd", the
        // first search stops at index 2, p moves to 3, and the search of the last 2 bytes returns
        // null and ends the loop.
        for (const char* p = buffer; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(buffer + got - p))));
             ++p)
            ++lines;
    }
    task.waitUntilExit();
    return lines;
}

// The wrapper on a worker thread, its lines parsed by a copy controller.
long taskRunsThroughTheParser(qint64* recordBytes, bool parse)
{
    long lines = 0;
    // The thread is joined at once, which makes it sound to capture the locals and recordBytes by
    // reference.
    std::thread([&] {
        auto task = std::make_shared<KXTask>(QString(), KXKvnCopyTaskType, QStringLiteral("KorvaneJobs"),
                                             QDateTime::currentDateTime(),
                                             QVariantMap{{QStringLiteral("sourcePath"), QStringLiteral("/s/a.mov")},
                                                         {QStringLiteral("destinationPaths"), QStringList{"/d1/", "/d2/"}},
                                                         {QStringLiteral("hashMode"), QStringLiteral("sha1")}});
        auto controller = KXKvnCopyTaskController::create(task);
        KXTaskWrapper wrapper(QStringLiteral("/bin/sh"), taskRunsBenchArguments());
        if (parse)
            wrapper.setDelegate(controller.get());
        // A failed launch leaves lines at 0, which main then counts as a lost run.
        if (!wrapper.launch())
            return;
        while (!wrapper.isTerminated())
            wrapper.runFor(200);
        lines = long(wrapper.receivedLineCount());
        *recordBytes = wrapper.recordMemoryBytes();
        // A full line count is not enough with the parser attached: the task's progress must have
        // reached exactly 1, or -1 makes the run fail.
        if (parse && task->valueOfStatusInfoForKey(QStringLiteral("progress")).toFloat() != 1.0f)
            lines = -1;
    }).join();
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // For profiling one side: "wrapper" or "parser" runs only that side.
    const QByteArray only = qgetenv("KORVANE_BENCH_ONLY");
    if (!only.isEmpty()) {
        qint64 bytes = 0;
        for (int run = 0; run < 3; ++run)
            taskRunsThroughTheParser(&bytes, only == "parser");
        return 0;
    }
    double bare = 1e9, parsed = 1e9, wrapped = 1e9;
    qint64 recordBytes = 0;
    bool counted = true;
    for (int run = 0; run < 3; ++run) {
        bare = std::min(bare, korvaneBenchFastest(1, [&] { counted = counted && taskRunsBareLoop() == kTaskRunsBenchLines; }));
        parsed = std::min(parsed, korvaneBenchFastest(1, [&] {
                              counted = counted && taskRunsThroughTheParser(&recordBytes, true) == kTaskRunsBenchLines;
                          }));
        // This side runs last in a round, so the record size printed below comes from a run
        // without the parser.
        wrapped = std::min(wrapped, korvaneBenchFastest(1, [&] {
                               counted = counted && taskRunsThroughTheParser(&recordBytes, false) == kTaskRunsBenchLines;
                           }));
    }
    if (!counted) {
        std::printf("a run lost lines\n");
        return 1;
    }
    std::printf("1,000,000 copied-bytes lines: bare read+memchr %.3f s, wrapper alone %.3f s, wrapper and copy "
                "parser %.3f s\n",
                bare, wrapped, parsed);
    const bool holds = korvaneBenchGoal("wrapper and parser against bare read", parsed / bare, "<=", 2.0, "x");
    // A million lines make ten lots of 100,000, so a record of 10,485,760 bytes prints as 1.00
    // MiB.
    std::printf("run record memory per 100,000 lines: %.2f MiB\n",
                double(recordBytes) / (kTaskRunsBenchLines / 100000.0) / (1024.0 * 1024.0));
    return holds ? 0 : 1;
}
