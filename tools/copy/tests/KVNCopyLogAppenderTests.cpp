// kvncopy's default log appenders, loaded by the logger as the tool starts it: this program,
// started again under the tool's name, carries the tool's provider.
#include "logging/KUASLCSVAppender.h"
#include "logging/KULogger.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// One line per appender the logger holds: its kind, level, name and where its rows go; then the
// file a logged row went to.
KORVANE_TEST_CHILD(KVNCopyLogAppenders)
{
    const QList<KUAbstractLogAppenderRef> appenders = KULogger::sharedLogger().appenders();
    const KUASLCSVAppender* runLog = nullptr;
    for (const KUAbstractLogAppenderRef& appender : appenders) {
        const auto* csv = dynamic_cast<const KUASLCSVAppender*>(appender.get());
        runLog = csv ? csv : runLog;
        std::printf("appender %s %d %s\n", csv ? "run-log" : "other", appender->listeningLogLevel(),
                    qPrintable(appender->appName()));
    }
    if (!runLog)
        return 1;
    KULogger::logMessage(QStringLiteral("a row at level 1"), 1, QStringLiteral("info"), QStringLiteral("test"));
    KULogger::logMessage(QStringLiteral("a row at level 3"), 3, QStringLiteral("debug"), QStringLiteral("test"));
    std::printf("file %s\n", qPrintable(runLog->logFilePath()));
    return 0;
}

TEST(KVNCopyLogAppenders, OneRunLogAppenderAtLevelOneNamedAfterTheTool)
{
    // The tool's name as the process is started under it.
    QTemporaryDir dir(qEnvironmentVariable("KORVANE_TEST_HOME") + QStringLiteral("/appenders-XXXXXX"));
    const QString tool = dir.filePath(QStringLiteral("kvncopy"));
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), tool));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("KVNCopyLogAppenders"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(tool, {});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    QStringList appenders;
    QString file;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("appender ")))
            appenders.append(line.mid(9));
        else if (line.startsWith(QLatin1String("file ")))
            file = line.mid(5);
    }
    EXPECT_EQ(appenders, QStringList{QStringLiteral("run-log 1 kvncopy")});
    // The row at level 1 is in the tool's run log, the one at level 3 is not.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QLatin1String("kvncopy-"))) << file.toStdString();
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray rows = log.readAll();
    EXPECT_TRUE(rows.contains("a row at level 1"));
    EXPECT_FALSE(rows.contains("a row at level 3"));
}

} // namespace
