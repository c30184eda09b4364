#include "KPCrashHandler.h"
#include "KPFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Runs in a child process only: crashes on purpose with the handler installed.
TEST(KPCrashHandler, CrashChild)
{
    if (qgetenv("KORVANE_CRASH_CHILD").isEmpty())
        GTEST_SKIP() << "runs only as the crashing child of WritesACrashFileAndReRaises";
    KPCrashHandler::install();
    raise(SIGSEGV);
}

TEST(KPCrashHandler, WritesACrashFileAndReRaises)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVANE_CRASH_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KPCrashHandler.CrashChild"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const QDir folder(KPFolders::diagnosticReportsDirectory());
    const QStringList crashes = folder.entryList({"*.crash"}, QDir::Files);
    ASSERT_EQ(crashes.size(), 1) << folder.path().toStdString();
    EXPECT_TRUE(QRegularExpression("^KorvanePlatformCoreTests_\\d{4}-\\d\\d-\\d\\d-\\d{6}_[^_/]+\\.crash$")
                    .match(crashes.first())
                    .hasMatch())
        << crashes.first().toStdString();
    QFile file(folder.filePath(crashes.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("SIGSEGV"));
    EXPECT_TRUE(text.contains("Thread 0 Crashed:"));
    const qsizetype images = text.indexOf("Binary Images:\n");
    ASSERT_GE(images, 0);
    EXPECT_TRUE(text.mid(images).contains("KorvanePlatformCoreTests"));
    EXPECT_TRUE(text.endsWith("\n\n"));
}

} // namespace
