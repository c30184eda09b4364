// korvane-relaunch as a child process: it starts the program only after the given process ended.
#include "platform/core/KPFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tool exits as soon as the program is spawned, so the program's file may come later; this
// looks every 20 ms and once more when the time is up.
bool relaunchTestWaitForFile(const QString& path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < timeoutMs)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

TEST(KorvaneRelaunch, StartsTheProgramOnlyAfterTheProcessEnded)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("relaunch"));
    const QString marker = QDir(folder).filePath(QStringLiteral("started"));
    // The child only waits for a signal, so the test decides when the watched process ends.
    const pid_t waited = ::fork();
    ASSERT_GE(waited, 0);
    if (waited == 0) {
        ::pause();
        ::_exit(0);
    }
    QProcess tool;
    // The program and its arguments arrive as given: a name with a space and a quote stays one.
    tool.start(QStringLiteral(KORVANE_RELAUNCH_TOOL),
               {QStringLiteral("/bin/sh"), QString::number(waited), QStringLiteral("-c"),
                QStringLiteral("printf '%s' \"$1\" > \"$2\""), QStringLiteral("sh"), QStringLiteral("it's started"), marker});
    ASSERT_TRUE(tool.waitForStarted());
    // Half a second without an exit shows that the tool is still waiting for the living child.
    EXPECT_FALSE(tool.waitForFinished(500));
    EXPECT_FALSE(QFileInfo::exists(marker));
    ::kill(waited, SIGTERM);
    // Reaping matters: until then the child is a zombie that kill(pid, 0) still finds, and the
    // tool's polling without pidfd would go on.
    int status = 0;
    ::waitpid(waited, &status, 0);
    ASSERT_TRUE(tool.waitForFinished(5000));
    EXPECT_EQ(tool.exitCode(), 0);
    ASSERT_TRUE(relaunchTestWaitForFile(marker, 5000));
    // The shell creates the file before printf fills it, so existence alone does not mean the text
    // is there.
    QThread::msleep(50);
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("it's started"));
}

TEST(KorvaneRelaunch, RefusesABadProcessIdAndStartsNothing)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("relaunch"));
    const QString marker = QDir(folder).filePath(QStringLiteral("started"));
    // strtol stops at the a of "12abc", and "-1" is a number but not positive; both end with 2
    // before the tool waits or spawns.
    for (const QString& pid : {QStringLiteral("12abc"), QStringLiteral("-1"), QStringLiteral("")}) {
        QProcess tool;
        tool.start(QStringLiteral(KORVANE_RELAUNCH_TOOL),
                   {QStringLiteral("/usr/bin/touch"), pid, marker});
        ASSERT_TRUE(tool.waitForFinished(5000));
        EXPECT_EQ(tool.exitCode(), 2) << pid.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

} // namespace
