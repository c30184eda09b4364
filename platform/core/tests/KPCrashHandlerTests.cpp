/*
 * Runs a child process that crashes on purpose, then inspects what its crash handler left behind.
 * The test waits for the child to end before it looks in the reports folder, and checks the file's
 * name, permissions and main sections.
 */
#include "platform/core/KPCrashHandler.h"
#include "platform/core/KPFolders.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Crashes on purpose with the handler installed.
KORVANE_TEST_CHILD(CrashWithTheHandler)
{
    KPCrashHandler::install();
    raise(SIGSEGV);
    // Reached only if the signal does not end the process, in which case the check for CrashExit
    // fails.
    return 0;
}

TEST(KPCrashHandler, WritesACrashFileAndReRaises)
{
    const std::unique_ptr<QProcess> child(korvaneStartTestChild("CrashWithTheHandler"));
    ASSERT_TRUE(child->waitForFinished(30000));
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);

    const QDir folder(KPFolders::diagnosticReportsDirectory());
    const QStringList crashes = folder.entryList({"*.crash"}, QDir::Files);
    // Exactly one report is expected, so the folder must hold no crash files from earlier runs.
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
