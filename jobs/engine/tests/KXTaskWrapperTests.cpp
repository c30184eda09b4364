/*
 * Runs real child processes through KXTaskWrapper and checks the lines handed to the delegate, the
 * number of finish calls, the termination code and the task info. A wrapper is given its delegate,
 * launched, then turned with runFor until isTerminated, all three on one thread. The stop test
 * adds a second thread that calls stopProcess meanwhile. KXTaskLineRecord is tested by itself with
 * lines made in memory.
 */
#include "jobs/engine/tools/KXTaskWrapper.h"
#include "platform/core/KPException.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

QString taskRunsFixture(const char* name)
{
    // The two literals are joined at compile time, so KORVANE_TEST_SOURCE_DIR has to be defined as
    // a string literal.
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR "/engine/tests/fixtures/") + QLatin1String(name);
}

// The fields have no lock. A test that turns the wrapper on another thread reads them after
// joining it or, for finishCalls in the stop test, after stopProcess has returned.
struct TaskRunsRecorder : KXTaskWrapperDelegate
{
    QStringList lines;
    int finishCalls = 0;
    void taskWrapperReceivedLine(KXTaskWrapper*, const QString& line) override { lines.append(line); }
    void taskWrapperFinishedProcess(KXTaskWrapper*) override { ++finishCalls; }
};

// Launches and turns the wrapper on the calling thread until it has terminated.
void taskRunsRunToEnd(KXTaskWrapper& wrapper, TaskRunsRecorder& recorder)
{
    wrapper.setDelegate(&recorder);
    // A failed ASSERT leaves just this helper, so the caller's own expectations still run after a
    // failed launch.
    ASSERT_TRUE(wrapper.launch());
    QElapsedTimer timer;
    timer.start();
    // The 30 second limit turns a tool that hangs into failed expectations instead of a test that
    // does not end.
    while (!wrapper.isTerminated() && timer.elapsed() < 30000)
        wrapper.runFor(200);
}

struct TaskRunsShortTimeouts
{
    // Initialised before the constructor body runs, so it holds the values from before the change.
    KXTaskWrapperSettings saved = KXTaskWrapperSettings::shared();
    TaskRunsShortTimeouts()
    {
        // The settings are shared by the whole process. Even added together, these four waits come
        // to 1000 ms, well under the 5000 ms the stop test allows.
        KXTaskWrapperSettings::shared().endOfOutputGraceMs = 100;
        KXTaskWrapperSettings::shared().exitTimeoutMs = 300;
        KXTaskWrapperSettings::shared().afterKillMs = 300;
        KXTaskWrapperSettings::shared().afterKillFurtherMs = 300;
    }
    ~TaskRunsShortTimeouts() { KXTaskWrapperSettings::shared() = saved; }
};

TEST(KXTaskWrapper, SplitsBytesIntoLinesOnTheMainThreadAndOnOthers)
{
    struct Case
    {
        QStringList pieces;
        QStringList lines;
    };
    // A doubled backslash passes a backslash and a letter to the script, which has to turn them
    // into bytes, while the expected lines hold the real characters. In the first case the second
    // line feed ends an empty line, which is not delivered. In the third the carriage return stays
    // part of the line.
    const QList<Case> cases{
        {{"a", "\\n", "\\n", "b", "\\n"}, {"a", "b"}},
        {{"ab", "c\\n"}, {"abc"}},
        {{"x\\r\\n"}, {"x\r"}},
        // "é" split across two writes arrives whole.
        {{"caf\\303", "\\251 ok\\n"}, {QString::fromUtf8("café ok")}},
        // A last piece without a line feed is delivered at the end of the output.
        {{"first\\n", "ERROR: can't open source file (200i)"}, {"first", "ERROR: can't open source file (200i)"}},
    };
    for (const bool mainThread : {true, false}) {
        for (const Case& c : cases) {
            KXTaskWrapper wrapper(QStringLiteral("/bin/sh"), QStringList{taskRunsFixture("taskruns-pieces.sh")} + c.pieces);
            TaskRunsRecorder recorder;
            // The wrapper is built on the test's thread either way. In the second case launch and
            // turning move to another thread, and the join makes the results readable here.
            if (mainThread)
                taskRunsRunToEnd(wrapper, recorder);
            else
                std::thread([&] { taskRunsRunToEnd(wrapper, recorder); }).join();
            EXPECT_EQ(recorder.lines, c.lines) << c.pieces.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(recorder.finishCalls, 1);
            EXPECT_EQ(wrapper.terminationCode(), 0);
            const QVariantList output = wrapper.taskInfo().value(KXTaskWrapperOutputKey).toList();
            // An assertion rather than an expectation, because first() below needs a list that is
            // not empty.
            ASSERT_EQ(output.size(), c.lines.size());
            EXPECT_EQ(output.first().toMap().value(QStringLiteral("entry")).toString(), c.lines.first());
            EXPECT_TRUE(output.first().toMap().value(QStringLiteral("date")).toDateTime().isValid());
        }
    }
}

// The run record keeps every line whole and in order with its time, across its blocks and for
// a line longer than the largest block.
TEST(KXTaskLineRecord, KeepsLinesAcrossBlocks)
{
    KXTaskLineRecord record;
    QList<QByteArray> lines;
    for (int i = 0; i < 200000; ++i)
        lines.append(QByteArray::number(i) + QByteArray(i % 97, 'x'));
    // A line of 5242880 bytes with an empty one right behind it, which makes 200002 lines in all.
    lines.insert(100000, QByteArray(5 << 20, 'L'));
    lines.insert(100001, QByteArray());
    qint64 bytes = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The time rises by one per line, so a line paired with its neighbour's time is noticed.
        record.append(1000 + i, lines[i].constData(), lines[i].size());
        bytes += lines[i].size();
    }
    EXPECT_EQ(record.count(), lines.size());
    EXPECT_GE(record.memoryBytes(), bytes);
    qsizetype index = 0;
    bool same = true;
    record.forEach([&](qint64 msecs, QByteArrayView line) {
        // The bound is tested before lines[index] is read, in case the record hands back too many
        // lines. One flag stands in for 200002 separate expectations.
        same = same && index < lines.size() && msecs == 1000 + index && line == lines[index];
        ++index;
    });
    EXPECT_TRUE(same);
    // Lines missing at the end would leave the flag true, so the count is checked as well.
    EXPECT_EQ(index, lines.size());
}

TEST(KXTaskWrapper, RecordsExitCodesSignalsAndStartFailures)
{
    KXTaskWrapper fresh(QStringLiteral("/bin/true"), {});
    EXPECT_EQ(fresh.taskInfo().value(KXTaskTerminationCodeKey).toInt(), -1);
    EXPECT_EQ(fresh.taskInfo().value(KXTaskLaunchPathKey).toString(), QStringLiteral("/bin/true"));

    KXTaskWrapper three(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")});
    TaskRunsRecorder recorder;
    taskRunsRunToEnd(three, recorder);
    EXPECT_EQ(three.terminationCode(), 3);
    EXPECT_EQ(three.taskInfo().value(KXTaskTerminationCodeKey).toInt(), 3);
    // Standard error shares the pipe, in the order written.
    EXPECT_EQ(recorder.lines, (QStringList{"out", "err"}));
    // A second launch raises, after the run as before it.
    EXPECT_THROW(three.launch(), KPException);

    // $$ is the shell's own process id, so it ends itself by the signal. The code is then the
    // plain signal number, not 128 plus it.
    KXTaskWrapper killed(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -USR1 $$")});
    TaskRunsRecorder killedRecorder;
    taskRunsRunToEnd(killed, killedRecorder);
    EXPECT_EQ(killed.terminationCode(), SIGUSR1);

    KXTaskWrapper missing(QStringLiteral("/no/such/tool"), {});
    KPError error;
    // A tool that cannot be started gives false and an error, not an exception. The wrapper then
    // counts as terminated, so a further launch raises.
    EXPECT_FALSE(missing.launch(&error));
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Could not start /no/such/tool: ")))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(missing.terminationCode(), 127);
    EXPECT_TRUE(missing.isTerminated());
    EXPECT_THROW(missing.launch(), KPException);

    // The standard-input pipe reaches the child; closing it ends cat, which closes its output
    // just before it exits and keeps its own exit status.
    KXTaskWrapper cat(QStringLiteral("/bin/cat"), {});
    TaskRunsRecorder catRecorder;
    cat.setDelegate(&catRecorder);
    ASSERT_TRUE(cat.launch());
    EXPECT_TRUE(cat.isRunning());
    EXPECT_THROW(cat.launch(), KPException);
    // Seven bytes with the line feed, which the delivered line no longer has.
    ASSERT_EQ(::write(cat.standardInputDescriptor(), "to cat\n", 7), 7);
    // The loop below has no time limit, so it depends on cat seeing the end of its input.
    cat.closeStandardInput();
    while (!cat.isTerminated())
        cat.runFor(200);
    EXPECT_EQ(catRecorder.lines, QStringList{"to cat"});
    EXPECT_EQ(cat.terminationCode(), 0);
}

TEST(KXTaskWrapper, StopsToolsThatDoNotEndWithinTheTimeouts)
{
    // Lives for the whole test, and its destructor restores the settings even if an assertion
    // returns early.
    TaskRunsShortTimeouts shortTimeouts;
    // Closes its output and keeps running: terminated at the end of the output.
    {
        KXTaskWrapper wrapper(QStringLiteral("/bin/sh"), {taskRunsFixture("taskruns-closes-output.sh")});
        TaskRunsRecorder recorder;
        QElapsedTimer timer;
        timer.start();
        std::thread([&] { taskRunsRunToEnd(wrapper, recorder); }).join();
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(wrapper.terminationCode(), SIGTERM);
    }
    // The same, ignoring the terminate request: killed after the wait.
    {
        KXTaskWrapper wrapper(QStringLiteral("/bin/sh"), {taskRunsFixture("taskruns-closes-output.sh"), QStringLiteral("ignore")});
        TaskRunsRecorder recorder;
        QElapsedTimer timer;
        timer.start();
        taskRunsRunToEnd(wrapper, recorder);
        EXPECT_LT(timer.elapsed(), 5000);
        // SIGKILL cannot be ignored, so it ends a tool that SIGTERM did not.
        EXPECT_EQ(wrapper.terminationCode(), SIGKILL);
        EXPECT_EQ(recorder.finishCalls, 1);
    }
    // Stopped from another thread while its owner turns it: the stop returns once the owner has
    // handled completion.
    {
        KXTaskWrapper wrapper(QStringLiteral("/bin/sh"), {taskRunsFixture("taskruns-ignores-term.sh")});
        TaskRunsRecorder recorder;
        std::atomic<bool> started{false};
        std::thread owner([&] {
            wrapper.setDelegate(&recorder);
            ASSERT_TRUE(wrapper.launch());
            started = true;
            while (!wrapper.isTerminated())
                wrapper.runFor(200);
        });
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A launched shell may not have run its script yet. The pause lets it print the line
        // expected below before the stop arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QElapsedTimer timer;
        timer.start();
        wrapper.stopProcess();
        // Read before the join on purpose: it shows that stopProcess itself waited for the finish
        // call.
        EXPECT_EQ(recorder.finishCalls, 1);
        EXPECT_LT(timer.elapsed(), 5000);
        // The thread uses the wrapper and recorder by reference, so it must end before they leave
        // scope.
        owner.join();
        EXPECT_EQ(wrapper.terminationCode(), SIGKILL);
        EXPECT_EQ(recorder.lines, QStringList{"started"});
        // A second stop does nothing.
        wrapper.stopProcess();
        EXPECT_EQ(recorder.finishCalls, 1);
    }
}

} // namespace
