// Child runs of this program with a host's appenders: the run-log file they leave, the journal
// entries they make and the capture of standard error.
#include "logging/tests/KLTestHost.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPSystemLog.h"
#include "logging/KULogger.h"
#include "logging/KUNSLogAppender.h"
#include "logging/KUStdErrAppender.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Made anew when the program starts, so that this run's messages can be told from those of earlier
// runs.
const QByteArray JournalToken = "kl-journal-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());

QString runLogFolder()
{
    return KPFolders::logsDirectory() + QStringLiteral("/Korvane/");
}

// An unreadable file gives no entries at all, so a missing run log fails the size checks.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Body of the child process. The commas and newlines in the values are there to test the run log's
// escaping.
KORVANE_TEST_CHILD(LogsAsTheApplication)
{
    const QByteArray token = qgetenv("KL_JOURNAL_TOKEN");
    // With the application's appenders at their default levels, this error goes to the run log and
    // the journal, the info item below to the run log only, and the debug item to neither.
    KULogger::logMessage(QStringLiteral("disk full, card A\nretry ") + QString::fromLatin1(token), 0,
                         QStringLiteral("error:copy,offload"), QStringLiteral("KorvaneJobs"),
                         {{QStringLiteral("class"), QStringLiteral("KXCopyJob")},
                          {QStringLiteral("prettyFunctionOutput"), QStringLiteral("-[KXCopyJob start]")},
                          {QStringLiteral("pointer"), QStringLiteral("0x7f00")},
                          {QStringLiteral("line"), 42},
                          {QStringLiteral("file"), QStringLiteral("a,b\nc.cpp")}});
    KULogger::logMessage(QStringLiteral("offload started"), 1, QStringLiteral("info"),
                         QStringLiteral("KorvaneJobs"),
                         {{QStringLiteral("class"), QStringLiteral("KXCopyJob")}});
    KULogger::logMessage(QStringLiteral("debug detail"), 3, QStringLiteral("debug"),
                         QStringLiteral("KorvaneJobs"));
    return 0;
}

TEST(KULogHost, ApplicationRunLog)
{
    // The child shares this home, so older run logs have to go first for the numbering to start at
    // 0.
    QDir(runLogFolder()).removeRecursively();
    qputenv("KL_JOURNAL_TOKEN", JournalToken);
    const KLChildRun first =
        kuRunTestChild(QStringLiteral("LogsAsTheApplication"), QStringLiteral("application"));
    ASSERT_EQ(first.exitCode, 0) << first.output.constData();

    const QStringList lines = fileLines(runLogFolder() + QStringLiteral("Xandorack-0.kvnLog"));
    // The header, the error and info rows, and the empty entry after the last newline; the debug
    // item left no row.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        lines[0],
        QStringLiteral("aslHeader,message,tags,time,frameIndex,function,class,line,file,pointer,stackTrace"));
    const QStringList error = lines[1].split(QLatin1Char(','));
    // Four fixed columns and seven metadata keys.
    ASSERT_EQ(error.size(), 11) << lines[1].toStdString();
    // The prefix names the running program, not the application name the appender was given, which
    // appears in the file's name.
    EXPECT_TRUE(error[0].contains(QStringLiteral(" KorvaneLoggingTests[")));
    EXPECT_TRUE(error[0].endsWith(QStringLiteral("<Error>: ")));
    EXPECT_EQ(error[1], QStringLiteral("disk full card A\\nretry ") + QString::fromLatin1(JournalToken));
    EXPECT_EQ(error[2], QStringLiteral("error:copyoffload"));
    // The columns from frameIndex on. That one and stackTrace were not given and stay empty,
    // "start" is taken from the pretty name, and the file name has lost its comma.
    EXPECT_EQ(error.mid(4), (QStringList{QString(), QStringLiteral("start"), QStringLiteral("KXCopyJob"),
                                         QStringLiteral("42"), QStringLiteral("ab\\nc.cpp"),
                                         QStringLiteral("0x7f00"), QString()}));
    const QStringList info = lines[2].split(QLatin1Char(','));
    ASSERT_EQ(info.size(), 11);
    EXPECT_TRUE(info[0].endsWith(QStringLiteral("<Notice>: ")));
    EXPECT_EQ(info[1], QStringLiteral("offload started"));
    EXPECT_EQ(lines[3], QString());

    // A new process finds number 0 in the folder and takes 1; the first file stays, which makes
    // two.
    const KLChildRun second =
        kuRunTestChild(QStringLiteral("LogsAsTheApplication"), QStringLiteral("application"));
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_EQ(fileLines(runLogFolder() + QStringLiteral("Xandorack-1.kvnLog")).size(), 4);
    EXPECT_EQ(QDir(runLogFolder()).entryList(QDir::Files).size(), 2);
}

TEST(KULogHost, ApplicationJournalEntry)
{
    if (!KPSystemLog::journalRuns() || QStandardPaths::findExecutable(QStringLiteral("journalctl")).isEmpty())
        GTEST_SKIP() << "no journal runs on this machine: the journal entry is not checked";
    qputenv("KL_JOURNAL_TOKEN", JournalToken);
    const KLChildRun first =
        kuRunTestChild(QStringLiteral("LogsAsTheApplication"), QStringLiteral("application"));
    ASSERT_EQ(first.exitCode, 0) << first.output.constData();
    QList<QJsonObject> entries;
    // The entry may not be readable at once, so the query is repeated up to 50 times with pauses
    // of 100 ms, about 5 seconds in all besides the queries themselves.
    for (int attempt = 0; attempt < 50 && entries.isEmpty(); ++attempt) {
        QProcess journal;
        // The process id and the facility narrow the result to what this child's system-log
        // appender wrote, whatever else is in the journal.
        journal.start(QStringLiteral("journalctl"),
                      {QStringLiteral("--no-pager"), QStringLiteral("-o"), QStringLiteral("json"),
                       QStringLiteral("_PID=%1").arg(first.pid),
                       QStringLiteral("FACILITY=com.apple.console")});
        journal.waitForFinished(10000);
        // The json output has one object per line; the empty piece after the last newline is
        // skipped.
        for (const QByteArray& line : journal.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) entries.append(QJsonDocument::fromJson(line).object());
        if (entries.isEmpty()) QThread::msleep(100);
    }
    // The child logs three items, but the system-log appender listens at level 0 and takes only
    // the error.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].value(QStringLiteral("PRIORITY")).toString(), QStringLiteral("3"));
    EXPECT_TRUE(
        entries[0].value(QStringLiteral("MESSAGE")).toString().contains(QString::fromLatin1(JournalToken)));
    EXPECT_EQ(entries[0].value(QStringLiteral("CLASS")).toString(), QStringLiteral("KXCopyJob"));
    EXPECT_EQ(entries[0].value(QStringLiteral("FUNCTION")).toString(), QStringLiteral("start"));
    EXPECT_EQ(entries[0].value(QStringLiteral("LINE")).toString(), QStringLiteral("42"));
    // The pretty name serves only to find the function and is not a registered key, so it gets no
    // field.
    EXPECT_FALSE(entries[0].contains(QStringLiteral("PRETTYFUNCTIONOUTPUT")));
}

// Body of the child process. The memory appender counts what is delivered, while the other two
// write to the original standard error: if that output were captured again, each item would bring
// forth new ones.
KORVANE_TEST_CHILD(CapturesStandardError)
{
    auto memory = std::make_shared<KUUnitTestAppender>(3);
    KULogger& logger = KULogger::sharedLogger();
    logger.subscribe(memory);
    logger.subscribe(std::make_shared<KUStdErrAppender>(3));
    logger.subscribe(std::make_shared<KUNSLogAppender>(3));
    // Comes after the subscriptions, so that the first captured chunk finds all three appenders in
    // place.
    logger.redirectStandardErrorToLogging();
    fprintf(stderr, "captured line\n");
    // Waits at most 200 * 20 ms = 4 seconds for the captured text to arrive.
    for (int i = 0; i < 200 && memory->receivedLogStatements().isEmpty(); ++i)
        QThread::msleep(20);
    // A loop would keep feeding the appenders' own output back in.
    QThread::msleep(300);
    // Exactly one item is expected, with the newline still in its message, since a chunk is logged
    // as it was read.
    const QStringList received = memory->receivedLogStatements();
    if (received == QStringList{QStringLiteral("captured line\n")})
        return 0;
    // Standard output is not redirected, so this reaches the parent, which shows it when the exit
    // code is not 0.
    std::printf("received: %s\n", qPrintable(received.join(QLatin1Char('|'))));
    return 1;
}

TEST(KULogHost, StandardErrorCaptureDoesNotLoop)
{
    // The empty host name makes the provider return no appenders, so just those the child
    // subscribes itself are at work.
    const KLChildRun run = kuRunTestChild(QStringLiteral("CapturesStandardError"), QString());
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    const QString err = QString::fromUtf8(run.output);
    // The standard-error appender's text form and the console appender's line, once each, on
    // the original stream (the child's output).
    EXPECT_EQ(err.count(QStringLiteral("class:  function:  --  captured line\n")), 1) << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("] [ ] group: --  captured line\n")), 1) << err.toStdString();
    // One from each of the two writing appenders. The raw line must not show up as a third, as it
    // went into the capture, and a loop would raise the count further.
    EXPECT_EQ(err.count(QStringLiteral("captured line")), 2) << err.toStdString();
}

} // namespace
